/*
 * Places a dialog by its owner's frame and keeps it placed while its own outer size settles.
 * centreOverOwner makes one Recentring per call, which does a first placing from an estimated
 * frame and then, as the dialog's event filter, places again on real sizes. The remaining
 * functions size a window to its screen and scroll to the focused control.
 */
#include "widgets/dialog_placement.h"

#include "widgets/placement.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

namespace ktxqz {

namespace {

// Room kept for a window's title bar and borders before the window system has drawn them.
constexpr int kTitleAllowance = 32;
constexpr int kFrameAllowance = 4;

// Lives as long as the dialog and centres it again each time its outer size changes: when the
// window system has put the frame around it, or the dialog has grown.
class Recentring final : public QObject {
public:
    Recentring(QWidget* dialog, const QWidget* owner, Placement placement)
        : QObject(dialog), m_dialog(dialog), m_owner(owner), m_placement(placement)
    {
        dialog->installEventFilter(this);
    }

    void place(const QSize& outer)
    {
        // Recorded before the move, since the Move event that follows comes back through
        // eventFilter and must find the size unchanged.
        m_placedOuter = outer;
        QPoint at = centredOver(m_owner->frameGeometry(), outer);
        const QScreen* screen = m_owner->screen();
        if (m_placement == Placement::OnScreen && screen)
            at = keptWithin(screen->availableGeometry(), at, outer);
        else if (m_placement == Placement::Beside && screen)
            at = besideOwner(screen->availableGeometry(), m_owner->frameGeometry(), outer);
        m_dialog->move(at);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // m_owner turns null if the owner is destroyed first; the dialog then stays where it is.
        if (watched != m_dialog || !m_owner)
            return false;
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize: {
            const QSize outer = m_dialog->frameGeometry().size();
            // Only a changed size places again, so a dialog the user drags keeps its position.
            if (m_dialog->isVisible() && outer != m_placedOuter)
                place(outer);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    QWidget* m_dialog;
    QPointer<const QWidget> m_owner;
    Placement m_placement;
    QSize m_placedOuter;
};

} // namespace

void centreOverOwner(QWidget* dialog, const QWidget* owner, Placement placement)
{
    const QSize ownerFrame = owner->frameGeometry().size() - owner->geometry().size();
    // Owned by the dialog, which deletes it.
    auto* recentring = new Recentring(dialog, owner, placement);
    // With an owner frame 8 by 36 larger than its contents, a 300 by 200 dialog is first placed as
    // 308 by 236.
    recentring->place(dialog->geometry().size() + ownerFrame);
}

QSize windowRoom(const QScreen& screen)
{
    // An available area of 1920 by 1080 leaves 1912 by 1044.
    return screen.availableGeometry()
        .marginsRemoved(
            QMargins(kFrameAllowance, kTitleAllowance, kFrameAllowance, kFrameAllowance))
        .size();
}

void keepFocusInView(QScrollArea* scroller)
{
    QObject::connect(qApp, &QApplication::focusChanged, scroller,
                     [scroller](QWidget*, QWidget* now) {
                         // now is null when no widget has the focus.
                         if (now && scroller->widget() && scroller->widget()->isAncestorOf(now))
                             scroller->ensureWidgetVisible(now);
                     });
}

} // namespace ktxqz
