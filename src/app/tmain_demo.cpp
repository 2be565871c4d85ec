// Keypad > Use Simulated Keypad and --demo: the window on the project's keypad simulator.
#include "app/port_list.h"
#include "app/simulated_keypad.h"
#include "app/tmain.h"

#include <QAction>
#include <QGuiApplication>

namespace ktxqz {

qint64 TMain::simulatorProcessId() const
{
    return m_simulated ? m_simulated->processId() : 0;
}

void TMain::UseSimulatedKeypadClick()
{
    if (!m_simulated)
        m_simulated = std::make_unique<SimulatedKeypad>(m_env.simulatorProgram);
    if (!m_simulated->running()) {
        QString error;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const bool started = m_simulated->start(&error);
        QGuiApplication::restoreOverrideCursor();
        if (!started) {
            prompter().showMessage(QString::fromLatin1(kApplicationTitle), error,
                                   Prompter::Icon::Error);
            return;
        }
    }
    m_portList->useSimulated(m_simulated->port());
    // The caption says which keypad the window talks to, wherever the port box is.
    setWindowTitle(QString::fromLatin1(kApplicationTitle) +
                   QStringLiteral(" \u2014 simulated keypad"));
}

} // namespace ktxqz
