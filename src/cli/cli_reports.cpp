#include "cli/cli_reports.h"

#include "cli/cli_site.h"
#include "files/file_access.h"
#include "history/audit_log.h"
#include "history/backup_file.h"
#include "history/compare.h"
#include "history/history.h"
#include "link/line_factory.h"
#include "model/message_text.h"
#include "report/report.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace ktxqz::cli {

namespace {

// The most of the audit log that log reads: some hundred thousand writes.
constexpr qint64 kLogSizeLimit = qint64(256) * 1024 * 1024;

// The margins, in millimetres, the window's print dialog starts with.
constexpr char kReportMargin[] = "10";

} // namespace

int ReportCommands::loadSide(const QString& side, Settings& settings)
{
    if (side == QLatin1String(kDefaultsSide))
        return ExitSuccess;
    if (side != QLatin1String(kKeypadSide))
        return load(side, settings);
    // What the window shows after a Get.
    const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(m_port);
    SerialLine& line = *lineOwner;
    if (const int status = readKeypad(settings, line, QStringLiteral("Reading"),
                                      QStringLiteral("nothing was written.")))
        return status;
    settings.model.AdoptReadBuffer();
    return ExitSuccess;
}

int ReportCommands::diff()
{
    // From A to B, or from the factory defaults to A.
    Settings from(m_options.undocumented);
    Settings to(m_options.undocumented);
    const QString fromName =
        m_options.files.size() == 2 ? m_options.files.at(0) : QString::fromLatin1(kDefaultsSide);
    const QString toName = m_options.files.value(m_options.files.size() == 2 ? 1 : 0);
    if (const int status = loadSide(fromName, from))
        return status;
    if (const int status = loadSide(toName, to))
        return status;
    if (!m_options.json) {
        for (const QString& line : diffLines(from.controls, to.controls))
            write(m_console.out, line + u'\n');
        return ExitSuccess;
    }
    QJsonArray differences;
    for (const Difference& d : controlDifferences(from.controls, to.controls)) {
        QJsonObject entry{{QStringLiteral("location"), d.key},
                          {QStringLiteral("caption"), d.caption},
                          {QStringLiteral("from"), d.before},
                          {QStringLiteral("to"), d.after}};
        if (d.beforeItem >= 0 || d.afterItem >= 0) {
            entry.insert(QStringLiteral("from_item"), d.beforeItem);
            entry.insert(QStringLiteral("to_item"), d.afterItem);
        }
        differences.append(entry);
    }
    writeJson({{QStringLiteral("from"), visibleText(fromName)},
               {QStringLiteral("to"), visibleText(toName)},
               {QStringLiteral("differences"), differences}});
    return ExitSuccess;
}

int ReportCommands::log()
{
    const QString path = auditLogPath();
    QFile file;
    QString why;
    switch (fileKindOf(path)) {
    case FileKind::Missing:
        note(QStringLiteral("Nothing has been written to a keypad yet (no %1).")
                 .arg(visibleText(path)));
        return ExitSuccess;
    case FileKind::Regular:
        break;
    default:
        // A FIFO or a device there might never end.
        error(QStringLiteral("%1 is not a regular file").arg(visibleText(path)));
        return ExitFile;
    }
    if (!openForReading(file, path, &why)) {
        error(
            QStringLiteral("Error opening file '%1' for reading: %2").arg(visibleText(path), why));
        return ExitFile;
    }
    // The log is read whole, up to a bound no log of a keypad's writes comes near.
    const QByteArray bytes = file.read(kLogSizeLimit);
    for (const QJsonObject& entry : auditLogEntries(bytes, !m_options.json)) {
        if (m_options.json) {
            writeJson(entry);
            continue;
        }
        // Names in the log were kept as messages show them; a damaged line may hold anything.
        for (const QString& text : auditEntryText(entry).split(u'\n'))
            write(m_console.out, visibleText(text) + u'\n');
    }
    return ExitSuccess;
}

int ReportCommands::history()
{
    // In a site, the journals every station shares: one door's, or every door's.
    if (!m_options.door.isEmpty() || !m_options.site.isEmpty())
        return SiteCommands(m_options, m_console, m_port).doorHistory();
    const History history = historyFor(m_options);
    const QList<HistoryEntry> entries = history.entries();
    if (m_options.json) {
        QJsonArray list;
        for (const HistoryEntry& entry : entries) {
            QJsonObject json{{QStringLiteral("file"), visibleText(entry.path)}};
            if (entry.file.kind == BackupFile::Kind::Exact) {
                const KeypadBackup& b = entry.file.backup;
                json.insert(QStringLiteral("time"), auditTimeText(b.time));
                json.insert(QStringLiteral("port"), visibleText(b.port));
                json.insert(QStringLiteral("series"), visibleText(keypadText(b)));
                json.insert(QStringLiteral("reason"), backupReasonName(b.reason));
                json.insert(QStringLiteral("exact"), true);
            } else {
                json.insert(QStringLiteral("exact"), false);
                if (entry.file.kind == BackupFile::Kind::Refused)
                    json.insert(QStringLiteral("damaged"), visibleText(entry.file.problem));
            }
            list.append(json);
        }
        write(m_console.out,
              QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)) + u'\n');
        return ExitSuccess;
    }
    for (const HistoryEntry& entry : entries) {
        if (entry.file.kind == BackupFile::Kind::Refused) {
            write(m_console.out,
                  QStringLiteral("(damaged: %1)  %2\n")
                      .arg(visibleText(entry.file.problem), visibleText(entry.path)));
            continue;
        }
        if (entry.file.kind != BackupFile::Kind::Exact) {
            write(m_console.out,
                  QStringLiteral("(older backup: values only)  %1\n").arg(visibleText(entry.path)));
            continue;
        }
        const KeypadBackup& b = entry.file.backup;
        write(m_console.out,
              QStringLiteral("%1  %2  keypad %3  %4  %5\n")
                  .arg(auditTimeText(b.time), visibleText(b.port), visibleText(keypadText(b)),
                       b.reason == BackupReason::Read
                           ? QStringLiteral("read")
                           : QStringLiteral("before %1").arg(backupReasonName(b.reason)),
                       visibleText(entry.path)));
    }
    if (entries.isEmpty())
        note(QStringLiteral("No backups in %1 yet.").arg(visibleText(history.folder())));
    return ExitSuccess;
}

int ReportCommands::print()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        error(QStringLiteral("print needs the graphical part of Qt, which is not running"));
        return ExitFile;
    }
    Settings settings(m_options.undocumented);
    if (!m_options.files.isEmpty())
        if (const int status = load(m_options.files.at(0), settings))
            return status;

    // The PDF is made in memory and then written by the rule every save follows: it replaces
    // a regular file only once complete, goes straight into a device or a FIFO, and is never
    // written over a folder or a socket.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        // The page the window's printer gives a PDF file: A4, portrait, 10 pt margins, at the
        // printer's high resolution of 1200 dots per inch.
        QPdfWriter writer(&pdf);
        writer.setTitle(reportTitle());
        writer.setCreator(m_console.program);
        writer.setResolution(1200);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(10, 10, 10, 10), QPageLayout::Point));
        const PageGeometry page = pageGeometryOf(writer);
        QPainter painter;
        if (!painter.begin(&writer)) {
            error(QStringLiteral("Error writing to %1").arg(nameOf(m_options.pdf)));
            return ExitFile;
        }
        paintReport(painter, page, QString::fromLatin1(kReportMargin),
                    QString::fromLatin1(kReportMargin), defaultReportFont(),
                    reportLines(settings.controls));
        painter.end();
    }
    QString why;
    switch (writeFileBytes(m_options.pdf, pdf.data(), &why)) {
    case WriteResult::Written:
        break;
    case WriteResult::OpenFailed:
    case WriteResult::Interrupted: // not asked for: no interruption check is given
        error(QStringLiteral("Error opening file for writing: %1: %2")
                  .arg(nameOf(m_options.pdf), why));
        return ExitFile;
    case WriteResult::WriteFailed:
        error(QStringLiteral("Error writing to %1: %2").arg(nameOf(m_options.pdf), why));
        return ExitFile;
    }
    note(QStringLiteral("Wrote the report of %1 to %2.")
             .arg(m_options.files.isEmpty() ? QStringLiteral("the factory defaults")
                                            : nameOf(m_options.files.at(0)),
                  nameOf(m_options.pdf)));
    return ExitSuccess;
}

} // namespace ktxqz::cli
