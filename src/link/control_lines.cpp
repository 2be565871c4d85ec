#include "link/control_lines.h"

namespace ktxqz {

ControlLinesVerdict judgeControlLines(const ControlLinesOutcome& outcome)
{
    if (outcome.switchedOff)
        return ControlLinesVerdict::Off;
    // Only a refusal of the request itself may mean "no control lines"; UnknownError is what
    // Qt makes of the Windows driver's "not supported", which it has no code for.
    if (outcome.error != QSerialPort::UnsupportedOperationError &&
        outcome.error != QSerialPort::UnknownError)
        return ControlLinesVerdict::Failed;
    if (!outcome.readBack)
        return ControlLinesVerdict::NoControlLines;
    return outcome.dtrOn || outcome.rtsOn ? ControlLinesVerdict::StuckOn : ControlLinesVerdict::Off;
}

} // namespace ktxqz
