// Program Many's journal: the report written while the run goes on (a row for the run, a row
// as each keypad starts and begins its write, one as it ends, each chained to the one before),
// the run's end entered in the audit log, the operator asked once, and Continue a Run..., which
// goes on with the run of such a report the way the command-line tool's --resume does.
#include "app/program_many_dialog.h"
#include "files/file_identity.h"
#include "history/audit_log.h"
#include "ktxqz/version.h"
#include "model/message_text.h"
#include "production/keypad_jobs.h"
#include "production/values_csv.h"
#include "site/site_folder.h"
#include "site/station_journal.h"
#include "startup/window_options.h"
#include "widgets/prompter.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTimer>

namespace ktxqz {

using namespace production;

namespace {

constexpr char kCaption[] = "Program Many";
constexpr char kProgram[] = "ktx-qz"; // the audit log's name of the window
// The double semicolon parts the two filters of the file dialog; the second lets a report with
// another extension be chosen.
constexpr char kJournalFilter[] = "Reports (*.csv *.jsonl *.ndjson);;All files (*)";

} // namespace

// Without a prompter the reason is dropped, so a caller still has to return its own failure after
// this.
void ProgramManyDialog::refuse(const QString& text)
{
    if (m_setup.prompter)
        m_setup.prompter->showMessage(QString::fromLatin1(kCaption), text, Prompter::Icon::Error);
}

// Takes the first name there is: the remembered one, the one given earlier in this dialog, then
// the answer to a question. Nothing is returned only when the question was cancelled, and
// continueRun then stops before it touches the report.
std::optional<QString> ProgramManyDialog::operatorName()
{
    // Read again at each start: Options > Operator... may have changed it meanwhile.
    if (m_setup.options)
        if (const QString remembered = m_setup.options->loadOperator(); !remembered.isEmpty())
            m_operator = remembered;
    if (!m_operator.isEmpty())
        return m_operator;
    const QString login = currentUserName();
    // With no prompter the question cannot be put, so the login name counts as the answer.
    std::optional<QString> answer =
        m_setup.prompter
            ? m_setup.prompter->askText(QString::fromLatin1(kCaption),
                                        QStringLiteral("Operator: the name that goes in every row "
                                                       "of the report and the audit log"),
                                        login)
            : std::optional<QString>(login);
    if (!answer)
        return std::nullopt;
    // Spaces around the name are dropped and a blank answer stands for the login name: " shift 2 "
    // becomes "shift 2", while "   " becomes the login name. A blank answer is thus not a cancel.
    m_operator = answer->trimmed().isEmpty() ? login : answer->trimmed();
    if (m_setup.options)
        m_setup.options->saveOperator(m_operator);
    return m_operator;
}

// True with no path chosen means a run without a journal: m_journal is then empty, launch hands
// the run no journal callback and journalFinished writes no rows. It has to come before launch,
// which takes the journal's pointer and replaces m_identity.
bool ProgramManyDialog::beginJournal(const RunIdentity& identity)
{
    // m_identity still has the last run's id at this point, so the audit entry names the run that
    // wrote the rows.
    endJournal(); // the last run's, should it still be open
    const QString path = m_reportFile->text();
    if (path.isEmpty())
        return true;
    // Compared as files on disk, not as names: a link or another spelling is the same file.
    for (const QLineEdit* input : {m_settingsFile, m_valuesFile})
        if (!input->text().isEmpty() && isSameFile(path, input->text())) {
            refuse(QStringLiteral("The report would overwrite %1. Nothing was written.")
                       .arg(visibleText(input->text())));
            return false;
        }
    if (QFileInfo::exists(path) && m_setup.prompter &&
        !m_setup.prompter->askYesNo(QString::fromLatin1(kCaption),
                                    QStringLiteral("%1 already exists. Replace it with this "
                                                   "run's report? (Continue a Run... goes on "
                                                   "with it instead.)")
                                        .arg(visibleText(path)),
                                    Prompter::Icon::Question))
        return false;
    // Kept in a local until begin succeeds: after a failure m_journal stays empty, and no later
    // step takes an unopened report for the run's journal.
    auto journal = std::make_unique<ReportWriter>();
    QString why;
    if (!journal->begin(path, identity, &why)) {
        refuse(QStringLiteral("The report %1 cannot be written: %2. Nothing was written.")
                   .arg(visibleText(path), visibleText(why)));
        return false;
    }
    m_journal = std::move(journal);
    m_journalPath = path;
    // In a new report the first run is this one. After openResume the two ids differ, and
    // endJournal records both.
    m_journalFirst = identity.id;
    m_journalError.clear();
    return true;
}

void ProgramManyDialog::launch(const RunIdentity& identity, const Image& base,
                               const QList<KeypadJob>& jobs, bool withValues)
{
    RunSettings settings;
    settings.program = QString::fromLatin1(kProgram);
    settings.file = m_windowValues->isChecked() ? QString() : m_settingsFile->text();
    settings.undocumented = m_setup.undocumented;
    settings.identity = identity;
    if (!m_setup.siteFolder.isEmpty())
        settings.site = SiteWork{SiteFolder(m_setup.siteFolder), stationName(), QString()};
    // The callback holds a bare pointer, so m_journal must stay in place until the workers have
    // ended; being declared before m_run, it is also destroyed after it. The callback asks for no
    // reason when a write fails (the null argument): journalFinished finds the failure later
    // through failed().
    if (ReportWriter* journal = m_journal.get())
        settings.journal = [journal](const KeypadStatus& status, JournalEvent event) {
            journal->writeEvent(status, event, nullptr);
        };
    m_identity = identity;
    m_siteJournalErrors.clear();
    // Emptied before the next run is made: a plain assignment would build the new ProgramRun while
    // the old one still existed.
    m_run.reset(); // the last run's workers have all ended
    m_run = std::make_unique<ProgramRun>(settings);
    // m_shown has one state per table row, so both are emptied together; states left over would
    // stand for rows of the new run.
    m_table->setRowCount(0);
    m_shown.clear();
    // The order of the list is kept, so the rewrites continueRun puts in front are added first.
    for (const KeypadJob& job : jobs)
        m_run->add(job);
    showSending(base, withValues);
    showStatuses();
    m_timer->start();
    updateButtons();
}

void ProgramManyDialog::journalFinished()
{
    if (!m_run)
        return;
    for (int index : m_run->takeFinished()) {
        const KeypadStatus status = m_run->status(index);
        if (!status.siteJournalError.isEmpty())
            m_siteJournalErrors << QStringLiteral("%1: %2").arg(
                visibleText(status.job.port), visibleText(status.siteJournalError));
        // Site errors are gathered above even without a report or after it has failed. The first
        // report failure ends the writing of rows here: m_journalError stays set until another
        // journal is opened.
        if (!m_journal || !m_journalError.isEmpty())
            continue;
        // A failure met by a worker's write is picked up first, and the row is then not tried. A
        // write that fails without giving a reason gets "not written", because an empty
        // m_journalError means that the report is still in order.
        QString why = m_journal->failed() ? m_journal->failure() : QString();
        if (why.isEmpty() && !m_journal->write(status, &why) && why.isEmpty())
            why = QStringLiteral("not written");
        m_journalError = why;
    }
}

// The list is emptied once shown, so a second call shows nothing; without a prompter it stays
// until launch clears it.
void ProgramManyDialog::showSiteJournalErrors()
{
    if (m_siteJournalErrors.isEmpty() || !m_setup.prompter)
        return;
    m_setup.prompter->showMessage(
        QString::fromLatin1(kCaption),
        QStringLiteral("The site's journal could not take the write of every keypad; the "
                       "keypads were written as the table shows, but the site's history does "
                       "not have these writes:\n%1")
            .arg(m_siteJournalErrors.join(u'\n')),
        Prompter::Icon::Warning);
    m_siteJournalErrors.clear();
}

// Does nothing without an open journal, so beginJournal and openResume can call it in either case.
// The run's workers must have ended, as their callback points to the writer freed here.
void ProgramManyDialog::endJournal()
{
    if (!m_journal)
        return;
    // The row count and the chain come from the writer, so the entry is made before the reset
    // below.
    const auto failure =
        recordReportEnd(QString::fromLatin1(kProgram), m_journalPath, m_journalFirst, m_identity.id,
                        m_journal->rowsInFile(), m_journal->chain());
    m_journal.reset();
    QString text;
    if (!m_journalError.isEmpty())
        text = QStringLiteral("The report %1 could not be written to its end: %2. It ends after "
                              "its last whole row.")
                   .arg(visibleText(m_journalPath), visibleText(m_journalError));
    // The leading space parts this from the sentence above; when it stands alone, trimmed() takes
    // the space off.
    if (failure)
        text += QStringLiteral(" The report's end could not be entered in the audit log: %1.")
                    .arg(visibleText(*failure));
    // With the dialog hidden the end is still recorded, but no box opens.
    if (!text.isEmpty() && m_setup.prompter && isVisible())
        m_setup.prompter->showMessage(QString::fromLatin1(kCaption), text.trimmed(),
                                      Prompter::Icon::Warning);
}

// The order matters: startResume checks the report first, so a refusal there returns before the
// dialog's open journal is closed. The stopped run's end is then recorded, and only after that is
// the report opened for new rows.
std::optional<ResumeStart> ProgramManyDialog::openResume(const QString& path, RunIdentity& identity)
{
    QString why;
    const QString values = m_valuesFile->text();
    auto start =
        startResume(path, identity, visibleText(m_settingsFile->text()),
                    values.isEmpty() ? QString() : visibleText(values),
                    QStringLiteral("the run had a values CSV: choose it under Values CSV"), &why);
    if (!start) {
        refuse(QStringLiteral("The run of %1 cannot be continued: %2. Nothing was written.")
                   .arg(visibleText(path), why));
        return std::nullopt;
    }
    // Set before identity goes to the writer, so the new run names the one it goes on with. The
    // caller's identity changes too, and launch gets it with this link.
    identity.resumes = start->plan.lastRun;
    endJournal();
    // The end of the run that stopped, as far as its report goes, before anything is added.
    const int rows = int(start->journal.rows.size());
    // With 12 whole rows read, this is the chain after row 12; the writer takes it up, so the new
    // run's first row is linked to the stopped run's last.
    const QByteArray chain = chainAfter(start->journal, rows);
    m_auditError = recordReportEnd(QString::fromLatin1(kProgram), path, start->plan.journal,
                                   start->plan.lastRun, rows, chain)
                       .value_or(QString());
    auto journal = std::make_unique<ReportWriter>();
    if (!journal->resume(path, identity, start->journal.wholeSize, rows, chain, &why)) {
        refuse(QStringLiteral("The report %1 cannot be written: %2. Nothing was written.")
                   .arg(visibleText(path), visibleText(why)));
        return std::nullopt;
    }
    m_journal = std::move(journal);
    m_journalPath = path;
    // Not identity.id: the audit log's entry gives the journal's first run beside the run that
    // wrote last.
    m_journalFirst = start->plan.journal;
    m_journalError.clear();
    return start;
}

// Questions and checks come first, so a cancel or an unreadable values CSV returns before
// openResume closes the last journal and opens the chosen one. Then the rows in hand are settled,
// the rows left are given ports, and launch starts one run with both.
void ProgramManyDialog::continueRun()
{
    if (running() || !m_setup.prompter)
        return;
    if (m_windowValues->isChecked())
        return refuse(QStringLiteral("A run goes on with the settings file it began with: choose "
                                     "it under Settings file, then Continue a Run... again."));
    Image base{};
    if (!settingsImage(base))
        return;
    const auto path = m_setup.prompter->openFileName(QString::fromLatin1(kJournalFilter));
    if (!path)
        return;
    const auto who = operatorName();
    if (!who)
        return;
    RunIdentity identity = newRunIdentity(*who, QStringLiteral(KTXQZ_VERSION),
                                          m_settingsFile->text(), m_valuesFile->text());
    QString why;
    std::optional<ValuesTable> table =
        m_valuesFile->text().isEmpty()
            ? std::nullopt
            : readValuesFile(m_valuesFile->text(), m_setup.undocumented, &why);
    if (!m_valuesFile->text().isEmpty() && !table)
        return refuse(QStringLiteral("%1: %2. Nothing was written.")
                          .arg(visibleText(m_valuesFile->text()), visibleText(why)));
    const auto start = openResume(*path, identity);
    if (!start)
        return;
    // Listed once, so that settling and jobsLeft work from the same ports.
    const QList<PortRecord> records = m_setup.listPorts ? m_setup.listPorts() : QList<PortRecord>();
    RunResume::Setup setup;
    setup.program = QString::fromLatin1(kProgram);
    setup.identity = identity;
    setup.undocumented = m_setup.undocumented;
    // Failures met while settling go to the members the run uses as well: once m_journalError is
    // set, journalFinished writes no further rows.
    setup.reportFailed = [this](const QString& failure) { m_journalError = failure; };
    setup.auditFailed = [this](const QString& failure) { m_auditError = failure; };
    RunResume resume(std::move(setup));
    QList<KeypadJob> jobs;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard puts the cursor back however the block is left, an exception included.
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        resume.settleInHand(start->plan, base, *table, records, m_journal.get(), jobs);
    }
    // Set before jobsLeft is called, as that adds its own sentences to this text.
    m_resumeText = resumeSummary(resume.tally());
    if (!m_auditError.isEmpty())
        m_resumeText += QStringLiteral(" The audit log could not be written: %1.")
                            .arg(visibleText(m_auditError));
    jobs << jobsLeft(resume, jobs, base, *table, records);
    launch(identity, base, jobs, true);
}

QList<KeypadJob> ProgramManyDialog::jobsLeft(const RunResume& resume,
                                             const QList<KeypadJob>& rewrites, const Image& base,
                                             const ValuesTable& table,
                                             const QList<PortRecord>& records)
{
    // The rows left go to the ticked ports but those written again and those whose keypad is
    // the one already done with.
    QStringList ports = tickedPorts();
    // With COM3, COM4 and COM5 ticked, a rewrite on COM3 and COM4 among the done ports, only COM5
    // can take one of the rows left.
    for (const KeypadJob& job : rewrites)
        ports.removeAll(job.port);
    for (const QString& port : resume.donePorts())
        ports.removeAll(port);
    QString why;
    int unused = 0;
    const auto jobs = makeJobs(portsWithRows(ports, table), records, base, &table,
                               m_setup.undocumented, &why, &unused);
    // Having no jobs here does not stop the run: the reason goes into the text, an empty list is
    // returned, and continueRun still launches the rewrites.
    if (!jobs)
        m_resumeText +=
            QStringLiteral(" The rows left were given to no port: %1.").arg(visibleText(why));
    if (unused > 0)
        m_resumeText += QStringLiteral(" %1 rows are left for another run.").arg(unused);
    return jobs ? *jobs : QList<KeypadJob>();
}

} // namespace ktxqz
