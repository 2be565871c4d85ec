#include "cli/cli_report_verify.h"

#include "files/file_access.h"
#include "history/audit_log.h"
#include "model/message_text.h"
#include "production/run_journal.h"

#include <QFile>
#include <QJsonObject>

namespace ktxqz::cli {

using namespace production;

namespace {

// The audit log is read whole, up to a bound no log of a keypad's writes comes near.
constexpr qint64 kAuditSizeLimit = qint64(256) << 20;

// The ends of the runs of the report whose first run is `journal`, as the audit log at `path`
// recorded them, oldest first. Nothing when the log cannot be read.
QList<RecordedEnd> recordedEnds(const QString& path, const QString& journal)
{
    QFile file;
    QString why;
    if (fileKindOf(path) != FileKind::Regular || !openForReading(file, path, &why))
        return {};
    QList<RecordedEnd> ends;
    for (const QJsonObject& entry : auditLogEntries(file.read(kAuditSizeLimit), false)) {
        const QJsonObject report = entry.value(QStringLiteral("report")).toObject();
        if (report.isEmpty() || report.value(QStringLiteral("journal")).toString() != journal)
            continue;
        ends << RecordedEnd{int(report.value(QStringLiteral("rows")).toInteger()),
                            report.value(QStringLiteral("chain")).toString().toLatin1()};
    }
    return ends;
}

} // namespace

int ReportVerifyCommands::verify()
{
    const QString path = m_options.files.value(1);
    QString why;
    const auto journal = readJournal(path, &why);
    if (!journal) {
        error(QStringLiteral("%1 cannot be read as a report: %2")
                  .arg(nameOf(path), visibleText(why)));
        return ExitFile;
    }
    const QString journalId = journal->rows.value(0).value(ColRun);
    const int bad = checkJournal(*journal, recordedEnds(auditLogPath(), journalId), &why);
    if (bad > 0) {
        const int line = bad <= journal->lines.size() ? journal->lines.at(bad - 1) : 0;
        write(m_console.out,
              QStringLiteral("%1: row %2%3 is wrong: %4\n")
                  .arg(nameOf(path))
                  .arg(bad)
                  .arg(line > 0 ? QStringLiteral(" (line %1)").arg(line) : QString(), why));
        return ExitUsage; // 1: the report is not whole
    }
    const JournalSpan span = journalSpan(*journal);
    write(m_console.out,
          QStringLiteral("%1: whole: %2 rows in %3 runs (%4), from %5 to %6; it agrees with the "
                         "audit log.\n")
              .arg(nameOf(path))
              .arg(span.rows)
              .arg(span.runs.size())
              .arg(span.runs.join(QStringLiteral(", ")), span.from.toString(Qt::ISODateWithMs),
                   span.to.toString(Qt::ISODateWithMs)));
    return ExitSuccess;
}

} // namespace ktxqz::cli
