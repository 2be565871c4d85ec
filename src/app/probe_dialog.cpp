#include "app/probe_dialog.h"

#include "model/message_text.h"
#include "widgets/accessible_names.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QTimer>
#include <QWindow>

namespace ktxqz {

ProbeDialog::ProbeDialog(QWidget* parent)
    : m_dialog(QStringLiteral("Asking the ports for a QZ keypad\u2026"), QStringLiteral("Cancel"),
               0, 1, parent)
{
    m_dialog.setObjectName(QStringLiteral("FindKeypadProgress"));
    m_dialog.setWindowTitle(QStringLiteral("Find Keypad"));
    m_dialog.setWindowModality(Qt::WindowModal);
    m_dialog.setMinimumDuration(0);
    m_dialog.setAutoClose(false);
    m_dialog.setAutoReset(false);
    if (auto* bar = m_dialog.findChild<QProgressBar*>())
        nameControl(bar, QStringLiteral("Ports asked"));
}

void ProbeDialog::probing(int index, int count, const PortRecord& port)
{
    m_dialog.setMaximum(count);
    const QString adapter = adapterText(port);
    m_dialog.setLabelText(QStringLiteral("Asking %1\u2026%2\nPort %3 of %4")
                              .arg(visibleText(port.name),
                                   adapter.isEmpty() ? QString() : u'\n' + visibleText(adapter))
                              .arg(index + 1)
                              .arg(count));
    m_dialog.setValue(index);
    if (!m_dialog.isVisible()) {
        // Each exchange blocks the event loop; a dialog that first appears now is mapped by
        // the window system only later, and would stay blank all through the first port. It
        // is shown and painted before the first port is opened.
        m_dialog.show();
        waitUntilExposed();
    }
    m_dialog.repaint();
    // The dialog takes a click on Cancel here and between two ports.
    QCoreApplication::processEvents();
}

void ProbeDialog::waitUntilExposed()
{
    const auto exposed = [this] {
        const QWindow* window = m_dialog.windowHandle();
        return window && window->isExposed();
    };
    if (exposed())
        return;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (exposed())
            loop.quit();
    });
    check.start(kExposeCheckMilliseconds);
    // A window system that never says (some remote displays) does not hold the search up.
    QTimer::singleShot(kExposeWaitMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void ProbeDialog::answered(const ProbeAnswer&)
{
    m_dialog.setValue(m_dialog.value() + 1);
}

bool ProbeDialog::cancelled()
{
    QCoreApplication::processEvents();
    return m_dialog.wasCanceled();
}

} // namespace ktxqz
