/*
 * Builds the paths inside a site folder and decides which names may appear in them. Station names
 * are accepted as they are and encoded by stationFileName, while door labels are refused by
 * doorLabelProblem when they do not fit. The path methods only compute strings;
 * stationBackupFolders alone looks at the disk.
 */
#include "site/site_folder.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QSysInfo>

namespace ktxqz {

namespace {

// Shared by station file names and door labels, so a character added here is allowed in both
// unless doorLabelProblem excludes it.
bool keptInFileName(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'-' || c == u'_' || c == u'.' || c == u'@';
}

} // namespace

QString SiteFolder::doorsFolder() const
{
    return QDir(m_root).filePath(QStringLiteral("doors"));
}

QString SiteFolder::journalFolder() const
{
    return QDir(m_root).filePath(QStringLiteral("journal"));
}

QString SiteFolder::backupsFolder(const QString& station) const
{
    return QDir(QDir(m_root).filePath(QStringLiteral("backups")))
        .filePath(stationFileName(station));
}

// Returns the folders under their encoded names. A missing backups folder gives an empty list.
QStringList SiteFolder::stationBackupFolders() const
{
    const QDir backups(QDir(m_root).filePath(QStringLiteral("backups")));
    QStringList folders;
    for (const QString& name :
         backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        folders << backups.filePath(name);
    return folders;
}

QString defaultStationName()
{
    // USER is the usual variable on Unix and USERNAME on Windows; with neither set, the host
    // stands alone.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString user = environment.value(QStringLiteral("USER"));
    if (user.isEmpty())
        user = environment.value(QStringLiteral("USERNAME"));
    const QString host = QSysInfo::machineHostName();
    return user.isEmpty() ? host : user + u'@' + host;
}

QString stationName(const QString& given)
{
    if (!given.isEmpty())
        return given;
    const QString configured =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("KTXQZ_STATION"));
    return configured.isEmpty() ? defaultStationName() : configured;
}

// "a b" becomes "a%20b" and ".x" becomes "%2ex". The '%' itself is not kept but becomes "%25", so
// a station typed as "a%20b" does not share a folder with "a b".
QString stationFileName(const QString& station)
{
    QString name;
    for (qsizetype i = 0; i < station.size(); ++i) {
        const QChar c = station.at(i);
        if (keptInFileName(c.unicode()) && !(i == 0 && c == u'.')) {
            name += c;
            continue;
        }
        // A surrogate pair is one character: encode both halves' UTF-8 at once.
        const qsizetype length = c.isHighSurrogate() && i + 1 < station.size() ? 2 : 1;
        for (char byte : station.mid(i, length).toUtf8())
            name += QStringLiteral("%%1").arg(int(static_cast<unsigned char>(byte)), 2, 16,
                                              QLatin1Char('0'));
        // Skips the second half of a pair, which is already encoded; the loop adds the other step.
        i += length - 1;
    }
    return name.isEmpty() ? QStringLiteral("%00") : name;
}

QString doorLabelProblem(const QString& label)
{
    if (label.isEmpty())
        return QStringLiteral("a door label cannot be empty");
    if (label.size() > 64)
        return QStringLiteral("a door label has at most 64 characters");
    // The '@' that station names may keep is refused here, and the space they encode is allowed.
    for (QChar c : label)
        if (!(c.unicode() < 0x80 && (keptInFileName(c.unicode()) || c == u' ')) || c == u'@')
            return QStringLiteral("a door label holds letters, digits, spaces, '-', '_' and '.' "
                                  "only");
    // Windows drops a trailing dot or space from a file name, and a leading dot hides the file on
    // Unix.
    if (label.startsWith(u'.') || label.startsWith(u' ') || label.endsWith(u'.') ||
        label.endsWith(u' '))
        return QStringLiteral("a door label neither starts nor ends with '.' or a space");
    return {};
}

} // namespace ktxqz
