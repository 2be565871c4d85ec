// One station's entries in the site's journal, as the window and ktx-qz-cli both write them: a
// read of a keypad (get, verify) and a guarded write (send, reset, restore), each with the
// door, operator, host, program, port, adapter and the backup taken. Without a site folder
// nothing here is used: the window and the command-line tool keep their history as before.
#pragma once

#include "history/history.h"
#include "session/guarded_write.h"
#include "site/journal.h"

#include <optional>

namespace ktxqz {

// Where a station works in a site, and for which door.
struct SiteWork {
    SiteFolder folder;
    QString station;
    QString door; // empty when the work named no door
    // Who does the work, as a production run names its operator; empty: the login name.
    QString operatorName = QString();
};

// The history a station keeps its backups in: its own folder of the site.
History siteHistory(const SiteWork& work);

// "ok", "failed", "interrupted", "verify_failed", "not_started": a guarded write's result as
// the journal and the audit log name it.
QString writeJournalResult(const WriteOutcome& outcome);

// The journal's entry of a guarded write: each location old → new, and what the keypad holds
// after it as far as the write knows; nothing for a write that never started.
std::optional<JournalEntry> writeJournalEntry(const WriteRequest& request,
                                              const WriteOutcome& outcome);
// The journal's entry of a complete read of a keypad of `series` and `revision` that holds
// `bytes` at `locations`.
JournalEntry readJournalEntry(const QString& action, const QString& result, char series,
                              char revision, const Image& bytes, const LocationSet& locations);

// The entries one program writes for one port in a run: into `shared` when given and it is
// the journal of the same site and station (the window keeps one a session, so its entries go
// to one file), otherwise into a file of its own.
class StationJournal {
public:
    StationJournal(SiteWork work, QString program, QString port, QString adapter = QString(),
                   Journal* shared = nullptr);

    const SiteWork& work() const { return m_work; }
    // The entry with operator, host, program, door, port and adapter filled in where it has
    // none, and a backup under the site folder named relative to it; the reason when it could
    // not be written.
    std::optional<Failure> append(JournalEntry entry);
    std::optional<Failure> read(const QString& action, const QString& result, char series,
                                char revision, const Image& bytes, const LocationSet& locations,
                                const QString& backup = QString());
    std::optional<Failure> write(const WriteRequest& request, const WriteOutcome& outcome);

private:
    // A path under the site folder as relative to it; others as they are.
    QString inSite(const QString& path) const;

    SiteWork m_work;
    QString m_program;
    QString m_port;
    QString m_adapter;
    Journal m_own;
    Journal* m_journal;
};

} // namespace ktxqz
