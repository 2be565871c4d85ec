/*
 * Builds a SerialPortLine from the port's name and hands its ownership to the caller.
 */
#include "production/keypad_line.h"

#include "link/serial_port_line.h"

namespace ktxqz::production {

std::unique_ptr<SerialLine> makeKeypadLine(const QString& port)
{
    return std::make_unique<SerialPortLine>(port);
}

} // namespace ktxqz::production
