// The one place the production layer makes the line to a keypad from a port's name. A name is
// whatever the user or the port list gave (a device, a pseudo-terminal, a network port): only
// this function decides what kind of line it needs.
#pragma once

#include "link/serial_line.h"

#include <QString>
#include <memory>

namespace ktxqz::production {

std::unique_ptr<SerialLine> makeKeypadLine(const QString& port);

} // namespace ktxqz::production
