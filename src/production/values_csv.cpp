/*
 * Turns the bytes of a values CSV into a checked table, deals its rows out to ports and lays a
 * row's values over a base image. splitCsv() cuts the text into records, readHeader() ties each
 * column to a control's record, and readRow() checks each cell against that record. The first
 * problem refuses the whole file, so a table that comes back holds only values their settings
 * take. assignRows() and rowImage() then work from the table alone, without the file. A blank cell
 * is kept as "no value" all the way through and leaves the base image's setting as it is.
 */
#include "production/values_csv.h"

#include "files/file_access.h"
#include "files/settings_reader.h"
#include "model/binding.h"
#include "model/bound_controls.h"
#include "model/conversion.h"
#include "model/fields.h"
#include "model/message_text.h"
#include "ports/port_records.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <span>

namespace ktxqz::production {

namespace {

// A values CSV of a building's doors is a few kilobytes; anything near this is no such file.
constexpr qint64 kValuesSizeLimit = 16 * 1024 * 1024;

// Counts both candidates on the first line, outside quotes, and takes the semicolon only when it
// is ahead; a tie is a comma. In "label;006;020-023" it is 2 to 0 for the semicolon.
QChar delimiterOf(const QString& text)
{
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    for (const QChar c : text) {
        // A doubled quote inside a quoted cell flips this twice and so changes nothing. A comma in
        // a quoted label such as "Door 1, left" is not counted.
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u';')
            ++semicolons;
    }
    return semicolons > commas ? u';' : u',';
}

// Whether the setting takes `value`: an edit a number from its minimum to its maximum, a list
// the number of one of its items (the undocumented item offered when `undocumented`), as the
// settings file's reader takes a value for it.
bool takes(const ControlRecord& record, std::uint64_t value, bool undocumented)
{
    if (record.isEdit())
        return value >= record.minimum && value <= record.maximum;
    // A negative count is raised to 0 before the cast; unsigned, it would become a huge number and
    // let every value through.
    return value < static_cast<std::uint64_t>(std::max(record.itemCount(undocumented), 0));
}

// Stores a value the setting takes into `image` as its control's focus-loss handler stores it:
// an edit's number over its field, a list's item as the byte that stands for it.
void storeValue(const ControlRecord& record, Image& image, std::uint64_t value)
{
    if (record.isEdit()) {
        StoreFieldValue(image, record.field(), value);
        return;
    }
    // The value must have passed takes(), which keeps it below the item count, so the narrowing
    // loses nothing. A list fills just the first location of its field; with translation 0 the
    // item number itself is the byte.
    const auto item = static_cast<int>(value);
    image[static_cast<std::size_t>(record.field().first())] =
        record.translation() == 0 ? static_cast<std::uint8_t>(item)
                                  : ByteForItem(record.translation(), item);
}

// "0 to 255", "0 to FFFF (hexadecimal)", or a list's items: "0 to 2 (0 Off, 1 On, 2 Auto)".
QString allowedText(const ControlRecord& record, bool undocumented)
{
    if (record.isEdit()) {
        // The limits are shown without 0x, the form in which takeCell() wants the digits.
        if (record.hexadecimal())
            return QStringLiteral("%1 to %2 (hexadecimal)")
                .arg(FormatFieldValue(record.minimum, true),
                     FormatFieldValue(record.maximum, true));
        return QStringLiteral("%1 to %2").arg(record.minimum).arg(record.maximum);
    }
    const int count = record.itemCount(undocumented);
    QStringList items;
    for (int i = 0; i < count; ++i)
        items << QStringLiteral("%1 %2").arg(i).arg(record.itemText(i));
    return QStringLiteral("0 to %1 (%2)").arg(count - 1).arg(items.join(QStringLiteral(", ")));
}

// The control whose location key the header names: "020-023", "006", or the same after
// "Memory" as a settings file writes it.
const ControlRecord* recordNamed(BoundControls& controls, QString key)
{
    // The key is taken by value so that the word can be cut off here: "Memory006" is looked up as
    // "006". What remains must match a record's key exactly.
    if (key.startsWith(QLatin1String("memory"), Qt::CaseInsensitive))
        key = key.mid(6);
    for (int i = 0; i < controls.count(); ++i)
        if (controls.at(i).record().key == key)
            return &controls.at(i).record();
    return nullptr;
}

// The header's columns beside the settings' own: the label's and the port's.
struct ValuesHeader {
    // The number of header cells, and so the most cells a row may have.
    qsizetype size = 0;
    int labelColumn = -1;
    int portColumn = -1;
    // Runs parallel to the table's columns, not to the header's cells. For
    // "label,006,port,020-023" labelColumn is 0, portColumn is 2, and the two entries here belong
    // to the columns with index 1 and 3.
    QList<const ControlRecord*> recordOf; // per column of the table, its setting
};

// Reads the header line into `table`'s columns and `header`; why it cannot, or empty.
QString readHeader(const QStringList& names, bool undocumented, BoundControls& controls,
                   ValuesTable& table, ValuesHeader& header)
{
    header.size = names.size();
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        if (name.compare(QLatin1String("label"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("port"), Qt::CaseInsensitive) == 0) {
            // Picks which of the two positions the name sets, so that one check finds a second
            // label or a second port; -1 means not seen yet.
            int& column = name.compare(QLatin1String("label"), Qt::CaseInsensitive) == 0
                              ? header.labelColumn
                              : header.portColumn;
            if (column >= 0)
                return QStringLiteral("the column %1 is named twice").arg(name);
            column = i;
            continue;
        }
        const ControlRecord* record = recordNamed(controls, name);
        if (!record)
            return QStringLiteral("column %1 (\"%2\") names no setting: name a location key as a "
                                  "settings file does, such as 006 or 020-023, or label or port")
                .arg(i + 1)
                .arg(name);
        // Goes by the first location of the setting's field. rowImage() applies the same test
        // again when it stores.
        if (record->field().first() >= kUndocumentedFrom && !undocumented)
            return QStringLiteral("column %1 is an undocumented setting: it is sent only with "
                                  "--undocumented")
                .arg(record->key);
        // Compares the record's key and not the text of the header, so "006" and "Memory006" are
        // found to be the same column.
        for (const ValueColumn& column : table.columns)
            if (column.key == record->key)
                return QStringLiteral("the column %1 is named twice").arg(record->key);
        // Both lists grow together; readRow() relies on the same position in each meaning the same
        // setting.
        table.columns << ValueColumn{i, record->key};
        header.recordOf << record;
    }
    return {};
}

// Takes a cell of `record`'s column into `row`'s values (nothing for a blank cell); why it
// cannot, or empty.
QString takeCell(const QString& cell, const ControlRecord& record, bool undocumented,
                 ValuesRow& row)
{
    // Quoted cells keep their spaces; the value rule takes spaces and tabs around the value and
    // nothing else besides it.
    if (std::all_of(cell.cbegin(), cell.cend(),
                    [](QChar ch) { return ch == u' ' || ch == u'\t'; })) {
        // An empty entry is still added, because rowImage() finds a value by its column's
        // position; leaving it out would shift the later values to the wrong settings.
        row.values << std::nullopt;
        return {};
    }
    // The last five texts go in with a single arg() call, which fills them in one pass, so a "%7"
    // typed in the cell is shown as it is and not replaced. Only the cell's first 24 characters
    // are shown.
    const auto badCell = [&](const QString& what) {
        return QStringLiteral("row %1 (line %2), column %3 (%4): \"%5\" %6; allowed: %7")
            .arg(row.number)
            .arg(row.line)
            .arg(record.key, record.caption, visibleText(cell.left(24)), what,
                 allowedText(record, undocumented));
    };
    const auto number = settingsValueNumber(cell, record.hexadecimal());
    // Digits with 0x in front get a message of their own in a hexadecimal column, since the digits
    // themselves may be right.
    if (!number)
        return badCell(
            record.hexadecimal() &&
                    cell.trimmed().startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                ? QStringLiteral("is not a value (write the hexadecimal digits without 0x)")
                : QStringLiteral("is not a value"));
    if (!takes(record, *number, undocumented))
        return badCell(QStringLiteral("is out of range"));
    row.values << number;
    return {};
}

// Reads a row's cells into `row`, whose number and line are set; why it cannot, or empty.
QString readRow(const QStringList& cells, const ValuesTable& table, const ValuesHeader& header,
                bool undocumented, ValuesRow& row)
{
    // Only too many cells are an error. With too few, value() gives an empty text for the missing
    // ones, which takeCell() treats as blank.
    if (cells.size() > header.size)
        return QStringLiteral("row %1 (line %2) has %3 cells and the header %4")
            .arg(row.number)
            .arg(row.line)
            .arg(cells.size())
            .arg(header.size);
    row.label = header.labelColumn >= 0 ? cells.value(header.labelColumn).trimmed() : QString();
    row.port = header.portColumn >= 0 ? cells.value(header.portColumn).trimmed() : QString();
    // Each call adds one entry to the row's values, so a row read without a problem has as many
    // values as the table has columns.
    for (qsizetype c = 0; c < table.columns.size(); ++c)
        if (const QString problem = takeCell(cells.value(table.columns.at(c).index),
                                             *header.recordOf.at(c), undocumented, row);
            !problem.isEmpty())
            return problem;
    return {};
}

} // namespace

// Gives the records that have something on them, the header included, and appends to `lines` the
// line each one starts on. When it fails, `lines` may already hold entries.
std::optional<QList<QStringList>> splitCsv(QByteArrayView bytes, QString* error, QList<int>* lines)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The result must be a QString here: decode() does its work only on conversion, and hasError()
    // below would otherwise be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("it is not UTF-8 text");
        return std::nullopt;
    }
    // Left in place, the mark would be part of the first cell, and that column would name no
    // setting.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QChar delimiter = delimiterOf(text);

    QList<QStringList> records;
    QStringList record;
    QString cell;
    bool quoted = false;
    bool wasQuoted = false; // the cell began with a quote
    bool any = false;       // the record has something on it
    int line = 1;
    // A quoted cell can run over several lines, so the line a record began on is kept apart from
    // the current one.
    int recordLine = 1;
    auto endCell = [&] {
        // Spaces around a plain cell are dropped; those inside quotes belong to the cell.
        record << (wasQuoted ? cell : cell.trimmed());
        // An empty pair of quotes counts as content, so a line with only that is a record, while a
        // line of bare delimiters is not.
        any = any || !cell.trimmed().isEmpty() || wasQuoted;
        cell.clear();
        wasQuoted = false;
    };
    auto endRecord = [&] {
        endCell();
        if (any) {
            records << record;
            if (lines)
                *lines << recordLine;
        }
        record.clear();
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                // Two quotes in a row inside a quoted cell stand for one; the second is stepped
                // over so that it does not end the cell.
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Only the line feed counts, so a carriage return and line feed inside quotes are
                // one line.
                if (c == u'\n')
                    ++line;
                cell += c;
            }
        } else if (c == u'"' && cell.trimmed().isEmpty()) {
            // Drops the spaces before the opening quote. A quote after other text in a cell does
            // not open anything and is kept as a character.
            cell.clear();
            quoted = true;
            wasQuoted = true;
        } else if (c == delimiter) {
            endCell();
        } else if (c == u'\r' || c == u'\n') {
            // A carriage return and line feed together end one record; either alone ends one too.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            endRecord();
            ++line;
            recordLine = line;
        } else {
            cell += c;
        }
    }
    if (quoted) {
        if (error)
            *error =
                QStringLiteral("a quoted cell that starts on line %1 never ends").arg(recordLine);
        return std::nullopt;
    }
    // Ends a last line that has no line break. After a final line break this record is blank and
    // is dropped.
    endRecord();
    return records;
}

std::optional<ValuesTable> readValuesCsv(QByteArrayView bytes, bool undocumented, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QList<int> lines;
    QString why;
    const auto records = splitCsv(bytes, &why, &lines);
    if (!records)
        return fail(why);
    if (records->isEmpty())
        return fail(QStringLiteral("it has no header line"));

    HeadlessControls controls;
    ValuesTable table;
    ValuesHeader header;
    if (const QString problem = readHeader(records->first(), undocumented, controls, table, header);
        !problem.isEmpty())
        return fail(problem);
    // Record 0 is the header, so the first row of values is number 1. Blank lines are not
    // numbered, but row.line still gives the place in the file. A header alone makes a table
    // without rows.
    for (qsizetype r = 1; r < records->size(); ++r) {
        ValuesRow row;
        row.number = int(r);
        row.line = lines.at(r);
        if (const QString problem = readRow(records->at(r), table, header, undocumented, row);
            !problem.isEmpty())
            return fail(problem);
        table.rows << row;
    }
    return table;
}

// Reads no more than the size limit allows, then leaves the contents to readValuesCsv().
std::optional<ValuesTable> readValuesFile(const QString& path, bool undocumented, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QString why;
    const std::optional<QByteArray> bytes =
        readBoundedFile(path, kValuesSizeLimit, QStringLiteral("a values CSV"), &why);
    if (!bytes)
        return fail(why);
    return readValuesCsv(*bytes, undocumented, error);
}

// Rows that name a port are placed first, then the others fill the free ports in order. With ports
// A, B, C and rows 1 (no port), 2 (B) and 3 (no port), A gets row 1, B row 2 and C row 3. The
// pointers lead into table.rows, so the table must outlive them unchanged.
std::optional<QList<const ValuesRow*>>
assignRows(const QStringList& ports, const ValuesTable& table, QString* error, int* unused)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    QList<const ValuesRow*> rowOf(ports.size(), nullptr);
    QList<const ValuesRow*> unpinned;
    for (const ValuesRow& row : table.rows) {
        if (row.port.isEmpty()) {
            unpinned << &row;
            continue;
        }
        qsizetype at = -1;
        for (qsizetype i = 0; i < ports.size(); ++i)
            if (ports.at(i).compare(row.port, kPortNameCase) == 0)
                at = i;
        // A row for a port that is not listed refuses the whole assignment; it is not put on
        // another port.
        if (at < 0)
            return fail(QStringLiteral("row %1 names the port %2, which is not among the ports "
                                       "to program (%3)")
                            .arg(row.number)
                            .arg(row.port, ports.join(u',')));
        if (rowOf.at(at))
            return fail(QStringLiteral("rows %1 and %2 both name the port %3")
                            .arg(rowOf.at(at)->number)
                            .arg(row.number)
                            .arg(row.port));
        rowOf[at] = &row;
    }
    qsizetype next = 0;
    for (qsizetype i = 0; i < ports.size(); ++i)
        if (!rowOf.at(i) && next < unpinned.size())
            rowOf[i] = unpinned.at(next++);
    // Ports must all have a row, while rows may be left over.
    for (qsizetype i = 0; i < ports.size(); ++i)
        if (!rowOf.at(i))
            return fail(QStringLiteral("it has no row for the port %1 (%2 rows for %3 ports)")
                            .arg(ports.at(i))
                            .arg(table.rows.size())
                            .arg(ports.size()));
    // Counts only rows without a port, as each row that names one has been placed by now.
    if (unused)
        *unused = int(unpinned.size() - next);
    return rowOf;
}

Image rowImage(const Image& base, const ValuesTable& table, const ValuesRow& row, bool undocumented)
{
    Image image = base;
    const std::span<const ControlRecord> records = controlRecords();
    for (qsizetype c = 0; c < table.columns.size(); ++c) {
        // value() gives no value for a position past the end of the row, so a short row leaves
        // those settings as the base has them.
        const std::optional<std::uint64_t> value = row.values.value(c);
        if (!value)
            continue;
        const auto record =
            std::find_if(records.begin(), records.end(),
                         [&](const ControlRecord& r) { return r.key == table.columns.at(c).key; });
        // readValuesCsv() took only known keys and values their settings allow.
        if (record == records.end() || !takes(*record, *value, undocumented) ||
            (record->field().first() >= kUndocumentedFrom && !undocumented))
            continue;
        storeValue(*record, image, *value);
    }
    return image;
}

} // namespace ktxqz::production
