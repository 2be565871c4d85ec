// The one place a serial line is made from a port name: rfc2217://HOST:PORT and
// socket://HOST:PORT go to a serial device server over TCP (NetworkLine), every other name is a
// local port (SerialPortLine).
#pragma once

#include "link/serial_line.h"

#include <QString>
#include <memory>

namespace ktxqz {

std::unique_ptr<SerialLine> makeSerialLine(const QString& portName);

} // namespace ktxqz
