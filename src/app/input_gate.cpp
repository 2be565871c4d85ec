#include "app/input_gate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace ktxqz {

namespace {

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

bool isMousePress(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
}

} // namespace

InputGate::InputGate(QWidget* window, Until until)
    : QObject(until == Until::PressHandled ? window : nullptr), m_window(window), m_until(until)
{
    qApp->installEventFilter(this);
    // Deleted once the event being handled, the press, has been handled in full; it stops
    // filtering as soon as it has dropped that press.
    if (until == Until::PressHandled)
        deleteLater();
}

InputGate::~InputGate()
{
    qApp->removeEventFilter(this);
}

void InputGate::dropQueuedInput()
{
    // Everything the window system holds by now runs through the filter, which drops what is
    // the user's; posted events and the window system's own (paint, expose) run as they would.
    QCoreApplication::processEvents();
}

bool InputGate::isForWindow(QObject* watched) const
{
    if (watched->isWidgetType())
        return static_cast<QWidget*>(watched)->window() == m_window;
    if (watched->isWindowType())
        return watched == m_window->windowHandle();
    return false;
}

bool InputGate::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (m_until == Until::PressHandled ? !isMousePress(type) : !isUserInput(type))
        return false;
    if (!isForWindow(watched))
        return false;
    // An accepted shortcut override keeps the key from triggering a shortcut; the key press that
    // follows is dropped here in its turn.
    event->accept();
    if (m_until == Until::PressHandled) // one press, the one in progress
        qApp->removeEventFilter(this);
    return true;
}

} // namespace ktxqz
