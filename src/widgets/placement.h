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

} // namespace ktxqz
