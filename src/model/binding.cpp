/*
 * Builds one record for each row of kMemoryControls on first use, and turns the bytes of an image
 * into the text and item numbers that stand for them. Lists share one chain: byteIn reads the
 * byte, itemFor translates it, then selectedItem fits it to an item count or itemText names it.
 * Edits skip that chain and format the whole field through editText. The records are built once
 * and handed out as const.
 */
#include "model/binding.h"

#include "model/conversion.h"

#include <string_view>
#include <vector>

namespace ktxqz {

std::optional<ControlBinding> bindingOf(const QString& name)
{
    const QStringView view(name);
    return parseControlName(std::u16string_view(view.utf16(), std::size_t(view.size())));
}

QString locationText(int location)
{
    return QStringLiteral("%1").arg(location, 3, 10, QLatin1Char('0'));
}

QString locationKey(Field field)
{
    QString key = locationText(field.first());
    if (field.isRange())
        key += u'-' + locationText(field.last());
    return key;
}

QString ControlRecord::description() const
{
    const QString where =
        (field().isRange() ? QStringLiteral("locations ") : QStringLiteral("location ")) + key;
    // Counts the designed items only, so "Custom Preamble" is left out even while it is offered.
    if (isList())
        return QStringLiteral("%1, %2 choices").arg(where).arg(design->items.size());
    const QString range = FormatFieldValue(minimum, hexadecimal()) + QStringLiteral(" to ") +
                          FormatFieldValue(maximum, hexadecimal());
    return where + (hexadecimal() ? QStringLiteral(", hexadecimal, ") : QStringLiteral(", ")) +
           range;
}

QString ControlRecord::designedText() const
{
    return isEdit() ? FormatFieldValue(defaultValue, hexadecimal()) : QString();
}

int ControlRecord::designedItemIndex() const
{
    if (!isList())
        return -1;
    // A list binds a single location, never a range, so narrowing its default to one byte suits
    // the field.
    return selectedItem(static_cast<std::uint8_t>(defaultValue),
                        static_cast<int>(design->items.size()));
}

QString ControlRecord::editText(const Image& image) const
{
    return FormatFieldValue(FieldValue(image, field()), hexadecimal());
}

std::uint8_t ControlRecord::byteIn(const Image& image) const
{
    return image[static_cast<std::size_t>(field().first())];
}

int ControlRecord::itemFor(std::uint8_t byte) const
{
    return translation() == 0 ? int(byte) : ItemForByte(translation(), byte);
}

int ControlRecord::selectedItem(std::uint8_t byte, int itemCount) const
{
    const int item = itemFor(byte);
    if (item < itemCount)
        return item;
    // With 3 items and byte 7, a plain list falls back to item 2 and a translated one to -1. A
    // plain list without items also gives -1.
    return translation() == 0 ? itemCount - 1 : -1;
}

namespace {

bool offersCustomPreamble(const ControlSpec& design)
{
    return std::string_view(design.name) == std::string_view(kCustomPreambleList);
}

} // namespace

int ControlRecord::itemCount(bool undocumented) const
{
    if (!isList())
        return 0;
    const int designed = static_cast<int>(design->items.size());
    return undocumented && offersCustomPreamble(*design) ? designed + 1 : designed;
}

QString ControlRecord::itemText(int index) const
{
    const auto& items = design->items;
    if (index >= 0 && std::size_t(index) < items.size())
        return QString::fromUtf8(items[std::size_t(index)]);
    // The extra item sits just past the designed ones. Its text is returned whether or not
    // itemCount currently offers it.
    if (index == int(items.size()) && offersCustomPreamble(*design))
        return QString::fromLatin1(kCustomPreambleItem);
    return {};
}

QString ControlRecord::shownText(const Image& image) const
{
    if (isEdit())
        return editText(image);
    const std::uint8_t byte = byteIn(image);
    // Uses itemFor rather than selectedItem, so a byte beyond the list is not passed off as the
    // last item: byte 7 in a plain list of 3 reads "7" here, while fileText records 2.
    const QString text = itemText(itemFor(byte));
    return text.isEmpty() ? QString::number(byte) : text;
}

QString ControlRecord::fileText(const Image& image, bool undocumented) const
{
    if (isEdit())
        return editText(image);
    return QString::number(selectedItem(byteIn(image), itemCount(undocumented)));
}

namespace {

std::vector<ControlRecord> resolveRecords()
{
    std::vector<ControlRecord> records;
    records.reserve(kMemoryControls.size());
    for (std::size_t i = 0; i < kMemoryControls.size(); ++i) {
        const ControlSpec& design = kMemoryControls[i];
        ControlRecord record;
        // Points into the table itself; the table and kControlBindings share one order, so index i
        // pairs a row with its binding.
        record.design = &design;
        record.name = QString::fromLatin1(design.name);
        record.binding = kControlBindings[i]; // bound when the tool was compiled
        // field() reads the binding, so this must come after the binding is set.
        const Field field = record.field();
        record.key = locationKey(field);
        record.caption = QString::fromUtf8(design.caption);
        // Cuts the location off the label: "Site Code (mem 020)" becomes "Site Code". A caption
        // without that marker stays whole.
        const qsizetype mem = record.caption.lastIndexOf(QStringLiteral(" (mem "));
        if (mem >= 0)
            record.caption.truncate(mem);
        record.minimum = FieldMinimum(field);
        record.maximum = FieldMaximum(field);
        record.defaultValue = FieldDefault(field);
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace

std::span<const ControlRecord> controlRecords()
{
    // The vector never changes once built, so spans and record pointers taken from it stay valid
    // until the program's statics are destroyed.
    static const std::vector<ControlRecord> records = resolveRecords();
    return records;
}

const ControlRecord* findControlRecord(const QString& name)
{
    // Matches letter case exactly, unlike parseControlName, which takes the prefix in either case.
    for (const ControlRecord& record : controlRecords())
        if (record.name == name)
            return &record;
    return nullptr;
}

} // namespace ktxqz
