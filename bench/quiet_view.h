// A transaction view for the benchmarks: keeps the progress position and maximum a
// transaction reads back, and shows nothing, so that only the link is timed.
#pragma once

#include "link/transaction_view.h"

class QuietView final : public ktxqz::TransactionView {
public:
    int progressPosition() const override { return m_position; }
    void setProgressPosition(int position) override { m_position = position; }
    int progressMaximum() const override { return m_maximum; }
    void setProgressMaximum(int maximum) override { m_maximum = maximum; }
    void repaintProgress() override {}
    void setSeriesText(const QString&) override {}
    void repaintSeries() override {}
    void setWaitCursor(bool) override {}
    bool focusButton(ktxqz::KeypadButton) override { return true; }

private:
    int m_position = 0;
    int m_maximum = 0;
};
