/*
 * Turns the events of watched edits into handler calls. Only a refused character stops an event;
 * everything else passes on to the edit after its handler has run. One guard can watch several
 * edits, as each call names the edit concerned. Every handler must be set, since calling an empty
 * std::function throws.
 */
#include "widgets/entry_guard.h"

#include "widgets/typed_characters.h"

#include <QEvent>
#include <QKeyEvent>

namespace ktxqz {

EntryGuard::EntryGuard(Handlers handlers, QList<int> untypedKeys, QObject* parent)
    : QObject(parent), m_handlers(std::move(handlers)), m_untypedKeys(std::move(untypedKeys))
{
}

void EntryGuard::watch(QObject* edit)
{
    edit->installEventFilter(this);
}

bool EntryGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        m_handlers.enter(watched);
        return false;
    case QEvent::KeyPress: {
        m_handlers.keyUpDown(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Checked after keyUpDown, so these keys still report there.
        if (m_untypedKeys.contains(key->key()))
            return false;
        for (const QChar c : typedCharacters(key->key(), key->modifiers(), key->text()))
            if (!m_handlers.keyPress(watched, c))
                return true; // the keystroke never reaches the edit
        return false;
    }
    case QEvent::KeyRelease:
        m_handlers.keyUpDown(watched);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        m_handlers.mouseUpDown(watched);
        return false;
    case QEvent::MouseMove:
        m_handlers.mouseMove(watched);
        return false;
    default:
        return false;
    }
}

} // namespace ktxqz
