/*
 * Chooses the line's class by the name's prefix alone, so a malformed network address still goes
 * to NetworkLine.
 */
#include "link/line_factory.h"

#include "link/network_address.h"
#include "link/network_line.h"
#include "link/serial_port_line.h"

namespace ktxqz {

std::unique_ptr<SerialLine> makeSerialLine(const QString& portName)
{
    if (isNetworkPortName(portName))
        return std::make_unique<NetworkLine>(portName);
    return std::make_unique<SerialPortLine>(portName);
}

} // namespace ktxqz
