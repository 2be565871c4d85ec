#include "ports/port_probe.h"

#include "link/serial_port_line.h"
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

ProbeAnswer probePort(const PortRecord& port, const QList<PortRecord>& portsNow)
{
    ProbeAnswer answer;
    answer.port = port;
    SerialPortLine line(port.name);
    if (!line.open()) {
        answer.outcome = ProbeOutcome::NotOpened;
        answer.reason = openFailureReason(
            diagnoseOpenFailure(port.name, line.openError(), line.errorString(), portsNow));
        return answer;
    }
    const GetrevReply reply = exchangeGetrev(line);
    line.close();
    if (reply.code == LinkError::None) {
        answer.outcome = ProbeOutcome::Keypad;
        answer.series = reply.series;
        answer.revision = reply.revision;
    } else {
        answer.outcome = reply.received == 0 ? ProbeOutcome::Silent : ProbeOutcome::NotKeypad;
    }
    return answer;
}

ProbeReport probePorts(const QList<PortRecord>& ports, ProbeUntil until, ProbeView* view)
{
    ProbeReport report;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        if (view && view->cancelled()) {
            report.cancelled = true;
            break;
        }
        if (view)
            view->probing(int(i), int(ports.size()), ports.at(i));
        report.answers << probePort(ports.at(i), ports);
        if (view)
            view->answered(report.answers.last());
        if (until == ProbeUntil::FirstKeypad &&
            report.answers.last().outcome == ProbeOutcome::Keypad)
            break;
    }
    return report;
}

QString keypadFoundText(const ProbeAnswer& answer)
{
    return probeAnswerText(answer) + QStringLiteral(" on ") + visibleText(answer.port.name);
}

QString noKeypadText(const ProbeReport& report)
{
    if (report.answers.isEmpty())
        return report.cancelled ? QStringLiteral("Stopped before any port was asked.")
                                : QStringLiteral("No serial ports to ask.");
    QStringList names;
    for (const ProbeAnswer& answer : report.answers)
        names << visibleText(answer.port.name);
    return QStringLiteral("No %1 answered on %2%3.")
        .arg(QString::fromLatin1(DeviceName), names.join(QStringLiteral(", ")),
             report.cancelled ? QStringLiteral(" (stopped before the rest)") : QString());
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
    }
    return QString();
}

} // namespace ktxqz
