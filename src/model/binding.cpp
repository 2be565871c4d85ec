#include "model/binding.h"

#include "model/conversion.h"

#include <string_view>
#include <vector>

namespace ktxqz {

namespace {

std::optional<int> threeDigits(const QString& name, qsizetype from)
{
    if (name.size() < from + 3)
        return std::nullopt;
    int value = 0;
    for (qsizetype i = from; i < from + 3; ++i) {
        const QChar c = name.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// True when `name` begins with `prefix` (lower-case ASCII) in either letter case. Compared
// character by character: the model asks for bindings on every value it shows or stores, and
// this must cost no copy of the name and no Unicode case folding.
bool hasPrefix(const QString& name, std::u16string_view prefix)
{
    if (name.size() < qsizetype(prefix.size()))
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = name.at(qsizetype(i)).unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<ControlBinding> bindingOf(const QString& name)
{
    ControlBinding b;
    if (hasPrefix(name, u"memlist"))
        b.kind = ControlBinding::Kind::List;
    else if (hasPrefix(name, u"memedit"))
        b.kind = ControlBinding::Kind::Edit;
    else
        return std::nullopt;

    const auto first = threeDigits(name, 7);
    if (!first || *first >= 120)
        return std::nullopt;
    b.field = *Field::at(*first);

    if (b.isEdit()) {
        if (name.size() > 10 && name.at(10) == u'_') {
            const auto last = threeDigits(name, 11);
            const auto field = last ? Field::of(*first, *last) : std::nullopt;
            if (!field)
                return std::nullopt;
            b.field = *field;
        }
        b.hexadecimal = name.endsWith(u'h');
    } else if (name.size() >= 2 && name.at(name.size() - 2) == u't') {
        const QChar digit = name.back();
        if (digit < u'1' || digit > u'5')
            return std::nullopt;
        b.translation = digit.unicode() - u'0';
    }
    return b;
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

QString ControlRecord::designedText() const
{
    return isEdit() ? FormatFieldValue(defaultValue, hexadecimal()) : QString();
}

int ControlRecord::designedItemIndex() const
{
    if (!isList())
        return -1;
    const auto byte = static_cast<std::uint8_t>(defaultValue);
    const int count = static_cast<int>(design->items.size());
    if (translation() != 0) {
        const int item = ItemForByte(translation(), byte);
        return item < count ? item : -1;
    }
    return byte < count ? byte : count - 1;
}

namespace {

std::vector<ControlRecord> resolveRecords()
{
    std::vector<ControlRecord> records;
    records.reserve(kMemoryControls.size());
    for (const ControlSpec& design : kMemoryControls) {
        ControlRecord record;
        record.design = &design;
        record.name = QString::fromLatin1(design.name);
        // Every row of the table binds; a row that did not would be a fault of the table.
        record.binding = bindingOf(record.name).value();
        const Field field = record.field();
        record.key = locationKey(field);
        record.caption = QString::fromUtf8(design.caption);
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
    static const std::vector<ControlRecord> records = resolveRecords();
    return records;
}

const ControlRecord* findControlRecord(const QString& name)
{
    for (const ControlRecord& record : controlRecords())
        if (record.name == name)
            return &record;
    return nullptr;
}

} // namespace ktxqz
