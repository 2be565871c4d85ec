// The platform's part of why a port would not open, one file per platform
// (open_failure_unix.cpp, open_failure_win.cpp); portDevice and serialLockFolders are defined
// there too. Internal to the ports library: open_failure.cpp calls it.
#pragma once

#include "ports/open_failure.h"

namespace ktxqz::detail {

// Fills in the kind of `failure` and what the platform can tell about it, after an open of
// `portName` failed with `error`. `failure` already holds the device, the system's text and the
// ports there are now; `lockFolders` are the folders to look for the port's lock file in.
void diagnoseOnPlatform(const QString& portName, QSerialPort::SerialPortError error,
                        const QStringList& lockFolders, OpenFailure& failure);

} // namespace ktxqz::detail
