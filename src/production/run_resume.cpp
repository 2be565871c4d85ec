/*
 * Takes a stopped run from its report to a table of the rows still to write. startResume() accepts
 * or refuses the report and changes nothing; settleInHand() then decides each row in hand through
 * settleRow(), by the audit log first and by a read of the keypad otherwise. Outcomes gather in
 * the tally, the settled list and the done ports, which the accessors give out afterwards. The
 * table is cut down last, because the steps before it still look up rows in it that are about to
 * go. recordReportEnd() stands apart and only appends an entry to the audit log.
 */
#include "production/run_resume.h"

#include "files/file_access.h"
#include "history/audit_log.h"
#include "history/backup_file.h"
#include "model/digest.h"
#include "model/message_text.h"
#include "production/keypad_jobs.h"
#include "production/run_report.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <algorithm>

namespace ktxqz::production {

namespace {

// The rows whose write the audit log holds as ended and verified, as "run/row".
QSet<QString> verifiedWrites()
{
    QFile file;
    QString why;
    const QString path = auditLogPath();
    QSet<QString> written;
    // A log that is no regular file or cannot be opened gives an empty set, not an error: no row
    // is then settled by the log, and each row in hand is decided by a read.
    if (fileKindOf(path) != FileKind::Regular || !openForReading(file, path, &why))
        return written;
    for (const QJsonObject& entry : auditLogEntries(file.readAll(), false)) {
        const QJsonObject identity = entry.value(QStringLiteral("identity")).toObject();
        // Only "send" entries count. The "resume" entries that recordSettled() appends to the same
        // log are passed over here, so a row settled as gone or by a read is not taken for a
        // verified write.
        if (entry.value(QStringLiteral("action")).toString() == u"send" &&
            entry.value(QStringLiteral("result")).toString() == u"ok" && !identity.isEmpty())
            written.insert(identity.value(QStringLiteral("run")).toString() + u'/' +
                           QString::number(identity.value(QStringLiteral("row")).toInteger()));
    }
    return written;
}

// The pointer leads into the table's own list, so it holds only until a row is removed; null when
// no row has the number.
const ValuesRow* rowNumbered(const ValuesTable& table, int number)
{
    const auto row = std::find_if(table.rows.cbegin(), table.rows.cend(),
                                  [&](const ValuesRow& r) { return r.number == number; });
    return row == table.rows.cend() ? nullptr : &*row;
}

} // namespace

RunIdentity newRunIdentity(const QString& operatorName, const QString& version, const QString& file,
                           const QString& values)
{
    RunIdentity run;
    run.id = newWriteId();
    run.operatorName = operatorName;
    run.version = version;
    if (!file.isEmpty() && file != u"-")
        run.fileSha256 = QString::fromLatin1(fileSha256(file));
    if (!values.isEmpty() && values != u"-")
        run.valuesSha256 = QString::fromLatin1(fileSha256(values));
    return run;
}

// The checks run from the report itself to the files given now: readable, chain unbroken, a plan
// to be had, then values CSV and settings file. The first that fails gives the reason, and the
// later ones rely on those before them.
std::optional<ResumeStart> startResume(const QString& report, const RunIdentity& identity,
                                       const QString& fileName, const QString& valuesName,
                                       const QString& giveValues, QString* error)
{
    const auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QString why;
    std::optional<Journal> journal = readJournal(report, &why);
    if (!journal)
        return refuse(visibleText(why));
    // A nonzero result is the number of the first row that breaks the chain; zero lets the journal
    // through. This comes before planResume(), so no plan is made from rows that were altered.
    if (const int broken = firstBrokenRow(*journal))
        return refuse(QStringLiteral("its row %1 does not follow from the rows before it (see "
                                     "report verify)")
                          .arg(broken));
    std::optional<ResumePlan> plan = planResume(*journal, &why);
    if (!plan)
        return refuse(why);
    // Catches the one-sided cases: a values CSV given now but none in the run, or the reverse.
    // When both are absent the next check refuses, so past it both the name and the run's hash are
    // there.
    if (valuesName.isEmpty() != plan->valuesSha256.isEmpty())
        return refuse(valuesName.isEmpty() ? giveValues
                                           : QStringLiteral("the run had no values CSV"));
    if (valuesName.isEmpty())
        return refuse(QStringLiteral("a run without a values CSV has no rows to go on with"));
    if (identity.fileSha256.isEmpty() || identity.fileSha256 != plan->fileSha256)
        return refuse(QStringLiteral("%1 is not the settings file the run began with (its "
                                     "SHA-256 differs)")
                          .arg(fileName));
    // An empty hash is refused by itself, so a file without a hash can't pass by matching another
    // empty one.
    if (identity.valuesSha256.isEmpty() || identity.valuesSha256 != plan->valuesSha256)
        return refuse(QStringLiteral("%1 is not the values CSV the run began with (its SHA-256 "
                                     "differs)")
                          .arg(valuesName));
    return ResumeStart{std::move(*journal), std::move(*plan)};
}

QString resumeSummary(const ResumeTally& tally)
{
    // The third number is the sum of the four outcomes after it: 2 by a read, 1 by the log, 1
    // written again and 0 gone make "4 in hand settled".
    return QStringLiteral("Resumed run %1: %2 rows skipped as done; %3 in hand settled (%4 "
                          "passed by a read, %5 by the audit log, %6 written again, %7 gone and "
                          "queued again); %8 rows left.")
        .arg(tally.run)
        .arg(tally.skipped)
        .arg(tally.heldRow + tally.logged + tally.rewritten + tally.gone)
        .arg(tally.heldRow)
        .arg(tally.logged)
        .arg(tally.rewritten)
        .arg(tally.gone)
        .arg(tally.left);
}

RunResume::RunResume(Setup setup) : m_setup(std::move(setup)) {}

// Enters one settled row under the id of the run now going on, not of the run that had the row in
// hand. A row to be written again does not come here, as settleRow() gives no status for it.
void RunResume::recordSettled(const KeypadStatus& status)
{
    AuditEntry entry;
    entry.id = newWriteId();
    entry.program = m_setup.program;
    entry.port = status.job.port;
    entry.series = status.series;
    entry.action = QStringLiteral("resume");
    entry.result =
        status.state == KeypadState::Passed ? AuditEntry::Result::Ok : AuditEntry::Result::Failed;
    entry.errorMessage = status.error;
    entry.backup = status.backup;
    const RunIdentity& run = m_setup.identity;
    entry.identity = {{QStringLiteral("run"), run.id},
                      {QStringLiteral("row"), status.job.row},
                      {QStringLiteral("label"), visibleText(status.job.label)},
                      {QStringLiteral("adapter"), visibleText(status.job.adapter)},
                      {QStringLiteral("operator"), visibleText(run.operatorName)},
                      {QStringLiteral("version"), run.version},
                      {QStringLiteral("image_sha256"), status.imageSha256}};
    // Left out when no keypad was read, as for a row settled by the audit log.
    if (!status.readbackSha256.isEmpty())
        entry.identity.insert(QStringLiteral("readback_sha256"), status.readbackSha256);
    // A failed append is only reported through the callback, if one is set; settling goes on.
    if (const auto failure = appendAuditEntry(entry); failure && m_setup.auditFailed)
        m_setup.auditFailed(failure->reason);
}

// Gives Passed or Failed for a row that is settled, and nothing for one that must be written
// again. Each path adds one to its own count in the tally, so it must run once for each row in
// hand.
std::optional<KeypadStatus> RunResume::settleRow(const RowInHand& inHand, const KeypadJob& job)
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
        // Only a backup file read as Exact is used for the comparison; with another kind, or no
        // backup file, readAndSettle() gets no backup image to compare with.
        const BackupFile file = readBackupFile(inHand.backup);
        if (file.kind == BackupFile::Kind::Exact)
            backup = file.backup.bytes;
    }
    // A write that ended verified before the stop (its row not yet in the report) is done,
    // whether or not its keypad is still there: it is never written a second time.
    if (m_verifiedWrites.contains(inHand.run + u'/' + QString::number(inHand.row))) {
        ++m_tally.logged;
        status.state = KeypadState::Passed;
        status.finishedAt = QDateTime::currentDateTimeUtc();
        status.error = QStringLiteral("settled on resume: the audit log holds its verified write");
        return status;
    }
    // Reached only when the log has no verified write of the row, so a row settled by the log
    // needs no keypad on the port and keeps its series and duration unset.
    const SettleRead read = readAndSettle(inHand.port, job.image, backup, m_setup.undocumented);
    status.series = read.series;
    if (read.read)
        status.readbackSha256 = QString::fromLatin1(imageSha256(*read.read));
    status.durationMs = clock.elapsed();
    status.finishedAt = QDateTime::currentDateTimeUtc();
    switch (read.settlement) {
    case Settlement::Rewrite:
        ++m_tally.rewritten;
        return std::nullopt;
    case Settlement::HoldsRow:
        ++m_tally.heldRow;
        status.state = KeypadState::Passed;
        status.error = QStringLiteral("settled on resume: a read found the row's values");
        return status;
    case Settlement::Gone:
        break;
    }
    // The row is reported as failed, but settleInHand() leaves it in the table, so it is queued
    // for another keypad.
    ++m_tally.gone;
    status.state = KeypadState::Failed;
    status.failure = FailureKind::Interrupted;
    status.error = visibleText(
        QStringLiteral("interrupted: the keypad that took part of it is gone (backup %1)")
            .arg(inHand.backup.isEmpty() ? QStringLiteral("none") : inHand.backup));
    return status;
}

// Adds to the done ports those whose last keypad must not be given a new row. It needs the table
// with its passed rows still in it.
void RunResume::findKeypadsDone(const ResumePlan& plan, const Image& base, const ValuesTable& table,
                                const QList<PortRecord>& records)
{
    // A keypad whose row passed may still be on its port: one read tells it from a new
    // keypad put there since, which is taken as any other.
    for (const ResumePlan::PortEnd& end : plan.portEnds) {
        const ValuesRow* row = rowNumbered(table, end.row);
        if (end.passed && row) {
            const KeypadJob job =
                makeJob(end.port, records, base, &table, row, m_setup.undocumented);
            // No backup is passed, since the only question is whether the keypad holds the passed
            // row's values. Any other answer leaves the port free.
            if (readAndSettle(end.port, job.image, std::nullopt, m_setup.undocumented).settlement !=
                Settlement::HoldsRow)
                continue;
        } else if (end.passed) {
            // The passed row is not in the table, so there are no values to compare a read with,
            // and the port is left free.
            continue;
        }
        // A keypad that failed stays until it is unplugged, as in a run that goes on.
        m_donePorts << end.port;
    }
}

void RunResume::settleInHand(const ResumePlan& plan, const Image& base, ValuesTable& table,
                             const QList<PortRecord>& records, ReportWriter* report,
                             QList<KeypadJob>& rewrites)
{
    m_tally.resumed = true;
    m_tally.journal = plan.journal;
    m_tally.run = plan.lastRun;
    m_verifiedWrites = verifiedWrites();
    // A copy, so that plan.passed still tells the rows passed before the stop from those settled
    // here when they are counted below.
    QSet<int> settled = plan.passed; // rows no longer to be written by the queue
    bool reportFailed = false;
    for (const RowInHand& inHand : plan.inHand) {
        const ValuesRow* row = rowNumbered(table, inHand.row);
        // A row in hand that the table does not have is passed over: no read, no entry and no
        // count.
        if (!row)
            continue;
        const KeypadJob job =
            makeJob(inHand.port, records, base, &table, row, m_setup.undocumented);
        const auto status = settleRow(inHand, job);
        if (!status) {
            rewrites << job;
            // The row goes to its port through `rewrites`, so it must leave the table, or the
            // queue would write it to a second keypad as well. It gets no audit entry or report
            // row here.
            settled.insert(inHand.row);
            continue;
        }
        recordSettled(*status);
        m_settled << *status;
        if (status->state == KeypadState::Passed) {
            settled.insert(inHand.row);
            m_donePorts << inHand.port;
        }
        QString why;
        // After the first failed write the report is left alone and the callback is not called
        // again, while later rows still reach the audit log and the settled list.
        if (report && !reportFailed && !report->write(*status, &why)) {
            reportFailed = true;
            if (m_setup.reportFailed)
                m_setup.reportFailed(why);
        }
    }
    // Must come before rows are removed: it looks up the passed rows by number, and once they are
    // gone each port whose keypad passed would count as free and its keypad could be written
    // again.
    findKeypadsDone(plan, base, table, records);
    // Goes from the end, as removeAt() moves the rows after it down by one. With 10 rows, 3 passed
    // before, 1 found by a read and 1 gone, 4 are removed: skipped is 3 and left is 6, the gone
    // row among them.
    for (qsizetype i = table.rows.size() - 1; i >= 0; --i) {
        if (!settled.contains(table.rows.at(i).number))
            continue;
        if (plan.passed.contains(table.rows.at(i).number))
            ++m_tally.skipped;
        table.rows.removeAt(i);
    }
    m_tally.left = int(table.rows.size());
}

std::optional<QString> recordReportEnd(const QString& program, const QString& report,
                                       const QString& journal, const QString& run, int rows,
                                       const QByteArray& chain)
{
    AuditEntry end;
    end.id = newWriteId();
    end.program = program;
    end.action = QStringLiteral("report");
    end.file = report;
    // Rows cut off a report's end leave a chain that still holds, so the row count and last chain
    // kept here, outside the report, are what can show it.
    end.report = {{QStringLiteral("journal"), journal},
                  {QStringLiteral("run"), run},
                  {QStringLiteral("rows"), rows},
                  {QStringLiteral("chain"), QString::fromLatin1(chain)}};
    if (const auto failure = appendAuditEntry(end))
        return failure->reason;
    return std::nullopt;
}

} // namespace ktxqz::production
