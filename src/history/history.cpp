#include "history/history.h"

#include "files/file_access.h"
#include "files/settings_file.h"
#include "model/bound_controls.h"
#include "model/settings_model.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace ktxqz {

namespace {

QString safeCharacter(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
        return QString(QLatin1Char(c));
    return QStringLiteral("x%1").arg(u, 2, 16, QLatin1Char('0'));
}

const QRegularExpression& historyName()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\d{8}T\d{6}\.\d{3}Z_[0-9A-Za-z]+\.ktx_qz$)"));
    return pattern;
}

} // namespace

QString dataFolder()
{
    // Both programs name the organisation "Vantrel" and the application "KTX-QZ", so they
    // share this one folder.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString backupsFolder()
{
    return QDir(dataFolder()).filePath(QStringLiteral("backups"));
}

QByteArray imageSettingsBytes(const Image& image)
{
    HeadlessControls controls;
    SettingsModel model(controls);
    model.offerCustomPreamble();
    model.ShowImage(image);
    return writeSettings(controls);
}

History::History(QString folder, int limit) : m_folder(std::move(folder)), m_limit(limit) {}

QString History::fileName(const QDateTime& when, char series, char revision)
{
    return when.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z_'")) +
           safeCharacter(series) + safeCharacter(revision) +
           QString::fromLatin1(SettingsFileExtension);
}

std::optional<QString> History::save(const Image& image, char series, char revision,
                                     const QDateTime& when, QString* error) const
{
    const auto fail = [&](const QString& why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QDir folder(m_folder);
    if (!folder.mkpath(QStringLiteral(".")))
        return fail(QStringLiteral("cannot make the folder %1").arg(m_folder));

    // Two reads in one millisecond get names a millisecond apart, so none replaces another.
    QDateTime at = when;
    QString path = folder.filePath(fileName(at, series, revision));
    while (fileKindOf(path) != FileKind::Missing) {
        at = at.addMSecs(1);
        path = folder.filePath(fileName(at, series, revision));
    }
    QString why;
    switch (writeFileBytes(path, imageSettingsBytes(image), &why)) {
    case WriteResult::Written:
        break;
    case WriteResult::OpenFailed:
    case WriteResult::WriteFailed:
    case WriteResult::Interrupted: // not asked for: no interruption check is given
        return fail(QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    trim();
    return path;
}

QStringList History::files() const
{
    QStringList names =
        QDir(m_folder).entryList({QStringLiteral("*") + QString::fromLatin1(SettingsFileExtension)},
                                 QDir::Files, QDir::Name);
    names.removeIf([](const QString& name) { return !historyName().match(name).hasMatch(); });
    QStringList paths;
    for (const QString& name : names)
        paths << QDir(m_folder).filePath(name);
    return paths;
}

QString History::newest() const
{
    const QStringList all = files();
    return all.isEmpty() ? QString() : all.last();
}

void History::trim() const
{
    const QStringList all = files();
    for (qsizetype i = 0; i + m_limit < all.size(); ++i)
        QFile::remove(all.at(i));
}

} // namespace ktxqz
