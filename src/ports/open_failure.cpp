#include "ports/open_failure.h"

#include "link/device_path.h"
#include "model/message_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>
#include <array>

namespace ktxqz {

namespace {

#ifdef Q_OS_LINUX
// The folders a serial port's lock file may be in, in the order the serial port looks.
constexpr std::array<const char*, 8> kLockFolders = {
    "/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
    "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock",
};

// The lock files in `folders` that may name the holder of `device`: LCK.. and the device's
// name below /dev, its slashes written as underscores (LCK..ttyUSB0, LCK..pts_3).
QStringList lockFileCandidates(const QString& device, const QStringList& folders)
{
    QString name = device.startsWith(u"/dev/") ? device.mid(5) : device;
    name.replace(u'/', u'_');
    QStringList files;
    for (const QString& folder : folders)
        files << folder + QStringLiteral("/LCK..") + name;
    return files;
}

QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

bool processRunning(qint64 pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Who the first lock file of `device` in `folders` names, or, when it names no running
// program (it is empty, or the process that wrote it is gone), that lock file itself. The
// serial port takes such a file away by itself where it can; one it could not remove blocks the
// port until someone does.
void readLockFiles(const QString& device, const QStringList& folders, OpenFailure& failure)
{
    for (const QString& path : lockFileCandidates(device, folders)) {
        if (!QFileInfo::exists(path))
            continue;
        QLockFile lock(path);
        qint64 pid = 0;
        QString host;
        QString application;
        if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0 ||
            (host == QSysInfo::machineHostName() && !processRunning(pid))) {
            failure.staleLockFile = path;
            return;
        }
        PortHolder holder{pid, processName(pid)};
        if (holder.program.isEmpty())
            holder.program = application;
        failure.holder = holder;
        return;
    }
}

// A process (other than this one) with the device open, from /proc/*/fd; only the processes
// the user may look into are seen.
std::optional<PortHolder> holderFromProc(const QString& device)
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return std::nullopt;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : processes) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number || pid == self)
            continue;
        const QDir fds(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"));
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(fds.filePath(fd)) == target)
                return PortHolder{id, processName(id)};
    }
    return std::nullopt;
}

// Whether this process is in the group `gid`, from its own record in /proc.
std::optional<bool> inGroup(uint gid)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Groups:"))
            continue;
        for (const QByteArray& id : line.mid(7).simplified().split(' '))
            if (!id.isEmpty() && id.toUInt() == gid)
                return true;
        return false;
    }
    return std::nullopt;
}
#endif

// `path` as a shell command takes it: in single quotes unless it is plain.
QString shellWord(const QString& path)
{
    const bool plain = !path.isEmpty() && std::all_of(path.cbegin(), path.cend(), [](QChar c) {
        return (c.unicode() < 0x80 && c.isLetterOrNumber()) || QStringView(u"_./+:-").contains(c);
    });
    if (plain)
        return path;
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

QStringList serialLockFolders()
{
    QStringList folders;
#ifdef Q_OS_LINUX
    for (const char* folder : kLockFolders)
        folders << QString::fromLatin1(folder);
    folders << QStandardPaths::writableLocation(QStandardPaths::TempLocation);
#endif
    return folders;
}

QString portDevice(const QString& portName)
{
#ifdef Q_OS_WIN
    return portName.startsWith(u"\\\\") ? portName : QStringLiteral("\\\\.\\") + portName;
#else
    return portName.startsWith(u'/') || portName.startsWith(u"./") || portName.startsWith(u"../")
               ? portName
               : QStringLiteral("/dev/") + portName;
#endif
}

OpenFailure diagnoseOpenFailure(const QString& portName, QSerialPort::SerialPortError error,
                                const QString& errorText, const QList<PortRecord>& portsNow,
                                const QStringList& lockFolders)
{
    OpenFailure failure;
    failure.device = portDevice(portName);
    failure.systemText = errorText;
    failure.portsNow = namesOf(portsNow);
#ifndef Q_OS_LINUX
    Q_UNUSED(lockFolders);
#endif
#ifdef Q_OS_WIN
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
#else
    // A name holding a byte that is not UTF-8 was opened as the device it leads to; the
    // device is what is looked at.
    const DevicePath opened = devicePathToOpen(portName);
    if (opened.status == DevicePath::Status::NotUtf8) {
        failure.kind = OpenFailureKind::DeviceNotUtf8;
        failure.target = opened.path;
        return failure;
    }
    const QString device = portDevice(opened.path);
    const QFileInfo node(device);
    if (opened.status == DevicePath::Status::NotThere || !node.exists()) {
        failure.kind = OpenFailureKind::Missing;
        return failure;
    }
    if (node.isDir() || node.isFile()) {
        failure.kind = OpenFailureKind::NotSerialPort;
        failure.node = node.isDir() ? NodeKind::Folder : NodeKind::RegularFile;
        return failure;
    }
    if (!node.isReadable() || !node.isWritable()) {
        failure.kind = OpenFailureKind::PermissionDenied;
        failure.group = node.group();
        failure.owner = node.owner();
        // Joining the group helps only where the group may use the port, and never the
        // group of the system's own administrator.
        const QFileDevice::Permissions groupReadWrite =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup;
        failure.groupMayUse =
            (node.permissions() & groupReadWrite) == groupReadWrite && node.groupId() != 0;
#ifdef Q_OS_LINUX
        failure.inGroup = inGroup(node.groupId()).value_or(false);
#endif
        return failure;
    }
    if (error == QSerialPort::PermissionError) {
        // Readable and writable, and still refused: it is locked or held exclusively.
        failure.kind = OpenFailureKind::Busy;
#ifdef Q_OS_LINUX
        readLockFiles(device, lockFolders, failure);
        if (!failure.holder && failure.staleLockFile.isEmpty())
            failure.holder = holderFromProc(device);
#endif
        return failure;
    }
    if (error == QSerialPort::UnsupportedOperationError || error == QSerialPort::UnknownError) {
        // It opened as a file but took no line settings: no terminal at all.
        failure.kind = OpenFailureKind::NotSerialPort;
        return failure;
    }
    failure.kind = OpenFailureKind::Other;
#endif
    return failure;
}

QString openFailureReason(const OpenFailure& f)
{
    const QString device = visibleText(f.device);
    switch (f.kind) {
    case OpenFailureKind::PermissionDenied:
        if (!f.groupMayUse)
            return QStringLiteral("Permission denied on %1%2: its permissions let no group in; "
                                  "ask whoever looks after this computer for read and write "
                                  "access to it.")
                .arg(device, f.owner.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (owner %1)").arg(visibleText(f.owner)));
        if (!f.group.isEmpty() && !f.inGroup)
            return QStringLiteral("Permission denied: you are not in the group %1 that owns %2. "
                                  "Add yourself with: sudo usermod -aG %1 $USER, then log out "
                                  "and in again.")
                .arg(visibleText(f.group), device);
        if (!f.group.isEmpty())
            return QStringLiteral("Permission denied on %1, although you are in its group %2: "
                                  "log out and in again if you were added only lately, or ask "
                                  "whoever looks after this computer for read and write access.")
                .arg(device, visibleText(f.group));
        return QStringLiteral("Permission denied on %1: ask whoever looks after this computer "
                              "for read and write access to it.")
            .arg(device);
    case OpenFailureKind::Busy:
        if (!f.staleLockFile.isEmpty())
            return QStringLiteral("A stale lock file blocks the port: %1 names no running "
                                  "program. Remove it with: rm %2")
                .arg(visibleText(f.staleLockFile), visibleText(shellWord(f.staleLockFile)));
        if (f.holder && !f.holder->program.isEmpty())
            return QStringLiteral("Another program holds the port: %1 (process %2). Close it "
                                  "and try again.")
                .arg(visibleText(f.holder->program))
                .arg(f.holder->processId);
        if (f.holder)
            return QStringLiteral("Another program holds the port: process %1. Close it and try "
                                  "again.")
                .arg(f.holder->processId);
        return QStringLiteral("Another program holds the port. Close it and try again.");
    case OpenFailureKind::Missing:
        return QStringLiteral("The port is not there (unplugged?). %1")
            .arg(f.portsNow.isEmpty()
                     ? QStringLiteral("No serial ports are there now.")
                     : QStringLiteral("Ports there now: %1.").arg(portNames(f.portsNow)));
    case OpenFailureKind::DeviceNotUtf8:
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
