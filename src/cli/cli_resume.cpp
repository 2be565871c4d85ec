// ktx-qz-cli program: the run's identity, its report opened new or gone on with (--resume), the
// settling of the rows a stopped run had in hand, and the run's end in the audit log.
#include "cli/cli_program.h"
#include "history/audit_log.h"
#include "history/backup_file.h"
#include "ktxqz/version.h"
#include "link/line_factory.h"
#include "link/serial_line.h"
#include "link/transaction_progress.h"
#include "model/digest.h"
#include "model/fields.h"
#include "model/message_text.h"
#include "ports/port_records.h"
#include "production/keypad_jobs.h"
#include "production/run_report.h"

#include <QElapsedTimer>

namespace ktxqz::cli {

using namespace production;

namespace {

// Keeps the series the keypad says while it is read.
class SeriesProgress final : public TransactionProgress {
public:
    void keypadAnswered(const GetrevReply& reply) override
    {
        if (reply.code == LinkError::None)
            series = QString(QLatin1Char(reply.series)) + QLatin1Char(reply.revision);
    }
    QString series;
};

// The locations a settling read compares: those the keypad has that a send writes.
LocationSet comparedLocations(const KeypadRead& read, bool undocumented)
{
    LocationSet compared = read.locations;
    if (!undocumented)
        for (int l = kUndocumentedFrom; l < kMemorySize; ++l)
            compared.reset(std::size_t(l));
    return compared;
}

} // namespace

RunIdentity ProgramCommands::identity(const QString& file) const
{
    RunIdentity run;
    run.id = newWriteId();
    run.operatorName =
        m_options.operatorName.isEmpty() ? currentUserName() : m_options.operatorName;
    run.version = QStringLiteral(KTXQZ_VERSION);
    // Standard input leaves no bytes to hash again; such a run cannot be resumed.
    if (file != u"-")
        run.fileSha256 = QString::fromLatin1(fileSha256(file));
    if (!m_options.values.isEmpty() && m_options.values != u"-")
        run.valuesSha256 = QString::fromLatin1(fileSha256(m_options.values));
    return run;
}

int ProgramCommands::readResume(std::optional<Journal>& journal, std::optional<ResumePlan>& plan)
{
    const auto refuse = [this](const QString& why) {
        error(QStringLiteral("the run of %1 cannot be resumed: %2; nothing was written")
                  .arg(nameOf(m_options.report), why));
        return ExitFile;
    };
    QString why;
    journal = readJournal(m_options.report, &why);
    if (!journal)
        return refuse(visibleText(why));
    if (const int broken = firstBrokenRow(*journal))
        return refuse(QStringLiteral("its row %1 does not follow from the rows before it (see "
                                     "report verify)")
                          .arg(broken));
    plan = planResume(*journal, &why);
    if (!plan)
        return refuse(why);
    if (m_options.values.isEmpty() != plan->valuesSha256.isEmpty())
        return refuse(m_options.values.isEmpty()
                          ? QStringLiteral("the run had a values CSV: give it with --values")
                          : QStringLiteral("the run had no values CSV"));
    if (m_options.values.isEmpty())
        return refuse(QStringLiteral("a run without a values CSV has no rows to go on with"));
    if (m_identity.fileSha256.isEmpty() || m_identity.fileSha256 != plan->fileSha256)
        return refuse(QStringLiteral("%1 is not the settings file the run began with (its "
                                     "SHA-256 differs)")
                          .arg(nameOf(m_options.files.value(0))));
    if (m_identity.valuesSha256.isEmpty() || m_identity.valuesSha256 != plan->valuesSha256)
        return refuse(QStringLiteral("%1 is not the values CSV the run began with (its SHA-256 "
                                     "differs)")
                          .arg(nameOf(m_options.values)));
    m_identity.resumes = plan->lastRun;
    return ExitSuccess;
}

int ProgramCommands::openReport(ReportWriter& report, const ResumePlan* plan,
                                const Journal* journal)
{
    if (m_options.report.isEmpty())
        return ExitSuccess;
    QString why;
    bool opened = false;
    if (plan && journal) {
        // The end of the run that stopped, as far as its report goes, before anything is added.
        const int rows = int(journal->rows.size());
        AuditEntry end;
        end.id = newWriteId();
        end.program = m_console.program;
        end.action = QStringLiteral("report");
        end.file = m_options.report;
        end.report = {{QStringLiteral("journal"), plan->journal},
                      {QStringLiteral("run"), plan->lastRun},
                      {QStringLiteral("rows"), rows},
                      {QStringLiteral("chain"), QString::fromLatin1(chainAfter(*journal, rows))}};
        if (const auto failure = appendAuditEntry(end))
            note(QStringLiteral("The audit log could not be written: %1.")
                     .arg(visibleText(failure->reason)));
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

void ProgramCommands::recordEnd(const ReportWriter& report, const QString& run)
{
    AuditEntry end;
    end.id = newWriteId();
    end.program = m_console.program;
    end.action = QStringLiteral("report");
    end.file = m_options.report;
    end.report = {{QStringLiteral("journal"), m_resume.resumed ? m_resume.journal : run},
                  {QStringLiteral("run"), run},
                  {QStringLiteral("rows"), report.rowsInFile()},
                  {QStringLiteral("chain"), QString::fromLatin1(report.chain())}};
    if (const auto failure = appendAuditEntry(end))
        error(QStringLiteral("the report's end could not be entered in the audit log: %1")
                  .arg(visibleText(failure->reason)));
}

} // namespace ktxqz::cli

namespace ktxqz::cli {

std::optional<KeypadStatus> ProgramCommands::settleRow(const RowInHand& inHand,
                                                       const KeypadJob& job)
{
    QElapsedTimer clock;
    clock.start();
    KeypadStatus status;
    status.job = job;
    status.step = WriteStep::ReadBack;
    status.backup = inHand.backup;
    status.imageSha256 = QString::fromLatin1(imageSha256(job.image));
    std::optional<Image> backup;
    if (!inHand.backup.isEmpty()) {
        status.backupSha256 = QString::fromLatin1(fileSha256(inHand.backup));
        const BackupFile file = readBackupFile(inHand.backup);
        if (file.kind == BackupFile::Kind::Exact)
            backup = file.backup.bytes;
    }
    // One read of the keypad on the port that had the row: nothing is written here.
    const std::unique_ptr<SerialLine> line = makeSerialLine(inHand.port);
    SeriesProgress progress;
    const KeypadRead read = getSettings(*line, progress);
    status.series = progress.series;
    Settlement settlement = Settlement::Gone;
    if (read.result.succeeded()) {
        status.readbackSha256 = QString::fromLatin1(imageSha256(read.bytes));
        settlement =
            settle(read.bytes, job.image, backup, comparedLocations(read, m_options.undocumented));
    }
    status.durationMs = clock.elapsed();
    status.finishedAt = QDateTime::currentDateTimeUtc();
    switch (settlement) {
    case Settlement::Rewrite:
        ++m_resume.rewritten;
        return std::nullopt;
    case Settlement::HoldsRow:
        ++m_resume.heldRow;
        status.state = KeypadState::Passed;
        status.error = QStringLiteral("settled on resume: a read found the row's values");
        return status;
    case Settlement::Gone:
        break;
    }
    ++m_resume.gone;
    status.state = KeypadState::Failed;
    status.failure = FailureKind::Interrupted;
    status.error = visibleText(
        QStringLiteral("interrupted: the keypad that took part of it is gone (backup %1)")
            .arg(inHand.backup.isEmpty() ? QStringLiteral("none") : inHand.backup));
    return status;
}

void ProgramCommands::settleInHand(const ResumePlan& plan, const Image& base, ValuesTable& table,
                                   ReportWriter* report, QList<KeypadJob>& rewrites)
{
    m_resume.resumed = true;
    m_resume.journal = plan.journal;
    m_resume.run = plan.lastRun;
    const QList<PortRecord> records =
        m_console.listPorts ? m_console.listPorts() : QList<PortRecord>();
    QSet<int> settled = plan.passed; // rows no longer to be written by the queue
    for (const RowInHand& inHand : plan.inHand) {
        const auto row = std::find_if(table.rows.cbegin(), table.rows.cend(),
                                      [&](const ValuesRow& r) { return r.number == inHand.row; });
        if (row == table.rows.cend())
            continue;
        const KeypadJob job =
            makeJob(inHand.port, records, base, &table, &*row, m_options.undocumented);
        const auto status = settleRow(inHand, job);
        if (!status) {
            rewrites << job;
            settled.insert(inHand.row);
            continue;
        }
        if (status->state == KeypadState::Passed)
            settled.insert(inHand.row);
        QString why;
        if (report && !m_reportFailed && !report->write(*status, &why)) {
            m_reportFailed = true;
            error(QStringLiteral("the report %1 could not be written to its end: %2")
                      .arg(nameOf(m_options.report), visibleText(why)));
        }
    }
    for (qsizetype i = table.rows.size() - 1; i >= 0; --i) {
        if (!settled.contains(table.rows.at(i).number))
            continue;
        if (plan.passed.contains(table.rows.at(i).number))
            ++m_resume.skipped;
        table.rows.removeAt(i);
    }
    m_resume.left = int(table.rows.size());
}

} // namespace ktxqz::cli
