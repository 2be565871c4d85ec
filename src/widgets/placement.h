// Where a dialog stands when it is shown centred over a window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

namespace ktxqz {

// The top-left corner that centres a window of outer size `frame` over a window whose outer
// frame is `ownerFrame`; the halves are truncated toward zero, as C++ integer division does.
inline QPoint centredOver(const QRect& ownerFrame, const QSize& frame)
{
    return {ownerFrame.left() + (ownerFrame.width() - frame.width()) / 2,
            ownerFrame.top() + (ownerFrame.height() - frame.height()) / 2};
}

// `at` moved just far enough that a window of outer size `frame` standing there lies within
// `available` (a screen's area without its panels). One larger than the area keeps its top-left
// corner, where its title bar is, on the screen.
inline QPoint keptWithin(const QRect& available, QPoint at, const QSize& frame)
{
    const auto clamp = [](int position, int low, int length, int room) {
        return qMax(low, qMin(position, low + room - length));
    };
    return {clamp(at.x(), available.left(), frame.width(), available.width()),
            clamp(at.y(), available.top(), frame.height(), available.height())};
}

// The top-left corner for a window of outer size `frame` beside a window whose outer frame is
// `ownerFrame`, within `available`: to its right where the screen has room, else to its left,
// below or above it; where none has room, the one of those places (kept within `available`)
// that covers the least of the owner, the earlier among equals.
inline QPoint besideOwner(const QRect& available, const QRect& ownerFrame, const QSize& frame)
{
    const QPoint candidates[] = {
        {ownerFrame.right() + 1, ownerFrame.top()},
        {ownerFrame.left() - frame.width(), ownerFrame.top()},
        {ownerFrame.left(), ownerFrame.bottom() + 1},
        {ownerFrame.left(), ownerFrame.top() - frame.height()},
    };
    QPoint best;
    qint64 least = -1;
    for (const QPoint& candidate : candidates) {
        const QPoint at = keptWithin(available, candidate, frame);
        const QRect overlap = QRect(at, frame).intersected(ownerFrame);
        const qint64 covered = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        if (least < 0 || covered < least) {
            least = covered;
            best = at;
        }
    }
    return best;
}

} // namespace ktxqz
