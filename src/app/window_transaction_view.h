// The keypad transactions' view of the main window: its progress bar, series box, buttons,
// the application's wait cursor.
#pragma once

#include "link/link_error.h"
#include "link/transaction_view.h"

#include <QString>
#include <functional>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace ktxqz {

class Prompter;

class WindowTransactionView final : public TransactionView {
public:
    // The widgets of the window a transaction shows itself in, and what it asks of the window.
    struct Parts {
        QProgressBar* progress = nullptr;
        QLineEdit* series = nullptr;
        QPushButton* getButton = nullptr;
        QPushButton* sendButton = nullptr;
        QPushButton* getSeriesButton = nullptr;
        // Stores the value being typed and gives `button` the focus; false when a text does
        // not read (reported, and the focus stays in its edit).
        std::function<bool(QWidget* button)> focusAfterStoring;
    };

    explicit WindowTransactionView(Parts parts) : m_parts(std::move(parts)) {}
    ~WindowTransactionView() override;
    WindowTransactionView(const WindowTransactionView&) = delete;
    WindowTransactionView& operator=(const WindowTransactionView&) = delete;

    int progressPosition() const override;
    void setProgressPosition(int position) override;
    int progressMaximum() const override;
    void setProgressMaximum(int maximum) override;
    void repaintProgress() override;

    void setSeriesText(const QString& text) override;
    void repaintSeries() override;

    void setWaitCursor(bool waiting) override;
    bool focusButton(KeypadButton button) override;

private:
    Parts m_parts;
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
