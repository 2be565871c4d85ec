// Finding the keypad: each port in turn is opened for one getrev exchange (the request that
// changes nothing on a keypad) and closed again. A port whose reply is three bytes ending in a
// carriage return has a keypad on it. Nothing is ever written but that request.
#pragma once

#include "ports/open_failure.h"
#include "ports/port_records.h"

#include <QList>
#include <QString>

namespace ktxqz {

enum class ProbeOutcome {
    Keypad,    // answered as a keypad does
    Silent,    // opened, but nothing came back
    NotKeypad, // something came back that no keypad sends
    NotOpened, // the port would not open
    NotThere,  // no such port (unplugged?)
};

struct ProbeAnswer {
    PortRecord port;
    ProbeOutcome outcome = ProbeOutcome::Silent;
    char series = 0; // Keypad: the series and revision it reported
    char revision = 0;
    QString reason; // NotOpened: why (openFailureReason)
};

// What shows a search's progress and may stop it; the window shows a progress dialog with a
// Cancel button, the command-line tool notes on standard error, tests record and cancel.
class ProbeView {
public:
    virtual ~ProbeView() = default;
    // Before the port at `index` (from 0) of `count` is opened: shows that it is asked now.
    virtual void probing(int index, int count, const PortRecord& port) = 0;
    // After it was asked.
    virtual void answered(const ProbeAnswer& answer) = 0;
    // Asked after probing() and before the port is opened: true stops the search there, so a
    // cancel given while a port is shown or asked opens no further port.
    virtual bool cancelled() = 0;
};

enum class ProbeUntil {
    FirstKeypad, // stop at the first port with a keypad
    AllPorts,    // ask every port (to know whether more than one has a keypad)
};

struct ProbeReport {
    QList<ProbeAnswer> answers; // in the order asked
    QList<PortRecord> notAsked; // left alone by the plan (portsToAsk)
    bool cancelled = false;
    QList<ProbeAnswer> keypads() const;
};

// Opens `port`, asks it for the series and revision, closes it.
ProbeAnswer probePort(const PortRecord& port, const QList<PortRecord>& portsNow);

// Asks `ports` in the order given (probeOrder() gives the likely order). `view` may be null.
ProbeReport probePorts(const QList<PortRecord>& ports, ProbeUntil until, ProbeView* view);
// Asks the plan's ports in its order; the report names the ports it left alone.
ProbeReport probePorts(const ProbePlan& plan, ProbeUntil until, ProbeView* view);

// "QZ keypad 1a on ttyUSB0", for an answer that found a keypad
QString keypadFoundText(const ProbeAnswer& answer);
// "No QZ keypad answered on ttyUSB0, /dev/pts/3." or, without ports, "No serial ports to
// ask."; ports that were not there are named apart ("Not there: /tmp/ttyV0."), and the ports
// the search left alone as notAskedText() names them, `askThemToo` saying how to ask them.
QString noKeypadText(const ProbeReport& report, const QString& askThemToo = {});
// "Not asked (built-in ports; --probe-all asks them too): ttyS0, ttyS1." for the ports a
// search left alone, `askThemToo` ("--probe-all asks them too") saying how to ask them; empty
// when it left none.
QString notAskedText(const QList<PortRecord>& notAsked, const QString& askThemToo);
// A short word on one answer, for a list of them: "QZ keypad 1a", "silent", "answered, but
// not as a keypad", "not there", "would not open: REASON".
QString probeAnswerText(const ProbeAnswer& answer);

} // namespace ktxqz
