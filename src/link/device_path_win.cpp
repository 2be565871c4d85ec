#include "link/device_path.h"

namespace ktxqz {

// Windows names ports and files in UTF-16: every name the tool holds is one the serial port
// can open as it is.
DevicePath devicePathToOpen(const QString& portName)
{
    return {DevicePath::Status::Usable, portName};
}

} // namespace ktxqz
