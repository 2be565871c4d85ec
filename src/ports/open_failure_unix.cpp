// Unix: the device node is looked at (whether it is there, what it is, who may open it); on
// Linux also who holds it, from the serial port's lock files and /proc.
#include "link/device_path.h"
#include "ports/open_failure_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <array>
#include <optional>

namespace ktxqz {

namespace {

#ifdef Q_OS_LINUX
// The folders a serial port's lock file may be in, in the order the serial port looks.
constexpr std::array<const char*, 8> kLockFolders = {
    "/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
    "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock",
};

QStringList knownLockFolders()
{
    QStringList folders;
    for (const char* folder : kLockFolders)
        folders << QString::fromLatin1(folder);
    folders << QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return folders;
}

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

// Who holds `device`: the program its lock file names, or the stale lock file, or else a
// process that has it open.
void findHolder(const QString& device, const QStringList& folders, OpenFailure& failure)
{
    readLockFiles(device, folders, failure);
    if (!failure.holder && failure.staleLockFile.isEmpty())
        failure.holder = holderFromProc(device);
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
#else
// Other Unix systems: no lock folders this code knows of, and no /proc to ask who holds a
// device or which groups this process is in.
QStringList knownLockFolders()
{
    return {};
}

void findHolder(const QString&, const QStringList&, OpenFailure&) {}

std::optional<bool> inGroup(uint)
{
    return std::nullopt;
}
#endif

} // namespace

QStringList serialLockFolders()
{
    return knownLockFolders();
}

QString portDevice(const QString& portName)
{
    return portName.startsWith(u'/') || portName.startsWith(u"./") || portName.startsWith(u"../")
               ? portName
               : QStringLiteral("/dev/") + portName;
}

namespace detail {

void diagnoseOnPlatform(const QString& portName, QSerialPort::SerialPortError error,
                        const QStringList& lockFolders, OpenFailure& failure)
{
    // A name holding a byte that is not UTF-8 was opened as the device it leads to; the
    // device is what is looked at.
    const DevicePath opened = devicePathToOpen(portName);
    if (opened.status == DevicePath::Status::NotUtf8) {
        failure.kind = OpenFailureKind::DeviceNotUtf8;
        failure.target = opened.path;
        return;
    }
    const QString device = portDevice(opened.path);
    const QFileInfo node(device);
    if (opened.status == DevicePath::Status::NotThere || !node.exists()) {
        failure.kind = OpenFailureKind::Missing;
        return;
    }
    if (node.isDir() || node.isFile()) {
        failure.kind = OpenFailureKind::NotSerialPort;
        failure.node = node.isDir() ? NodeKind::Folder : NodeKind::RegularFile;
        return;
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
        failure.inGroup = inGroup(node.groupId()).value_or(false);
        return;
    }
    if (error == QSerialPort::PermissionError) {
        // Readable and writable, and still refused: it is locked or held exclusively.
        failure.kind = OpenFailureKind::Busy;
        findHolder(device, lockFolders, failure);
        return;
    }
    if (error == QSerialPort::UnsupportedOperationError || error == QSerialPort::UnknownError) {
        // It opened as a file but took no line settings: no terminal at all.
        failure.kind = OpenFailureKind::NotSerialPort;
        return;
    }
    failure.kind = OpenFailureKind::Other;
}

} // namespace detail

} // namespace ktxqz
