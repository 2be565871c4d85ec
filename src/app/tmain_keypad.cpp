// The keypad buttons and menu items. Each runs as one transaction that blocks the window; the
// work itself (the transaction or guarded write, and what the window says of it) is the
// window's keypad object's.
#include "app/input_gate.h"
#include "app/network_port_dialog.h"
#include "app/port_list.h"
#include "app/probe_dialog.h"
#include "app/tmain.h"
#include "app/window_keypad.h"

#include <QScopeGuard>

namespace ktxqz {

// A transaction blocks the window, so what the user does meanwhile waits in the queue. None of
// it may start a second transaction, answer a question of this one or change a value: the
// window takes no input until the transaction has ended and the waiting input is dropped.
template <typename Transaction> void TMain::runTransaction(Transaction&& transaction)
{
    if (m_transactionRunning)
        return;
    m_transactionRunning = true;
    const auto ended = qScopeGuard([this] {
        m_transactionRunning = false;
        // Adapters that came or went meanwhile are listed once the input gate has gone.
        m_portList->refreshIfStale();
    });
    InputGate gate(this, InputGate::Until::Destroyed);
    transaction();
    gate.dropQueuedInput();
}

void TMain::GetButtonClick()
{
    runTransaction([this] { m_keypad->get(); });
}

void TMain::SendButtonClick()
{
    runTransaction([this] { m_keypad->send(); });
}

void TMain::writeBackup(const KeypadBackup& backup, const QString& file)
{
    runTransaction([&] { m_keypad->restore(backup, file); });
}

void TMain::GetSeriesButtonClick()
{
    runTransaction([this] { m_keypad->getSeries(); });
}

void TMain::ResetButtonClick()
{
    runTransaction([this] { m_keypad->reset(); });
}

void TMain::CompareWithKeypadClick()
{
    runTransaction([this] { m_keypad->compareWithKeypad(); });
}

void TMain::FindKeypadClick()
{
    if (m_transactionRunning)
        return;
    m_portList->refresh();
    // The search holds the ports as a transaction does: no keypad button starts meanwhile and
    // the port list is not read again until it has ended.
    ProbeReport report;
    const ProbePlan plan = portsToAsk(m_portList->ports(), m_askBuiltInPortsAction->isChecked());
    runTransaction([&] {
        const std::unique_ptr<ProbeView> view =
            m_env.makeProbeView ? m_env.makeProbeView(this) : std::make_unique<ProbeDialog>(this);
        report = probePorts(plan, ProbeUntil::FirstKeypad, view.get());
    });
    const QString caption = QStringLiteral("Find Keypad");
    const QString askThemToo = QStringLiteral("Keypad > Also Ask Built-in Serial Ports asks "
                                              "them too");
    const QList<ProbeAnswer> keypads = report.keypads();
    if (keypads.isEmpty()) {
        // A search the user stopped ends with a plain note, not a warning.
        prompter().showMessage(caption, noKeypadText(report, askThemToo),
                               report.cancelled ? Prompter::Icon::Information
                                                : Prompter::Icon::Warning);
        return;
    }
    // Chosen as if picked from the list.
    m_portList->chooseByName(keypads.first().port.name);
    const QString notAsked = notAskedText(report.notAsked, askThemToo);
    prompter().showMessage(caption,
                           keypadFoundText(keypads.first()) + u'.' +
                               (notAsked.isEmpty() ? QString() : u' ' + notAsked),
                           Prompter::Icon::Information);
}

void TMain::AddNetworkPortClick()
{
    if (m_transactionRunning)
        return;
    NetworkPortDialog dialog(this, m_portList->networkPorts(),
                             [this](const QString& port) { m_portList->removeNetworkPort(port); });
    QString name;
    if (m_askNetworkPort)
        name = m_askNetworkPort(dialog);
    else if (dialog.exec() == QDialog::Accepted)
        name = dialog.portName();
    if (!name.isEmpty())
        m_portList->addNetworkPort(name);
}

} // namespace ktxqz
