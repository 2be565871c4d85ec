#include "app/window_transaction_view.h"

#include "app/tmain.h"
#include "link/link_error.h"
#include "widgets/prompter.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace ktxqz {

namespace {

constexpr char kMaximumProperty[] = "ktxqzMaximum";

} // namespace

WindowTransactionView::~WindowTransactionView()
{
    if (m_waiting)
        QGuiApplication::restoreOverrideCursor();
}

int WindowTransactionView::progressPosition() const
{
    return m_window.commsProgress()->value();
}

void WindowTransactionView::setProgressPosition(int position)
{
    m_window.commsProgress()->setValue(position);
}

int commsProgressMaximum(const TMain& window)
{
    const QVariant maximum = window.commsProgress()->property(kMaximumProperty);
    return maximum.isValid() ? maximum.toInt() : window.commsProgress()->maximum();
}

int WindowTransactionView::progressMaximum() const
{
    return commsProgressMaximum(m_window);
}

void WindowTransactionView::setProgressMaximum(int maximum)
{
    QProgressBar* bar = m_window.commsProgress();
    bar->setProperty(kMaximumProperty, maximum);
    bar->setMaximum(std::max(maximum, 1));
}

void WindowTransactionView::repaintProgress()
{
    m_window.commsProgress()->repaint();
}

void WindowTransactionView::setSeriesText(const QString& text)
{
    m_window.seriesEdit()->setText(text);
}

void WindowTransactionView::repaintSeries()
{
    m_window.seriesEdit()->repaint();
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
    QPushButton* target = button == KeypadButton::Get    ? m_window.getButton()
                          : button == KeypadButton::Send ? m_window.sendButton()
                                                         : m_window.getSeriesButton();
    // The value being typed is stored before anything is exchanged. A text that does not read
    // has been reported; the focus stays in its edit and nothing is sent.
    if (!m_window.storeShownValues())
        return false;
    m_window.moveFocusTo(target);
    return true;
}

void ShowLinkError(Prompter& prompter, LinkError code, const QString& portName,
                   const QString& reason)
{
    if (code != LinkError::OpenFailed && code != LinkError::SendFailed &&
        code != LinkError::ReadFailed)
        return;
    const QString text = linkErrorText(code, portName);
    prompter.showMessage(linkErrorCaption(code), reason.isEmpty() ? text : text + u'\n' + reason,
                         Prompter::Icon::Error);
}

} // namespace ktxqz
