// The path the serial port opens for a port name. A name from the command line or a file keeps
// a byte that is not UTF-8 as U+DC00 + byte (model/file_name.h); the serial port spells every
// name it opens in UTF-8, so it cannot open such a name itself. Such a name is resolved by the
// system to the device it leads to, and that device's own path is opened when it is UTF-8 (the
// serial port's lock file then names the real device, as it does for any other open of it).
// The platform's part is in device_path_unix.cpp and device_path_win.cpp.
#pragma once

#include <QString>

namespace ktxqz {

struct DevicePath {
    enum class Status {
        Usable,   // `path` is what the serial port opens
        NotThere, // the name leads to nothing
        NotUtf8,  // it leads to `path`, whose own name is not UTF-8 either
    };
    Status status = Status::Usable;
    QString path; // Usable: the path to open; NotUtf8: the device, bytes kept as in the name
};

// What the serial port opens for `portName`: the name itself unless it holds a byte that is
// not UTF-8, otherwise the canonical path of the device it leads to.
DevicePath devicePathToOpen(const QString& portName);

} // namespace ktxqz
