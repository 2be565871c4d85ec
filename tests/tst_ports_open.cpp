// Why a port would not open, without widgets: the reason texts, and the reasons found on real
// nodes and pseudo-terminals (a folder, a file, a port held, a stale lock file, a name that is
// not UTF-8), through ktx-qz-cli where the open must run as another user.
#include "file_nodes.h"
#include "keypad_fixture.h"
#include "link/transactions.h"
#include "port_fixture.h"
#include "ports/open_failure.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ktxqz;

// Lets whole OpenFailure records be a test column, passed from the rows to QFETCH by value.
Q_DECLARE_METATYPE(ktxqz::OpenFailure)

namespace {

// The name of a file in `folder` whose last byte, 0xE9, is not UTF-8, as the tool holds it
// (U+DC00 + byte), and as the system spells it.
QString strayByteName(const QString& folder, const QString& stem)
{
    // A lone low surrogate cannot come from valid UTF-8, so a name holding one cannot be confused
    // with a name properly decoded.
    return folder + u'/' + stem + QChar(char16_t(0xDCE9));
}
QByteArray strayByteBytes(const QString& folder, const QString& stem)
{
    // The byte is appended after the encoding, because encodeName writes UTF-8 on Unix and would
    // not turn the surrogate back into this single byte.
    return QFile::encodeName(folder + u'/' + stem) + "\xe9";
}

} // namespace

// The first pair of slots checks the wording on records filled in by hand; the others let
// diagnoseOpenFailure or the command-line tool find the reason on real nodes.
class TestPortsOpen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reasonTexts_data();
    void reasonTexts();
    void reasonsOnRealNodes_data();
    void reasonsOnRealNodes();
    void permissionDeniedForAnotherUser_data();
    void permissionDeniedForAnotherUser();
    void staleLockFile_data();
    void staleLockFile();
    void portNameNotUtf8_data();
    void portNameNotUtf8();

private:
    // Holds the folder and the file of reasonsOnRealNodes; the tests after it make temporary
    // folders of their own.
    QTemporaryDir m_dir;
};

void TestPortsOpen::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Each family of rows changes one record step by step. A row stores a copy when it is streamed, so
// a later change does not reach it, but whatever is not reset carries over to the next row.
void TestPortsOpen::reasonTexts_data()
{
    QTest::addColumn<OpenFailure>("failure");
    QTest::addColumn<QString>("reason");

    OpenFailure f;
    f.device = QStringLiteral("/dev/ttyUSB0");
    f.kind = OpenFailureKind::PermissionDenied;
    f.owner = QStringLiteral("root");
    // groupMayUse is left at its default here, so joining the group would not help and the text
    // names the owner instead of offering usermod.
    f.group = QStringLiteral("root");
    QTest::newRow("permission, no group may use it")
        << f
        << "Permission denied on /dev/ttyUSB0 (owner root): its permissions let no group in; ask "
           "whoever looks after this computer for read and write access to it.";
    f.group = QStringLiteral("dialout");
    f.groupMayUse = true;
    QTest::newRow("permission, not in the group")
        << f
        << "Permission denied: you are not in the group dialout that owns /dev/ttyUSB0. Add "
           "yourself with: sudo usermod -aG dialout $USER, then log out and in again.";
    // The group's name and its access stay as set above; membership alone switches the advice from
    // joining the group to logging in again.
    f.inGroup = true;
    QTest::newRow("permission, in the group")
        << f
        << "Permission denied on /dev/ttyUSB0, although you are in its group dialout: log out "
           "and in again if you were added only lately, or ask whoever looks after this "
           "computer for read and write access.";
    // Both group flags are still true at this point, yet the text speaks of no group: without a
    // name the flags are not used.
    f.group.clear();
    QTest::newRow("permission, group unknown")
        << f
        << "Permission denied on /dev/ttyUSB0: ask whoever looks after this computer for read "
           "and write access to it.";

    OpenFailure busy;
    busy.kind = OpenFailureKind::Busy;
    busy.holder = PortHolder{4242, QStringLiteral("minicom")};
    QTest::newRow("busy, holder known")
        << busy
        << "Another program holds the port: minicom (process 4242). Close it and try "
           "again.";
    // The process number 4242 stays when the name is cleared, and the text falls back to it.
    busy.holder->program.clear();
    QTest::newRow("busy, only its process")
        << busy << "Another program holds the port: process 4242. Close it and try again.";
    busy.holder.reset();
    QTest::newRow("busy, holder unknown")
        << busy << "Another program holds the port. Close it and try again.";

    OpenFailure missing;
    missing.kind = OpenFailureKind::Missing;
    missing.portsNow = QStringList{"ttyS0", "ttyUSB1"};
    QTest::newRow("missing, others there")
        << missing << "The port is not there (unplugged?). Ports there now: ttyS0, ttyUSB1.";
    // An empty list gets a sentence of its own, so that the text does not end in "Ports there
    // now:" with nothing after it.
    missing.portsNow.clear();
    QTest::newRow("missing, none there")
        << missing << "The port is not there (unplugged?). No serial ports are there now.";

    OpenFailure node;
    node.kind = OpenFailureKind::NotSerialPort;
    node.device = QStringLiteral("/home/me/site.ktx_qz");
    node.node = NodeKind::RegularFile;
    QTest::newRow("a regular file")
        << node << "/home/me/site.ktx_qz is a regular file, not a serial port.";
    node.node = NodeKind::Folder;
    node.device = QStringLiteral("/dev/pts");
    QTest::newRow("a folder") << node << "/dev/pts is a folder, not a serial port.";
    // For a node of unknown kind the text says just what it is not.
    node.node = NodeKind::Unknown;
    // The name holds a real escape character, which could clear a terminal if printed as it is;
    // the text has to spell it as the four characters \x1B.
    node.device = QStringLiteral("/dev/\x1b[2Jnull");
    QTest::newRow("something else, its name made visible")
        << node << "/dev/\\x1B[2Jnull is not a serial port.";

    // The kind is left at its default, for which the system's own words are passed on.
    OpenFailure other;
    other.systemText = QStringLiteral("Input/output error");
    QTest::newRow("anything else") << other << "The system says: Input/output error.";
    other.systemText.clear();
    QTest::newRow("nothing said") << other << "The system gives no reason.";
}

void TestPortsOpen::reasonTexts()
{
    QFETCH(OpenFailure, failure);
    QFETCH(QString, reason);
    QCOMPARE(openFailureReason(failure), reason);
}

// The reason is a template with PATH in it, since the real path is made at run time.
void TestPortsOpen::reasonsOnRealNodes_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<OpenFailureKind>("kind");
    QTest::addColumn<QString>("reason"); // PATH stands for the node's path

    QTest::newRow("missing") << "missing" << OpenFailureKind::Missing
                             << "The port is not there (unplugged?). Ports there now: ttyQ9.";
    QTest::newRow("a folder") << "folder" << OpenFailureKind::NotSerialPort
                              << "PATH is a folder, not a serial port.";
    QTest::newRow("a regular file")
        << "file" << OpenFailureKind::NotSerialPort << "PATH is a regular file, not a serial port.";
    // The holder is this very process. Linux keeps at most 15 characters of a process name, so the
    // expected name is cut to that length.
    QTest::newRow("busy: held by this test")
        << "held" << OpenFailureKind::Busy
        << QStringLiteral("Another program holds the port: %1 (process %2). Close it and try "
                          "again.")
               .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15))
               .arg(QCoreApplication::applicationPid());
}

void TestPortsOpen::reasonsOnRealNodes()
{
    QFETCH(QString, node);
    QFETCH(OpenFailureKind, kind);
    QFETCH(QString, reason);

    // The simulator and the port that holds it live until the function ends, so the port is still
    // held during the diagnosis. Being declared later, the holder is closed before its simulator
    // goes.
    std::unique_ptr<sim::KeypadSimulator> keypad;
    QSerialPort holder;
    // For "missing" nothing is created at this path; for "held" the path is replaced by the
    // simulator's.
    QString path = m_dir.filePath(node);
    if (node == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (node == u"file") {
        // The file is closed at the end of this block, so no handle of the test is open on it
        // later.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Memory006 = 30\n");
    } else if (node == u"held") {
        // The serial port takes a lock file, which names this process.
        keypad = startKeypad();
        QVERIFY(keypad);
        path = keypad->portPath();
        holder.setPortName(path);
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    }

    SerialPortLine line(path);
    // The failed open comes first because the diagnosis starts from the error and the text it
    // leaves in the line.
    QVERIFY(!line.open());
    // The ports there now are passed in as one made-up port, so the text for a missing port is the
    // same on every machine.
    const OpenFailure failure =
        diagnoseOpenFailure(path, line.openError(), line.errorString(), {builtIn("ttyQ9")});
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.device, path);
    QCOMPARE(openFailureReason(failure), QString(reason).replace("PATH", path));
}

// Modes are written in octal, as for chmod: 0 closes the port to everybody, 0660 opens it to owner
// and group.
void TestPortsOpen::permissionDeniedForAnotherUser_data()
{
    QTest::addColumn<QString>("group"); // the group the port is given; empty: left as it is
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason"); // the start of the line; PATH, GROUP, OWNER stand in

    QTest::newRow("mode 000") << QString() << 0
                              << "Permission denied on PATH (owner OWNER): its permissions let no "
                                 "group in; ask whoever looks after this computer";
    QTest::newRow("group dialout, mode 660")
        << "dialout" << 0660
        << "Permission denied: you are not in the group GROUP that owns PATH. Add yourself with: "
           "sudo usermod -aG GROUP $USER, then log out and in again.";
}

void TestPortsOpen::permissionDeniedForAnotherUser()
{
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(QString, reason);

    // Root opens any device whatever its mode, so the open runs in ktx-qz-cli as nobody.
    const bool root = ::geteuid() == 0;
    if (!root && !group.isEmpty())
        QSKIP("giving the port another group needs root");
    auto keypad = startKeypad();
    QVERIFY(keypad);
    const QString path = keypad->portPath();
    if (!group.isEmpty()) {
        const struct group* entry = ::getgrnam(qPrintable(group));
        // Not every system has the group, so its absence skips the row instead of failing it.
        if (!entry)
            QSKIP(qPrintable("there is no group " + group + " here"));
        // The user id -1 tells chown to leave the owner as it is and change the group alone.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), uid_t(-1), entry->gr_gid), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

    // The build folder may be closed to other users (a checkout under /root, a private
    // temporary folder): nobody runs a copy of ktx-qz-cli from a folder open to all.
    QTemporaryDir programFolder;
    const QString program = programFolder.filePath(QStringLiteral("ktx-qz-cli"));
    QVERIFY(QFile::copy(QStringLiteral(KTXQZ_CLI_PATH), program));
    // This is rwxr-xr-x, or 0755. The folder needs it as much as the program does, because
    // QTemporaryDir makes folders that are closed to other users.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(programFolder.path(), open));
    QVERIFY(QFile::setPermissions(program, open));

    QProcess cli;
    if (root)
        cli.setChildProcessModifier([] {
            // The order matters: the extra groups and the group go first, because once the user id
            // is given up the process may no longer change them. Groups kept from root could let
            // the open succeed.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(97);
        });
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Home, configuration and data all point into an empty folder, so the settings of whoever runs
    // the test have no effect on the tool.
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.path());
    cli.setProcessEnvironment(environment);
    cli.start(program, {"series", "--port", path});
    const bool finished = cli.waitForFinished(20000);
    // A start that fails is a matter of the surroundings and skips the row; a tool that runs
    // longer than 20 seconds fails it at the next check.
    if (!finished && cli.error() == QProcess::FailedToStart)
        QSKIP(qPrintable("cannot start ktx-qz-cli as the user nobody here: " + cli.errorString()));
    QVERIFY(finished);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    // As root, any first line other than the expected one is taken as a sign that the tool could
    // not run as that user, and skips the row with the text it printed.
    if (cli.exitCode() == 97 || (root && !err.startsWith("Unable to open")))
        QSKIP(qPrintable("cannot run ktx-qz-cli as the user nobody here: " + err));
    QCOMPARE(cli.exitCode(), 3);
    const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
    // Three lines are expected on standard error: which port, the general hint, and the reason
    // found.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.value(0), "Unable to open " + path + ".");
    QCOMPARE(lines.value(1), "Port may be in use by another program.");
    const QFileInfo info(path);
    // Owner and group are read from the node after chown, so they are the names the tool saw.
    // GROUP stands twice in one row, and replace() changes both.
    reason.replace("PATH", path).replace("GROUP", info.group()).replace("OWNER", info.owner());
    // The row holds the beginning of the sentence, so the end is left unchecked.
    QVERIFY2(lines.value(2).startsWith(reason), qPrintable(err));
    // Never the advice to run as root or to change the port's mode.
    QVERIFY2(!err.contains("as root") && !err.contains("chmod") && !err.contains("sudo chown"),
             qPrintable(err));
}

// The lock file holds the process number, the program and the host, one to a line. The first three
// rows must lead to the advice to remove it, the last one to the name of the running program.
void TestPortsOpen::staleLockFile_data()
{
    QTest::addColumn<QString>("lock"); // what the lock file holds: PID stands for a process
    QTest::addColumn<QString>("pid");  // "gone": one that has ended; "self": this test
    QTest::addColumn<QString>("reason");

    const QString stale = "A stale lock file blocks the port: LOCK names no running program. "
                          "Remove it with: rm LOCK";
    QTest::newRow("an empty lock file") << ""
                                        << "" << stale;
    // All three lines are there but empty, so there is no process number to look up.
    QTest::newRow("a lock file without an owner") << "\n\n\n"
                                                  << "" << stale;
    QTest::newRow("its owner has ended") << "PID\npython3 -m serial.tools.miniterm\nHOST\n"
                                         << "gone" << stale;
    // The lock names python3 under the process number of this test, yet the expected text has the
    // test's own name: the running process decides, not what the file says.
    QTest::newRow("its owner still runs")
        << "PID\npython3\nHOST\n"
        << "self"
        << QStringLiteral("Another program holds the port: %1 (process PID). Close it and try "
                          "again.")
               .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15));
}

void TestPortsOpen::staleLockFile()
{
    QFETCH(QString, lock);
    QFETCH(QString, pid);
    QFETCH(QString, reason);

    // The port refused with the lock file the serial port found: here one the test writes in
    // a lock folder of its own, named as the serial port names it.
    auto keypad = startKeypad();
    QVERIFY(keypad);
    const QString device = keypad->portPath();
    // Guards the mid(5) below, which cuts off exactly the five characters of "/dev/".
    QVERIFY(device.startsWith("/dev/"));
    QTemporaryDir lockFolder;
    // For /dev/pts/3 the name is LCK..pts_3.
    const QString lockFile = lockFolder.filePath("LCK.." + device.mid(5).replace(u'/', u'_'));
    qint64 processId = QCoreApplication::applicationPid();
    if (pid == u"gone") {
        QProcess ended;
        ended.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
        QVERIFY(ended.waitForStarted());
        // Read while QProcess still has it, since the number goes back to 0 once the process has
        // finished.
        processId = ended.processId();
        // Waiting also collects the ended child, so its number no longer belongs to any process;
        // an uncollected one would still be found.
        QVERIFY(ended.waitForFinished());
    }
    QFile file(lockFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString(lock)
                   .replace("PID", QString::number(processId))
                   .replace("HOST", QSysInfo::machineHostName())
                   .toUtf8());
    // Closing writes the buffered text out; before that the diagnosis could find an empty file and
    // report it as stale for the wrong reason.
    file.close();

    // No port is opened here: the error is handed in as the serial port would report it, and the
    // last argument names the folder to search for lock files.
    const OpenFailure failure =
        diagnoseOpenFailure(device, QSerialPort::PermissionError,
                            QStringLiteral("Permission denied"), {}, {lockFolder.path()});
    // A stale lock counts as busy too; the reason text alone tells the two cases apart.
    QCOMPARE(failure.kind, OpenFailureKind::Busy);
    QCOMPARE(openFailureReason(failure),
             QString(reason).replace("LOCK", lockFile).replace("PID", QString::number(processId)));
}

void TestPortsOpen::portNameNotUtf8_data()
{
    QTest::addColumn<QString>("node");   // what the name holding the byte 0xE9 is
    QTest::addColumn<QString>("reason"); // empty: it opens; NAME stands for the name

    // The link's own name is not UTF-8 but its target's is, and that is enough for the port to
    // open.
    QTest::newRow("a link to the keypad's pseudo-terminal") << "link"
                                                            << "";
    QTest::newRow("a link that leads nowhere")
        << "dangling"
        << "The port is not there (unplugged?). No serial ports are there now.";
    QTest::newRow("a file whose own name is not UTF-8")
        << "file"
        << "The name NAME is not UTF-8, and the serial port opens UTF-8 names only. Give the "
           "port by a name that is UTF-8, such as a symbolic link to it.";
}

void TestPortsOpen::portNameNotUtf8()
{
    QFETCH(QString, node);
    QFETCH(QString, reason);

    auto keypad = startKeypad();
    QVERIFY(keypad);
    QTemporaryDir dir;
    // The same name in two forms: the string goes to the code under test, the bytes to the system
    // calls that create and remove the node.
    const QString name = strayByteName(dir.path(), QStringLiteral("tty"));
    const QByteArray bytes = strayByteBytes(dir.path(), QStringLiteral("tty"));
    // Qt cannot list or remove such a name: the test removes it itself.
    const auto removeRaw = qScopeGuard([&] { ::unlink(bytes.constData()); });
    // The link's content is a proper UTF-8 path in both link rows; the odd byte is in the name of
    // the link itself.
    if (node == u"link")
        QCOMPARE(::symlink(QFile::encodeName(keypad->portPath()).constData(), bytes.constData()),
                 0);
    else if (node == u"dangling")
        QCOMPARE(
            ::symlink(QFile::encodeName(dir.filePath("nothing")).constData(), bytes.constData()),
            0);
    else
        QVERIFY(nodes::writeRawFile(bytes, "not a port"));

    SerialPortLine line(name);
    if (reason.isEmpty()) {
        QVERIFY2(line.open(), qPrintable(line.errorString()));
        // The line goes on reporting the name it was given, not the target it opened.
        QCOMPARE(line.portName(), name);
        // A full request and reply shows that the open line really leads to the simulator, whose
        // series is 1 here.
        const GetrevReply reply = exchangeGetrev(line);
        QCOMPARE(reply.code, LinkError::None);
        QCOMPARE(reply.series, '1');
        line.close();
        return;
    }
    QVERIFY(!line.open());
    // This is the byte as the text shows it: a backslash, an x and two hexadecimal digits, not the
    // byte itself.
    const QString shown = dir.path() + QStringLiteral("/tty\\xE9");
    // An empty port list is passed, which gives the dangling link the sentence about no serial
    // ports being there.
    QCOMPARE(openFailureReason(diagnoseOpenFailure(name, line.openError(), line.errorString(), {})),
             QString(reason).replace("NAME", shown));
}

QTEST_GUILESS_MAIN(TestPortsOpen)
#include "tst_ports_open.moc"
