// The page margins of the printed report: what a margin edit accepts, and the exact conversion
// of millimetres to printer device units. No widgets here.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace ktxqz {

// The key filter of the margin edits: a digit, a decimal separator ("." or ",") or backspace.
// Every other character, the control characters of the clipboard shortcuts included, is refused.
bool isMarginKey(QChar typed);

// A margin text reads as a number of millimetres when it holds at least one digit, at most one
// decimal separator ("." or ",", whatever the locale) and nothing else. Such a number is never
// negative.
bool isMarginText(QStringView text);

// The margin `millimetres` in device units at `dotsPerInch`, less the printer's physical offset
// (the distance from the paper's edge to the printable area), never below 0. Computed exactly on
// the decimal text: 12.7 mm at 96 dpi is 48 units, 25.4 mm is 96. Nothing when the text is not a
// margin (isMarginText); a result too large for an int is held at the largest int.
std::optional<int> marginDeviceUnits(QStringView millimetres, int dotsPerInch, int physicalOffset);

} // namespace ktxqz
