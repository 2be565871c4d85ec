// The report of a production run, which is also its journal: a first row for the run (its id,
// operator, version and the SHA-256 of the settings file and values CSV), a row when a keypad
// starts and one when its write begins (before any location is written), and one when it
// finishes, as CSV with a header or as JSON lines, each written through to the file at once so
// that the report says at every moment which rows are done, in hand or untouched. The columns:
// time, port, adapter, label, series, result (run, start, writing, pass or fail), step (backup,
// send, verify), error, duration_ms, backup (the backup file), run, row (of the values CSV),
// operator, version, backup_sha256, image_sha256, readback_sha256, file_sha256, values_sha256
// and chain: the SHA-256 over the previous row's chain and this row's other cells, so that a
// row edited, taken out, put in or moved breaks the chain from there on.
#pragma once

#include "production/program_run.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <mutex>

namespace ktxqz::production {

enum class ReportFormat { Csv, JsonLines };

// JSON lines for a name ending in .jsonl or .ndjson, CSV otherwise.
ReportFormat reportFormatFor(const QString& path);

// The report's columns, in order, chain last.
enum ReportColumn {
    ColTime,
    ColPort,
    ColAdapter,
    ColLabel,
    ColSeries,
    ColResult,
    ColStep,
    ColError,
    ColDuration,
    ColBackup,
    ColRun,
    ColRow,
    ColOperator,
    ColVersion,
    ColBackupSha,
    ColImageSha,
    ColReadbackSha,
    ColFileSha,
    ColValuesSha,
    ColChain,
    ReportColumnCount
};
QStringList reportColumns();
// The row of a finished keypad, one text per column but the chain (empty).
QStringList reportRow(const KeypadStatus& status, const RunIdentity& run = {});
// The row of a keypad starting, or beginning its write.
QStringList journalRow(const KeypadStatus& status, JournalEvent event, const RunIdentity& run);
// The run's first row.
QStringList runRow(const RunIdentity& run);
// The chain before a report's first row: 64 zeros.
QByteArray chainStart();
// The chain of `row` (its chain cell left out) after `previous`.
QByteArray chainHash(const QByteArray& previous, const QStringList& row);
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
    // Opens the report as open() does and writes the run's first row.
    bool begin(const QString& path, const RunIdentity& run, QString* error);
    // Opens an existing report to go on with it: cut back to `wholeSize` (the end of its last
    // whole row), its chain going on from `chain` after `rows` rows, and writes the run's row.
    bool resume(const QString& path, const RunIdentity& run, qint64 wholeSize, int rows,
                const QByteArray& chain, QString* error);
    // Appends a row of the journal (a keypad starting or beginning its write); any thread.
    bool writeEvent(const KeypadStatus& status, JournalEvent event, QString* error);
    // Appends the keypad's row and hands it to the system before returning. A row the system
    // takes only part of (a full disk) is cut off again, so the file ends after its last whole
    // row; false then with the system's reason, and the rows after it are not written.
    bool write(const KeypadStatus& status, QString* error);
    bool isOpen() const { return m_file.isOpen(); }
    // How many keypads' rows (pass or fail) this writer has written.
    int rowsWritten() const;
    // Every row the file holds, and the chain of the last one.
    int rowsInFile() const;
    QByteArray chain() const;
    // A row could not be written: no further row is; why, in the system's words.
    bool failed() const;
    QString failure() const;

private:
    bool openFile(const QString& path, QString* error);
    bool writeRow(QStringList row, QString* error);

    mutable std::mutex m_mutex; // the workers write their journal rows from their threads
    QFile m_file;
    ReportFormat m_format = ReportFormat::Csv;
    RunIdentity m_run;
    qint64 m_whole = 0; // where the last whole row ends
    int m_rows = 0;
    int m_lines = 0; // every row, the run's and the journal's too
    QByteArray m_chain;
    bool m_failed = false;
    QString m_failure;
};

} // namespace ktxqz::production
