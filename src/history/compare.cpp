/*
 * Finds and words the differences between two sets of keypad values, at two levels. Bound controls
 * are compared by the text a settings file would record, giving Difference rows that become diff
 * lines. Images are compared by their bytes, either control by control into the same rows or
 * location by location into verify lines, and given a revision both look only where a send to it
 * writes. Results follow the order of the control table or ascending locations, and an empty
 * result means nothing compared differs.
 */
#include "history/compare.h"

#include "model/binding.h"
#include "model/fields.h"
#include "model/tables.h"

#include <algorithm>

namespace ktxqz {

namespace {

// Whether `byte` is one of the list's own bytes: an entry of its translation table, or the
// number of one of its items in a plain list.
bool isListItem(const ControlRecord& record, std::uint8_t byte, bool undocumented)
{
    // Translation 0 marks a plain list, where the byte is itself the item number: with 5 items, 4
    // is an item and 5 is not.
    if (record.translation() == 0)
        return int(byte) < record.itemCount(undocumented);
    const std::span<const std::uint8_t> table = TranslationTable(record.translation());
    return std::find(table.begin(), table.end(), byte) != table.end();
}

// A list item as a person reads it in a diff: its number, as the file holds it, and its text.
QString numberedItemText(const ControlRecord& record, int index)
{
    const QString text = record.itemText(index);
    // An item without text shows its bare number, so the result never ends in empty brackets.
    return text.isEmpty() ? QString::number(index) : QStringLiteral("%1 (%2)").arg(index).arg(text);
}

QString shownValue(const BoundControl& control)
{
    const ControlRecord& record = control.record();
    return record.isEdit() ? control.text() : numberedItemText(record, control.itemIndex());
}

// One sent location is enough: a field over 020-023 counts as sent even if a send writes only 021.
bool fieldSent(Field field, char revision, bool undocumented)
{
    for (int i = field.first(); i <= field.last(); ++i)
        if (sendWritesLocation(i, revision, undocumented))
            return true;
    return false;
}

} // namespace

QString locationCaption(int location)
{
    // The first control in table order whose field covers the location gives the caption, so each
    // location of a wider field gets the same one.
    for (const ControlRecord& record : controlRecords())
        if (record.field().contains(location))
            return record.caption;
    return {};
}

QList<Difference> controlDifferences(BoundControls& before, BoundControls& after)
{
    QList<Difference> differences;
    // Controls are paired by position, so both sets must hold the same controls in the same order;
    // extras in the longer set are passed over.
    for (int i = 0; i < before.count() && i < after.count(); ++i) {
        const BoundControl& from = before.at(i);
        const BoundControl& to = after.at(i);
        if (from.fileText() == to.fileText())
            continue;
        const ControlRecord& record = to.record();
        Difference difference{record.key, record.caption, shownValue(from), shownValue(to)};
        // An edit has no item number, so its row keeps -1 in both item fields.
        if (record.isList()) {
            difference.beforeItem = from.itemIndex();
            difference.afterItem = to.itemIndex();
        }
        differences << difference;
    }
    return differences;
}

QStringList diffLines(BoundControls& before, BoundControls& after)
{
    QStringList lines;
    for (const Difference& d : controlDifferences(before, after))
        lines << QStringLiteral("Memory%1 %2: %3 -> %4").arg(d.key, d.caption, d.before, d.after);
    return lines;
}

QList<Difference> imageDifferences(const Image& before, const Image& after, char revision,
                                   bool undocumented)
{
    QList<Difference> differences;
    for (const ControlRecord& record : controlRecords()) {
        const Field field = record.field();
        if (!fieldSent(field, revision, undocumented) ||
            FieldValue(before, field) == FieldValue(after, field))
            continue;
        Difference difference{record.key, record.caption, record.shownText(before),
                              record.shownText(after)};
        if (difference.before == difference.after) {
            // Two bytes one item stands for: the bytes tell them apart, and a byte that is no
            // item of the list is said to be none, the item shown for it named as what the
            // window shows.
            auto tell = [&record, undocumented](const Image& image, QString& text) {
                const std::uint8_t byte = record.byteIn(image);
                // The shown text is both input and result here, so each side must pass through
                // once only. The sides are judged separately: one may gain "(byte 0)" while the
                // other reads as no item.
                text = isListItem(record, byte, undocumented)
                           ? text + QStringLiteral(" (byte %1)").arg(byte)
                           : QStringLiteral("%1: no item; the window shows %2").arg(byte).arg(text);
            };
            tell(before, difference.before);
            tell(after, difference.after);
        }
        differences << difference;
    }
    return differences;
}

QList<int> differingLocations(const Image& file, const Image& keypad, char revision,
                              bool undocumented)
{
    return differingLocations(file, keypad, sendLocations(revision, undocumented));
}

// Bytes outside the given set are ignored even when they differ, so a partly read image can be
// compared over the locations it really holds.
QList<int> differingLocations(const Image& file, const Image& keypad, const LocationSet& locations)
{
    QList<int> differing;
    for (int i = 0; i < kMemorySize; ++i)
        if (locations.test(std::size_t(i)) && file[std::size_t(i)] != keypad[std::size_t(i)])
            differing << i;
    return differing;
}

QStringList verifyLines(const Image& file, const Image& keypad, char revision, bool undocumented)
{
    QStringList lines;
    for (int i : differingLocations(file, keypad, revision, undocumented))
        lines << verifyLine(i, file[std::size_t(i)], keypad[std::size_t(i)]);
    return lines;
}

QString verifyLine(int location, int file, int keypad)
{
    QString line =
        QStringLiteral("%1: file %2 keypad %3").arg(locationText(location)).arg(file).arg(keypad);
    // A location no control shows still gets its line, ending after the keypad's value.
    if (const QString caption = locationCaption(location); !caption.isEmpty())
        line += QStringLiteral(" (%1)").arg(caption);
    return line;
}

} // namespace ktxqz
