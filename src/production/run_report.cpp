/*
 * Turns keypad results, worker events and run starts into rows of text and appends them to a CSV
 * or JSON Lines file, each row carrying a hash over itself and the hash before it. A writer is set
 * up by open(), begin() or resume(); after that write() and writeEvent() build a row and pass it
 * to writeRow(), the one place that extends the chain and the file. Workers may share a writer,
 * since its public methods take m_mutex. File size, line count and chain move on only after a row
 * is written whole, and a failure lasts until the report is opened anew.
 */
#include "production/run_report.h"

#include "files/file_access.h"
#include "model/digest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ktxqz::production {

// The name alone decides, for the writer and for readJournal() alike, so a report renamed to
// another extension is read in the wrong format. Anything but the two JSON endings is CSV.
ReportFormat reportFormatFor(const QString& path)
{
    return path.endsWith(QLatin1String(".jsonl"), Qt::CaseInsensitive) ||
                   path.endsWith(QLatin1String(".ndjson"), Qt::CaseInsensitive)
               ? ReportFormat::JsonLines
               : ReportFormat::Csv;
}

// The order must agree with the Col... indices, and "chain" stays last because chainHash() covers
// the cells before it. readJournal() compares a CSV header with this list, so a renamed or moved
// column makes older reports unreadable.
QStringList reportColumns()
{
    return {QStringLiteral("time"),
            QStringLiteral("port"),
            QStringLiteral("adapter"),
            QStringLiteral("label"),
            QStringLiteral("series"),
            QStringLiteral("result"),
            QStringLiteral("step"),
            QStringLiteral("error"),
            QStringLiteral("duration_ms"),
            QStringLiteral("backup"),
            QStringLiteral("run"),
            QStringLiteral("row"),
            QStringLiteral("operator"),
            QStringLiteral("version"),
            QStringLiteral("backup_sha256"),
            QStringLiteral("image_sha256"),
            QStringLiteral("readback_sha256"),
            QStringLiteral("file_sha256"),
            QStringLiteral("values_sha256"),
            QStringLiteral("chain")};
}

namespace {

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The cells every keypad's row has, whatever its result.
QStringList keypadCells(const KeypadStatus& status, const RunIdentity& run)
{
    // Starts with every cell empty. The file hashes stay so in a keypad's row, as only runRow()
    // fills them, and the chain cell waits for writeRow().
    QStringList row(ReportColumnCount);
    row[ColPort] = status.job.port;
    row[ColAdapter] = status.job.adapter;
    row[ColLabel] = status.job.label;
    row[ColSeries] = status.series;
    row[ColStep] = stepText(status.step);
    row[ColBackup] = status.backup;
    row[ColRun] = run.id;
    row[ColRow] = status.job.row > 0 ? QString::number(status.job.row) : QString();
    row[ColOperator] = run.operatorName;
    row[ColVersion] = run.version;
    row[ColBackupSha] = status.backupSha256;
    row[ColImageSha] = status.imageSha256;
    row[ColReadbackSha] = status.readbackSha256;
    return row;
}

} // namespace

// For a finished keypad only: any state but Passed is written as "fail". The time is when the
// keypad finished, not when the row is written, so it can be earlier than that of the row above.
QStringList reportRow(const KeypadStatus& status, const RunIdentity& run)
{
    QStringList row = keypadCells(status, run);
    row[ColTime] = status.finishedAt.toUTC().toString(Qt::ISODateWithMs);
    row[ColResult] =
        status.state == KeypadState::Passed ? QStringLiteral("pass") : QStringLiteral("fail");
    row[ColError] = status.error;
    row[ColDuration] = QString::number(status.durationMs);
    return row;
}

QStringList journalRow(const KeypadStatus& status, JournalEvent event, const RunIdentity& run)
{
    QStringList row = keypadCells(status, run);
    row[ColTime] = nowText();
    row[ColResult] =
        event == JournalEvent::Start ? QStringLiteral("start") : QStringLiteral("writing");
    // "0" and not empty: JSON Lines stores this cell as a number, and an empty one would come back
    // as "0", which no longer fits the hash taken over the empty text.
    row[ColDuration] = QStringLiteral("0");
    return row;
}

// Opens each run's part of the report. planResume() wants such a row first and takes the run's id
// and the file hashes from it.
QStringList runRow(const RunIdentity& run)
{
    QStringList row(ReportColumnCount);
    row[ColTime] = nowText();
    row[ColResult] = QStringLiteral("run");
    row[ColError] = run.resumes.isEmpty() ? QString() : QStringLiteral("resumes ") + run.resumes;
    row[ColDuration] = QStringLiteral("0");
    row[ColRun] = run.id;
    row[ColOperator] = run.operatorName;
    row[ColVersion] = run.version;
    row[ColFileSha] = run.fileSha256;
    row[ColValuesSha] = run.valuesSha256;
    return row;
}

// Stands where the first row's previous hash would be, and is as long as a SHA-256 in hexadecimal.
QByteArray chainStart()
{
    return QByteArray(64, '0');
}

namespace {

QByteArray csvCell(QString cell)
{
    // A cell a spreadsheet would read as a formula is kept as text: labels and port names
    // come from outside and must never run as one.
    if (!cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front()))
        cell.prepend(u'\'');
    // Quoting comes after the apostrophe, which has to be the first character inside the quotes.
    // The cell a,"b" becomes "a,""b""", and =A1 becomes '=A1 with no quotes.
    if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') ||
        cell.contains(u'\r') || cell.contains(u';'))
        cell = u'"' + cell.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return cell.toUtf8();
}

} // namespace

// Any change to how csvCell() or reportLine() writes CSV changes this hash too, and the chains of
// existing reports would no longer check. A cell read back as '=A1 gets no second apostrophe, so
// its text stays the same.
QByteArray chainHash(const QByteArray& previous, const QStringList& row)
{
    // The text hashed is the row's CSV line without its chain cell, whichever the report's
    // format: a row read back from either format gives the same text.
    QByteArray line = reportLine(row.mid(0, ColChain), ReportFormat::Csv);
    // Takes off the "\r\n" that reportLine() puts at the end.
    line.chop(2);
    return sha256Hex(previous + line);
}

QByteArray reportLine(const QStringList& row, ReportFormat format)
{
    if (format == ReportFormat::JsonLines) {
        const QStringList columns = reportColumns();
        QJsonObject json;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            // The one cell stored as a number; jsonCells() turns it back into text.
            if (columns.at(i) == u"duration_ms")
                json.insert(columns.at(i), row.value(i).toLongLong());
            else
                json.insert(columns.at(i), row.value(i));
        }
        // The compact form escapes line feeds inside a cell, so a row stays on one line, as
        // readJsonLines() needs.
        return QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n';
    }
    QByteArray line;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i > 0)
            line += ',';
        line += csvCell(row.at(i));
    }
    return line + "\r\n";
}

// JSON Lines has none, as each row names its columns. The chain does not cover the header; it
// starts at the first row.
QByteArray reportHeader(ReportFormat format)
{
    return format == ReportFormat::Csv ? reportLine(reportColumns(), format) : QByteArray();
}

// Writes no run row and leaves the run's cells empty, so planResume() will not take such a report
// up.
bool ReportWriter::open(const QString& path, QString* error)
{
    const std::lock_guard lock(m_mutex);
    m_run = RunIdentity();
    return openFile(path, error);
}

bool ReportWriter::begin(const QString& path, const RunIdentity& run, QString* error)
{
    const std::lock_guard lock(m_mutex);
    m_run = run;
    return openFile(path, error) && writeRow(runRow(run), error);
}

// The caller holds m_mutex. Whatever report stood at `path` is replaced; only resume() carries one
// on.
bool ReportWriter::openFile(const QString& path, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const FileKind kind = fileKindOf(path);
    if (kind != FileKind::Missing && kind != FileKind::Regular)
        return fail(QStringLiteral("%1 is not a regular file").arg(path));
    m_format = reportFormatFor(path);
    // The header goes through a file beside the report that replaces it once complete: a
    // header the disk cannot take leaves no empty report behind, nor an old one emptied.
    const QByteArray header = reportHeader(m_format);
    QString why;
    if (writeFileBytes(path, header, &why) != WriteResult::Written)
        return fail(why);
    const QByteArray encoded = encodeFileName(path);
    if (encoded == path.toUtf8()) {
        m_file.setFileName(path);
        // Unbuffered, so that a full disk shows in the write of the row it hits and writeRow() can
        // still cut that row off.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return fail(m_file.errorString());
    } else {
        // A name with bytes that are not UTF-8 is opened by its own bytes, as the header was
        // written, never by a UTF-8 spelling that names another file.
        std::FILE* stream = std::fopen(encoded.constData(), "ab");
        if (!stream)
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        // setvbuf() must come before any other use of the stream.
        std::setvbuf(stream, nullptr, _IONBF, 0);
        if (!m_file.open(stream, QIODevice::WriteOnly | QIODevice::Append,
                         QFileDevice::AutoCloseHandle)) {
            // m_file owns the stream only once open() has succeeded; until then closing it falls
            // to this code.
            std::fclose(stream);
            return fail(m_file.errorString());
        }
    }
    // The size is the header's here, so cutting back a failed first row leaves the header in
    // place.
    m_whole = m_file.size();
    m_rows = 0;
    m_lines = 0;
    m_chain = chainStart();
    m_failed = false;
    m_failure.clear();
    return true;
}

// `wholeSize`, `rows` and `chain` must describe the same state of the file, as readJournal() and
// chainAfter() give them. After 12 whole rows the new run row is the 13th, hashed over the chain
// of row 12.
bool ReportWriter::resume(const QString& path, const RunIdentity& run, qint64 wholeSize, int rows,
                          const QByteArray& chain, QString* error)
{
    const std::lock_guard lock(m_mutex);
    if (fileKindOf(path) != FileKind::Regular) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    m_format = reportFormatFor(path);
    // Opened below for reading as well, because QFile empties a file opened with WriteOnly alone.
    m_file.setFileName(path);
    // A row the kill cut in half is no row: the report goes on after the last whole one.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !m_file.resize(wholeSize) ||
        !m_file.seek(wholeSize)) {
        if (error)
            *error = m_file.errorString();
        m_file.close();
        return false;
    }
    m_run = run;
    m_whole = wholeSize;
    m_rows = 0;
    // m_lines goes on from the rows already there, while m_rows counts only the results this run
    // writes.
    m_lines = rows;
    m_chain = chain;
    m_failed = false;
    m_failure.clear();
    return writeRow(runRow(run), error);
}

bool ReportWriter::writeEvent(const KeypadStatus& status, JournalEvent event, QString* error)
{
    const std::lock_guard lock(m_mutex);
    return writeRow(journalRow(status, event, m_run), error);
}

int ReportWriter::rowsWritten() const
{
    const std::lock_guard lock(m_mutex);
    return m_rows;
}

int ReportWriter::rowsInFile() const
{
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

// chain() and rowsInFile() each take the lock on their own, so a pair that is to record the run's
// end must be read when no more rows are coming.
QByteArray ReportWriter::chain() const
{
    const std::lock_guard lock(m_mutex);
    return m_chain;
}

bool ReportWriter::failed() const
{
    const std::lock_guard lock(m_mutex);
    return m_failed;
}

QString ReportWriter::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

// Only end rows count in m_rows; run rows and events count in m_lines alone.
bool ReportWriter::write(const KeypadStatus& status, QString* error)
{
    const std::lock_guard lock(m_mutex);
    if (!writeRow(reportRow(status, m_run), error))
        return false;
    ++m_rows;
    return true;
}

// The caller holds m_mutex. The row comes by value because its chain cell is filled in here.
bool ReportWriter::writeRow(QStringList row, QString* error)
{
    const auto fail = [&](const QString& why) {
        // Cut back to the last whole row: a torn row would be read as a keypad's result.
        if (!m_failed)
            m_failure = why;
        m_failed = true;
        m_file.resize(m_whole);
        m_file.seek(m_whole);
        if (error)
            *error = why;
        return false;
    };
    // Nothing is written after a lost row. m_chain did not move with it, so a later row would
    // chain on without a gap and hide the loss. m_failure keeps the first reason, not this one.
    if (m_failed)
        return fail(QStringLiteral("an earlier row could not be written"));
    if (!m_file.isOpen())
        return fail(QStringLiteral("the report is not open"));
    const QByteArray chain = chainHash(m_chain, row);
    row[ColChain] = QString::fromLatin1(chain);
    const QByteArray line = reportLine(row, m_format);
    qint64 done = 0;
    // If the system takes 120 of 300 bytes, the next turn offers the 180 from offset 120. A turn
    // that takes none ends in failure, or the loop would not end.
    while (done < line.size()) {
        // A write the system takes only part of is no error to it yet; writing the rest
        // either finishes the row or fails with the system's reason (a full disk).
        m_file.unsetError();
        const qint64 written = m_file.write(line.constData() + done, line.size() - done);
        if (written <= 0)
            return fail(m_file.error() != QFileDevice::NoError
                            ? m_file.errorString()
                            : QStringLiteral("the system took none of the row"));
        done += written;
    }
    if (!m_file.flush())
        return fail(m_file.errorString());
    // These move together and only now: m_whole is where fail() cuts to, so a row of 210 bytes
    // after 480 makes 690 the new mark.
    m_whole += line.size();
    ++m_lines;
    m_chain = chain;
    return true;
}

} // namespace ktxqz::production
