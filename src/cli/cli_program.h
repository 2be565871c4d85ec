// ktx-qz-cli program: one settings file to many keypads at once, each with its own values
// from a CSV, status lines while it runs, a report row per keypad and a summary. The run itself
// (workers, values, report) is the production layer's; this words it for the terminal.
#pragma once

#include "cli/cli_context.h"
#include "production/program_run.h"
#include "production/values_csv.h"

#include <QList>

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
               const std::optional<production::ValuesTable>& table);
    // Writes the rows of the keypads that finished since the last call.
    void reportFinished(production::ProgramRun& run, production::ReportWriter* report,
                        QStringList* finishedPorts = nullptr);
    void drawStatus(const QList<production::KeypadStatus>& statuses, bool final);
    int summary(const production::ProgramRun& run);
    // The run's exit status: the keypads', or ExitReport when the report could not be
    // written to its end (an interruption still says ExitInterrupted).
    int finalStatus(const production::ProgramRun& run) const;

    bool m_reportFailed = false;
    int m_reportRows = 0;                   // rows the report holds once it failed
    int m_drawnLines = 0;                   // status lines on the terminal now
    QList<production::KeypadState> m_shown; // plain status lines: the state each last showed
};

} // namespace ktxqz::cli
