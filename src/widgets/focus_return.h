// Gives the keyboard back, when a modal box closes, to the window and the control that had it.
// A window manager does this; without one (a kiosk, a bare X server) the keyboard can stay with
// no window, and keys typed next go nowhere or to another window.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace ktxqz {

class FocusReturn final {
public:
    FocusReturn() : m_focus(QApplication::focusWidget()), m_window(QApplication::activeWindow()) {}
    ~FocusReturn()
    {
        if (!m_window || !m_window->isVisible())
            return;
        if (QApplication::activeWindow() != m_window) {
            m_window->raise();
            m_window->activateWindow();
        }
        if (m_focus && m_focus->window() == m_window && m_focus->isVisible() &&
            m_focus->isEnabled() && m_window->focusWidget() != m_focus)
            m_focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> m_focus;
    QPointer<QWidget> m_window;
};

} // namespace ktxqz
