// What a keypad transaction shows when ktx-qz-cli runs it: a progress bar on standard error
// while it runs (when that is a terminal and --quiet is not given), and nothing else. There is
// no cursor to change, no button to focus and no series box: every value was stored when its
// file was loaded, and the series is in the transaction's result.
#pragma once

#include "link/transaction_progress.h"

#include <QString>
#include <functional>

class QIODevice;

namespace ktxqz::cli {

class CliProgress final : public TransactionProgress {
public:
    // Draws the bar, headed by `label`, on `bar`; draws nothing when `bar` is null. The bar's
    // line is cleared when the transaction has gone back to 0 and when this goes.
    CliProgress(QIODevice* bar, const QString& label);
    ~CliProgress() override;

    void setPosition(int position) override;
    void setMaximum(int maximum) override { m_maximum = maximum; }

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
