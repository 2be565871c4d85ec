#include "model/binding.h"

#include <string_view>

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
    b.first = b.last = *first;

    if (b.isEdit()) {
        if (name.size() > 10 && name.at(10) == u'_') {
            const auto last = threeDigits(name, 11);
            if (!last || *last < *first || *last >= 120 || *last - *first > 7)
                return std::nullopt;
            b.last = *last;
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

QString locationKey(const ControlBinding& binding)
{
    QString key = locationText(binding.first);
    if (binding.isRange())
        key += u'-' + locationText(binding.last);
    return key;
}

} // namespace ktxqz
