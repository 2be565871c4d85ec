// The report of a production run: one row per keypad as it finishes, as CSV with a header or
// as JSON lines, each row written through to the file at once so that a crash loses nothing
// already done. The columns: time, port, adapter, label, series, result (pass or fail), step
// (probe, backup, send, verify), error, duration_ms and backup (the backup file).
#pragma once

#include "production/program_run.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace ktxqz::production {

enum class ReportFormat { Csv, JsonLines };

// JSON lines for a name ending in .jsonl or .ndjson, CSV otherwise.
ReportFormat reportFormatFor(const QString& path);

// The report's columns, in order.
QStringList reportColumns();
// The row of a finished keypad, one text per column.
QStringList reportRow(const KeypadStatus& status);
// One row in the format: a CSV line (cells quoted where they need it, and a cell that a
// spreadsheet would take for a formula kept as text) or a JSON object on one line.
QByteArray reportLine(const QStringList& row, ReportFormat format);
// The CSV header line; nothing for JSON lines.
QByteArray reportHeader(ReportFormat format);

class ReportWriter {
public:
    // Makes the file with its header, replacing what was there only once the header is wholly
    // on disk, and opens it for the rows. False with why when it cannot: a report goes to a
    // regular file only, never into a device or a FIFO put in its place, and a report that
    // cannot be begun leaves what was there (or nothing) as it was.
    bool open(const QString& path, QString* error);
    // Appends the keypad's row and hands it to the system before returning. A row the system
    // takes only part of (a full disk) is cut off again, so the file ends after its last whole
    // row; false then with the system's reason, and the rows after it are not written.
    bool write(const KeypadStatus& status, QString* error);
    bool isOpen() const { return m_file.isOpen(); }
    // How many keypads' rows the file holds.
    int rowsWritten() const { return m_rows; }

private:
    QFile m_file;
    ReportFormat m_format = ReportFormat::Csv;
    qint64 m_whole = 0; // where the last whole row ends
    int m_rows = 0;
    bool m_failed = false;
};

} // namespace ktxqz::production
