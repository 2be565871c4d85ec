// Text forms of field values: how an edit shows a value and how its text reads back.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace ktxqz {

// Decimal without sign or leading zeros, or upper-case hexadecimal without leading zeros.
QString FormatFieldValue(std::uint64_t value, bool hexadecimal);

// Reads an edit's text as a 64-bit integer taken as unsigned. A decimal text may have leading
// spaces and a sign; a hexadecimal text is 1 to 16 hexadecimal digits. A minus sign before a
// number other than 0 gives a value above every field maximum. Nothing when it does not read.
std::optional<std::uint64_t> readFieldText(const QString& text, bool hexadecimal);

// The message for a text that does not read, naming the text as it was read (with the "0x"
// that hexadecimal texts are read with).
QString conversionErrorText(const QString& text, bool hexadecimal);

} // namespace ktxqz
