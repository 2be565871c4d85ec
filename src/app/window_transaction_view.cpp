#include "app/window_transaction_view.h"

#include "link/link_error.h"
#include "widgets/prompter.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace ktxqz {

namespace {

// The maximum as the transactions set it, kept in a property of the bar: the bar's own maximum
// is never below 1 (a range of 0 to 0 shows Qt's busy animation), so a maximum of 0 set there
// would read back as 1.
constexpr char kMaximumProperty[] = "ktxqzMaximum";

} // namespace

WindowTransactionView::~WindowTransactionView()
{
    if (m_waiting)
        QGuiApplication::restoreOverrideCursor();
}

int WindowTransactionView::progressPosition() const
{
    return m_parts.progress->value();
}

void WindowTransactionView::setProgressPosition(int position)
{
    m_parts.progress->setValue(position);
}

int commsProgressMaximum(const QProgressBar& bar)
{
    const QVariant maximum = bar.property(kMaximumProperty);
    return maximum.isValid() ? maximum.toInt() : bar.maximum();
}

int WindowTransactionView::progressMaximum() const
{
    return commsProgressMaximum(*m_parts.progress);
}

void WindowTransactionView::setProgressMaximum(int maximum)
{
    QProgressBar* bar = m_parts.progress;
    bar->setProperty(kMaximumProperty, maximum);
    bar->setMaximum(std::max(maximum, 1));
}

void WindowTransactionView::repaintProgress()
{
    m_parts.progress->repaint();
}

void WindowTransactionView::setSeriesText(const QString& text)
{
    m_parts.series->setText(text);
}

void WindowTransactionView::repaintSeries()
{
    m_parts.series->repaint();
}

void WindowTransactionView::setWaitCursor(bool waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    if (waiting)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

bool WindowTransactionView::focusButton(KeypadButton button)
{
    QPushButton* target = button == KeypadButton::Get    ? m_parts.getButton
                          : button == KeypadButton::Send ? m_parts.sendButton
                                                         : m_parts.getSeriesButton;
    // The value being typed is stored before anything is exchanged. A text that does not read
    // has been reported; the focus stays in its edit and nothing is sent.
    return m_parts.focusAfterStoring(target);
}

void ShowLinkError(Prompter& prompter, LinkError code, const QString& portName,
                   const QString& reason, bool mayBeInUse)
{
    if (code != LinkError::OpenFailed && code != LinkError::SendFailed &&
        code != LinkError::ReadFailed)
        return;
    const bool inUseLine = mayBeInUse || reason.isEmpty();
    const QString text = linkErrorText(code, portName, inUseLine);
    const QString gap = inUseLine ? QStringLiteral("\n") : QStringLiteral("\n\n");
    prompter.showMessage(linkErrorCaption(code), reason.isEmpty() ? text : text + gap + reason,
                         Prompter::Icon::Error);
}

} // namespace ktxqz
