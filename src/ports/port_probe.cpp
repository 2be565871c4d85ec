/*
 * Runs the search one port at a time in the caller's thread and words its result. probePort()
 * turns one exchange into an answer, probePorts() gathers the answers in a report, and the text
 * functions read only those answers and reports. A view is called in a fixed order for each port:
 * probing(), cancelled(), then answered() unless the search was stopped.
 */
#include "ports/port_probe.h"

#include "link/line_factory.h"
#include "link/transactions.h"
#include "model/message_text.h"
#include "model/tables.h"

namespace ktxqz {

QList<ProbeAnswer> ProbeReport::keypads() const
{
    QList<ProbeAnswer> found;
    for (const ProbeAnswer& answer : answers)
        if (answer.outcome == ProbeOutcome::Keypad)
            found << answer;
    return found;
}

// `portsNow` is read only when the port does not open, to help tell a missing port from one that
// is there but refuses.
ProbeAnswer probePort(const PortRecord& port, const QList<PortRecord>& portsNow)
{
    ProbeAnswer answer;
    answer.port = port;
    const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(port.name);
    SerialLine& line = *lineOwner;
    if (!line.open()) {
        // The failure is read from the line that failed, so this has to happen while `lineOwner`
        // still holds it.
        const OpenFailure failure = diagnoseOpenFailure(line, portsNow);
        answer.outcome = failure.kind == OpenFailureKind::Missing ? ProbeOutcome::NotThere
                                                                  : ProbeOutcome::NotOpened;
        answer.reason = openFailureReason(failure);
        return answer;
    }
    const GetrevReply reply = exchangeGetrev(line);
    // Closed before the reply is judged, so the port is already released when the view hears the
    // answer.
    line.close();
    if (reply.code == LinkError::None) {
        answer.outcome = ProbeOutcome::Keypad;
        answer.series = reply.series;
        answer.revision = reply.revision;
    } else {
        // Every error with no byte received counts as Silent, whatever the error was; a single
        // stray byte is enough for NotKeypad. Series and revision stay 0 in both cases.
        answer.outcome = reply.received == 0 ? ProbeOutcome::Silent : ProbeOutcome::NotKeypad;
    }
    return answer;
}

ProbeReport probePorts(const QList<PortRecord>& ports, ProbeUntil until, ProbeView* view)
{
    ProbeReport report;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        // The view shows the port first, then says whether to stop: a cancel given at any
        // time up to here (while the last port was asked, or as this one is shown) opens
        // nothing more.
        if (view)
            view->probing(int(i), int(ports.size()), ports.at(i));
        if (view && view->cancelled()) {
            // Ports not reached are recorded only by this flag: they appear neither in `answers`
            // nor in `notAsked`. A cancel given after the last port has been asked is not seen,
            // since cancelled() is not called again.
            report.cancelled = true;
            break;
        }
        report.answers << probePort(ports.at(i), ports);
        if (view)
            view->answered(report.answers.last());
        // Tested after answered(), so the view hears of the keypad before the search ends. Ending
        // here leaves `cancelled` false.
        if (until == ProbeUntil::FirstKeypad &&
            report.answers.last().outcome == ProbeOutcome::Keypad)
            break;
    }
    return report;
}

ProbeReport probePorts(const ProbePlan& plan, ProbeUntil until, ProbeView* view)
{
    ProbeReport report = probePorts(plan.asked, until, view);
    report.notAsked = plan.notAsked;
    return report;
}

QString keypadFoundText(const ProbeAnswer& answer)
{
    return probeAnswerText(answer) + QStringLiteral(" on ") + visibleText(answer.port.name);
}

// Expects a report without a keypad: it does not check, and would list a port with one among those
// where none answered.
QString noKeypadText(const ProbeReport& report, const QString& askThemToo)
{
    // `answered` takes every outcome but NotThere, so silent ports and ports that would not open
    // are in it too.
    QStringList answered;
    QStringList notThere;
    for (const ProbeAnswer& answer : report.answers)
        (answer.outcome == ProbeOutcome::NotThere ? notThere : answered)
            << visibleText(answer.port.name);
    const QString stopped =
        report.cancelled ? QStringLiteral(" (stopped before the rest)") : QString();
    QString text;
    // The first case that applies gives the opening sentence. With ttyUSB0 silent and a cancel
    // before the next port it reads "No QZ keypad answered on ttyUSB0 (stopped before the rest)."
    // The arguments are filled in by one arg() call, so a "%2" inside a port name is not taken for
    // a placeholder.
    if (!answered.isEmpty())
        text =
            QStringLiteral("No %1 answered on %2%3.")
                .arg(QString::fromLatin1(DeviceName), answered.join(QStringLiteral(", ")), stopped);
    else if (!notThere.isEmpty())
        text = QStringLiteral("No %1 found%2.").arg(QString::fromLatin1(DeviceName), stopped);
    else if (report.cancelled)
        text = QStringLiteral("Stopped before any port was asked.");
    else if (!report.notAsked.isEmpty())
        text = QStringLiteral("No USB adapters or %1 entries to ask.")
                   .arg(QLatin1String(kExtraPortsVariable));
    else
        text = QStringLiteral("No serial ports to ask.");
    // Added whichever opening was chosen. If /tmp/ttyV0 was the only port and is gone, the whole
    // text is "No QZ keypad found. Not there: /tmp/ttyV0."
    if (!notThere.isEmpty())
        text += QStringLiteral(" Not there: %1.").arg(notThere.join(QStringLiteral(", ")));
    const QString notAsked = notAskedText(report.notAsked, askThemToo);
    if (!notAsked.isEmpty())
        text += u' ' + notAsked;
    return text;
}

QString notAskedText(const QList<PortRecord>& notAsked, const QString& askThemToo)
{
    if (notAsked.isEmpty())
        return QString();
    QStringList names;
    for (const PortRecord& port : notAsked)
        names << visibleText(port.name);
    return QStringLiteral("Not asked (built-in ports; %1): %2.")
        .arg(askThemToo, names.join(QStringLiteral(", ")));
}

QString probeAnswerText(const ProbeAnswer& answer)
{
    switch (answer.outcome) {
    case ProbeOutcome::Keypad:
        return QString::fromLatin1(DeviceName) + u' ' +
               visibleText(QString(QLatin1Char(answer.series)) + QLatin1Char(answer.revision));
    case ProbeOutcome::Silent:
        return QStringLiteral("silent");
    case ProbeOutcome::NotKeypad:
        return QStringLiteral("answered, but not as a keypad");
    case ProbeOutcome::NotOpened:
        return QStringLiteral("would not open: ") + answer.reason;
    case ProbeOutcome::NotThere:
        return QStringLiteral("not there");
    }
    // Reached only for a value outside the enum; the switch has no default, so a compiler can warn
    // when a new outcome is not handled.
    return QString();
}

} // namespace ktxqz
