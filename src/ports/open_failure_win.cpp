// Windows: there is no device node to look at, so the serial port's error alone tells the kinds
// of failure apart; and the serial port takes no lock files.
#include "ports/open_failure_platform.h"

namespace ktxqz {

QStringList serialLockFolders()
{
    return {};
}

QString portDevice(const QString& portName)
{
    return portName.startsWith(u"\\\\") ? portName : QStringLiteral("\\\\.\\") + portName;
}

namespace detail {

void diagnoseOnPlatform(const QString&, QSerialPort::SerialPortError error, const QStringList&,
                        OpenFailure& failure)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        failure.kind = OpenFailureKind::Missing;
        break;
    case QSerialPort::PermissionError:
        // Windows refuses a port that another program has open with "Access is denied".
        failure.kind = OpenFailureKind::Busy;
        break;
    default:
        failure.kind = OpenFailureKind::Other;
        break;
    }
}

} // namespace detail

} // namespace ktxqz
