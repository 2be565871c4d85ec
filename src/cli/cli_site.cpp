/*
 * Runs the commands that work on a shared site folder: keeping door records, checking doors
 * against them, and showing the stations' journals. cliSite turns the options into a folder and a
 * station name, and the history and journal helpers build on it, falling back to the local history
 * or to no journal when no site is given. A fleet check reads the journals first, then the
 * keypads, then appends what it found and prints or saves the same list of checks. CliJournal lets
 * other commands record their reads and writes without asking whether there is a site.
 */
#include "cli/cli_site.h"

#include "files/file_access.h"
#include "history/audit_log.h"
#include "history/compare.h"
#include "link/line_factory.h"
#include "model/fields.h"
#include "model/message_text.h"
#include "ports/port_records.h"
#include "site/door_record.h"

#include <QDir>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace ktxqz::cli {

namespace {

// Pads to three digits, so 7 becomes "007" and 12 becomes "012"; a longer number is left whole.
QString locationKey(int location)
{
    return QString::number(location).rightJustified(3, u'0');
}

// `from` and `to` are the JSON keys for the two values, since drift compares intended with keypad
// and outside compares recorded with keypad.
QJsonArray changesJson(const QList<LocationChange>& changes, const char* from, const char* to)
{
    QJsonArray list;
    for (const LocationChange& change : changes)
        list.append(QJsonObject{{QStringLiteral("location"), locationKey(change.location)},
                                {QStringLiteral("caption"), locationCaption(change.location)},
                                {QLatin1String(from), change.from},
                                {QLatin1String(to), change.to}});
    return list;
}

// One object serves both the --json output and a line of a .jsonl report, so a key changed here
// changes in both.
QJsonObject checkJson(const DoorCheck& check)
{
    QJsonObject json{{QStringLiteral("door"), check.door},
                     {QStringLiteral("port"), visibleText(check.port)},
                     {QStringLiteral("state"), doorStateKey(check.state)},
                     {QStringLiteral("series"), visibleText(check.series)},
                     {QStringLiteral("drift"), changesJson(check.drift, "intended", "keypad")},
                     {QStringLiteral("outside"), changesJson(check.outside, "recorded", "keypad")}};
    if (!check.reason.isEmpty())
        json.insert(QStringLiteral("reason"), visibleText(check.reason));
    // The two recorded_ keys appear together or not at all; a reader must not count on them being
    // there.
    if (check.recordedAt.isValid()) {
        json.insert(QStringLiteral("recorded_at"), auditTimeText(check.recordedAt));
        json.insert(QStringLiteral("recorded_by"), visibleText(check.recordedBy));
    }
    return json;
}

// A CSV cell: quoted when it holds a separator, a quote or a line break.
QString csvCell(QString text)
{
    // Quotes inside are doubled: a"b comes out as "a""b". The text is taken by value because
    // replace changes it in place.
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Packs a list of changes into one cell: location 7 going from 0 to 3 and 12 from 1 to 2 give
// "007:0->3;012:1->2". The semicolon keeps the cell free of commas, so csvCell need not quote it.
// An empty list gives an empty cell.
QString changesText(const QList<LocationChange>& changes)
{
    QStringList parts;
    for (const LocationChange& change : changes)
        parts << QStringLiteral("%1:%2->%3")
                     .arg(locationKey(change.location))
                     .arg(change.from)
                     .arg(change.to);
    return parts.join(u';');
}

// One entry of the journal as history prints it, its location changes below it; with `door`,
// the door it was for first ("-" for an entry that named none).
QString historyLine(const JournalEntry& entry, bool door)
{
    QString text =
        door ? (entry.door.isEmpty() ? QStringLiteral("- ") : entry.door + u' ') : QString();
    text += QStringLiteral("%1 %2 %3")
                .arg(auditTimeText(entry.time), entry.action,
                     entry.result.isEmpty() ? QStringLiteral("-") : entry.result);
    // Appends a phrase only when its value is there, so an entry without an operator has no
    // dangling "by". The values go through visibleText here, once for all the phrases.
    const auto part = [&](const char* format, const QString& value) {
        if (!value.isEmpty())
            text += QString::fromLatin1(format).arg(visibleText(value));
    };
    part(" by %1", entry.operatorName);
    part(" at station %1", entry.station);
    part(", port %1", entry.port);
    part(" (%1)", entry.adapter);
    part(", keypad %1", entry.series);
    part(", backup %1", entry.backup);
    part(", %1", entry.error);
    text += u'\n';
    for (const LocationChange& change : entry.changes)
        text += QStringLiteral("  %1 %2: %3 -> %4\n")
                    .arg(locationKey(change.location), locationCaption(change.location))
                    .arg(change.from)
                    .arg(change.to);
    return text;
}

} // namespace

// Nothing when no site was named. fleet and doorHistory read the result without testing it, so
// they need options.site to be set.
std::optional<CliSite> cliSite(const CliOptions& options)
{
    if (options.site.isEmpty())
        return std::nullopt;
    return CliSite{SiteFolder(options.site), stationName(options.station)};
}

// With a site, only this station's backup folder is used; doorHistories is the one that spans the
// stations.
History historyFor(const CliOptions& options)
{
    if (const std::optional<CliSite> site = cliSite(options))
        return History(site->folder.backupsFolder(site->station));
    return History();
}

// Gives one History for each station's backup folder, or the single local one without a site. A
// site with no station folders yields an empty list, which differs from having no site.
QList<History> doorHistories(const CliOptions& options)
{
    const std::optional<CliSite> site = cliSite(options);
    if (!site)
        return {History()};
    QList<History> histories;
    for (const QString& folder : site->folder.stationBackupFolders())
        histories.append(History(folder));
    return histories;
}

// `port` is changed only on success. A record that cannot be read returns ExitFile, while one that
// is readable but names no port returns ExitUsage; both messages ask for --port. A console without
// an error stream gets the status alone.
int doorPort(const CliOptions& options, Console& console, QString& port)
{
    const auto say = [&](const QString& text) {
        if (console.err)
            console.err->write(
                (console.program + QStringLiteral(": ") + visibleText(text) + u'\n').toUtf8());
    };
    QString problem;
    const std::optional<DoorRecord> door =
        readDoor(SiteFolder(options.site), options.door, &problem);
    if (!door) {
        say(problem + QStringLiteral(": give --port P"));
        return ExitFile;
    }
    if (door->port.isEmpty()) {
        say(QStringLiteral("the record of door %1 names no port: give --port P").arg(door->label));
        return ExitUsage;
    }
    port = door->port;
    return ExitSuccess;
}

// Empty when the console has no way to list ports.
QString adapterOf(const Console& console, const QString& port)
{
    return console.listPorts ? adapterOfPort(console.listPorts(), port) : QString();
}

// Without a site m_journal stays empty, and append, read and write then do nothing.
CliJournal::CliJournal(const CliOptions& options, Console& console, QString port)
    : m_console(console)
{
    if (const std::optional<CliSite> site = cliSite(options)) {
        // The adapter is looked up before `port` is moved into the journal; afterwards the name
        // could no longer be relied on.
        const QString adapter = adapterOf(console, port);
        m_journal.emplace(SiteWork{site->folder, site->station, options.door}, console.program,
                          std::move(port), adapter);
    }
}

// A journal failure is printed and goes no further: no status is returned, so the command's own
// result stands.
void CliJournal::said(const std::optional<Failure>& failure)
{
    if (failure && m_console.err)
        m_console.err->write(QStringLiteral("%1: the site's journal could not be written: %2\n")
                                 .arg(m_console.program, visibleText(failure->reason))
                                 .toUtf8());
}

void CliJournal::append(JournalEntry entry)
{
    if (m_journal) {
        // fleet opens its journal with an empty port because its entries concern many doors, so
        // the adapter is found here from each entry's own port. An adapter already filled in is
        // kept.
        if (entry.adapter.isEmpty() && !entry.port.isEmpty())
            entry.adapter = adapterOf(m_console, entry.port);
        said(m_journal->append(std::move(entry)));
    }
}

void CliJournal::read(const QString& action, const QString& result, char series, char revision,
                      const Image& bytes, const LocationSet& locations, const QString& backup)
{
    if (m_journal)
        said(m_journal->read(action, result, series, revision, bytes, locations, backup));
}

void CliJournal::write(const WriteRequest& request, const WriteOutcome& outcome)
{
    if (m_journal)
        said(m_journal->write(request, outcome));
}

// Any word but set and show lists the doors. The operands are read by position without a check:
// set needs a label and a file after the word, show needs a label.
int SiteCommands::door()
{
    const SiteFolder site(m_options.site);
    const QString word = m_options.files.at(0);
    if (word == u"set")
        return setDoor(site);
    if (word == u"show")
        return showDoor(site);
    return listDoors(site);
}

int SiteCommands::setDoor(const SiteFolder& site)
{
    const QString label = m_options.files.at(1);
    const QString file = m_options.files.at(2);
    // The search word would be stored as if it were a port name, so it is turned away before
    // anything is loaded or saved.
    if (m_options.port == QLatin1String(kAutoPort)) {
        error(QStringLiteral("a door's port is named, not searched for: give --port P"));
        return ExitUsage;
    }
    Settings settings(m_options.undocumented);
    if (const int status = load(file, settings))
        return status;
    DoorRecord door;
    door.label = label;
    door.image = settings.model.MemoryImage();
    door.port = m_options.port;
    // Setting a door again without --port keeps the port of its earlier record, so a new settings
    // file does not lose it. If no earlier record can be read, the port stays empty and the door
    // is saved with none fixed.
    if (door.port.isEmpty())
        if (const std::optional<DoorRecord> old = readDoor(site, label))
            door.port = old->port;
    if (const std::optional<Failure> failure = saveDoor(site, door)) {
        error(QStringLiteral("the record of door %1 could not be written: %2")
                  .arg(label, visibleText(failure->reason)));
        return ExitFile;
    }
    note(QStringLiteral("Door %1 now intends %2%3.")
             .arg(label, nameOf(file),
                  door.port.isEmpty() ? QStringLiteral(", with no fixed port")
                                      : QStringLiteral(", on port ") + visibleText(door.port)));
    return ExitSuccess;
}

int SiteCommands::showDoor(const SiteFolder& site)
{
    QString problem;
    const std::optional<DoorRecord> door = readDoor(site, m_options.files.at(1), &problem);
    if (!door) {
        error(problem);
        return ExitFile;
    }
    QString text = QStringLiteral("door %1\nport %2\n")
                       .arg(door->label, door->port.isEmpty() ? QStringLiteral("(none fixed)")
                                                              : visibleText(door->port));
    // Only the locations where the intended image departs from the factory image are printed, each
    // as default -> intended.
    const QList<Difference> intended = imageDifferences(DefaultImage, door->image, 'a', false);
    text += intended.isEmpty() ? QStringLiteral("intended: the factory defaults\n")
                               : QStringLiteral("intended, where not the factory default:\n");
    for (const Difference& d : intended)
        text += QStringLiteral("  %1 %2: %3 -> %4\n").arg(d.key, d.caption, d.before, d.after);
    write(m_console.out, text);
    return ExitSuccess;
}

int SiteCommands::listDoors(const SiteFolder& site)
{
    const QStringList labels = doorLabels(site);
    for (const QString& label : labels) {
        QString problem;
        const std::optional<DoorRecord> door = readDoor(site, label, &problem);
        // A record that cannot be read still gets its line, with the problem in place of the port,
        // and the listing goes on and succeeds.
        write(m_console.out,
              QStringLiteral("%1\t%2\n")
                  .arg(label, !door                  ? QStringLiteral("(damaged: %1)").arg(problem)
                              : door->port.isEmpty() ? QStringLiteral("(no fixed port)")
                                                     : visibleText(door->port)));
    }
    if (labels.isEmpty())
        note(QStringLiteral("No doors in %1 yet.").arg(visibleText(site.doorsFolder())));
    return ExitSuccess;
}

int SiteCommands::fleet()
{
    const std::optional<CliSite> site = cliSite(m_options);
    // Doors named in the options are checked alone; otherwise every label in the site is.
    const QStringList labels =
        m_options.doors.isEmpty() ? doorLabels(site->folder) : m_options.doors;
    if (labels.isEmpty()) {
        error(QStringLiteral("there are no doors in %1 to check (door set adds one)")
                  .arg(visibleText(site->folder.doorsFolder())));
        return ExitFile;
    }
    int skipped = 0;
    // The journals are read before the check and before its entries are appended, so the
    // comparison rests on what was recorded earlier and not on this check's own results.
    const QList<JournalEntry> journal = readJournals(site->folder, &skipped);
    if (skipped > 0)
        note(QStringLiteral("%1 line(s) of the site's journals could not be read and were "
                            "skipped.")
                 .arg(skipped));
    const QList<DoorCheck> checks = checkDoorsWatched(site->folder, labels, journal);
    CliJournal entries(m_options, m_console, QString());
    // Doors with no intended record and doors left unchecked get no journal entry, though they
    // still appear in the output, the report and the counts.
    for (const DoorCheck& check : checks)
        if (check.state != DoorState::NoIntendedRecord && check.state != DoorState::NotChecked)
            entries.append(checkJournalEntry(check));
    if (m_options.json) {
        QJsonArray doors;
        for (const DoorCheck& check : checks)
            doors.append(checkJson(check));
        writeJson({{QStringLiteral("doors"), doors}});
    } else {
        for (const DoorCheck& check : checks)
            printCheck(check);
    }
    // By now the results are printed and journalled. If the report cannot be saved, its status is
    // returned in place of the check's, and the closing count is not printed.
    if (!m_options.report.isEmpty())
        if (const int status = writeFleetReport(checks))
            return status;
    // QMap keeps its keys sorted, so the summary lists the states in the order of DoorState, and a
    // state no door is in is left out.
    QMap<DoorState, int> counts;
    for (const DoorCheck& check : checks)
        ++counts[check.state];
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.value()).arg(doorStateText(it.key()));
    note(
        QStringLiteral("%1 door(s): %2.").arg(checks.size()).arg(parts.join(QStringLiteral(", "))));
    return fleetCheckStatus(checks);
}

// `journal` is passed on to checkDoors, so it must be what was read before this check.
QList<DoorCheck> SiteCommands::checkDoorsWatched(const SiteFolder& site, const QStringList& labels,
                                                 const QList<JournalEntry>& journal)
{
    // Ctrl-C from here on stops the check between two exchanges: the doors not yet read are
    // reported as not checked, and nothing is written for them.
    catchInterrupts();
    CheckWatch watch;
    // The console's interruption check is what lets checkDoors stop early; the states it returns
    // then show which doors were left.
    watch.stop = m_console.interrupted;
    // There may be no progress bar, in which case doorDone stays unset. The leading \r redraws the
    // same line at each door, which is why a newline is needed once the check ends.
    QIODevice* bar = progressBar();
    if (bar)
        watch.doorDone = [bar](int done, int total) {
            bar->write(
                QStringLiteral("\rChecking doors: %1 of %2 done").arg(done).arg(total).toUtf8());
        };
    const QList<DoorCheck> checks = checkDoors(site, labels, journal, makeSerialLine, watch);
    if (bar)
        bar->write("\n");
    if (interruptSeen()) {
        // The count comes from the states and not from the last progress call: with 5 doors and 2
        // NotChecked it reports 3 of 5.
        const auto read = std::count_if(checks.cbegin(), checks.cend(), [](const DoorCheck& c) {
            return c.state != DoorState::NotChecked;
        });
        write(m_console.err, QStringLiteral("Interrupted: %1 of %2 doors checked; the others "
                                            "are reported as not checked.\n")
                                 .arg(read)
                                 .arg(checks.size()));
    }
    return checks;
}

// The first line is tab-separated, with the reason as a fourth column only when there is one. The
// indented lines below give the differences from the intended values, then those from the last
// recorded ones.
void SiteCommands::printCheck(const DoorCheck& check)
{
    QString text = QStringLiteral("%1\t%2\t%3")
                       .arg(check.door, doorStateText(check.state), visibleText(check.port));
    if (!check.reason.isEmpty())
        text += QStringLiteral("\t%1").arg(visibleText(check.reason));
    text += u'\n';
    for (const LocationChange& change : check.drift)
        text += QStringLiteral("  %1 %2: intended %3, keypad %4\n")
                    .arg(locationKey(change.location), locationCaption(change.location))
                    .arg(change.from)
                    .arg(change.to);
    // The heading names when and by whom the recorded values were entered, which applies to the
    // outside changes and not to the drift above.
    if (!check.outside.isEmpty())
        text += QStringLiteral("  not as recorded %1 by %2:\n")
                    .arg(auditTimeText(check.recordedAt), visibleText(check.recordedBy));
    for (const LocationChange& change : check.outside)
        text += QStringLiteral("  %1 %2: recorded %3, keypad %4\n")
                    .arg(locationKey(change.location), locationCaption(change.location))
                    .arg(change.from)
                    .arg(change.to);
    write(m_console.out, text);
}

int SiteCommands::writeFleetReport(const QList<DoorCheck>& checks)
{
    // The file name picks the format: .jsonl in any letter case gives one JSON object a line with
    // no heading, and any other name gives CSV.
    const bool jsonLines = m_options.report.endsWith(QStringLiteral(".jsonl"), Qt::CaseInsensitive);
    QByteArray bytes;
    if (!jsonLines)
        bytes = "door,port,state,series,drift,outside,reason\n";
    for (const DoorCheck& check : checks) {
        if (jsonLines) {
            bytes += QJsonDocument(checkJson(check)).toJson(QJsonDocument::Compact) + '\n';
            continue;
        }
        // The order of these cells must match the heading row above. The JSON form also has
        // recorded_at and recorded_by, which the CSV leaves out.
        const QStringList cells{check.door,
                                visibleText(check.port),
                                doorStateKey(check.state),
                                visibleText(check.series),
                                changesText(check.drift),
                                changesText(check.outside),
                                visibleText(check.reason)};
        QStringList quoted;
        for (const QString& cell : cells)
            quoted << csvCell(cell);
        bytes += quoted.join(u',').toUtf8() + '\n';
    }
    QString why;
    // The whole report is built in memory and handed over in one call; any result but Written
    // becomes ExitReport, with the reason in the message.
    if (writeFileBytes(m_options.report, bytes, &why) != WriteResult::Written) {
        error(QStringLiteral("the report could not be written: %1: %2")
                  .arg(nameOf(m_options.report), why));
        return ExitReport;
    }
    return ExitSuccess;
}

// Shows one door's entries when a door is named, else those of the whole site. Unreadable journal
// lines are counted over all doors, even when one is asked for.
int SiteCommands::doorHistory()
{
    const std::optional<CliSite> site = cliSite(m_options);
    int skipped = 0;
    const bool oneDoor = !m_options.door.isEmpty();
    QList<JournalEntry> entries = readJournals(site->folder, &skipped);
    if (oneDoor)
        entries = doorEntries(entries, m_options.door);
    if (skipped > 0)
        note(QStringLiteral("%1 line(s) of the site's journals could not be read and were "
                            "skipped.")
                 .arg(skipped));
    // JSON returns before the note about an empty history, so a history with no entries prints as
    // [].
    if (m_options.json) {
        QJsonArray list;
        for (const JournalEntry& entry : entries)
            list.append(journalJson(entry));
        write(m_console.out,
              QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + u'\n');
        return ExitSuccess;
    }
    // The door leads each line only when several may be mixed; for a single door it would repeat
    // what was asked.
    for (const JournalEntry& entry : entries)
        write(m_console.out, historyLine(entry, !oneDoor));
    if (entries.isEmpty())
        note(oneDoor ? QStringLiteral("The site's journals have no entry for door %1.")
                           .arg(m_options.door)
                     : QStringLiteral("The site's journals have no entry yet."));
    return ExitSuccess;
}

} // namespace ktxqz::cli
