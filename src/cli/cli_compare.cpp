/*
 * Turns differences into lines of text for a person, at two levels. One comparison walks two sets
 * of controls in step, decides by the value a settings file would record, and prints a fuller form
 * that adds a list item's text. The other walks two memory images byte by byte and looks up the
 * caption of the control that shows each differing location. Both keep no state and return an
 * empty list when nothing differs.
 */
#include "cli/cli_compare.h"

#include "link/transactions.h"
#include "model/binding.h"
#include "model/memory_map.h"

namespace ktxqz::cli {

namespace {

// A list item as a person reads it: its number, as the file holds it, and its text.
QString itemText(const ControlSpec& design, int index)
{
    // The index just past the design's items counts only for the custom preamble list: with 3
    // items, index 3 gives its extra text there and the bare "3" in any other list.
    QString text;
    if (index >= 0 && std::size_t(index) < design.items.size())
        text = QString::fromUtf8(design.items[std::size_t(index)]);
    else if (index == int(design.items.size()) &&
             std::string_view(design.name) == std::string_view(kCustomPreambleList))
        text = QString::fromLatin1(kCustomPreambleItem);
    return text.isEmpty() ? QString::number(index) : QStringLiteral("%1 (%2)").arg(index).arg(text);
}

QString shownValue(const BoundControl& control)
{
    const ControlRecord& record = control.record();
    return record.isEdit() ? control.text() : itemText(*record.design, control.itemIndex());
}

// What the control holds as the settings file records it: an edit's text, a list's item.
QString fileValue(const BoundControl& control)
{
    return control.record().isEdit() ? control.text() : QString::number(control.itemIndex());
}

} // namespace

// The first record in table order wins when several contain the location.
QString locationCaption(int location)
{
    for (const ControlRecord& record : controlRecords())
        if (record.field().contains(location))
            return record.caption;
    return {};
}

QStringList diffLines(BoundControls& before, BoundControls& after)
{
    QStringList lines;
    // Controls are paired by index, so both sides must list them in the same order; those beyond
    // the shorter count are not compared.
    for (int i = 0; i < before.count() && i < after.count(); ++i) {
        const BoundControl& control = after.at(i);
        if (fileValue(before.at(i)) == fileValue(control))
            continue;
        // One arg call fills all the places in a single pass, so a typed text holding "%1" is
        // printed as it stands.
        lines << QStringLiteral("Memory%1 %2: %3 -> %4")
                     .arg(control.record().key, control.record().caption, shownValue(before.at(i)),
                          shownValue(control));
    }
    return lines;
}

QStringList verifyLines(const Image& file, const Image& keypad, char revision, bool undocumented)
{
    QStringList lines;
    for (int i = 0; i < kMemorySize; ++i) {
        // A location the send skips keeps whatever the keypad held, so a difference there says
        // nothing about the send.
        if (!sendWritesLocation(i, revision, undocumented) ||
            file[std::size_t(i)] == keypad[std::size_t(i)])
            continue;
        QString line = QStringLiteral("%1: file %2 keypad %3")
                           .arg(locationText(i))
                           .arg(file[std::size_t(i)])
                           .arg(keypad[std::size_t(i)]);
        // A control spanning several locations gets a line for each differing byte, with the same
        // caption.
        if (const QString caption = locationCaption(i); !caption.isEmpty())
            line += QStringLiteral(" (%1)").arg(caption);
        lines << line;
    }
    return lines;
}

} // namespace ktxqz::cli
