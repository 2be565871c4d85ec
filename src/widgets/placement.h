// Where a dialog stands when it is shown centred over a window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace ktxqz {

// The top-left corner that centres a window of outer size `frame` over a window whose outer
// frame is `ownerFrame`; the halves are truncated toward zero, as C++ integer division does.
inline QPoint centredOver(const QRect& ownerFrame, const QSize& frame)
{
    return {ownerFrame.left() + (ownerFrame.width() - frame.width()) / 2,
            ownerFrame.top() + (ownerFrame.height() - frame.height()) / 2};
}

} // namespace ktxqz
