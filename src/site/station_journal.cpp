/*
 * Turns the outcome of a keypad read or write into a journal entry and appends it for one station.
 * The free functions derive what the keypad is known to hold and which locations changed;
 * StationJournal then fills in operator, host, program, door and port and passes the entry to a
 * Journal. The recorded state matters beyond the log, because a later fleet check compares the
 * keypad with it, so only bytes that are known may be marked in stateLocations.
 */
#include "site/station_journal.h"

#include "history/audit_log.h"
#include "history/compare.h"
#include "model/fields.h"

#include <QDir>

namespace ktxqz {

History siteHistory(const SiteWork& work)
{
    return History(work.folder.backupsFolder(work.station));
}

QString writeJournalResult(const WriteOutcome& outcome)
{
    using Status = WriteOutcome::Status;
    switch (outcome.status) {
    case Status::Done:
        return QStringLiteral("ok");
    case Status::Interrupted:
        return QStringLiteral("interrupted");
    case Status::Mismatch:
        return QStringLiteral("verify_failed");
    // writeJournalEntry returns before this for NotStarted, so in the journal this result stands
    // for OtherKeypad.
    case Status::NotStarted:
    case Status::OtherKeypad:
        return QStringLiteral("not_started");
    default:
        return QStringLiteral("failed");
    }
}

std::optional<JournalEntry> writeJournalEntry(const WriteRequest& request,
                                              const WriteOutcome& outcome)
{
    if (outcome.status == WriteOutcome::Status::NotStarted)
        return std::nullopt;
    JournalEntry entry;
    entry.action = writeActionName(request.action);
    entry.result = writeJournalResult(outcome);
    entry.series = outcome.series;
    entry.backup = outcome.backupPath;
    entry.door = request.door;
    if (outcome.result.started() && !outcome.result.succeeded())
        entry.error = QStringLiteral("link error %1").arg(int(outcome.result.code()));
    // Every location the keypad has: those the write did not touch hold what the backup read.
    const LocationSet present = sendLocations(outcome.revision, true);
    // What the keypad holds now, where it is known: the read-back, or what it confirmed; a
    // write in doubt (a mix, a request not confirmed) records no state.
    switch (keypadHolds(outcome)) {
    case KeypadHolds::Old:
        // Without an image from before the write, the old contents are unknown and no state is
        // recorded.
        if (outcome.before) {
            entry.state = *outcome.before;
            entry.stateLocations = present;
        }
        break;
    case KeypadHolds::New:
    case KeypadHolds::ReadBack:
        // Without a before image the base is all zeros, so only the locations of the write itself
        // are marked as known; marking all of them would make a later check report the zeros as
        // outside changes.
        entry.state = keypadImage(outcome, outcome.before.value_or(Image{}));
        entry.stateLocations = outcome.before ? present : outcome.locations & present;
        break;
    case KeypadHolds::Mixed:
        break;
    }
    // Needs the before image for the old values. It also runs for a mixed outcome, so an entry can
    // list changes and still have no state.
    if (outcome.before && outcome.status != WriteOutcome::Status::BackupNotKept) {
        const Image now = keypadImage(outcome, *outcome.before);
        for (int i : differingLocations(*outcome.before, now, outcome.locations))
            entry.changes.append({i, (*outcome.before)[std::size_t(i)], now[std::size_t(i)]});
    }
    return entry;
}

// judgeDoor masks with the same sendLocations call, so recorded and compared locations follow one
// rule. Series '1' and revision 'a' are joined as "1a".
JournalEntry readJournalEntry(const QString& action, const QString& result, char series,
                              char revision, const Image& bytes, const LocationSet& locations)
{
    JournalEntry entry;
    entry.action = action;
    entry.result = result;
    entry.series = QString(QLatin1Char(series)) + QLatin1Char(revision);
    entry.state = bytes;
    // The locations of its revision that were read: what a check compares.
    entry.stateLocations = locations & sendLocations(revision, true);
    return entry;
}

// m_own is built from m_work, so m_work must be declared before it in the class: members are
// initialised in declaration order.
StationJournal::StationJournal(SiteWork work, QString program, QString port, QString adapter,
                               Journal* shared)
    : m_work(std::move(work)), m_program(std::move(program)), m_port(std::move(port)),
      m_adapter(std::move(adapter)), m_own(m_work.folder, m_work.station), m_journal(&m_own)
{
    // The shared journal is used only for the same root and station, as Journal::append stamps its
    // own station on each entry. It must then outlive this object. The unused m_own leaves no file
    // behind, since a Journal makes one only on its first append.
    if (shared && shared->site().root() == m_work.folder.root() &&
        shared->station() == m_work.station)
        m_journal = shared;
}

// With root /site, "/site/backups/x" becomes "backups/x", which holds wherever the site folder is
// mounted. "/home/b" would become "../home/b" and is kept as given.
QString StationJournal::inSite(const QString& path) const
{
    if (path.isEmpty())
        return path;
    const QString relative = QDir(m_work.folder.root()).relativeFilePath(path);
    return relative.startsWith(QStringLiteral("..")) ? path : relative;
}

// Door and port already set in the entry win over this object's defaults, while operator, host and
// program are overwritten.
std::optional<Failure> StationJournal::append(JournalEntry entry)
{
    entry.operatorName = m_work.operatorName.isEmpty() ? currentUserName() : m_work.operatorName;
    entry.host = AuditEntry().host;
    entry.program = m_program;
    if (entry.door.isEmpty())
        entry.door = m_work.door;
    if (entry.port.isEmpty()) {
        entry.port = m_port;
        // The default adapter goes only with the default port; an entry that names its own port
        // keeps its adapter as it is, even when empty.
        if (entry.adapter.isEmpty())
            entry.adapter = m_adapter;
    }
    entry.backup = inSite(entry.backup);
    return m_journal->append(entry);
}

std::optional<Failure> StationJournal::read(const QString& action, const QString& result,
                                            char series, char revision, const Image& bytes,
                                            const LocationSet& locations, const QString& backup)
{
    JournalEntry entry = readJournalEntry(action, result, series, revision, bytes, locations);
    entry.backup = backup;
    return append(entry);
}

// Returns nothing both when the entry was written and when the write never started and left no
// entry.
std::optional<Failure> StationJournal::write(const WriteRequest& request,
                                             const WriteOutcome& outcome)
{
    if (std::optional<JournalEntry> entry = writeJournalEntry(request, outcome))
        return append(*entry);
    return std::nullopt;
}

} // namespace ktxqz
