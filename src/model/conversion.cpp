/*
 * Turns field values into edit text and reads such text back. Reading picks the decimal or
 * hexadecimal reader by the same flag that formatting takes, and either one gives nothing at the
 * first character it cannot use. Range checks against a field are left to the caller: these
 * functions only bound the number to 64 bits.
 */
#include "model/conversion.h"

#include <limits>

namespace ktxqz {

QString FormatFieldValue(std::uint64_t value, bool hexadecimal)
{
    if (hexadecimal)
        return QString::number(static_cast<qulonglong>(value), 16).toUpper();
    return QString::number(static_cast<qulonglong>(value));
}

namespace {

std::optional<std::uint64_t> readDecimal(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // Catches an empty text, spaces alone and a sign with no digit after it.
    if (i == text.size())
        return std::nullopt;
    // Accumulate the magnitude; a signed 64-bit number allows one more below zero than above.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63
                 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const std::uint64_t digit = c.unicode() - u'0';
        // Tests before multiplying, so the magnitude cannot wrap. For 9223372036854775808 the last
        // digit is 8: with a minus the bound is 922337203685477580 and it reads, without one it is
        // 922337203685477579 and it is refused.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // Unsigned negation wraps: "-1" gives 18446744073709551615, while "-0" stays 0.
    return negative ? std::uint64_t{0} - magnitude : magnitude;
}

std::optional<std::uint64_t> readHexadecimal(const QString& text)
{
    // Sixteen digits of four bits fill the value exactly, so the loop below needs no overflow
    // test.
    if (text.isEmpty() || text.size() > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : text) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

} // namespace

std::optional<std::uint64_t> readFieldText(const QString& text, bool hexadecimal)
{
    return hexadecimal ? readHexadecimal(text) : readDecimal(text);
}

QString conversionErrorText(const QString& text, bool hexadecimal)
{
    const QString read = hexadecimal ? QStringLiteral("0x") + text : text;
    return QStringLiteral("''%1'' is not a valid integer value").arg(read);
}

} // namespace ktxqz
