// The memory controls as the settings logic sees them: a list (item index and count) or an
// edit (text, caret, selection, change handler), walked in the window's creation order. The
// main window implements this over its widgets; HeadlessControls implements it in memory for
// the command-line tool and the tests.
#pragma once

#include "model/binding.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace ktxqz {

// Which handler an edit's text changes go to: the change guard, or the handler that does
// nothing (while code sets a text the guard must not judge).
enum class ChangeHandler { MemEditChange, None };

class BoundControl {
public:
    using ChangeHook = std::function<void(BoundControl&)>;

    // `record` is the control's row of controlRecords(), resolved when the control was bound.
    explicit BoundControl(const ControlRecord& record) : m_record(&record) {}
    virtual ~BoundControl() = default;
    BoundControl(const BoundControl&) = delete;
    BoundControl& operator=(const BoundControl&) = delete;

    // What the control shows: its field, kind, range, caption and key. Read this, never the name.
    const ControlRecord& record() const { return *m_record; }

    virtual QString name() const = 0;
    virtual bool isEnabled() const = 0;

    // Lists. Setting an index that is not below the item count leaves no selection (-1).
    virtual int itemIndex() const = 0;
    virtual void setItemIndex(int index) = 0;
    virtual int itemCount() const = 0;
    virtual void appendItem(const QString& text) = 0;

    // Edits. Setting a text that differs from the current one raises a change.
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    virtual int caretPosition() const = 0;
    // Clears the selection; a position outside the text is held at its nearer end.
    virtual void setCaretPosition(int position) = 0;
    virtual int selectionLength() const = 0;
    virtual void setSelectionLength(int length) = 0; // from the caret forward

    // What the control holds as a settings file records it: an edit's text as it stands, a
    // list's item number (-1 with no selection). ControlRecord::fileText gives the same for
    // controls that show an image.
    QString fileText() const { return record().isEdit() ? text() : QString::number(itemIndex()); }

    ChangeHandler changeHandler() const { return m_handler; }
    void setChangeHandler(ChangeHandler handler) { m_handler = handler; }
    // Called with the control on each change while the handler is MemEditChange.
    void setChangeHook(ChangeHook hook) { m_hook = std::move(hook); }

protected:
    // Implementations call this after every change of an edit's text.
    void notifyTextChanged()
    {
        if (m_handler == ChangeHandler::MemEditChange && m_hook)
            m_hook(*this);
    }

private:
    const ControlRecord* m_record;
    ChangeHandler m_handler = ChangeHandler::MemEditChange;
    ChangeHook m_hook;
};

// Sets an edit's change handler to the one that does nothing for its lifetime, and puts
// MemEditChange back on every path out.
class ChangeHandlerSwap {
public:
    explicit ChangeHandlerSwap(BoundControl& control) : m_control(control)
    {
        m_control.setChangeHandler(ChangeHandler::None);
    }
    ~ChangeHandlerSwap() { m_control.setChangeHandler(ChangeHandler::MemEditChange); }
    ChangeHandlerSwap(const ChangeHandlerSwap&) = delete;
    ChangeHandlerSwap& operator=(const ChangeHandlerSwap&) = delete;

private:
    BoundControl& m_control;
};

class BoundControls {
public:
    virtual ~BoundControls() = default;
    // The memory controls in the window's creation order.
    virtual int count() const = 0;
    virtual BoundControl& at(int index) = 0;

    // The first control whose name is `name` (exactly), or null.
    BoundControl* find(const QString& name);
};

// Controls held in memory, built from the window's table with its designed item lists and
// initial texts. Serves the command-line tool and the tests of the layers below the window.
class HeadlessControls final : public BoundControls {
public:
    HeadlessControls();
    ~HeadlessControls() override;

    int count() const override;
    BoundControl& at(int index) override;

private:
    std::vector<std::unique_ptr<BoundControl>> m_controls;
};

} // namespace ktxqz
