// ktx-qz-cli program: the run's identity, its report opened new or gone on with (--resume), the
// settling of the rows a stopped run had in hand, and the run's end in the audit log. How a run
// goes on is the production layer's (run_resume); this words it for the terminal.
#include "cli/cli_program.h"
#include "history/audit_log.h"
#include "ktxqz/version.h"
#include "model/message_text.h"
#include "ports/port_records.h"
#include "production/run_report.h"
#include "production/run_resume.h"

namespace ktxqz::cli {

using namespace production;

// The operator is the one the options name or, failing that, the current user. The values path
// goes in as given, while readResume passes only nameOf of it.
RunIdentity ProgramCommands::identity(const QString& file) const
{
    return newRunIdentity(m_options.operatorName.isEmpty() ? currentUserName()
                                                           : m_options.operatorName,
                          QStringLiteral(KTXQZ_VERSION), file, m_options.values);
}

// Both outputs are filled only on success; a refused resume returns ExitFile with `journal`,
// `plan` and m_identity as they were. m_identity must be set before the call, since startResume is
// given it.
int ProgramCommands::readResume(std::optional<production::Journal>& journal,
                                std::optional<ResumePlan>& plan)
{
    QString why;
    auto start =
        startResume(m_options.report, m_identity, nameOf(m_options.files.value(0)),
                    m_options.values.isEmpty() ? QString() : nameOf(m_options.values),
                    QStringLiteral("the run had a values CSV: give it with --values"), &why);
    if (!start) {
        error(QStringLiteral("the run of %1 cannot be resumed: %2; nothing was written")
                  .arg(nameOf(m_options.report), why));
        return ExitFile;
    }
    journal = std::move(start->journal);
    plan = std::move(start->plan);
    // openReport hands m_identity to the report writer, so the link to the run that stopped has to
    // be in place before the report is opened.
    m_identity.resumes = plan->lastRun;
    return ExitSuccess;
}

// Without a report path this succeeds and leaves `report` unopened. Going on needs both `plan` and
// `journal`; with either one null a new report is begun.
int ProgramCommands::openReport(ReportWriter& report, const ResumePlan* plan,
                                const production::Journal* journal)
{
    if (m_options.report.isEmpty())
        return ExitSuccess;
    QString why;
    bool opened = false;
    if (plan && journal) {
        // The end of the run that stopped, as far as its report goes, before anything is added.
        const int rows = int(journal->rows.size());
        // The audit log and the writer get the same row count and chain: after 12 rows both
        // receive 12 and chainAfter(*journal, 12), so the recorded end is exactly where the new
        // rows join. A failure here is only noted and the run goes on, whereas a report that
        // cannot be opened ends it.
        if (const auto failure = recordReportEnd(m_console.program, m_options.report, plan->journal,
                                                 plan->lastRun, rows, chainAfter(*journal, rows)))
            note(QStringLiteral("The audit log could not be written: %1.")
                     .arg(visibleText(*failure)));
        opened = report.resume(m_options.report, m_identity, journal->wholeSize, rows,
                               chainAfter(*journal, rows), &why);
    } else {
        opened = report.begin(m_options.report, m_identity, &why);
    }
    if (!opened) {
        error(QStringLiteral("the report %1 cannot be written: %2; nothing was written")
                  .arg(nameOf(m_options.report), visibleText(why)));
        return ExitFile;
    }
    return ExitSuccess;
}

// Ends are filed under the first run of the report, which is what report verify looks them up by.
// If run B resumes a report begun by A, the entry has journal A and run B; a fresh run gives its
// own id for both. m_resume comes from settleInHand, so that must have run before a resumed run's
// end is recorded.
void ProgramCommands::recordEnd(const ReportWriter& report, const QString& run)
{
    if (const auto failure = recordReportEnd(m_console.program, m_options.report,
                                             m_resume.resumed ? m_resume.journal : run, run,
                                             report.rowsInFile(), report.chain()))
        error(QStringLiteral("the report's end could not be entered in the audit log: %1")
                  .arg(visibleText(*failure)));
}

void ProgramCommands::settleInHand(const ResumePlan& plan, const Image& base, ValuesTable& table,
                                   ReportWriter* report, QList<KeypadJob>& rewrites)
{
    RunResume::Setup setup;
    setup.program = m_console.program;
    setup.identity = m_identity;
    setup.undocumented = m_options.undocumented;
    setup.auditFailed = [this](const QString& why) {
        note(QStringLiteral("The audit log could not be written: %1.").arg(visibleText(why)));
    };
    // The failure is kept in m_reportFailed as well as printed, because this callback has no way
    // to return a status.
    setup.reportFailed = [this](const QString& why) {
        m_reportFailed = true;
        error(QStringLiteral("the report %1 could not be written to its end: %2")
                  .arg(nameOf(m_options.report), visibleText(why)));
    };
    RunResume resume(std::move(setup));
    const QList<PortRecord> records =
        m_console.listPorts ? m_console.listPorts() : QList<PortRecord>();
    resume.settleInHand(plan, base, table, records, report, rewrites);
    // The tally and the finished ports are taken only after settling, which produces them. The
    // ports are added to those already in m_donePorts, not put in their place.
    m_resume = resume.tally();
    m_donePorts << resume.donePorts();
}

} // namespace ktxqz::cli
