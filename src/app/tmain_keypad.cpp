// The four keypad buttons. The transactions themselves live in the link; each handler adds
// what is the window's: the messages, adopting a completed read, the reset's question, and
// around the writes what the Options menu asks for (a backup before, a read-back after) and
// the audit line.
#include "app/input_gate.h"
#include "app/network_port_dialog.h"
#include "app/port_list.h"
#include "app/probe_dialog.h"
#include "app/tmain.h"
#include "app/window_transaction_view.h"
#include "history/compare.h"
#include "link/line_factory.h"
#include "link/link_error.h"
#include "link/transactions.h"
#include "model/message_text.h"
#include "ports/open_failure.h"
#include "session/guarded_write.h"

#include <QLineEdit>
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

WindowTransactionView::Parts TMain::transactionParts()
{
    WindowTransactionView::Parts parts;
    parts.progress = m_commsProgress;
    parts.series = m_seriesEdit;
    parts.getButton = m_getButton;
    parts.sendButton = m_sendButton;
    parts.getSeriesButton = m_getSeriesButton;
    parts.focusAfterStoring = [this](QWidget* button) {
        if (!storeShownValues())
            return false;
        moveFocusTo(button);
        return true;
    };
    return parts;
}

void TMain::GetButtonClick()
{
    runTransaction([&] {
        const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(comPort());
        SerialLine& line = *lineOwner;
        TransactionResult read = TransactionResult::notStarted();
        WindowTransactionView view(transactionParts());
        read = getSettings(line, model(), view, [&](LinkError code) {
            if (code != LinkError::None)
                showLinkError(line, code);
            else
                model().AdoptReadBuffer();
        });
        // Kept in the history once the window shows it; a file on this computer, nothing more
        // is exchanged with the keypad.
        if (read.succeeded())
            keepRead(line.portName());
    });
}

void TMain::SendButtonClick()
{
    runTransaction([&] {
        const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(comPort());
        SerialLine& line = *lineOwner;
        WriteRequest request;
        request.action = WriteAction::Send;
        runGuardedWrite(line, request, [&](LinkError code) { showLinkError(line, code); });
    });
}

void TMain::writeBackup(const KeypadBackup& backup, const QString& file)
{
    runTransaction([&] {
        const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(comPort());
        SerialLine& line = *lineOwner;
        WriteRequest request;
        request.action = WriteAction::Restore;
        request.file = file;
        request.exact = backup;
        const WriteOutcome outcome =
            runGuardedWrite(line, request, [&](LinkError code) { showLinkError(line, code); });
        // The window shows what the keypad now holds, as after a Get.
        if (outcome.status == WriteOutcome::Status::Done ||
            outcome.status == WriteOutcome::Status::Mismatch) {
            model().ReadBuffer() =
                keypadImage(outcome, outcome.before.value_or(model().MemoryImage()));
            model().AdoptReadBuffer();
        }
    });
}

void TMain::GetSeriesButtonClick()
{
    runTransaction([&] {
        const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(comPort());
        SerialLine& line = *lineOwner;
        WindowTransactionView view(transactionParts());
        getSeriesAndRevision(line, model(), view,
                             [&](LinkError code) { showLinkError(line, code); });
    });
}

void TMain::ResetButtonClick()
{
    runTransaction([&] {
        const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(comPort());
        SerialLine& line = *lineOwner;
        WriteRequest request;
        request.action = WriteAction::Reset;
        runGuardedWrite(line, request, [&](LinkError code) {
            // The window's values can be reset on their own when the keypad could not be.
            if (code != LinkError::None &&
                prompter().askYesNo(resetQuestionCaption(), resetQuestion(line, code),
                                    Prompter::Icon::Warning))
                code = LinkError::None;
            if (code == LinkError::None)
                model().ResetToDefaults();
        });
    });
}

void TMain::CompareWithKeypadClick()
{
    runTransaction([&] {
        const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(comPort());
        SerialLine& line = *lineOwner;
        WindowTransactionView view(transactionParts());
        if (!getSettings(line, model(), view, [&](LinkError code) {
                 showLinkError(line, code);
             }).succeeded())
            return;
        // What a Send would change: the window's values against the keypad's, at every
        // location a Send writes.
        const QList<Difference> differences =
            imageDifferences(model().MemoryImage(), model().ReadBuffer(), model().RevisionChar(),
                             undocumentedVisible());
        const QString caption = QStringLiteral("Compare with Keypad");
        if (differences.isEmpty()) {
            prompter().showMessage(caption,
                                   QStringLiteral("%1 holds the window's values.")
                                       .arg(keypadOn(line.portName(), true)),
                                   Prompter::Icon::Information);
            return;
        }
        QList<QStringList> rows;
        for (const Difference& d : differences)
            rows << QStringList{settingName(d), d.before, d.after};
        prompter().showTable(
            caption,
            QStringLiteral("%1 of the window's settings differ from %2 (series %3). "
                           "Send would write the window's values.")
                .arg(differences.size())
                .arg(keypadOn(line.portName()), model().seriesText()),
            {QStringLiteral("Setting"), QStringLiteral("Window"), QStringLiteral("Keypad")}, rows);
    });
}

TMain::OpenFailureLines TMain::openFailureLines(const SerialLine& line, LinkError code) const
{
    // A network server that closed the connection in the middle says so below the message.
    if ((code == LinkError::SendFailed || code == LinkError::ReadFailed) &&
        !line.dropReason().isEmpty())
        return {visibleText(line.dropReason()) + u'.', false};
    if (code != LinkError::OpenFailed || line.portName().isEmpty())
        return {};
    const OpenFailure failure = diagnoseOpenFailure(line, m_portList->readPorts());
    // Said where it can be the cause: a port that is busy, or one that failed for a reason
    // the system does not make plain. Not beside "The port is not there", which contradicts it.
    // A network port's reasons are its own and keep the line as it is.
    bool mayBeInUse = true;
    switch (failure.kind) {
    case OpenFailureKind::PermissionDenied:
    case OpenFailureKind::Missing:
    case OpenFailureKind::NotSerialPort:
    case OpenFailureKind::DeviceNotUtf8:
        mayBeInUse = false;
        break;
    default:
        break;
    }
    return {openFailureReason(failure), mayBeInUse};
}

QString TMain::resetQuestion(const SerialLine& line, LinkError code) const
{
    // The question as it always was, and below it what Get and Send would say of the failure:
    // why the port would not open, or what the keypad did not do.
    QString text = resetQuestionText();
    if (code == LinkError::OpenFailed) {
        if (line.portName().isEmpty())
            return text; // no serial port on this computer: nothing more to say
        const OpenFailureLines why = openFailureLines(line, code);
        QStringList lines;
        if (why.mayBeInUse)
            lines << QStringLiteral("Port may be in use by another program.");
        if (!why.reason.isEmpty())
            lines << why.reason;
        return lines.isEmpty() ? text : text + QStringLiteral("\n\n") + lines.join(u'\n');
    }
    const QString failure = linkErrorText(code, line.portName());
    // Messages 2 and 3 end in what to check: the part after their first line.
    const qsizetype advice = failure.indexOf(QStringLiteral("\r\r"));
    return advice < 0 ? text : text + QStringLiteral("\n\n") + failure.mid(advice + 2);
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
