#include "history/history.h"

#include "files/file_access.h"
#include "files/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace ktxqz {

namespace {

// How many names a save tries for one moment before it gives up: more reads than this in one
// millisecond from one keypad would take a fault elsewhere.
constexpr int kCopiesTried = 1000;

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
        QStringLiteral(R"(^\d{8}T\d{6}\.\d{3}Z_[0-9A-Za-z]+(-\d+)?\.ktx_qz$)"));
    return pattern;
}

// The device a port name leads to: its canonical path when it exists (a bare name such as
// "ttyUSB0" is looked for in /dev), the name itself otherwise.
QString portTarget(const QString& port)
{
    for (const QString& candidate :
         {port, QDir::isAbsolutePath(port) ? QString() : QStringLiteral("/dev/") + port}) {
        if (candidate.isEmpty())
            continue;
        const QString canonical = QFileInfo(candidate).canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
    }
    return port;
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
    return writeSettings(image, true);
}

bool samePort(const QString& a, const QString& b)
{
    return a == b || portTarget(a) == portTarget(b);
}

History::History(QString folder, int limit) : m_folder(std::move(folder)), m_limit(limit) {}

QString History::fileName(const QDateTime& when, char series, char revision, int copy)
{
    return when.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z_'")) +
           safeCharacter(series) + safeCharacter(revision) +
           (copy > 1 ? QStringLiteral("-%1").arg(copy) : QString()) +
           QString::fromLatin1(SettingsFileExtension);
}

std::optional<QString> History::save(const KeypadBackup& backup, QString* error) const
{
    const auto fail = [&](const QString& why) -> std::optional<QString> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QDir folder(m_folder);
    if (!folder.mkpath(QStringLiteral(".")))
        return fail(QStringLiteral("cannot make the folder %1").arg(m_folder));

    // Each name is taken by creating it exclusively (an atomic step, in one process or two,
    // on every platform), and only then filled, complete, through a file saved beside it and
    // renamed over it: two saves of the same moment keep both, and no backup is ever seen
    // half written. A rename that must not replace is no such step: Qt falls back to a copy
    // when the system's rename fails, and two threads at one moment lost a backup that way.
    const QByteArray bytes = backupFileBytes(backup);
    for (int copy = 1; copy <= kCopiesTried; ++copy) {
        const QString path =
            folder.filePath(fileName(backup.time, backup.series, backup.revision, copy));
        QFile taken(path);
        if (!taken.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (fileKindOf(path) != FileKind::Missing)
                continue;
            return fail(QStringLiteral("cannot write %1: %2").arg(path, taken.errorString()));
        }
        taken.close();
        // Unbuffered, so that a write the disk cannot take fails at the write: a buffered
        // file flushes at commit, where a full disk went unnoticed and left an empty backup
        // while the write to the keypad went on. The size on disk is checked once more after
        // the rename: a backup is kept only when all of it is there.
        QSaveFile file(path);
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                             file.write(bytes) == bytes.size() && file.flush();
        QString why = file.errorString();
        if (!written)
            file.cancelWriting();
        const bool kept = written && file.commit();
        if (written && !kept)
            why = file.errorString();
        if (!kept || QFileInfo(path).size() != bytes.size()) {
            QFile::remove(path);
            return fail(QStringLiteral("cannot write %1: %2")
                            .arg(path, kept ? QStringLiteral("it is not wholly on disk") : why));
        }
        trim();
        return path;
    }
    return fail(QStringLiteral("cannot find a free name in %1").arg(m_folder));
}

QStringList History::files() const
{
    // Whatever holds a backup's name is listed: a folder or a FIFO in its place is damage to
    // show, never a reason to pass over the name.
    QStringList names = QDir(m_folder).entryList(
        {QStringLiteral("*") + QString::fromLatin1(SettingsFileExtension)},
        QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString& name) { return !historyName().match(name).hasMatch(); });
    // "...Z_1a-2" sorts after "...Z_1a" by name already; a copy number of two digits and more
    // is sorted by its value.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const auto key = [](const QString& name) {
            const qsizetype dash = name.lastIndexOf(u'-');
            const qsizetype dot = name.lastIndexOf(u'.');
            const bool copied = dash > name.indexOf(u'_');
            return std::pair(copied ? name.left(dash) : name.left(dot),
                             copied ? name.mid(dash + 1, dot - dash - 1).toInt() : 1);
        };
        return key(a) < key(b);
    });
    QStringList paths;
    for (const QString& name : names)
        paths << QDir(m_folder).filePath(name);
    return paths;
}

QList<HistoryEntry> History::entries() const
{
    QList<HistoryEntry> entries;
    const QStringList all = files();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        entries << HistoryEntry{*it, readBackupFile(*it)};
    return entries;
}

void History::trim() const
{
    const QStringList all = files();
    for (qsizetype i = 0; i + m_limit < all.size(); ++i)
        QFile::remove(all.at(i));
}

LastBackupChoice chooseLastBackup(const QList<HistoryEntry>& entries, char series, char revision,
                                  const QString& port)
{
    LastBackupChoice choice;
    // Newest first, by the time each backup records: a name tells nothing a file could not
    // claim.
    QList<HistoryEntry> writes;
    for (const HistoryEntry& entry : entries) {
        if (entry.file.kind == BackupFile::Kind::SettingsOnly)
            choice.olderBackupsOnly = true;
        if (entry.file.kind == BackupFile::Kind::Exact &&
            entry.file.backup.reason != BackupReason::Read)
            writes << entry;
    }
    if (!writes.isEmpty())
        choice.olderBackupsOnly = false;
    std::stable_sort(writes.begin(), writes.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) {
                         return a.file.backup.time > b.file.backup.time;
                     });
    const auto matches = [&](const HistoryEntry& entry) {
        const KeypadBackup& b = entry.file.backup;
        return b.series == series && b.revision == revision && samePort(b.port, port);
    };
    for (const HistoryEntry& entry : writes)
        if (matches(entry))
            choice.candidates << entry;
    if (!writes.isEmpty()) {
        if (matches(writes.first())) {
            choice.chosen = writes.first();
            choice.candidates.clear();
        } else {
            choice.newestOther = writes.first();
        }
    }
    // A damaged file tells nothing but its name: the time and the keypad it was saved for. One
    // of this keypad's that is newer than the backup chosen may be the last write's own.
    const QDateTime chosenTime = choice.chosen ? choice.chosen->file.backup.time
                                               : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QString keypad = safeCharacter(series) + safeCharacter(revision);
    for (const HistoryEntry& entry : entries) {
        if (entry.file.kind != BackupFile::Kind::Refused)
            continue;
        const QString name = QFileInfo(entry.path).fileName();
        const QDateTime when =
            QDateTime::fromString(name.left(19), QStringLiteral("yyyyMMdd'T'HHmmss.zzz"));
        const qsizetype end =
            name.indexOf(u'-', 20) > 0 ? name.indexOf(u'-', 20) : name.lastIndexOf(u'.');
        if (name.mid(21, end - 21) != keypad)
            continue;
        if (!when.isValid() || QDateTime(when.date(), when.time(), Qt::UTC) > chosenTime)
            choice.damaged << entry;
    }
    if (!choice.damaged.isEmpty() && choice.chosen) {
        choice.candidates.prepend(*choice.chosen);
        choice.chosen.reset();
    }
    return choice;
}

} // namespace ktxqz
