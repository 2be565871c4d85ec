// How the main window shows a keypad transaction: its progress bar, the application's wait
// cursor, the series box, and storing the value being typed as the port opens.
#pragma once

#include "link/link_error.h"
#include "link/transaction_progress.h"

#include <QString>
#include <functional>

class QLineEdit;
class QProgressBar;

namespace ktxqz {

class Prompter;
class SettingsModel;

// One transaction's progress in the window. The bar goes back to 0 when it ends, once the
// caller has said what the transaction came to, and the cursor is the default again on every
// path out.
class WindowProgress final : public TransactionProgress {
public:
    struct Parts {
        QProgressBar* progress = nullptr;
        QLineEdit* series = nullptr;
        SettingsModel* model = nullptr; // keeps the series and revision the keypad said
    };
    // What the transaction does in the window as its port opens.
    enum class Cursor { Wait, Unchanged };
    // `opened`, when given, runs once the wait cursor is up: it stores the value being typed
    // and gives the transaction's button the focus, false when that value did not read.
    WindowProgress(const Parts& parts, Cursor cursor, std::function<bool()> opened = {});
    ~WindowProgress() override;

    void setMaximum(int maximum) override;
    void setPosition(int position) override;
    bool portOpened() override;
    void keypadAnswered(const GetrevReply& reply) override;
    void portClosed() override;

private:
    void setWaiting(bool waiting);

    Parts m_parts;
    Cursor m_cursor;
    std::function<bool()> m_opened;
    bool m_waiting = false;
};

// The progress bar's maximum as the transactions set it. A bar whose range is empty would
// show Qt's busy animation, so a maximum of 0 is shown as an empty bar of range 0 to 1.
int commsProgressMaximum(const QProgressBar& bar);

// Shows the message box of a failure (error icon, OK) and returns when it is closed; shows
// nothing for LinkError::None or any other value that is not a failure. A `reason` (why the
// port would not open) goes on a line of its own below the message; without `mayBeInUse`
// (the reason is known to be another) it takes the place of message 1's line "Port may be in
// use by another program.".
void ShowLinkError(Prompter& prompter, LinkError code, const QString& portName,
                   const QString& reason = QString(), bool mayBeInUse = true);

} // namespace ktxqz
