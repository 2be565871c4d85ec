// The desktop's light or dark look. The window takes Qt's own palette, which follows the
// desktop; where the platform's style draws light whatever the palette says, the Fusion style
// takes over so that a dark desktop gives a dark window. Colours that carry a meaning (a port
// that has gone, a web address) are chosen to stay readable on either.
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace ktxqz {

// True when `palette`'s window background is dark.
bool isDark(const QPalette& palette);

// The contrast ratio of two colours as the web's accessibility guidelines measure it: 1 for
// the same colour, 21 for black on white.
double contrastRatio(const QColor& a, const QColor& b);

// `wanted` on `background`, or, where it has less than `minimum` contrast there, the nearest
// colour between `wanted` and `text` that has.
QColor readableOn(const QColor& background, const QColor& wanted, const QColor& text,
                  double minimum);

// Call once the application exists: when the desktop's palette is dark, uses Fusion (which
// follows the palette where a platform's style may not), with check boxes and radio buttons
// outlined so that they read on the dark base.
void followDesktopTheme();

// The colour of a greyed item (a port that has gone) in `palette`: its disabled text where that
// reads on the list's background, else a grey between text and background that does.
QColor greyedText(const QPalette& palette);
// The colour of a web address on `palette`'s window: blue, lightened on a dark window.
QColor linkText(const QPalette& palette);

// For a disabled control that is the only place a result shows (Current Series): its text is
// drawn in the window's text colour on the window's colour, as readable as a label, in the
// palette in use and in any the desktop changes to; it stays disabled (no edits, no tab stop).
void showReadableWhenDisabled(QWidget* widget);

} // namespace ktxqz
