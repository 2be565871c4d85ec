/*
 * Programs one settings file into many keypads at once and words the outcome for a terminal, a log
 * or a script. program() reads and checks the inputs, builds the jobs, hands them to a ProgramRun
 * and loops until all have finished, over a fixed list in run() or as keypads are plugged in in
 * watch(). Both loops note an interrupt, pass finished keypads to the report, redraw the status
 * lines and wait for a change. The report writer is owned by program() and passed down as a
 * pointer, null when no report is open. Once a report has failed, that is remembered and alters
 * the exit status given after the summary.
 */
#include "cli/cli_program.h"

#include "cli/cli_ports.h"
#include "cli/cli_site.h"
#include "files/file_access.h"
#include "files/file_identity.h"
#include "model/message_text.h"
#include "ports/port_names.h"
#include "ports/port_records.h"
#include "production/keypad_jobs.h"
#include "production/run_report.h"
#include "production/run_resume.h"
#include "production/watch.h"
#include "site/site_folder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>

namespace ktxqz::cli {

using namespace production;

namespace {

// How often the status lines are drawn again while nothing finishes, in milliseconds.
constexpr int kRedrawInterval = 200;

// "ttyUSB0 (Door 1)" or "ttyUSB0".
QString keypadName(const KeypadStatus& status)
{
    const QString port = visibleText(status.job.port);
    // Both texts go into one arg() call, which fills the places in a single pass, so a port or
    // label that itself holds %1 or %2 is shown as it stands.
    return status.job.label.isEmpty()
               ? port
               : QStringLiteral("%1 (%2)").arg(port, visibleText(status.job.label));
}

} // namespace

// Each step returns an exit status and a non-zero one ends the command at once, so the chain
// relies on ExitSuccess being 0.
int ProgramCommands::program()
{
    // Everything is read and checked before any port opens: a bad file, CSV or report path
    // ends the command with nothing written anywhere.
    const QString file = m_options.files.value(0);
    if (const int status = checkPortsDistinct())
        return status;
    if (const int status = checkReportPath(file))
        return status;
    Settings settings(m_options.undocumented);
    if (const int status = load(file, settings))
        return status;
    std::optional<ValuesTable> table;
    if (const int status = readValues(table))
        return status;
    // Set before runSettings(), which copies it into the run; summary() builds its JSON rows from
    // it as well.
    m_identity = identity(file);
    std::optional<production::Journal> journal;
    std::optional<ResumePlan> plan;
    if (m_options.resume)
        if (const int status = readResume(journal, plan))
            return status;
    const Image base = settings.model.MemoryImage();
    QStringList ports;
    QList<KeypadJob> jobs;
    // Only a new run without --watch knows its jobs by now. A watch makes them one by one as
    // keypads appear, and a resumed run must first settle the rows that were in hand.
    if (!m_options.watch && !m_options.resume) {
        if (const int status = findPorts(ports))
            return status;
        if (const int status = makeJobs(ports, base, table, jobs))
            return status;
    }
    // Made last, so that a run refused above leaves no report behind.
    ReportWriter report;
    // Null pointers stand for a new run: plan and journal hold a value only after readResume() has
    // filled them.
    if (const int status =
            openReport(report, plan ? &*plan : nullptr, journal ? &*journal : nullptr))
        return status;
    ReportWriter* const reportTo = report.isOpen() ? &report : nullptr;
    // Whatever happens next, the report's end goes to the audit log.
    const auto recordOnExit = qScopeGuard([&] {
        // The captures are by reference, so the id is the one m_identity holds when program()
        // returns. An early return from resumeJobs() comes through here too.
        if (reportTo)
            recordEnd(report, m_identity.id);
    });
    QList<KeypadJob> rewrites;
    // Comes after the report is opened, because rows that settle are written to it.
    if (plan)
        if (const int status = resumeJobs(*plan, base, *table, reportTo, jobs, rewrites))
            return status;

    // Declared after the report and the guard, so it is destroyed before them: the run is gone
    // before the report's end is recorded, and the pointer its journal callback holds stays good
    // for as long as the run exists.
    ProgramRun programRun(runSettings(file, reportTo));
    // In place before the first job is added, so that an interrupt is noted and the loops can wind
    // the run down in order.
    if (m_console.catchInterrupts)
        m_console.catchInterrupts();
    QStringList taken;
    for (KeypadJob& job : rewrites) {
        // The port is copied before the job is moved from; watch() needs these names to leave the
        // ports alone while their keypads are being written.
        taken << job.port;
        programRun.add(std::move(job));
    }
    // With --watch `jobs` is empty on every path to here, so only the rewrites have been added
    // when the watch begins.
    if (m_options.watch) {
        watch(programRun, reportTo, base, table, taken);
        return summary(programRun);
    }
    for (KeypadJob& job : jobs)
        programRun.add(std::move(job));
    run(programRun, reportTo);
    return summary(programRun);
}

// The journal callback keeps the plain `report` pointer, so the writer must outlive the ProgramRun
// that is made from these settings.
RunSettings ProgramCommands::runSettings(const QString& file, ReportWriter* report) const
{
    RunSettings settings;
    settings.program = m_console.program;
    settings.file = file;
    settings.backup = m_options.backup;
    settings.verify = m_options.verify;
    settings.undocumented = m_options.undocumented;
    settings.failFast = m_options.failFast;
    settings.identity = m_identity;
    if (const std::optional<CliSite> site = cliSite(m_options))
        settings.site = SiteWork{site->folder, site->station, QString()};
    // A journal row the disk cannot take is said with the next row that ends.
    if (report)
        settings.journal = [report](const KeypadStatus& status, JournalEvent event) {
            // No error text is asked for here. The writer remembers the failure, and
            // reportFinished() looks for it before it writes its own row.
            report->writeEvent(status, event, nullptr);
        };
    return settings;
}

// The two lists are kept apart because program() adds the rewrites first and, in a watch, also
// needs their ports by name.
int ProgramCommands::resumeJobs(const ResumePlan& plan, const Image& base, ValuesTable& table,
                                ReportWriter* report, QList<KeypadJob>& jobs,
                                QList<KeypadJob>& rewrites)
{
    settleInHand(plan, base, table, report, rewrites);
    // A watch hands out the rows left as keypads appear, and with no rows left no port has
    // anything to take. Either way only the rewrites remain to be run.
    if (m_options.watch || table.rows.isEmpty())
        return ExitSuccess;
    QStringList ports;
    if (const int status = findPorts(ports))
        return status;
    // A port whose keypad is written again, or whose keypad is still the one done with, takes
    // no new row; the rest take those left.
    for (const KeypadJob& job : rewrites)
        ports.removeAll(job.port);
    for (const QString& port : m_donePorts)
        ports.removeAll(port);
    // With ports A, B and C, where A is written again and B is done with, only C is still in the
    // list here. The names are matched as they are spelled.
    ports = portsWithRows(ports, table);
    // makeJobs() takes an optional table, so the rows settleInHand() has left are copied into one.
    const std::optional<ValuesTable> left = table;
    return makeJobs(ports, base, left, jobs);
}

int ProgramCommands::checkReportPath(const QString& file) const
{
    if (m_options.report.isEmpty())
        return ExitSuccess;
    // Each path is paired with the words the error uses for it, so another input to protect needs
    // only another pair.
    const std::pair<QString, QString> inputs[] = {{m_options.values, QStringLiteral("values file")},
                                                  {file, QStringLiteral("settings file")}};
    // An empty path (no --values) or "-" gives no file to compare and is passed over. The first
    // input that matches ends the command.
    for (const auto& [path, what] : inputs) {
        // Compared as files on disk, not as names: a link or another spelling is the same file.
        if (path.isEmpty() || path == u"-" || !isSameFile(m_options.report, path))
            continue;
        error(QStringLiteral("the report would overwrite the %1 %2; nothing was written")
                  .arg(what, nameOf(path)));
        return ExitFile;
    }
    return ExitSuccess;
}

int ProgramCommands::checkPortsDistinct() const
{
    // Only a list that holds nothing but the auto name is let through unchecked: its ports come
    // from the probe and not from the command line.
    if (m_options.ports == QStringList{QLatin1String(kAutoPort)})
        return ExitSuccess;
    // Without a port lister the records are empty, and leadToOnePort() has just the two names to
    // go by.
    const QList<PortRecord> records =
        m_console.listPorts ? m_console.listPorts() : QList<PortRecord>();
    // Each pair is compared once: for three ports that is 1 with 0, then 2 with 0 and 2 with 1. A
    // list of one port makes no pair and passes.
    for (qsizetype i = 0; i < m_options.ports.size(); ++i)
        for (qsizetype j = 0; j < i; ++j) {
            const QString& first = m_options.ports.at(j);
            const QString& second = m_options.ports.at(i);
            if (!leadToOnePort(first, second, records))
                continue;
            // Two workers on one keypad would each write it: refused as a name given twice is.
            write(m_console.err,
                  QStringLiteral("%1: --ports names one port twice: %2 and %3 lead to the same "
                                 "device\n\n")
                          .arg(m_console.program, visibleText(first), visibleText(second)) +
                      cliUsage(m_options.command));
            return ExitUsage;
        }
    return ExitSuccess;
}

int ProgramCommands::readValues(std::optional<ValuesTable>& table)
{
    // Success with `table` still empty means there is no CSV; callers tell the two cases apart by
    // the optional.
    if (m_options.values.isEmpty())
        return ExitSuccess;
    QString why;
    table = readValuesFile(m_options.values, m_options.undocumented, &why);
    if (!table) {
        error(QStringLiteral("%1: %2; nothing was written")
                  .arg(nameOf(m_options.values), visibleText(why)));
        return ExitFile;
    }
    // In a site each label is a door, named as every door is, before any port is opened.
    if (!m_options.site.isEmpty())
        for (const ValuesRow& row : table->rows)
            if (!row.label.isEmpty())
                if (const QString problem = doorLabelProblem(row.label); !problem.isEmpty()) {
                    // The first bad label ends the check and is told with its line in the CSV.
                    // Rows without a label are let through.
                    error(QStringLiteral("%1: line %2: the label names no door: %3: %4; nothing "
                                         "was written")
                              .arg(nameOf(m_options.values))
                              .arg(row.line)
                              .arg(problem, visibleText(row.label)));
                    return ExitFile;
                }
    return ExitSuccess;
}

int ProgramCommands::findPorts(QStringList& ports)
{
    // Ports named by the user are taken as given, without asking whether a keypad answers there.
    if (m_options.ports != QStringList{QLatin1String(kAutoPort)}) {
        ports = m_options.ports;
        return ExitSuccess;
    }
    QList<ProbeAnswer> keypads;
    if (const int status = PortCommands(m_options, m_console).probe(ProbeUntil::AllPorts, keypads))
        return status;
    // Names are appended here, where the branch above assigns, so a caller must pass an empty
    // list.
    for (const ProbeAnswer& keypad : keypads)
        ports << keypad.port.name;
    note(QStringLiteral("Found %1 keypads.").arg(ports.size()));
    return ExitSuccess;
}

int ProgramCommands::makeJobs(const QStringList& ports, const Image& base,
                              const std::optional<ValuesTable>& table, QList<KeypadJob>& jobs)
{
    const QList<PortRecord> records =
        m_console.listPorts ? m_console.listPorts() : QList<PortRecord>();
    QString why;
    int unused = 0;
    // The namespace is spelled out because the plain name would find this member function first. A
    // null table asks for jobs without values from a CSV.
    const auto made = production::makeJobs(ports, records, base, table ? &*table : nullptr,
                                           m_options.undocumented, &why, &unused);
    if (!made) {
        error(QStringLiteral("%1: %2; nothing was written")
                  .arg(nameOf(m_options.values), visibleText(why)));
        return ExitFile;
    }
    // Rows beyond what the ports could take are told but do not stop the run.
    if (table && unused > 0)
        note(QStringLiteral("%1 rows of %2 are left for another run.")
                 .arg(unused)
                 .arg(nameOf(m_options.values)));
    // Set only on success; after a refusal the caller's list is as it was.
    jobs = *made;
    return ExitSuccess;
}

void ProgramCommands::reportFinished(ProgramRun& programRun, ReportWriter* report,
                                     QStringList* finishedPorts)
{
    // A finished keypad is handed out once, so its port, its errors and its report row must all be
    // dealt with in this pass.
    for (int index : programRun.takeFinished()) {
        const KeypadStatus status = programRun.status(index);
        // Collected whether or not there is a report, since the watch frees ports by this list.
        if (finishedPorts)
            *finishedPorts << status.job.port;
        if (!status.siteJournalError.isEmpty())
            error(QStringLiteral("the site's journal could not take the write of %1: %2")
                      .arg(visibleText(status.job.port), visibleText(status.siteJournalError)));
        QString why;
        // A journal row lost earlier shows up here: `why` is then filled, and the condition below
        // takes the error branch without calling write(). Otherwise write() is tried and gives the
        // reason itself.
        if (report && !m_reportFailed && report->failed())
            why = report->failure();
        if (report && !m_reportFailed && (!why.isEmpty() || !report->write(status, &why))) {
            // Once set, this keeps later rows from being tried and the error from being said
            // again, while the run itself goes on. The row count is kept now for finalStatus().
            m_reportFailed = true;
            m_reportRows = report->rowsWritten();
            error(QStringLiteral("the report %1 could not be written to its end: %2; it ends "
                                 "after its last whole row, and no further rows are written")
                      .arg(nameOf(m_options.report), visibleText(why)));
        }
    }
}

// `watching` and the end of the loop are separate: once `watching` is false no port is polled
// again, but the loop goes on until the keypads already added have finished.
void ProgramCommands::watch(ProgramRun& programRun, ReportWriter* report, const Image& base,
                            const std::optional<ValuesTable>& table, const QStringList& taken)
{
    const bool named = m_options.ports != QStringList{QLatin1String(kAutoPort)};
    // An empty list of names stands for auto; PortWatch is never given the auto name itself.
    PortWatch ports(m_console.listPorts, named ? m_options.ports : QStringList(),
                    m_options.probeAll);
    const QStringList missing = ports.missingNamedPorts();
    if (!missing.isEmpty()) {
        QStringList names;
        for (const QString& name : missing)
            names << visibleText(name);
        note(QStringLiteral("Not there now: %1; the watch waits for %2 to be plugged in.")
                 .arg(names.join(QStringLiteral(", ")),
                      missing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    }
    // A port whose keypad is being written again on resume is not asked until it is done.
    for (const QString& port : taken)
        ports.markTaken(port);
    // A keypad left in its bay after its row ended is not taken for a new one.
    for (const QString& port : m_donePorts) {
        // The port is put through the same states as one programmed in this watch, taken and then
        // done with, so that unplugging its keypad frees it.
        ports.markTaken(port);
        ports.markDone(port);
        note(QStringLiteral("%1: its keypad is the one already done with; unplug it to "
                            "program another there.")
                 .arg(visibleText(port)));
    }
    RowQueue rows(table ? &*table : nullptr);
    int started = 0;
    // With no row to give, the loop below only sees the rewrites through to their end.
    bool watching = !rows.exhausted();
    note(watching ? QStringLiteral("Waiting for keypads; Ctrl-C ends the watch.")
                  : QStringLiteral("No rows are left to write."));
    for (;;) {
        // The test of stopRequested() lets this happen once, so the message is not repeated in
        // each round.
        if (!programRun.stopRequested() && interruptSeen()) {
            programRun.requestStop();
            watching = false;
            write(m_console.err, QStringLiteral("Interrupted: the running keypads finish the "
                                                "location in hand; none starts.\n"));
            // The message has moved the cursor below the block. With 3 lines drawn, going up 3
            // would now land on the second of them and write over the message, so the next draw
            // starts a new block instead.
            m_drawnLines = 0;
        }
        // Every keypad that is done frees its port once it is unplugged.
        QStringList finished;
        reportFinished(programRun, report, &finished);
        for (const QString& port : finished)
            ports.markDone(port);
        // Tested before the poll, so that no keypad is taken in the same round as a failure is
        // seen. Those already added are still waited for.
        if (m_options.failFast && programRun.exitStatus() != ExitSuccess)
            watching = false;
        if (watching) {
            for (const ProbeAnswer& found : ports.poll()) {
                const auto row = rows.take(found.port.name);
                if (!row) {
                    // Only rows pinned to other ports are left: this keypad gets none.
                    note(QStringLiteral("%1: no row of %2 left for this port; not programmed.")
                             .arg(visibleText(found.port.name), nameOf(m_options.values)));
                    m_drawnLines = 0;
                    // Marked as done so that the same keypad is not offered again, and this note
                    // repeated, until it has been unplugged.
                    ports.markDone(found.port.name);
                    continue;
                }
                programRun.add(makeJob(found.port.name, {found.port}, base,
                                       table ? &*table : nullptr, *row, m_options.undocumented));
                ++started;
                // A count of 0 sets no limit. Keypads are counted when started, not when passed,
                // and rewrites are not counted. With a count of 2 and three keypads found in one
                // poll, the third is left alone.
                if ((m_options.count > 0 && started >= m_options.count) || rows.exhausted()) {
                    watching = false;
                    break;
                }
            }
        }
        const bool done = !watching && programRun.allFinished();
        // A keypad may finish between the call above and allFinished(). Without this second call
        // its row would be missing from the report.
        if (done)
            reportFinished(programRun, report);
        drawStatus(programRun.statuses(), done);
        if (done)
            break;
        // Returns on a change or after the interval, which therefore also bounds how long a new
        // keypad or an interrupt waits to be noticed.
        programRun.waitForChange(kRedrawInterval);
    }
}

void ProgramCommands::run(ProgramRun& programRun, ReportWriter* report)
{
    for (;;) {
        // Read before reportFinished(), so that when it is true the call below picks up every row
        // left. Read after it, a keypad that finished in between would end the loop without its
        // row.
        const bool done = programRun.allFinished();
        // An interrupt does not leave the loop: keypads still at work are followed to their end,
        // so their rows and status lines are written too.
        if (!programRun.stopRequested() && interruptSeen()) {
            programRun.requestStop();
            write(m_console.err, QStringLiteral("Interrupted: the running keypads finish the "
                                                "location in hand; none starts.\n"));
            m_drawnLines = 0;
        }
        reportFinished(programRun, report);
        drawStatus(programRun.statuses(), done);
        if (done)
            break;
        programRun.waitForChange(kRedrawInterval);
    }
}

void ProgramCommands::drawStatus(const QList<KeypadStatus>& statuses, bool final)
{
    if (m_options.quiet)
        return;
    if (m_console.errIsTerminal) {
        // The block of lines is drawn again in place: up to its first line, each line cleared.
        QString text;
        // The sequence moves the cursor up by that many lines. It is left out at 0, since
        // terminals take a count of 0 as 1.
        if (m_drawnLines > 0)
            text += QStringLiteral("\x1b[%1A").arg(m_drawnLines);
        for (const KeypadStatus& status : statuses)
            text += QStringLiteral("\r\x1b[2K%1  %2\n")
                        .arg(keypadName(status), visibleText(stateText(status)));
        write(m_console.err, text);
        // Counts the lines just drawn: after 3, the next call goes up 3, and a fourth keypad added
        // by the watch gets a new line below. The final draw sets 0, so the block stays as it is.
        m_drawnLines = final ? 0 : int(statuses.size());
        return;
    }
    // Elsewhere (a log, a pipe) a line each time a keypad's step changes.
    while (m_shown.size() < statuses.size())
        m_shown << KeypadState::Waiting;
    // m_shown matches `statuses` by index and grows with it. New entries start as Waiting, so a
    // keypad prints nothing until it leaves that state, and a state passed through between two
    // calls is not shown.
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        const KeypadStatus& status = statuses.at(i);
        if (status.state == m_shown.at(i))
            continue;
        m_shown[i] = status.state;
        write(m_console.err,
              QStringLiteral("%1: %2\n").arg(keypadName(status), visibleText(stateText(status))));
    }
}

int ProgramCommands::finalStatus(const ProgramRun& programRun) const
{
    const int status = programRun.exitStatus();
    // An incomplete report outranks both success and a keypad's failure, but not an interruption.
    // With 4 rows held and 6 keypads in the run, the error says 4 of 6.
    if (!m_reportFailed || status == ExitInterrupted)
        return status;
    // A script must not take an incomplete report for the whole run.
    error(QStringLiteral("the report %1 is incomplete: it holds the rows of %2 of %3 keypads")
              .arg(nameOf(m_options.report))
              .arg(m_reportRows)
              .arg(programRun.statuses().size()));
    return ExitReport;
}

QString ProgramCommands::resumeText() const
{
    return resumeSummary(m_resume) + u'\n';
}

int ProgramCommands::summary(const ProgramRun& programRun)
{
    const QList<KeypadStatus> statuses = programRun.statuses();
    int passed = 0;
    for (const KeypadStatus& status : statuses)
        passed += status.state == KeypadState::Passed ? 1 : 0;
    // Whatever has not passed counts as failed, in whatever state it ended: 3 passed of 5 keypads
    // gives 2 failed.
    const int failed = int(statuses.size()) - passed;
    if (m_options.json) {
        QJsonArray keypads;
        const QStringList columns = reportColumns();
        for (const KeypadStatus& status : statuses) {
            // Names and values are matched by index, so reportRow() must give its cells in the
            // order and number of reportColumns().
            const QStringList row = reportRow(status, m_identity);
            QJsonObject json;
            // The duration goes out as a JSON number and the other columns as strings.
            // toLongLong() gives 0 for a cell that holds no number.
            for (qsizetype i = 0; i < columns.size(); ++i)
                json.insert(columns.at(i), columns.at(i) == u"duration_ms"
                                               ? QJsonValue(row.at(i).toLongLong())
                                               : QJsonValue(visibleText(row.at(i))));
            // The key is there only for failed keypads, so a reader of the JSON has to allow for
            // its absence.
            if (status.state == KeypadState::Failed)
                json.insert(QStringLiteral("holds"), status.holds);
            keypads.append(json);
        }
        QJsonObject json{{QStringLiteral("passed"), passed},
                         {QStringLiteral("failed"), failed},
                         {QStringLiteral("keypads"), keypads}};
        if (m_resume.resumed)
            json.insert(QStringLiteral("resume"),
                        QJsonObject{{QStringLiteral("run"), m_resume.run},
                                    {QStringLiteral("skipped"), m_resume.skipped},
                                    {QStringLiteral("settled_passed"), m_resume.heldRow},
                                    {QStringLiteral("settled_logged"), m_resume.logged},
                                    {QStringLiteral("settled_rewritten"), m_resume.rewritten},
                                    {QStringLiteral("settled_gone"), m_resume.gone},
                                    {QStringLiteral("left"), m_resume.left}});
        writeJson(json);
        // Returns before the plain lines, so they are not mixed with the JSON.
        return finalStatus(programRun);
    }
    for (const KeypadStatus& status : statuses) {
        const QString result =
            status.state == KeypadState::Passed
                ? QStringLiteral("passed (%1 locations%2)")
                      .arg(status.due)
                      .arg(m_options.verify ? QStringLiteral(", verified") : QString())
                : QStringLiteral("failed at %1: %2").arg(stepText(status.step), status.error);
        write(m_console.out, QStringLiteral("%1: %2\n").arg(keypadName(status), result));
    }
    if (m_resume.resumed)
        write(m_console.out, resumeText());
    write(m_console.out, QStringLiteral("Passed %1, failed %2 of %3 keypads.\n")
                             .arg(passed)
                             .arg(failed)
                             .arg(statuses.size()));
    // Asked for last, so that the error about an incomplete report follows the summary.
    return finalStatus(programRun);
}

} // namespace ktxqz::cli
