// ktx-qz-cli program: one settings file to many keypads at once, each with its own values
// from a CSV, status lines while it runs, a report row per keypad and a summary. The run itself
// (workers, values, report) is the production layer's; this words it for the terminal.
#pragma once

#include "cli/cli_context.h"
#include "ports/port_records.h"
#include "production/program_run.h"
#include "production/run_journal.h"
#include "production/run_resume.h"
#include "production/values_csv.h"

#include <QList>
#include <QSet>

namespace ktxqz::production {
class ReportWriter;
}

namespace ktxqz::cli {

class ProgramCommands final : public CliContext {
public:
    using CliContext::CliContext;

    int program();

private:
    // Refuses a report that would replace the values CSV or FILE (by any name or link).
    int checkReportPath(const QString& file) const;
    // Refuses --ports naming one port twice under two names.
    int checkPortsDistinct() const;
    // The values CSV, read and checked; nothing without --values.
    int readValues(std::optional<production::ValuesTable>& table);
    // The ports to program: --ports as given, or those where a keypad answers for auto.
    int findPorts(QStringList& ports);
    // A job per port, each with its row of the CSV.
    int makeJobs(const QStringList& ports, const Image& base,
                 const std::optional<production::ValuesTable>& table,
                 QList<production::KeypadJob>& jobs);
    // Runs the jobs until every keypad has finished, drawing status lines and writing the
    // report's rows as keypads finish.
    void run(production::ProgramRun& run, production::ReportWriter* report);
    // Watch mode: programs keypads as they are plugged in, until Ctrl-C, the last row of the
    // CSV, or --count keypads.
    void watch(production::ProgramRun& run, production::ReportWriter* report, const Image& base,
               const std::optional<production::ValuesTable>& table, const QStringList& taken);
    // Writes the rows of the keypads that finished since the last call.
    void reportFinished(production::ProgramRun& run, production::ReportWriter* report,
                        QStringList* finishedPorts = nullptr);
    void drawStatus(const QList<production::KeypadStatus>& statuses, bool final);
    int summary(const production::ProgramRun& run);
    // "Resumed run ...: 3 rows skipped as done; ...": what --resume did.
    QString resumeText() const;
    // The run's exit status: the keypads', or ExitReport when the report could not be
    // written to its end (an interruption still says ExitInterrupted).
    int finalStatus(const production::ProgramRun& run) const;

    // The run's settings from the options, its rows journaled in `report` when there is one.
    production::RunSettings runSettings(const QString& file,
                                        production::ReportWriter* report) const;
    // --resume: settles the rows in hand, then (without --watch) gives the rows left to the
    // ports as a new run would.
    int resumeJobs(const production::ResumePlan& plan, const Image& base,
                   production::ValuesTable& table, production::ReportWriter* report,
                   QList<production::KeypadJob>& jobs, QList<production::KeypadJob>& rewrites);
    // Who runs the run and with what: FILE's and the CSV's SHA-256, a new run id.
    production::RunIdentity identity(const QString& file) const;
    // Opens the report: a new one, or with --resume the run's own, gone on with.
    int openReport(production::ReportWriter& report, const production::ResumePlan* plan,
                   const production::Journal* journal);
    // --resume: reads the report's journal and refuses a FILE or CSV changed since the run
    // began (ExitFile); nothing is written here.
    int readResume(std::optional<production::Journal>& journal,
                   std::optional<production::ResumePlan>& plan);
    // --resume: settles each row that was in hand by a read of the keypad on its port, writes
    // the rows that settle to the report, gives the rows written again as `rewrites`, and
    // leaves in `table` only the rows still to be written.
    void settleInHand(const production::ResumePlan& plan, const Image& base,
                      production::ValuesTable& table, production::ReportWriter* report,
                      QList<production::KeypadJob>& rewrites);
    // Enters the report's end (its rows and last chain) in the audit log.
    void recordEnd(const production::ReportWriter& report, const QString& run);
    // What --resume did, for the summary.
    production::ResumeTally m_resume;
    // Resumed watch: the ports whose keypad was done with (or settled as passed), which are
    // not asked again until their keypad has been unplugged.
    QStringList m_donePorts;
    production::RunIdentity m_identity;
    bool m_reportFailed = false;
    int m_reportRows = 0;                   // rows the report holds once it failed
    int m_drawnLines = 0;                   // status lines on the terminal now
    QList<production::KeypadState> m_shown; // plain status lines: the state each last showed
};

} // namespace ktxqz::cli
