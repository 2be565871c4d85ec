// The keypad history: every complete read of a keypad kept as a backup (see backup_file.h) in
// the user's data folder, named by the time of the read and the keypad's series and revision,
// so that nothing the tool has read is lost and every write can be undone. The folder is
// bounded: it keeps the newest HistoryLimit files and removes the oldest of its own files
// beyond that.
#pragma once

#include "history/backup_file.h"
#include "model/tables.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ktxqz {

// How many reads the history keeps.
inline constexpr int HistoryLimit = 500;

// The folder the window and the command-line tool keep their history and audit log in: the
// application data folder of organisation "Vantrel", application "KTX-QZ" (on Linux
// ~/.local/share/Vantrel/KTX-QZ), which both programs set before they ask.
QString dataFolder();
// dataFolder()/backups.
QString backupsFolder();

// The settings-file bytes of `image` as the window saves them after a Get that read it; the
// undocumented item "Custom Preamble" is offered so that a keypad holding it is kept as it is.
QByteArray imageSettingsBytes(const Image& image);

// Whether two port names reach the same port: the same name, or names that lead to the same
// device ("ttyUSB0" and "/dev/ttyUSB0", a /dev/serial/by-id link and its target).
bool samePort(const QString& a, const QString& b);

// One file of the history as `History::entries` finds it.
struct HistoryEntry {
    QString path;
    BackupFile file; // Exact: its record; SettingsOnly: a backup of an older version;
                     // Refused: a damaged file (or one that is no backup), `file.problem` says why
};

class History {
public:
    explicit History(QString folder = backupsFolder(), int limit = HistoryLimit);

    QString folder() const { return m_folder; }

    // Saves `backup` as a new file, never in place of another (two reads at the same moment,
    // from this process or another, get two files), then removes the oldest files beyond the
    // limit. The path of the file, or nothing with the reason in `error`.
    std::optional<QString> save(const KeypadBackup& backup, QString* error = nullptr) const;

    // The history's own files (names as save gives them, whatever is there under the name: a
    // FIFO or a folder in a backup's place is listed too), oldest first. Other files in the
    // folder are neither listed nor removed.
    QStringList files() const;
    // Each file read, newest first. A file whose name is the history's but that cannot be read
    // as a backup (damaged, or replaced by something else) is listed as Refused with its
    // problem: a backup that is lost must be seen, not skipped.
    QList<HistoryEntry> entries() const;

    // The name a read at `when` from a keypad of `series` and `revision` is saved under:
    // "20261216T083817.123Z_1a.ktx_qz", in universal time so that names sort by time; the
    // `copy`-th file of the same name adds "-2", "-3" ... A character that is not a letter or
    // a digit is written as "x" and its two hexadecimal digits: the keypad's reply never makes
    // a path of its own.
    static QString fileName(const QDateTime& when, char series, char revision, int copy = 1);

private:
    void trim() const;

    QString m_folder;
    int m_limit;
};

// What `restore --last` takes: the newest backup taken before a write (not after a plain
// read) of a keypad of the same series and revision on the same port.
struct LastBackupChoice {
    std::optional<HistoryEntry> chosen;
    // Nothing chosen: the newest backup taken before a write, when it is of another keypad or
    // port (the reason to refuse), and the backups of this keypad on this port, newest first.
    std::optional<HistoryEntry> newestOther;
    QList<HistoryEntry> candidates;
    bool olderBackupsOnly = false; // only backups of an older version, which --last never takes
    // Damaged files whose names say they were taken from a keypad of this series and revision
    // later than the backup --last would take (or with none to take), newest first: any of
    // them may be the backup of the last write, so nothing is chosen.
    QList<HistoryEntry> damaged;
};
LastBackupChoice chooseLastBackup(const QList<HistoryEntry>& entries, char series, char revision,
                                  const QString& port);

} // namespace ktxqz
