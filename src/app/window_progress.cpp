#include "app/window_progress.h"

#include "link/link_error.h"
#include "link/transactions.h"
#include "model/settings_model.h"
#include "widgets/prompter.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>

namespace ktxqz {

namespace {

// The maximum as the transactions set it, kept in a property of the bar: the bar's own maximum
// is never below 1 (a range of 0 to 0 shows Qt's busy animation), so a maximum of 0 set there
// would read back as 1.
constexpr char kMaximumProperty[] = "ktxqzMaximum";

} // namespace

WindowProgress::WindowProgress(const Parts& parts, Cursor cursor, std::function<bool()> opened)
    : m_parts(parts), m_cursor(cursor), m_opened(std::move(opened))
{
}

WindowProgress::~WindowProgress()
{
    setWaiting(false);
    m_parts.progress->setValue(0);
}

int commsProgressMaximum(const QProgressBar& bar)
{
    const QVariant maximum = bar.property(kMaximumProperty);
    return maximum.isValid() ? maximum.toInt() : bar.maximum();
}

void WindowProgress::setMaximum(int maximum)
{
    QProgressBar* bar = m_parts.progress;
    bar->setProperty(kMaximumProperty, maximum);
    bar->setMaximum(std::max(maximum, 1));
}

void WindowProgress::setPosition(int position)
{
    // The transaction holds the event loop: the bar is painted now or not at all.
    m_parts.progress->setValue(position);
    m_parts.progress->repaint();
}

bool WindowProgress::portOpened()
{
    setWaiting(m_cursor == Cursor::Wait);
    // The value being typed is stored before anything is exchanged. A text that does not read
    // has been reported; the focus stays in its edit and nothing is exchanged.
    return !m_opened || m_opened();
}

void WindowProgress::keypadAnswered(const GetrevReply& reply)
{
    storeSeriesRevision(reply, *m_parts.model);
    if (reply.code != LinkError::None) {
        m_parts.series->setText(QString());
        return;
    }
    m_parts.series->setText(m_parts.model->seriesText());
    m_parts.series->repaint();
}

void WindowProgress::portClosed()
{
    setWaiting(false);
}

void WindowProgress::setWaiting(bool waiting)
{
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    if (waiting)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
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
