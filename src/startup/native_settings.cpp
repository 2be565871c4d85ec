#include "startup/native_settings.h"

#include "version/application_identity.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ktxqz {

namespace {

#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
constexpr bool kSettingsInAFile = false;
#else
constexpr bool kSettingsInAFile = true;
#endif

} // namespace

QString nativeSettingsFile()
{
    if (!kSettingsInAFile)
        return {};
    // Where QSettings keeps the native format on this system: the configuration folder, then
    // the organisation's folder and the application's name.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QLatin1String(kOrganisationName) + u'/' + QLatin1String(kApplicationName) +
                  QStringLiteral(".conf"));
}

std::unique_ptr<QSettings> openNativeSettings()
{
    const QString file = nativeSettingsFile();
    const QFileInfo info(file);
    // isFile() follows links: a link to a regular file is used, a link to a device is not.
    if (!file.isEmpty() && (info.exists() || info.isSymLink()) && !info.isFile()) {
        qWarning("%s is not a regular file; the window goes on with its default port and "
                 "options and does not save them",
                 qUtf8Printable(QDir::toNativeSeparators(file)));
        return nullptr;
    }
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       kOrganisationName, kApplicationName);
}

} // namespace ktxqz
