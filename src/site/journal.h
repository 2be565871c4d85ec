// The site's journal: what every station did to every keypad, as JSON lines. Each station
// writes only files of its own, one new file per run (journal/STATION/TIME-RANDOM.jsonl), and
// only appends to it, so several stations (or several runs of one) write into one folder at
// once without a lock, a synced folder never sees two writers of one file, and two git clones
// that each add entries merge without a conflict. Readers take every file of every station and
// order the entries by time.
#pragma once

#include "model/message_text.h"
#include "model/tables.h"
#include "site/site_folder.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace ktxqz {

// One location before and after: a write's old → new, or a check's intended → keypad.
struct LocationChange {
    int location = 0;
    int from = 0;
    int to = 0;
    friend bool operator==(const LocationChange&, const LocationChange&) = default;
};

struct JournalEntry {
    QDateTime time = QDateTime::currentDateTimeUtc();
    QString station;
    QString operatorName; // the user's login name
    QString host;
    QString program; // "ktx-qz" or "ktx-qz-cli"
    QString door;    // empty when the action named no door
    QString action;  // "get", "send", "reset", "restore", "verify" or "check"
    QString result;  // "ok", "failed", "interrupted", "verify_failed", "drifted", ...
    QString port;
    QString adapter;
    QString series; // "1a"; empty when the keypad never said
    QString error;
    QString backup; // the backup taken, as a path under the site folder where it is one
    QList<LocationChange> changes; // a write: each location old → new, where known
    // What the keypad held when the action ended, as far as the tool knows it (a read, a write
    // confirmed or read back), at `stateLocations`; nothing when it does not know.
    std::optional<Image> state;
    LocationSet stateLocations;
};

// The entry as its line holds it. Fields: time (UTC, ISO 8601 with milliseconds), station,
// operator, host, program, door, action, result, port, adapter, series, error, backup (each
// left out when empty), changes ([{location "024", old, new}] bytes), state ({"000": byte,
// ...}).
QJsonObject journalJson(const JournalEntry& entry);
// An entry read back from its line's object; nothing when it is no entry (no time or action).
std::optional<JournalEntry> journalEntryFrom(const QJsonObject& json);

// The entries of every station's journal in the site, oldest first (entries of one time keep
// their station's order). A line that is no JSON object (a run cut off mid-line, a file being
// synced) is skipped and counted in `skipped`.
QList<JournalEntry> readJournals(const SiteFolder& site, int* skipped = nullptr);
// The entries of `door`, oldest first.
QList<JournalEntry> doorEntries(const QList<JournalEntry>& entries, const QString& door);

// One run's journal file in the site: made on the first append, then only appended to.
class Journal {
public:
    Journal(SiteFolder site, QString station);

    QString station() const { return m_station; }
    const SiteFolder& site() const { return m_site; }
    // The file this run writes (empty before the first append).
    QString path() const { return m_path; }
    // Appends the entry's line, the station's name set on it; the reason when it could not
    // be written.
    std::optional<Failure> append(JournalEntry entry);

private:
    SiteFolder m_site;
    QString m_station;
    QString m_path;
};

} // namespace ktxqz
