// A site folder: what a company that looks after a building's keypads keeps about them, shared
// by every station (laptop) that works there. It may live on a file share, in a synced folder or
// in a git repository, so nothing in it is ever written by two stations and nothing is locked:
//
//   SITE/doors/LABEL.ktx_qz          the intended configuration of each door (door_record.h)
//   SITE/journal/STATION/*.jsonl     each station's journal, a new file per run (journal.h)
//   SITE/backups/STATION/            each station's backups, as the history keeps them
//
// A station is a configured name (--station, KTXQZ_STATION or the window's options), by default
// the user and the host: "alice@bench-pc".
#pragma once

#include <QString>
#include <QStringList>

namespace ktxqz {

class SiteFolder {
public:
    explicit SiteFolder(QString root = QString()) : m_root(std::move(root)) {}

    bool isSet() const { return !m_root.isEmpty(); }
    QString root() const { return m_root; }
    QString doorsFolder() const;
    QString journalFolder() const;
    // The folder of one station's backups.
    QString backupsFolder(const QString& station) const;
    // Every station's backup folder found in the site, sorted.
    QStringList stationBackupFolders() const;

private:
    QString m_root;
};

// "user@host", from the environment and the machine's name.
QString defaultStationName();
// The station's name: `given` when set, else KTXQZ_STATION when set, else the default.
QString stationName(const QString& given = QString());
// The station's name as a file name: letters, digits, '-', '_', '.' and '@' kept, anything
// else (and a leading '.') as "%XX" of its UTF-8 bytes, so no name makes a path of its own.
QString stationFileName(const QString& station);

// Why `label` cannot name a door, or empty when it can: 1 to 64 characters, letters, digits,
// spaces, '-', '_' and '.', neither starting with '.' or a space nor ending with one. A label
// is a file name in every station's doors/ folder, so it must mean one file everywhere.
QString doorLabelProblem(const QString& label);

} // namespace ktxqz
