// What a keypad transaction shows when ktx-qz-cli runs it: a progress bar on standard error
// while it runs (when that is a terminal and --quiet is not given), and nothing else. There is
// no cursor to change and no button to focus: every value was stored when its file was loaded.
#pragma once

#include "link/transaction_view.h"

#include <functional>

class QIODevice;

namespace ktxqz::cli {

class CliTransactionView final : public TransactionView {
public:
    // Draws the bar, headed by `label`, on `bar`; draws nothing when `bar` is null.
    CliTransactionView(QIODevice* bar, const QString& label);
    ~CliTransactionView() override;
    CliTransactionView(const CliTransactionView&) = delete;
    CliTransactionView& operator=(const CliTransactionView&) = delete;

    int progressPosition() const override { return m_position; }
    void setProgressPosition(int position) override;
    int progressMaximum() const override { return m_maximum; }
    void setProgressMaximum(int maximum) override { m_maximum = maximum; }
    void repaintProgress() override;

    // The series is in the transaction's result; there is no box to show it in.
    void setSeriesText(const QString&) override {}
    void repaintSeries() override {}

    void setWaitCursor(bool) override {}
    bool focusButton(KeypadButton) override { return true; }

    // The transaction stops before its next exchange once `interrupted` says so.
    void setInterruptCheck(std::function<bool()> interrupted)
    {
        m_interrupted = std::move(interrupted);
    }
    bool stopRequested() override;

private:
    void draw();
    void clear();

    QIODevice* m_bar = nullptr;
    QString m_label;
    int m_position = 0;
    int m_maximum = 0;
    QString m_drawn; // the bar as it stands on the terminal; empty when none
    std::function<bool()> m_interrupted;
};

} // namespace ktxqz::cli
