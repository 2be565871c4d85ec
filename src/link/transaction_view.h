// What a keypad transaction shows while it runs: the progress bar, the series box, the wait
// cursor and the focus on its own button. The main window implements it over its
// widgets; the command-line tool over its terminal.
#pragma once

#include <QString>

namespace ktxqz {

enum class KeypadButton { Get, Send, GetSeries };

class TransactionView {
public:
    virtual ~TransactionView() = default;

    virtual int progressPosition() const = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual int progressMaximum() const = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    // Shows the progress bar as it stands now, without waiting for the event loop.
    virtual void repaintProgress() = 0;

    virtual void setSeriesText(const QString& text) = 0;
    virtual void repaintSeries() = 0;

    virtual void setWaitCursor(bool waiting) = 0;

    // Gives the transaction's button the focus, so that a value still being typed is stored
    // first. False when that value could not be stored (its text does not read as a number;
    // the view has said so): the transaction then exchanges nothing.
    virtual bool focusButton(KeypadButton button) = 0;

    // Asked before each exchange a get, send or reset is about to begin: true ends the
    // transaction there with LinkError::Interrupted, the exchange before it complete and the port
    // closed. The window never stops a transaction this way; the command-line tool does when
    // it is interrupted (Ctrl-C).
    virtual bool stopRequested() { return false; }
};

// The wait cursor for its lifetime; every path out restores the default cursor.
class WaitCursor {
public:
    explicit WaitCursor(TransactionView& view) : m_view(view) { m_view.setWaitCursor(true); }
    ~WaitCursor() { m_view.setWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    TransactionView& m_view;
};

} // namespace ktxqz
