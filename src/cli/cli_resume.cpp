// ktx-qz-cli program: the run's identity, its report opened new or gone on with (--resume), the
// settling of the rows a stopped run had in hand, and the run's end in the audit log.
#include "cli/cli_program.h"
#include "files/file_access.h"
#include "history/audit_log.h"
#include "history/backup_file.h"
#include "ktxqz/version.h"
#include "model/digest.h"
#include "model/message_text.h"
#include "ports/port_records.h"
#include "production/keypad_jobs.h"
#include "production/run_report.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSet>

namespace ktxqz::cli {

using namespace production;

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

int ProgramCommands::readResume(std::optional<production::Journal>& journal,
                                std::optional<ResumePlan>& plan)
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
                                const production::Journal* journal)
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

void ProgramCommands::recordSettled(const KeypadStatus& status)
{
    AuditEntry entry;
    entry.id = newWriteId();
    entry.program = m_console.program;
    entry.port = status.job.port;
    entry.series = status.series;
    entry.action = QStringLiteral("resume");
    entry.result =
        status.state == KeypadState::Passed ? AuditEntry::Result::Ok : AuditEntry::Result::Failed;
    entry.errorMessage = status.error;
    entry.backup = status.backup;
    entry.identity = {{QStringLiteral("run"), m_identity.id},
                      {QStringLiteral("row"), status.job.row},
                      {QStringLiteral("label"), visibleText(status.job.label)},
                      {QStringLiteral("adapter"), visibleText(status.job.adapter)},
                      {QStringLiteral("operator"), visibleText(m_identity.operatorName)},
                      {QStringLiteral("version"), m_identity.version},
                      {QStringLiteral("image_sha256"), status.imageSha256}};
    if (!status.readbackSha256.isEmpty())
        entry.identity.insert(QStringLiteral("readback_sha256"), status.readbackSha256);
    if (const auto failure = appendAuditEntry(entry))
        note(QStringLiteral("The audit log could not be written: %1.")
                 .arg(visibleText(failure->reason)));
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

namespace {

// The rows whose write the audit log holds as ended and verified, as "run/row".
QSet<QString> verifiedWrites()
{
    QFile file;
    QString why;
    const QString path = auditLogPath();
    QSet<QString> written;
    if (fileKindOf(path) != FileKind::Regular || !openForReading(file, path, &why))
        return written;
    for (const QJsonObject& entry : auditLogEntries(file.readAll(), false)) {
        const QJsonObject identity = entry.value(QStringLiteral("identity")).toObject();
        if (entry.value(QStringLiteral("action")).toString() == u"send" &&
            entry.value(QStringLiteral("result")).toString() == u"ok" && !identity.isEmpty())
            written.insert(identity.value(QStringLiteral("run")).toString() + u'/' +
                           QString::number(identity.value(QStringLiteral("row")).toInteger()));
    }
    return written;
}

} // namespace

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
    // A write that ended verified before the stop (its row not yet in the report) is done,
    // whether or not its keypad is still there: it is never written a second time.
    if (m_verifiedWrites.contains(inHand.run + u'/' + QString::number(inHand.row))) {
        ++m_resume.logged;
        status.state = KeypadState::Passed;
        status.finishedAt = QDateTime::currentDateTimeUtc();
        status.error = QStringLiteral("settled on resume: the audit log holds its verified write");
        return status;
    }
    const SettleRead read = readAndSettle(inHand.port, job.image, backup, m_options.undocumented);
    status.series = read.series;
    if (read.read)
        status.readbackSha256 = QString::fromLatin1(imageSha256(*read.read));
    const Settlement settlement = read.settlement;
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

void ProgramCommands::findKeypadsDone(const ResumePlan& plan, const Image& base,
                                      const ValuesTable& table, const QList<PortRecord>& records)
{
    // A keypad whose row passed may still be on its port: one read tells it from a new
    // keypad put there since, which is taken as any other.
    for (const ResumePlan::PortEnd& end : plan.portEnds) {
        const auto row = std::find_if(table.rows.cbegin(), table.rows.cend(),
                                      [&](const ValuesRow& r) { return r.number == end.row; });
        if (end.passed && row != table.rows.cend()) {
            const KeypadJob job =
                makeJob(end.port, records, base, &table, &*row, m_options.undocumented);
            if (readAndSettle(end.port, job.image, std::nullopt, m_options.undocumented)
                    .settlement != Settlement::HoldsRow)
                continue;
        } else if (end.passed) {
            continue;
        }
        // A keypad that failed stays until it is unplugged, as in a run that goes on.
        m_donePorts << end.port;
    }
}

void ProgramCommands::settleInHand(const ResumePlan& plan, const Image& base, ValuesTable& table,
                                   ReportWriter* report, QList<KeypadJob>& rewrites)
{
    m_resume.resumed = true;
    m_resume.journal = plan.journal;
    m_resume.run = plan.lastRun;
    const QList<PortRecord> records =
        m_console.listPorts ? m_console.listPorts() : QList<PortRecord>();
    m_verifiedWrites = verifiedWrites();
    QSet<int> settled = plan.passed; // rows no longer to be written by the queue
    for (const RowInHand& inHand : plan.inHand) {
        const auto row = std::find_if(table.rows.cbegin(), table.rows.cend(),
                                      [&](const ValuesRow& r) { return r.number == inHand.row; });
        if (row == table.rows.cend())
            continue;
        const KeypadJob job =
            makeJob(inHand.port, records, base, &table, &*row, m_options.undocumented);
        const auto status = settleRow(inHand, job);
        if (status)
            recordSettled(*status);
        if (!status) {
            rewrites << job;
            settled.insert(inHand.row);
            continue;
        }
        if (status->state == KeypadState::Passed) {
            settled.insert(inHand.row);
            m_donePorts << inHand.port;
        }
        QString why;
        if (report && !m_reportFailed && !report->write(*status, &why)) {
            m_reportFailed = true;
            error(QStringLiteral("the report %1 could not be written to its end: %2")
                      .arg(nameOf(m_options.report), visibleText(why)));
        }
    }
    findKeypadsDone(plan, base, table, records);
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
