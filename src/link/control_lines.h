// The rule for a line whose DTR and RTS cannot be switched off.
//
// The keypad's port is opened with DTR and RTS off. Some lines have no control lines at all:
// a pseudo-terminal refuses the request on Linux (Qt reports UnsupportedOperationError) and
// under wine (the port driver answers "not supported", which Qt reports as UnknownError). A
// real port that refuses the same request may be one whose DTR is stuck on, and that must not
// pass unnoticed. The two are told apart by reading the lines back: a line that answers and
// shows DTR or RTS on is refused; one that answers with both off, or that cannot report its
// control lines either, has nothing left on and opens. Any other error (device gone, no
// permission, ...) refuses the open as before.
#pragma once

#include <QSerialPort>

namespace ktxqz {

// What the open saw when it switched DTR and RTS off.
struct ControlLinesOutcome {
    bool switchedOff = true;                                   // both requests succeeded
    QSerialPort::SerialPortError error = QSerialPort::NoError; // of the first that failed
    bool readBack = false; // after a failure: the line reported its control lines
    bool dtrOn = false;    // what it reported
    bool rtsOn = false;
};

enum class ControlLinesVerdict {
    Off,            // switched off, or reported off after a refusal: opens
    NoControlLines, // refused as unsupported and cannot report them either: opens
    StuckOn,        // refused, and DTR or RTS reads back on: refused
    Failed,         // any other error: refused
};

ControlLinesVerdict judgeControlLines(const ControlLinesOutcome& outcome);

inline bool controlLinesAllowOpen(ControlLinesVerdict verdict)
{
    return verdict == ControlLinesVerdict::Off || verdict == ControlLinesVerdict::NoControlLines;
}

} // namespace ktxqz
