#include "startup/window_options.h"

#include "version/application_identity.h"

#include <QSettings>

namespace ktxqz {

namespace {

constexpr char kBackupValue[] = "BackupBeforeWriting";
constexpr char kVerifyValue[] = "VerifyAfterSending";

} // namespace

WindowOptions NativeOptionMemory::load()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganisationName,
                       kApplicationName);
    WindowOptions options;
    options.backupBeforeWriting = settings.value(kBackupValue, false).toBool();
    options.verifyAfterSending = settings.value(kVerifyValue, false).toBool();
    return options;
}

void NativeOptionMemory::save(const WindowOptions& options)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganisationName,
                       kApplicationName);
    settings.setValue(kBackupValue, options.backupBeforeWriting);
    settings.setValue(kVerifyValue, options.verifyAfterSending);
}

} // namespace ktxqz
