// The site folder in ktx-qz-cli: door and fleet, history --door, the port a door gives, the
// history a site keeps its backups in, and this station's journal entries of every read and
// write. Without --site every command works as before: no journal, the user's own history.
#pragma once

#include "cli/cli_context.h"
#include "history/history.h"
#include "session/guarded_write.h"
#include "site/fleet_check.h"
#include "site/journal.h"
#include "site/station_journal.h"

#include <optional>

namespace ktxqz::cli {

// The site the options name and this station in it; nothing without --site.
struct CliSite {
    SiteFolder folder;
    QString station;
};
std::optional<CliSite> cliSite(const CliOptions& options);

// Where backups are kept: this station's folder of the site, or the user's history.
History historyFor(const CliOptions& options);
// Every history restore --last --door looks in: each station's in the site, or the user's.
QList<History> doorHistories(const CliOptions& options);

// The port of --door's record when no --port was given: ExitSuccess with `port` set, or the
// status with why said.
int doorPort(const CliOptions& options, Console& console, QString& port);

// What the adapter of `port` is, as `ports` shows it; empty when the system does not say.
QString adapterOf(const Console& console, const QString& port);

// This station's journal entries, when there is a site: a read (get, verify) and a guarded
// write. A journal that cannot be written is said and changes no exit status.
class CliJournal {
public:
    CliJournal(const CliOptions& options, Console& console, QString port);

    // A read of a keypad of `series` and `revision` that holds `bytes` at `locations`.
    void read(const QString& action, const QString& result, char series, char revision,
              const Image& bytes, const LocationSet& locations, const QString& backup = {});
    void write(const WriteRequest& request, const WriteOutcome& outcome);
    void append(JournalEntry entry);

private:
    void said(const std::optional<Failure>& failure);

    Console& m_console;
    std::optional<StationJournal> m_journal;
};

class SiteCommands final : public CliContext {
public:
    using CliContext::CliContext;

    int door();
    int fleet();
    // history --site [--door]: the journal from every station, oldest first: one door's
    // entries, or every entry with its door.
    int doorHistory();

private:
    int setDoor(const SiteFolder& site);
    int showDoor(const SiteFolder& site);
    int listDoors(const SiteFolder& site);
    // The checks of `labels`, with the doors done on a terminal's standard error and Ctrl-C
    // stopping them.
    QList<DoorCheck> checkDoorsWatched(const SiteFolder& site, const QStringList& labels,
                                       const QList<JournalEntry>& journal);
    void printCheck(const DoorCheck& check);
    int writeFleetReport(const QList<DoorCheck>& checks);
};

} // namespace ktxqz::cli
