// What every platform shares: the record's common fields, and the line made from the record.
// What the system reports is read in open_failure_unix.cpp and open_failure_win.cpp.
#include "ports/open_failure.h"

#include "link/network_line.h"
#include "model/message_text.h"
#include "ports/open_failure_platform.h"

#include <algorithm>

namespace ktxqz {

namespace {

constexpr int kNetworkOpenSeconds = kNetworkOpenTimeout / 1000;

// `path` as a shell command takes it: in single quotes unless it is plain.
QString shellWord(const QString& path)
{
    // Letters and digits count as plain only within ASCII, so a name with an accented letter is
    // quoted. An empty path is not plain either and comes out as a pair of quotes, which keeps it
    // an argument.
    const bool plain = !path.isEmpty() && std::all_of(path.cbegin(), path.cend(), [](QChar c) {
        return (c.unicode() < 0x80 && c.isLetterOrNumber()) || QStringView(u"_./+:-").contains(c);
    });
    if (plain)
        return path;
    // A single quote cannot stand inside a single-quoted shell string, so each one closes the
    // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. The copy is needed
    // because replace changes the string it is called on.
    return u'\'' + QString(path).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QString portNames(const QStringList& ports)
{
    QStringList names;
    for (const QString& port : ports)
        names << visibleText(port);
    return names.join(QStringLiteral(", "));
}

} // namespace

// The fields common to the platforms are filled first, because diagnoseOnPlatform expects them in
// the record and adds the kind and its details. On Unix the name ttyUSB0 gives the device
// /dev/ttyUSB0.
OpenFailure diagnoseOpenFailure(const QString& portName, QSerialPort::SerialPortError error,
                                const QString& errorText, const QList<PortRecord>& portsNow,
                                const QStringList& lockFolders)
{
    OpenFailure failure;
    failure.device = portDevice(portName);
    failure.systemText = errorText;
    failure.portsNow = namesOf(portsNow);
    detail::diagnoseOnPlatform(portName, error, lockFolders, failure);
    return failure;
}

OpenFailure diagnoseOpenFailure(const SerialLine& line, const QList<PortRecord>& portsNow)
{
    const LineOpenError error = line.openFailure();
    // A local port is looked at by name, with the default lock folders. A network port has no
    // device node to look at, so the rest copies what the line recorded and leaves portsNow
    // unused.
    if (!error.network)
        return diagnoseOpenFailure(line.portName(), error.serialError, line.errorString(),
                                   portsNow);
    OpenFailure failure;
    failure.device = line.portName();
    failure.systemText = line.errorString();
    failure.host = error.host;
    failure.tcpPort = error.port;
    failure.detail = error.detail;
    // The switch has no default: a NetworkFailure value not listed leaves the kind at Other, its
    // initial value, and the user then gets the system's text.
    switch (error.networkFailure) {
    case NetworkFailure::NameNotFound:
        failure.kind = OpenFailureKind::NameNotFound;
        break;
    case NetworkFailure::Refused:
        failure.kind = OpenFailureKind::ConnectionRefused;
        break;
    case NetworkFailure::NoAnswer:
        failure.kind = OpenFailureKind::NoAnswer;
        break;
    case NetworkFailure::Closed:
        failure.kind = OpenFailureKind::ServerClosed;
        break;
    case NetworkFailure::Busy:
        failure.kind = OpenFailureKind::ServerBusy;
        break;
    case NetworkFailure::EarlyData:
        failure.kind = OpenFailureKind::ServerData;
        break;
    case NetworkFailure::SettingsRefused:
        failure.kind = OpenFailureKind::SettingsRefused;
        break;
    case NetworkFailure::None:
    case NetworkFailure::Other:
        failure.kind = OpenFailureKind::Other;
        break;
    }
    return failure;
}

namespace {

// Why a network port would not open; empty for a kind that is not a network one.
QString networkFailureReason(const OpenFailure& f)
{
    const QString host = visibleText(f.host);
    switch (f.kind) {
    case OpenFailureKind::NameNotFound:
        return QStringLiteral("The host name %1 is not known. Check the name, or give the "
                              "server's IP address.")
            .arg(host);
    case OpenFailureKind::ConnectionRefused:
        return QStringLiteral("%1 refused the connection on TCP port %2: nothing listens there. "
                              "Check the port number and that the serial device server runs.")
            .arg(host)
            .arg(f.tcpPort);
    case OpenFailureKind::NoAnswer:
        return QStringLiteral("No answer from %1 on TCP port %2 within %3 s. Check the address, "
                              "the network and any firewall between.")
            .arg(host)
            .arg(f.tcpPort)
            .arg(kNetworkOpenSeconds);
    // The optional part brings its own leading space, so %2%3 reads well either way: 2217 alone,
    // or 2217 (it said: busy).
    case OpenFailureKind::ServerClosed:
        return QStringLiteral("%1 closed the connection on TCP port %2%3. Check that the serial "
                              "device behind the server is plugged in and that the server can "
                              "open it.")
            .arg(host)
            .arg(f.tcpPort)
            .arg(f.detail.isEmpty() ? QString()
                                    : QStringLiteral(" (it said: %1)").arg(visibleText(f.detail)));
    case OpenFailureKind::ServerBusy:
        return QStringLiteral("The serial port behind %1 on TCP port %2 is busy on the server: "
                              "another client is connected to it%3. End that client and try "
                              "again; with ser2net, kickolduser: true in the connection's "
                              "options lets a new connection take the port over.")
            .arg(host)
            .arg(f.tcpPort)
            .arg(f.detail.isEmpty() ? QString()
                                    : QStringLiteral(" (it said: %1)").arg(visibleText(f.detail)));
    // The sentence names both limits, kMaxEarlyData and the time bound of the open, since the kind
    // alone does not tell which one was reached.
    case OpenFailureKind::ServerData:
        return QStringLiteral("%1 on TCP port %2: the server sent data before the line was set "
                              "up (more than %3 bytes, or without a pause until the open's bound "
                              "of %4 s). Check that the port number leads to the keypad's serial "
                              "port and not to another service.")
            .arg(host)
            .arg(f.tcpPort)
            .arg(kMaxEarlyData)
            .arg(kNetworkOpenSeconds);
    case OpenFailureKind::SettingsRefused:
        return QStringLiteral("%1 on TCP port %2 did not accept the line settings%3. Set the "
                              "server's port for 9600 bit/s, 8 data bits, no parity, 1 stop "
                              "bit, or reach it with socket:// once it is set.")
            .arg(host)
            .arg(f.tcpPort)
            .arg(f.detail.isEmpty() ? QString()
                                    : QStringLiteral(" (%1)").arg(visibleText(f.detail)));
    // openFailureReason sends only the seven network kinds here. A new one needs a case in both
    // functions: missing here it would give an empty reason, missing there the system's text.
    default:
        break;
    }
    return {};
}

// Why a local port refused the user, and what to do about it.
QString permissionReason(const OpenFailure& f, const QString& device)
{
    // This test comes first because joining a group is useless where the group has no access. On
    // Unix groupMayUse is also false for group id 0, so the user is not told to join that group.
    if (!f.groupMayUse)
        return QStringLiteral("Permission denied on %1%2: its permissions let no group in; "
                              "ask whoever looks after this computer for read and write "
                              "access to it.")
            .arg(device, f.owner.isEmpty()
                             ? QString()
                             : QStringLiteral(" (owner %1)").arg(visibleText(f.owner)));
    // Both places marked %1 take the group name. inGroup is false also when the membership could
    // not be read, so the advice appears then too. On Linux it reflects the groups of the running
    // process, which is why a new login is needed before it changes.
    if (!f.group.isEmpty() && !f.inGroup)
        return QStringLiteral("Permission denied: you are not in the group %1 that owns %2. "
                              "Add yourself with: sudo usermod -aG %1 $USER, then log out "
                              "and in again.")
            .arg(visibleText(f.group), device);
    // Reached when the process is in the group, the group has access and the device is still
    // refused.
    if (!f.group.isEmpty())
        return QStringLiteral("Permission denied on %1, although you are in its group %2: "
                              "log out and in again if you were added only lately, or ask "
                              "whoever looks after this computer for read and write access.")
            .arg(device, visibleText(f.group));
    // No group name is known here, so there is no group to suggest.
    return QStringLiteral("Permission denied on %1: ask whoever looks after this computer "
                          "for read and write access to it.")
        .arg(device);
}

// Who holds a busy local port, as far as can be found.
QString busyReason(const OpenFailure& f)
{
    // On Linux the record holds either a stale lock file or a holder, not both: the first lock
    // file found decides, and the open files under /proc are searched only when there is none. The
    // path appears once for reading and once quoted for the rm command.
    if (!f.staleLockFile.isEmpty())
        return QStringLiteral("A stale lock file blocks the port: %1 names no running "
                              "program. Remove it with: rm %2")
            .arg(visibleText(f.staleLockFile), visibleText(shellWord(f.staleLockFile)));
    if (f.holder && !f.holder->program.isEmpty())
        return QStringLiteral("Another program holds the port: %1 (process %2). Close it "
                              "and try again.")
            .arg(visibleText(f.holder->program))
            .arg(f.holder->processId);
    // On Linux this means that neither /proc nor the lock file gave the program's name.
    if (f.holder)
        return QStringLiteral("Another program holds the port: process %1. Close it and try "
                              "again.")
            .arg(f.holder->processId);
    // Also the answer on Unix systems other than Linux, where findHolder does nothing.
    return QStringLiteral("Another program holds the port. Close it and try again.");
}

} // namespace

// Each kind but Other returns from inside the switch; Other leaves it and ends with the system's
// text. The device goes through visibleText once, here, and permissionReason receives it in that
// form.
QString openFailureReason(const OpenFailure& f)
{
    const QString device = visibleText(f.device);
    switch (f.kind) {
    case OpenFailureKind::NameNotFound:
    case OpenFailureKind::ConnectionRefused:
    case OpenFailureKind::NoAnswer:
    case OpenFailureKind::ServerClosed:
    case OpenFailureKind::ServerBusy:
    case OpenFailureKind::ServerData:
    case OpenFailureKind::SettingsRefused:
        return networkFailureReason(f);
    case OpenFailureKind::PermissionDenied:
        return permissionReason(f, device);
    case OpenFailureKind::Busy:
        return busyReason(f);
    case OpenFailureKind::Missing:
        return QStringLiteral("The port is not there (unplugged?). %1")
            .arg(f.portsNow.isEmpty()
                     ? QStringLiteral("No serial ports are there now.")
                     : QStringLiteral("Ports there now: %1.").arg(portNames(f.portsNow)));
    case OpenFailureKind::DeviceNotUtf8:
        // Equal paths mean that the name given leads to no other device, so one name is enough;
        // otherwise the line shows both the name and the device behind it.
        if (f.target == f.device)
            return QStringLiteral("The name %1 is not UTF-8, and the serial port opens UTF-8 "
                                  "names only. Give the port by a name that is UTF-8, such as a "
                                  "symbolic link to it.")
                .arg(device);
        return QStringLiteral("%1 leads to %2, whose name is not UTF-8 either, and the serial "
                              "port opens UTF-8 names only. Give the port by a name that is "
                              "UTF-8, such as a symbolic link to it.")
            .arg(device, visibleText(f.target));
    case OpenFailureKind::NotSerialPort:
        // On Unix the node stays Unknown when the open failed with an unsupported operation or an
        // unknown error; the inner break then leads to the general sentence below.
        switch (f.node) {
        case NodeKind::Folder:
            return QStringLiteral("%1 is a folder, not a serial port.").arg(device);
        case NodeKind::RegularFile:
            return QStringLiteral("%1 is a regular file, not a serial port.").arg(device);
        case NodeKind::Unknown:
            break;
        }
        return QStringLiteral("%1 is not a serial port.").arg(device);
    case OpenFailureKind::Other:
        break;
    }
    return f.systemText.isEmpty()
               ? QStringLiteral("The system gives no reason.")
               : QStringLiteral("The system says: %1.").arg(visibleText(f.systemText));
}

} // namespace ktxqz
