#include "cli/cli_compare.h"

#include "link/transactions.h"
#include "model/binding.h"
#include "model/memory_map.h"

namespace ktxqz::cli {

namespace {

QString captionOf(const ControlSpec& design)
{
    QString caption = QString::fromUtf8(design.caption);
    const qsizetype mem = caption.lastIndexOf(QStringLiteral(" (mem "));
    return mem < 0 ? caption : caption.left(mem);
}

// A list item as a person reads it: its number, as the file holds it, and its text.
QString itemText(const ControlSpec& design, int index)
{
    QString text;
    if (index >= 0 && std::size_t(index) < design.items.size())
        text = QString::fromUtf8(design.items[std::size_t(index)]);
    else if (index == int(design.items.size()) &&
             std::string_view(design.name) == std::string_view(kCustomPreambleList))
        text = QString::fromLatin1(kCustomPreambleItem);
    return text.isEmpty() ? QString::number(index) : QStringLiteral("%1 (%2)").arg(index).arg(text);
}

QString shownValue(BoundControl& control, const ControlBinding& binding)
{
    if (binding.isEdit())
        return control.text();
    const ControlSpec* design = findControlSpec(control.name().toStdString());
    return design ? itemText(*design, control.itemIndex()) : QString::number(control.itemIndex());
}

// What the control holds as the settings file records it: an edit's text, a list's item.
QString fileValue(const BoundControl& control, const ControlBinding& binding)
{
    return binding.isEdit() ? control.text() : QString::number(control.itemIndex());
}

} // namespace

QString locationCaption(int location)
{
    for (const ControlSpec& design : kMemoryControls) {
        const auto binding = bindingOf(QString::fromLatin1(design.name));
        if (binding && location >= binding->first && location <= binding->last)
            return captionOf(design);
    }
    return {};
}

QStringList diffLines(BoundControls& before, BoundControls& after)
{
    QStringList lines;
    for (int i = 0; i < before.count() && i < after.count(); ++i) {
        BoundControl& control = after.at(i);
        const auto binding = bindingOf(control.name());
        if (!binding || fileValue(before.at(i), *binding) == fileValue(control, *binding))
            continue;
        const ControlSpec* design = findControlSpec(control.name().toStdString());
        lines << QStringLiteral("Memory%1 %2: %3 -> %4")
                     .arg(locationKey(*binding), design ? captionOf(*design) : control.name(),
                          shownValue(before.at(i), *binding), shownValue(control, *binding));
    }
    return lines;
}

QStringList verifyLines(const Image& file, const Image& keypad, char revision, bool undocumented)
{
    QStringList lines;
    for (int i = 0; i < kMemorySize; ++i) {
        if (!sendWritesLocation(i, revision, undocumented) ||
            file[std::size_t(i)] == keypad[std::size_t(i)])
            continue;
        QString line = QStringLiteral("%1: file %2 keypad %3")
                           .arg(locationText(i))
                           .arg(file[std::size_t(i)])
                           .arg(keypad[std::size_t(i)]);
        if (const QString caption = locationCaption(i); !caption.isEmpty())
            line += QStringLiteral(" (%1)").arg(caption);
        lines << line;
    }
    return lines;
}

} // namespace ktxqz::cli
