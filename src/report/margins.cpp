#include "report/margins.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ktxqz {

namespace {

bool isSeparator(QChar c)
{
    return c == u'.' || c == u',';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int digitValue(QChar c)
{
    return c.unicode() - u'0';
}

} // namespace

bool isMarginKey(QChar typed)
{
    return isDigit(typed) || isSeparator(typed) || typed == QChar(8);
}

bool isMarginText(QStringView text)
{
    bool digit = false;
    bool separator = false;
    for (const QChar c : text) {
        if (isDigit(c)) {
            digit = true;
        } else if (isSeparator(c) && !separator) {
            separator = true;
        } else {
            return false;
        }
    }
    return digit;
}

std::optional<int> marginDeviceUnits(QStringView millimetres, int dotsPerInch, int physicalOffset)
{
    if (!isMarginText(millimetres))
        return std::nullopt;
    constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
    constexpr std::int64_t kTenthsOfMillimetrePerInch = 254;

    // units = floor(millimetres × dpi / 25.4) = floor(millimetres × q / 254) with q = 10 × dpi.
    const std::int64_t q = 10 * std::int64_t(std::max(dotsPerInch, 0));
    qsizetype separator = millimetres.size();
    for (qsizetype i = 0; i < millimetres.size(); ++i)
        if (isSeparator(millimetres[i]))
            separator = i;

    // floor(q × 0.f1f2…fk), from the last digit forward: c = floor((q × f + c) / 10). Each step
    // adds a whole number to a fraction below 1 before a whole division, so no digit is lost.
    std::int64_t fractionPart = 0;
    for (qsizetype i = millimetres.size() - 1; i > separator; --i)
        fractionPart = (q * digitValue(millimetres[i]) + fractionPart) / 10;

    // The whole millimetres, held at a bound beyond which the result is the largest int anyway.
    const std::int64_t wholeLimit = q == 0 ? 0 : (kIntMax * kTenthsOfMillimetrePerInch) / q + 1;
    std::int64_t whole = 0;
    for (qsizetype i = 0; i < separator; ++i) {
        whole = whole * 10 + digitValue(millimetres[i]);
        if (whole > wholeLimit) {
            whole = wholeLimit;
            break;
        }
    }

    const std::int64_t units = (whole * q + fractionPart) / kTenthsOfMillimetrePerInch;
    const std::int64_t fromPrintableArea = units - physicalOffset;
    return int(std::clamp<std::int64_t>(fromPrintableArea, 0, kIntMax));
}

} // namespace ktxqz
