// Dialogs centred over (or placed beside) the window that opens them, the room a window has on its
// screen, and a scrolled window that follows the focus.
#pragma once

#include <QSize>

class QScreen;
class QScrollArea;
class QWidget;

namespace ktxqz {

// Places `dialog`, not yet shown, centred over `owner` by the outer frames of both. A window
// has no frame before the window system shows it, so the dialog is placed first with the
// owner's frame taken for its own, and placed again once its own frame is known (and whenever
// its outer size changes); a dialog the user has moved stays where it was put.
// With Placement::OnScreen, each placing is then moved just far enough to lie wholly within the
// available area of the owner's screen. With Placement::Beside the dialog stands beside the
// owner instead, where it covers the least of it (besideOwner() in placement.h): for a dialog
// that stays open while the user works in the owner.
enum class Placement { AsCentred, OnScreen, Beside };
void centreOverOwner(QWidget* dialog, const QWidget* owner,
                     Placement placement = Placement::AsCentred);

// The room a window has on `screen`: its free area less a title bar and borders, which are not
// known before the window is shown. A window no larger than this fits whole.
QSize windowRoom(const QScreen& screen);

// Scrolls `scroller` whenever the focus reaches a control inside it, so that the control the
// keyboard is on is always in view.
void keepFocusInView(QScrollArea* scroller);

} // namespace ktxqz
