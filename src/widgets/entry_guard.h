// The event filter of an entry guard: it watches edits and hands each event that can change
// what an edit holds, or where its caret stands, to the guard's handlers.
//
// Why not a QValidator: a validator judges only the text a change would make, and QLineEdit
// never asks it about a text set by code. The guards judge each typed character on its own (a
// key filter that refuses the keystroke), follow the caret and selection on every key and mouse
// movement, and undo any change of the text, set by code or pasted, that leaves no number by
// putting back the last accepted text with its caret and selection.
#pragma once

#include <QList>
#include <QObject>
#include <functional>

namespace ktxqz {

class EntryGuard final : public QObject {
public:
    struct Handlers {
        std::function<void(QObject* edit)> enter;     // the edit gains the focus
        std::function<void(QObject* edit)> keyUpDown; // a key goes down or up
        // A character the key typed: true when it may reach the edit.
        std::function<bool(QObject* edit, QChar typed)> keyPress;
        std::function<void(QObject* edit)> mouseUpDown; // a button goes down or up
        std::function<void(QObject* edit)> mouseMove;
    };

    // `untypedKeys` are keys that type nothing into the edit (focus moves, Delete, the
    // dialog's own keys): the key filter never sees them.
    EntryGuard(Handlers handlers, QList<int> untypedKeys, QObject* parent);

    // Starts watching `edit`.
    void watch(QObject* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handlers m_handlers;
    QList<int> m_untypedKeys;
};

} // namespace ktxqz
