/*
 * Reads a report back into rows, checks them against their hash chain and the ends the audit log
 * recorded, and works out what a resumed run has left to do. Both formats end up as the same lists
 * of cells, so the later steps do not care which one the file had. planResume() checks no chain
 * itself, so firstBrokenRow() or checkJournal() has to come before its answer is relied on. For a
 * row left in hand, readAndSettle() reads the keypad and settle() decides by its bytes.
 */
#include "production/run_journal.h"

#include "files/file_access.h"
#include "link/line_factory.h"
#include "link/serial_line.h"
#include "link/transaction_progress.h"
#include "link/transactions.h"
#include "model/fields.h"
#include "production/values_csv.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace ktxqz::production {

namespace {

// A report is read whole; one of a run of many thousand keypads stays far below this.
constexpr qint64 kJournalSizeLimit = qint64(256) << 20;

// Gives the cells back in column order, found by name. A number becomes decimal text again (1234
// gives "1234"), since the chain was hashed over text. Text that is not a JSON object gives an
// empty list.
QStringList jsonCells(const QByteArray& line)
{
    const QJsonObject json = QJsonDocument::fromJson(line).object();
    const QStringList columns = reportColumns();
    QStringList cells;
    for (const QString& column : columns) {
        const QJsonValue value = json.value(column);
        cells << (value.isDouble() ? QString::number(value.toInteger()) : value.toString());
    }
    // A line that is no object of the report's columns keeps its column count wrong, so that
    // its chain is found broken rather than read as an empty row.
    return json.isEmpty() ? QStringList() : cells;
}

// Succeeds whatever the lines hold; a bad one becomes an empty row for firstBrokenRow() to report.
// Blank lines make no row but still count in `lines`, so a row after one keeps its true file line.
bool readJsonLines(const QByteArray& bytes, Journal& journal)
{
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue;
        journal.rows << jsonCells(lines.at(i));
        journal.lines << int(i + 1);
    }
    return true;
}

bool readCsv(const QByteArray& bytes, Journal& journal, QString* error)
{
    QList<int> lines;
    const auto records = splitCsv(bytes, error, &lines);
    if (!records)
        return false;
    // The header must match name for name and in order, because cells are then picked by column
    // index. An empty CSV is refused here; an empty JSON Lines file passes and is refused by
    // planResume().
    if (records->isEmpty() || records->first() != reportColumns()) {
        if (error)
            *error = QStringLiteral("its header is not a report's");
        return false;
    }
    // The header leaves both lists together, so that one index means the same row in each.
    journal.rows = records->mid(1);
    journal.lines = lines.mid(1);
    return true;
}

} // namespace

std::optional<Journal> readJournal(const QString& path, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QString why;
    std::optional<QByteArray> read =
        readBoundedFile(path, kJournalSizeLimit, QStringLiteral("a report"), &why);
    if (!read)
        return fail(why);
    QByteArray& bytes = *read;
    Journal journal;
    journal.format = reportFormatFor(path);
    // Every row ends in a line feed; bytes after the last one are a row a kill cut off.
    journal.wholeSize = bytes.lastIndexOf('\n') + 1;
    // Cut before parsing, so the torn row is never read. With the last line feed at offset 479 of
    // 500 bytes, wholeSize is 480 and 20 bytes go; with no line feed it is 0 and nothing is left.
    bytes.truncate(journal.wholeSize);
    if (journal.format == ReportFormat::JsonLines ? !readJsonLines(bytes, journal)
                                                  : !readCsv(bytes, journal, &why))
        return fail(why);
    return journal;
}

// Recomputes each hash from the one before, so a changed cell in row 5 shows at row 5. Rows
// rewritten together with all the chains after them pass here; only the recorded ends in
// checkJournal() tell those. An empty journal gives 0.
int firstBrokenRow(const Journal& journal)
{
    QByteArray chain = chainStart();
    for (qsizetype i = 0; i < journal.rows.size(); ++i) {
        const QStringList& row = journal.rows.at(i);
        // Checked before the chain cell is reached, since at() must not go past the row's end.
        if (row.size() != ReportColumnCount)
            return int(i + 1);
        const QByteArray expected = chainHash(chain, row);
        if (row.at(ColChain).toLatin1() != expected)
            return int(i + 1);
        chain = expected;
    }
    return 0;
}

// Takes the stored cell without recomputing it, so it speaks for the rows before it only once
// firstBrokenRow() gave 0. Past the last row it gives empty bytes, which equal no hash.
QByteArray chainAfter(const Journal& journal, int rows)
{
    if (rows <= 0)
        return chainStart();
    return journal.rows.value(rows - 1).value(ColChain).toLatin1();
}

std::optional<ResumePlan> planResume(const Journal& journal, QString* error)
{
    const QStringList first = journal.rows.value(0);
    if (first.size() != ReportColumnCount || first.at(ColResult) != u"run") {
        if (error)
            *error = QStringLiteral("its first row is not a run's");
        return std::nullopt;
    }
    ResumePlan plan;
    // The journal's id and the file hashes come from the first run row alone; later run rows only
    // move lastRun on.
    plan.journal = first.at(ColRun);
    plan.fileSha256 = first.at(ColFileSha);
    plan.valuesSha256 = first.at(ColValuesSha);
    QHash<int, RowInHand> inHand;
    QList<int> order; // the rows in hand in the order their writes began
    QHash<QString, ResumePlan::PortEnd> portEnds; // each port's last row, when it ended a keypad
    QStringList ports;                            // in the order they first came
    for (const QStringList& row : journal.rows) {
        const QString result = row.value(ColResult);
        if (result == u"run") {
            plan.lastRun = row.value(ColRun);
            continue;
        }
        const QString port = row.value(ColPort);
        if (!ports.contains(port))
            ports << port;
        // Only a port's latest row counts: a "start" or "writing" after a "pass" takes the entry
        // out again.
        if (result == u"pass" || result == u"fail")
            portEnds.insert(port, {port, row.value(ColRow).toInt(), result == u"pass"});
        else
            portEnds.remove(port);
        // A keypad without a values CSV has an empty row cell, read as 0. It counts for its port
        // above but has no row to resume.
        const int number = row.value(ColRow).toInt();
        if (number <= 0)
            continue;
        // Rows "writing 7", "writing 8", "pass 7" leave 8 in hand and 7 passed. A second "writing
        // 8" replaces the first and moves 8 to the end of `order`; a "fail" only takes the row out
        // of hand.
        if (result == u"writing") {
            inHand.insert(number, {number, row.value(ColRun), row.value(ColPort),
                                   row.value(ColLabel), row.value(ColBackup)});
            order.removeAll(number);
            order << number;
        } else if (result == u"pass" || result == u"fail") {
            inHand.remove(number);
            if (result == u"pass")
                plan.passed.insert(number);
        }
    }
    // `order` still names rows that have ended since, and the hash has no order of its own, so it
    // takes both to list the rows.
    for (int number : order)
        if (inHand.contains(number))
            plan.inHand << inHand.value(number);
    for (const QString& port : ports)
        if (portEnds.contains(port))
            plan.portEnds << portEnds.value(port);
    return plan;
}

// Say two locations have image 5 9 and backup 5 3. Reading 5 9 gives HoldsRow, 5 3 gives Rewrite,
// and 5 4 gives Gone, as 4 is in neither. One foreign byte is enough for Gone, and without a
// backup so is any difference from the image.
Settlement settle(const Image& read, const Image& image, const std::optional<Image>& backup,
                  const LocationSet& compared)
{
    bool holdsRow = true;
    for (std::size_t l = 0; l < compared.size(); ++l) {
        if (!compared.test(l) || read[l] == image[l])
            continue;
        holdsRow = false;
        if (!backup || read[l] != (*backup)[l])
            return Settlement::Gone;
    }
    return holdsRow ? Settlement::HoldsRow : Settlement::Rewrite;
}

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

} // namespace

SettleRead readAndSettle(const QString& port, const Image& image,
                         const std::optional<Image>& backup, bool undocumented)
{
    // One read of the keypad on the port that had the row: nothing is written here.
    const std::unique_ptr<SerialLine> line = makeSerialLine(port);
    SeriesProgress progress;
    const KeypadRead read = getSettings(*line, progress);
    SettleRead settled;
    settled.series = progress.series;
    // `settlement` stays Gone and `read` empty. An empty `read` is what tells a failed read from
    // another keypad's bytes.
    if (!read.result.succeeded())
        return settled;
    // The locations the keypad has that a send writes.
    LocationSet compared = read.locations;
    // Without `undocumented` a send leaves these locations alone, so the keypad may rightly differ
    // from the image there and must not be judged by them.
    if (!undocumented)
        for (int l = kUndocumentedFrom; l < kMemorySize; ++l)
            compared.reset(std::size_t(l));
    settled.read = read.bytes;
    settled.settlement = settle(read.bytes, image, backup, compared);
    return settled;
}

JournalSpan journalSpan(const Journal& journal)
{
    JournalSpan span;
    span.rows = int(journal.rows.size());
    for (const QStringList& row : journal.rows)
        if (row.value(ColResult) == u"run")
            span.runs << row.value(ColRun);
    // First and last in file order. An empty journal gives two invalid times, as value() returns
    // an empty row.
    span.from = QDateTime::fromString(journal.rows.value(0).value(ColTime), Qt::ISODateWithMs);
    span.to = QDateTime::fromString(journal.rows.value(journal.rows.size() - 1).value(ColTime),
                                    Qt::ISODateWithMs);
    return span;
}

// The order of checks matters: the chain is proved first, so that comparing one chain cell with a
// recorded end then vouches for every row up to it.
int checkJournal(const Journal& journal, const QList<RecordedEnd>& ends, QString* why)
{
    const auto bad = [why](int row, const QString& text) {
        if (why)
            *why = text;
        return row;
    };
    const int rows = int(journal.rows.size());
    if (const int broken = firstBrokenRow(journal))
        return bad(broken, QStringLiteral("it does not follow from the rows before it (edited, "
                                          "taken out, put in or moved)"));
    if (ends.isEmpty())
        return bad(1, QStringLiteral("the audit log records no end of this report's runs"));
    int checked = 0; // rows an earlier recorded end vouches for
    for (const RecordedEnd& end : ends) {
        // With 10 rows in the report and 12 recorded, the first wrong row is 11, one the report no
        // longer has.
        if (end.rows > rows)
            return bad(rows + 1, QStringLiteral("missing: the report ends after row %1, and the "
                                                "audit log recorded %2 rows")
                                     .arg(rows)
                                     .arg(end.rows));
        // If an earlier end vouched for 4 rows and the end at row 9 differs, the fault lies in
        // rows 5 to 9 and 5 is returned.
        if (chainAfter(journal, end.rows) != end.chain)
            return bad(checked + 1,
                       QStringLiteral("rows %1 to %2 are not those the audit log recorded "
                                      "(rewritten with their chain)")
                           .arg(checked + 1)
                           .arg(end.rows));
        checked = std::max(checked, end.rows);
    }
    // The chain alone cannot show rows added at the end with proper hashes. With 12 rows and the
    // last end at 9, rows 10 to 12 have no witness and 10 is returned.
    if (checked < rows)
        return bad(checked + 1, QStringLiteral("rows %1 to %2 are in no end the audit log "
                                               "recorded (a run that did not end and was not "
                                               "resumed, or rows added)")
                                    .arg(checked + 1)
                                    .arg(rows));
    return 0;
}

} // namespace ktxqz::production
