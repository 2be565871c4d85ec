// Why a serial port would not open, and what to do about it: the line the window and the
// command-line tool add below the message "Unable to open ...". What the system reports is
// read once into an OpenFailure record (diagnoseOpenFailure); the line is made from the record
// alone (openFailureReason), so every wording is tested on made-up records. The platform's part
// is in open_failure_unix.cpp and open_failure_win.cpp.
#pragma once

#include "link/serial_line.h"
#include "ports/port_records.h"

#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <optional>

namespace ktxqz {

enum class OpenFailureKind {
    PermissionDenied, // the user may not read and write the device
    Busy,             // another program holds it, or a stale lock file blocks it
    Missing,          // no such device (unplugged?)
    NotSerialPort,    // it is there but no serial port: a folder, a regular file, ...
    DeviceNotUtf8,    // its name and the device it leads to are both not UTF-8
    // A network port (rfc2217://, socket://):
    NameNotFound,      // the host name is not known
    ConnectionRefused, // nothing listens at the host's port
    NoAnswer,          // no connection or answer within the open's bound
    ServerClosed,      // the server closed the connection as it was opened
    ServerBusy,        // the server said its serial port is taken by another client
    ServerData,        // the server sent data before the line was set up
    SettingsRefused,   // the server did not accept the line settings
    Other,             // anything else: the system's own words
};

// What the failure is about: a folder, a regular file, or anything else that is no port.
enum class NodeKind { Unknown, Folder, RegularFile };

struct PortHolder {
    qint64 processId = 0;
    QString program; // empty when the system does not say
};

struct OpenFailure {
    OpenFailureKind kind = OpenFailureKind::Other;
    QString device;           // the path opened: /dev/ttyUSB0, or the name on Windows
    QString target;           // DeviceNotUtf8: the device the name leads to
    QString group;            // PermissionDenied: the group that owns the device, when known
    QString owner;            // PermissionDenied: the user that owns it, when known
    bool inGroup = false;     // PermissionDenied: the user is already in that group
    bool groupMayUse = false; // PermissionDenied: that group may read and write the device
    std::optional<PortHolder> holder;  // Busy: who holds it, when the platform can tell
    QString staleLockFile;             // Busy: a lock file that names no running program
    NodeKind node = NodeKind::Unknown; // NotSerialPort
    QStringList portsNow;              // Missing: the names of the ports there are now
    QString systemText;                // the system's own description of the failure
    QString host;                      // a network port: the host, and its TCP port
    quint16 tcpPort = 0;
    QString detail; // SettingsRefused: which setting, and the server's answer
};

// The device a port name opens, as the serial port resolves it: a name without a folder is
// under /dev on Unix, \\.\ on Windows.
QString portDevice(const QString& portName);

// The folders the serial port may keep its lock files (LCK..NAME) in, in the order it looks;
// none where it takes no lock files.
QStringList serialLockFolders();

// Looks at the device of `portName` after an open that failed with `error` (`errorText` in the
// system's words): whether it is there and what it is, who may open it, who holds it or which
// stale lock file blocks it (the lock files in `lockFolders`, /proc on Linux). `portsNow` are
// the ports listed now.
OpenFailure diagnoseOpenFailure(const QString& portName, QSerialPort::SerialPortError error,
                                const QString& errorText, const QList<PortRecord>& portsNow,
                                const QStringList& lockFolders = serialLockFolders());

// Why `line` did not open, from what its last open recorded: a network line's reason as it is,
// a local port's looked at as above.
OpenFailure diagnoseOpenFailure(const SerialLine& line, const QList<PortRecord>& portsNow);

// The one line that says why and what to do, such as "Permission denied: you are not in the
// group dialout that owns /dev/ttyUSB0. Add yourself with: sudo usermod -aG dialout $USER,
// then log out and in again."
QString openFailureReason(const OpenFailure& failure);

} // namespace ktxqz
