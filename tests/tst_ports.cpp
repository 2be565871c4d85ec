// The ports layer without widgets: the listing and the probe order over tables of made-up
// ports, the texts that name them, the reasons a port would not open (on real nodes and
// pseudo-terminals, through ktx-qz-cli where the open must run as another user), and the
// search for the keypad against simulators on pseudo-terminals added through KTXQZ_PORTS.
#include "file_nodes.h"
#include "keypad_fixture.h"
#include "link/transactions.h"
#include "ports/open_failure.h"
#include "ports/port_probe.h"
#include "ports/port_records.h"
#include "startup/port_choice.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ktxqz;

Q_DECLARE_METATYPE(QList<ktxqz::PortRecord>)
Q_DECLARE_METATYPE(ktxqz::OpenFailure)

namespace {

PortRecord usb(const QString& name, const QString& description, quint16 vendor, quint16 product)
{
    PortRecord r;
    r.name = name;
    r.systemLocation = QStringLiteral("/dev/") + name;
    r.description = description;
    r.manufacturer = QStringLiteral("FTDI");
    r.serialNumber = QStringLiteral("A10K2J3B");
    r.vendorId = vendor;
    r.productId = product;
    return r;
}

PortRecord builtIn(const QString& name, const QString& description = {})
{
    PortRecord r;
    r.name = name;
    r.systemLocation = QStringLiteral("/dev/") + name;
    r.description = description;
    return r;
}

PortRecord extra(const QString& path, const QString& location = {}, int order = -1)
{
    PortRecord r;
    r.name = path;
    r.systemLocation = location.isEmpty() ? path : location;
    r.extra = true;
    r.extraOrder = order;
    return r;
}

// Records what a search showed; Cancel is "pressed" while the port numbered `cancelWhile`
// (from 1) is shown (-1: never).
class RecordingProbeView final : public ProbeView {
public:
    int cancelWhile = -1;
    QStringList asked;
    QList<int> counts;

    void probing(int, int count, const PortRecord& port) override
    {
        asked << port.name;
        counts << count;
    }
    void answered(const ProbeAnswer&) override {}
    bool cancelled() override { return cancelWhile >= 0 && asked.size() >= cancelWhile; }
};

// The name of a file in `folder` whose last byte, 0xE9, is not UTF-8, as the tool holds it
// (U+DC00 + byte), and as the system spells it.
QString strayByteName(const QString& folder, const QString& stem)
{
    return folder + u'/' + stem + QChar(char16_t(0xDCE9));
}
QByteArray strayByteBytes(const QString& folder, const QString& stem)
{
    return QFile::encodeName(folder + u'/' + stem) + "\xe9";
}

std::unique_ptr<sim::KeypadSimulator> startKeypad(const QStringList& faults = {}, char series = '1',
                                                  char revision = 'a')
{
    sim::SimulatorOptions options;
    options.series = series;
    options.revision = revision;
    for (const QString& text : faults)
        options.faults.push_back(*sim::parseFault(text));
    auto keypad = std::make_unique<sim::KeypadSimulator>(options);
    if (!keypad->start())
        return nullptr;
    return keypad;
}

// The ports KTXQZ_PORTS adds, as the tool reads them, for the paths of `keypads`.
QList<PortRecord> portsThroughVariable(const QStringList& paths)
{
    qputenv(kExtraPortsVariable, paths.join(QDir::listSeparator()).toLocal8Bit());
    QList<PortRecord> extras;
    for (const PortRecord& port : availablePorts())
        if (port.extra)
            extras << port;
    qunsetenv(kExtraPortsVariable);
    return extras;
}

} // namespace

class TestPorts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void listing_data();
    void listing();
    void listKeepsTheWindowsNameOrder();
    void probeOrder_data();
    void probeOrder();
    void portsToAsk_data();
    void portsToAsk();
    void extraPortPaths_data();
    void extraPortPaths();
    void extraPortLeadingToAListedDevice();
    void missingExtraPortIsNotThereNow();
    void labels_data();
    void labels();
    void json();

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

    void probe_data();
    void probe();
    void probeStopsAtTheFirstKeypad();
    void probeCancelled_data();
    void probeCancelled();
    void probeNotThere();

private:
    QTemporaryDir m_dir;
};

void TestPorts::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestPorts::listing_data()
{
    QTest::addColumn<QList<PortRecord>>("system");
    QTest::addColumn<QList<PortRecord>>("extras");
    QTest::addColumn<QStringList>("names");

    const auto ftdi = usb("ttyUSB0", "FT232R USB UART", 0x0403, 0x6001);
    const auto pl2303 = usb("ttyUSB1", "USB-Serial Controller", 0x067b, 0x2303);
    QTest::newRow("nothing") << QList<PortRecord>{} << QList<PortRecord>{} << QStringList{};
    QTest::newRow("adapters and built-in ports, as text without case")
        << QList<PortRecord>{pl2303, builtIn("ttyS1"), ftdi, builtIn("ttyS0")}
        << QList<PortRecord>{} << QStringList{"ttyS0", "ttyS1", "ttyUSB0", "ttyUSB1"};
    QTest::newRow("COM10 before COM2")
        << QList<PortRecord>{builtIn("COM2"), builtIn("COM10"), builtIn("com1")}
        << QList<PortRecord>{} << QStringList{"com1", "COM10", "COM2"};
    QTest::newRow("extra ports among the system's")
        << QList<PortRecord>{ftdi, builtIn("ttyS0")}
        << QList<PortRecord>{extra("/tmp/ttyV0"), extra("/dev/pts/3")}
        << QStringList{"/dev/pts/3", "/tmp/ttyV0", "ttyS0", "ttyUSB0"};
    QTest::newRow("an extra port named twice")
        << QList<PortRecord>{} << QList<PortRecord>{extra("/dev/pts/3"), extra("/dev/pts/3")}
        << QStringList{"/dev/pts/3"};
    QTest::newRow("an extra port that is a listed device")
        << QList<PortRecord>{ftdi} << QList<PortRecord>{extra("/dev/ttyUSB0")}
        << QStringList{"ttyUSB0"};
    QTest::newRow("a link to a listed device")
        << QList<PortRecord>{ftdi}
        << QList<PortRecord>{extra("/dev/serial/by-id/usb-FTDI", "/dev/ttyUSB0")}
        << QStringList{"ttyUSB0"};
    if (kPortNameCase == Qt::CaseSensitive)
        QTest::newRow("names differing by case are two devices")
            << QList<PortRecord>{builtIn("ttys0"), builtIn("ttyS0")} << QList<PortRecord>{}
            << QStringList{"ttys0", "ttyS0"};
    else
        QTest::newRow("names differing by case are one port")
            << QList<PortRecord>{builtIn("COM3")} << QList<PortRecord>{extra("com3")}
            << QStringList{"COM3"};
}

void TestPorts::listing()
{
    QFETCH(QList<PortRecord>, system);
    QFETCH(QList<PortRecord>, extras);
    QFETCH(QStringList, names);
    const QList<PortRecord> ports = listPorts(system, extras);
    QCOMPARE(namesOf(ports), names);
    // The system's record wins over an extra one for the same port.
    for (const PortRecord& port : ports)
        if (port.extra)
            QVERIFY(!findPort(system, port.name));
}

void TestPorts::listKeepsTheWindowsNameOrder()
{
    // The names stored and opened rely on the order the window has always shown.
    const QStringList names{"ttyUSB1", "COM2", "ttyS0", "COM10", "com1", "/dev/pts/4"};
    QList<PortRecord> records;
    for (const QString& name : names)
        records << builtIn(name);
    QCOMPARE(namesOf(listPorts(records, {})), sortPortNames(names));
}

void TestPorts::probeOrder_data()
{
    QTest::addColumn<QList<PortRecord>>("ports");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("USB adapters before built-in ports")
        << QList<PortRecord>{builtIn("ttyS0"), builtIn("ttyS1"),
                             usb("ttyUSB0", "FT232R USB UART", 0x0403, 0x6001)}
        << QStringList{"ttyUSB0", "ttyS0", "ttyS1"};
    QTest::newRow("extra ports first, described ports before bare ones")
        << QList<PortRecord>{builtIn("COM1"), builtIn("COM2", "Bluetooth link"),
                             usb("COM5", "USB Serial Port", 0x0403, 0x6001), extra("/dev/pts/7")}
        << QStringList{"/dev/pts/7", "COM5", "COM2", "COM1"};
    QTest::newRow("KTXQZ_PORTS entries in the order given there")
        << QList<PortRecord>{extra("/dev/pts/1", {}, 2), usb("ttyUSB0", "a", 1, 1),
                             extra("/dev/pts/2", {}, 0), extra("/tmp/ttyV0", {}, 1)}
        << QStringList{"/dev/pts/2", "/tmp/ttyV0", "/dev/pts/1", "ttyUSB0"};
    QTest::newRow("within a kind, the list's order")
        << QList<PortRecord>{usb("ttyUSB0", "a", 1, 1), usb("ttyUSB1", "b", 2, 2)}
        << QStringList{"ttyUSB0", "ttyUSB1"};
    QTest::newRow("nothing") << QList<PortRecord>{} << QStringList{};
}

void TestPorts::probeOrder()
{
    QFETCH(QList<PortRecord>, ports);
    QFETCH(QStringList, order);
    QCOMPARE(namesOf(ktxqz::probeOrder(ports)), order);
}

void TestPorts::portsToAsk_data()
{
    QTest::addColumn<QList<PortRecord>>("ports");
    QTest::addColumn<bool>("askBuiltIn");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("notAsked");

    const QList<PortRecord> mixed{builtIn("ttyS0"), builtIn("ttyS1", "16550A"),
                                  usb("ttyUSB0", "FT232R USB UART", 0x0403, 0x6001),
                                  extra("/dev/pts/7", {}, 0)};
    QTest::newRow("USB adapters and KTXQZ_PORTS only")
        << mixed << false << QStringList{"/dev/pts/7", "ttyUSB0"} << QStringList{"ttyS1", "ttyS0"};
    QTest::newRow("built-in ports too, last")
        << mixed << true << QStringList{"/dev/pts/7", "ttyUSB0", "ttyS1", "ttyS0"} << QStringList{};
    QTest::newRow("only built-in ports")
        << QList<PortRecord>{builtIn("COM1"), builtIn("COM2", "Bluetooth link")} << false
        << QStringList{} << QStringList{"COM2", "COM1"};
    QTest::newRow("nothing") << QList<PortRecord>{} << false << QStringList{} << QStringList{};
}

void TestPorts::portsToAsk()
{
    QFETCH(QList<PortRecord>, ports);
    QFETCH(bool, askBuiltIn);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, notAsked);
    const ProbePlan plan = ktxqz::portsToAsk(ports, askBuiltIn);
    QCOMPARE(namesOf(plan.asked), asked);
    QCOMPARE(namesOf(plan.notAsked), notAsked);
}

void TestPorts::extraPortPaths_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("unset") << QString() << QChar(u':') << QStringList{};
    QTest::newRow("two on Unix") << "/dev/pts/3:/tmp/ttyV0" << QChar(u':')
                                 << QStringList{"/dev/pts/3", "/tmp/ttyV0"};
    QTest::newRow("empty entries skipped")
        << "::/dev/pts/3::" << QChar(u':') << QStringList{"/dev/pts/3"};
    QTest::newRow("Windows separates with semicolons")
        << "COM7;\\\\.\\CNCA0" << QChar(u';') << QStringList{"COM7", "\\\\.\\CNCA0"};
    QTest::newRow("a space is part of a path")
        << "/tmp/my port" << QChar(u':') << QStringList{"/tmp/my port"};
}

void TestPorts::extraPortPaths()
{
    QFETCH(QString, value);
    QFETCH(QChar, separator);
    QFETCH(QStringList, paths);
    QCOMPARE(ktxqz::extraPortPaths(value, separator), paths);
}

void TestPorts::extraPortLeadingToAListedDevice()
{
    // A link (as ser2net or udev make) is known by the device it leads to.
    const QString target = m_dir.filePath(QStringLiteral("ttyFAKE0"));
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString link = m_dir.filePath(QStringLiteral("by-id-link"));
    QVERIFY(QFile::link(target, link));
    const QList<PortRecord> extras = extraPortRecords({link});
    QCOMPARE(extras.size(), 1);
    QCOMPARE(extras[0].name, link);
    QCOMPARE(extras[0].systemLocation, QFileInfo(target).canonicalFilePath());
    PortRecord listed = builtIn("ttyFAKE0");
    listed.systemLocation = QFileInfo(target).canonicalFilePath();
    QCOMPARE(namesOf(listPorts({listed}, extras)), QStringList({"ttyFAKE0"}));
}

void TestPorts::missingExtraPortIsNotThereNow()
{
    // A KTXQZ_PORTS entry that leads nowhere is no port there now: the open-failure text
    // does not offer it, and the list leaves it out, with the others in the order given.
    auto keypad = startKeypad();
    QVERIFY(keypad);
    const QString missing = m_dir.filePath(QStringLiteral("ttyGONE"));
    const QString dangling = m_dir.filePath(QStringLiteral("link-to-nothing"));
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("nothing")), dangling));
    const QList<PortRecord> extras = portsThroughVariable({missing, keypad->portPath(), dangling});
    QCOMPARE(namesOf(extras), QStringList{keypad->portPath()});
    QCOMPARE(extras[0].extraOrder, 1);

    qputenv(kExtraPortsVariable, (missing + u':' + keypad->portPath()).toLocal8Bit());
    const auto unset = qScopeGuard([] { qunsetenv(kExtraPortsVariable); });
    const QString wanted = m_dir.filePath(QStringLiteral("ttyWANTED"));
    SerialPortLine line(wanted);
    QVERIFY(!line.open());
    const QString reason = openFailureReason(
        diagnoseOpenFailure(wanted, line.openError(), line.errorString(), availablePorts()));
    QVERIFY2(reason.startsWith("The port is not there (unplugged?). Ports there now: "),
             qPrintable(reason));
    QVERIFY2(reason.contains(keypad->portPath()), qPrintable(reason));
    QVERIFY2(!reason.contains(missing), qPrintable(reason));
}

void TestPorts::labels_data()
{
    QTest::addColumn<PortRecord>("port");
    QTest::addColumn<QString>("label");

    QTest::newRow("USB adapter") << usb("ttyUSB0", "FT232R USB UART", 0x0403, 0x6001)
                                 << "ttyUSB0 \u2014 FT232R USB UART (0403:6001)";
    PortRecord maker = builtIn("COM4");
    maker.manufacturer = QStringLiteral("Prolific");
    QTest::newRow("only a manufacturer") << maker << "COM4 \u2014 Prolific";
    PortRecord idsOnly = builtIn("ttyACM0");
    idsOnly.vendorId = 0x2341;
    idsOnly.productId = 0x0043;
    QTest::newRow("only the USB ids") << idsOnly << "ttyACM0 \u2014 2341:0043";
    QTest::newRow("a bare built-in port") << builtIn("ttyS0") << "ttyS0";
    QTest::newRow("an extra port") << extra("/dev/pts/3") << "/dev/pts/3 \u2014 from KTXQZ_PORTS";
}

void TestPorts::labels()
{
    QFETCH(PortRecord, port);
    QFETCH(QString, label);
    QCOMPARE(portLabel(port), label);
}

void TestPorts::json()
{
    const QList<PortRecord> ports{usb("ttyUSB0", "FT232R USB UART", 0x0403, 0x6001),
                                  builtIn("ttyS0"), extra("/dev/pts/3")};
    const QByteArray text = portsJson(ports);
    QVERIFY(text.endsWith('\n'));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonArray array = document.array();
    QCOMPARE(array.size(), 3);
    const QJsonObject adapter = array[0].toObject();
    QCOMPARE(adapter["name"].toString(), "ttyUSB0");
    QCOMPARE(adapter["system_location"].toString(), "/dev/ttyUSB0");
    QCOMPARE(adapter["description"].toString(), "FT232R USB UART");
    QCOMPARE(adapter["manufacturer"].toString(), "FTDI");
    QCOMPARE(adapter["serial_number"].toString(), "A10K2J3B");
    QCOMPARE(adapter["vendor_id"].toString(), "0403");
    QCOMPARE(adapter["product_id"].toString(), "6001");
    QCOMPARE(adapter["extra"].toBool(), false);
    QVERIFY(array[1].toObject()["vendor_id"].isNull());
    QVERIFY(array[1].toObject()["product_id"].isNull());
    QCOMPARE(array[2].toObject()["extra"].toBool(), true);
}

void TestPorts::reasonTexts_data()
{
    QTest::addColumn<OpenFailure>("failure");
    QTest::addColumn<QString>("reason");

    OpenFailure f;
    f.device = QStringLiteral("/dev/ttyUSB0");
    f.kind = OpenFailureKind::PermissionDenied;
    f.owner = QStringLiteral("root");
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
    f.inGroup = true;
    QTest::newRow("permission, in the group")
        << f
        << "Permission denied on /dev/ttyUSB0, although you are in its group dialout: log out "
           "and in again if you were added only lately, or ask whoever looks after this "
           "computer for read and write access.";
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
    node.node = NodeKind::Unknown;
    node.device = QStringLiteral("/dev/\x1b[2Jnull");
    QTest::newRow("something else, its name made visible")
        << node << "/dev/\\x1B[2Jnull is not a serial port.";

    OpenFailure other;
    other.systemText = QStringLiteral("Input/output error");
    QTest::newRow("anything else") << other << "The system says: Input/output error.";
    other.systemText.clear();
    QTest::newRow("nothing said") << other << "The system gives no reason.";
}

void TestPorts::reasonTexts()
{
    QFETCH(OpenFailure, failure);
    QFETCH(QString, reason);
    QCOMPARE(openFailureReason(failure), reason);
}

void TestPorts::reasonsOnRealNodes_data()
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
    QTest::newRow("busy: held by this test")
        << "held" << OpenFailureKind::Busy
        << QStringLiteral("Another program holds the port: %1 (process %2). Close it and try "
                          "again.")
               .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15))
               .arg(QCoreApplication::applicationPid());
}

void TestPorts::reasonsOnRealNodes()
{
    QFETCH(QString, node);
    QFETCH(OpenFailureKind, kind);
    QFETCH(QString, reason);

    std::unique_ptr<sim::KeypadSimulator> keypad;
    QSerialPort holder;
    QString path = m_dir.filePath(node);
    if (node == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (node == u"file") {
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
    QVERIFY(!line.open());
    const OpenFailure failure =
        diagnoseOpenFailure(path, line.openError(), line.errorString(), {builtIn("ttyQ9")});
    QCOMPARE(failure.kind, kind);
    QCOMPARE(failure.device, path);
    QCOMPARE(openFailureReason(failure), QString(reason).replace("PATH", path));
}

void TestPorts::permissionDeniedForAnotherUser_data()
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

void TestPorts::permissionDeniedForAnotherUser()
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
        if (!entry)
            QSKIP(qPrintable("there is no group " + group + " here"));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), uid_t(-1), entry->gr_gid), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

    // The build folder may be closed to other users (a checkout under /root, a private
    // temporary folder): nobody runs a copy of ktx-qz-cli from a folder open to all.
    QTemporaryDir programFolder;
    const QString program = programFolder.filePath(QStringLiteral("ktx-qz-cli"));
    QVERIFY(QFile::copy(QStringLiteral(KTXQZ_CLI_PATH), program));
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(programFolder.path(), open));
    QVERIFY(QFile::setPermissions(program, open));

    QProcess cli;
    if (root)
        cli.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(97);
        });
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.path());
    cli.setProcessEnvironment(environment);
    cli.start(program, {"series", "--port", path});
    const bool finished = cli.waitForFinished(20000);
    if (!finished && cli.error() == QProcess::FailedToStart)
        QSKIP(qPrintable("cannot start ktx-qz-cli as the user nobody here: " + cli.errorString()));
    QVERIFY(finished);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    if (cli.exitCode() == 97 || (root && !err.startsWith("Unable to open")))
        QSKIP(qPrintable("cannot run ktx-qz-cli as the user nobody here: " + err));
    QCOMPARE(cli.exitCode(), 3);
    const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.value(0), "Unable to open " + path + ".");
    QCOMPARE(lines.value(1), "Port may be in use by another program.");
    const QFileInfo info(path);
    reason.replace("PATH", path).replace("GROUP", info.group()).replace("OWNER", info.owner());
    QVERIFY2(lines.value(2).startsWith(reason), qPrintable(err));
    // Never the advice to run as root or to change the port's mode.
    QVERIFY2(!err.contains("as root") && !err.contains("chmod") && !err.contains("sudo chown"),
             qPrintable(err));
}

void TestPorts::staleLockFile_data()
{
    QTest::addColumn<QString>("lock"); // what the lock file holds: PID stands for a process
    QTest::addColumn<QString>("pid");  // "gone": one that has ended; "self": this test
    QTest::addColumn<QString>("reason");

    const QString stale = "A stale lock file blocks the port: LOCK names no running program. "
                          "Remove it with: rm LOCK";
    QTest::newRow("an empty lock file") << ""
                                        << "" << stale;
    QTest::newRow("a lock file without an owner") << "\n\n\n"
                                                  << "" << stale;
    QTest::newRow("its owner has ended") << "PID\npython3 -m serial.tools.miniterm\nHOST\n"
                                         << "gone" << stale;
    QTest::newRow("its owner still runs")
        << "PID\npython3\nHOST\n"
        << "self"
        << QStringLiteral("Another program holds the port: %1 (process PID). Close it and try "
                          "again.")
               .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15));
}

void TestPorts::staleLockFile()
{
    QFETCH(QString, lock);
    QFETCH(QString, pid);
    QFETCH(QString, reason);

    // The port refused with the lock file the serial port found: here one the test writes in
    // a lock folder of its own, named as the serial port names it.
    auto keypad = startKeypad();
    QVERIFY(keypad);
    const QString device = keypad->portPath();
    QVERIFY(device.startsWith("/dev/"));
    QTemporaryDir lockFolder;
    const QString lockFile = lockFolder.filePath("LCK.." + device.mid(5).replace(u'/', u'_'));
    qint64 processId = QCoreApplication::applicationPid();
    if (pid == u"gone") {
        QProcess ended;
        ended.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
        QVERIFY(ended.waitForStarted());
        processId = ended.processId();
        QVERIFY(ended.waitForFinished());
    }
    QFile file(lockFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString(lock)
                   .replace("PID", QString::number(processId))
                   .replace("HOST", QSysInfo::machineHostName())
                   .toUtf8());
    file.close();

    const OpenFailure failure =
        diagnoseOpenFailure(device, QSerialPort::PermissionError,
                            QStringLiteral("Permission denied"), {}, {lockFolder.path()});
    QCOMPARE(failure.kind, OpenFailureKind::Busy);
    QCOMPARE(openFailureReason(failure),
             QString(reason).replace("LOCK", lockFile).replace("PID", QString::number(processId)));
}

void TestPorts::portNameNotUtf8_data()
{
    QTest::addColumn<QString>("node");   // what the name holding the byte 0xE9 is
    QTest::addColumn<QString>("reason"); // empty: it opens; NAME stands for the name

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

void TestPorts::portNameNotUtf8()
{
    QFETCH(QString, node);
    QFETCH(QString, reason);

    auto keypad = startKeypad();
    QVERIFY(keypad);
    QTemporaryDir dir;
    const QString name = strayByteName(dir.path(), QStringLiteral("tty"));
    const QByteArray bytes = strayByteBytes(dir.path(), QStringLiteral("tty"));
    // Qt cannot list or remove such a name: the test removes it itself.
    const auto removeRaw = qScopeGuard([&] { ::unlink(bytes.constData()); });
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
        QCOMPARE(line.portName(), name);
        const GetrevReply reply = exchangeGetrev(line);
        QCOMPARE(reply.code, LinkError::None);
        QCOMPARE(reply.series, '1');
        line.close();
        return;
    }
    QVERIFY(!line.open());
    const QString shown = dir.path() + QStringLiteral("/tty\\xE9");
    QCOMPARE(openFailureReason(diagnoseOpenFailure(name, line.openError(), line.errorString(), {})),
             QString(reason).replace("NAME", shown));
}

void TestPorts::probe_data()
{
    QTest::addColumn<QStringList>("firstFaults");
    QTest::addColumn<bool>("secondKeypad");
    QTest::addColumn<QList<int>>("outcomes"); // ProbeOutcome per port, in the order asked

    using O = ProbeOutcome;
    QTest::newRow("one keypad") << QStringList{} << false << QList<int>{int(O::Keypad)};
    QTest::newRow("a silent port, then a keypad")
        << QStringList{"silent@1"} << true << QList<int>{int(O::Silent), int(O::Keypad)};
    QTest::newRow("a port that answers garbage, then a keypad")
        << QStringList{"garbage@1"} << true << QList<int>{int(O::NotKeypad), int(O::Keypad)};
    QTest::newRow("a reply without its carriage return")
        << QStringList{"noterm@1"} << false << QList<int>{int(O::NotKeypad)};
    QTest::newRow("two keypads") << QStringList{} << true
                                 << QList<int>{int(O::Keypad), int(O::Keypad)};
}

void TestPorts::probe()
{
    QFETCH(QStringList, firstFaults);
    QFETCH(bool, secondKeypad);
    QFETCH(QList<int>, outcomes);

    auto first = startKeypad(firstFaults);
    QVERIFY(first);
    std::unique_ptr<sim::KeypadSimulator> second;
    QStringList paths{first->portPath()};
    if (secondKeypad) {
        second = startKeypad({}, '3', 'c');
        QVERIFY(second);
        paths << second->portPath();
    }
    // Asked in the order KTXQZ_PORTS gives them in the list.
    const QList<PortRecord> ports = portsThroughVariable(paths);
    QCOMPARE(namesOf(ports), sortPortNames(paths));
    QList<PortRecord> order;
    for (const QString& path : paths)
        order << *findPort(ports, path);

    RecordingProbeView view;
    const ProbeReport report = probePorts(order, ProbeUntil::AllPorts, &view);
    QCOMPARE(view.asked, paths);
    QCOMPARE(report.cancelled, false);
    QList<int> got;
    for (const ProbeAnswer& answer : report.answers)
        got << int(answer.outcome);
    QCOMPARE(got, outcomes);
    if (outcomes.last() == int(ProbeOutcome::Keypad) && secondKeypad)
        QCOMPARE(keypadFoundText(report.answers.last()), "QZ keypad 3c on " + second->portPath());
    if (report.keypads().isEmpty())
        QCOMPARE(noKeypadText(report), "No QZ keypad answered on " + paths.join(", ") + ".");

    // One getrev each and nothing else; every port is free again afterwards.
    for (const auto* keypad : {first.get(), second.get()}) {
        if (!keypad)
            continue;
        const auto exchanges = keypad->exchanges();
        QCOMPARE(int(exchanges.size()), 1);
        QCOMPARE(exchanges.front().request, framedText("@@@getrev\r"));
        QSerialPort again(keypad->portPath());
        QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
    }
}

void TestPorts::probeStopsAtTheFirstKeypad()
{
    auto first = startKeypad();
    auto second = startKeypad();
    QVERIFY(first && second);
    const QList<PortRecord> ports = extraPortRecords({first->portPath(), second->portPath()});
    const ProbeReport report = probePorts(ports, ProbeUntil::FirstKeypad, nullptr);
    QCOMPARE(report.answers.size(), 1);
    QCOMPARE(report.keypads().first().port.name, first->portPath());
    QCOMPARE(second->requestCount(), 0);
}

void TestPorts::probeCancelled_data()
{
    QTest::addColumn<int>("cancelWhile"); // the port (from 1) shown when Cancel is pressed
    QTest::addColumn<QString>("message"); // S1 stands for the first port

    QTest::newRow("while the first port is shown") << 1 << "Stopped before any port was asked.";
    QTest::newRow("while the second is shown, after the first was asked")
        << 2 << "No QZ keypad answered on S1 (stopped before the rest).";
}

void TestPorts::probeCancelled()
{
    QFETCH(int, cancelWhile);
    QFETCH(QString, message);

    // A cancel opens no further port: not even the one shown as it came.
    auto first = startKeypad({"silent@1"});
    auto second = startKeypad();
    QVERIFY(first && second);
    const QList<PortRecord> ports = extraPortRecords({first->portPath(), second->portPath()});
    RecordingProbeView view;
    view.cancelWhile = cancelWhile;
    const ProbeReport report = probePorts(ports, ProbeUntil::FirstKeypad, &view);
    QVERIFY(report.cancelled);
    QCOMPARE(view.asked, namesOf(ports).mid(0, cancelWhile));
    QCOMPARE(report.answers.size(), cancelWhile - 1);
    QCOMPARE(first->requestCount(), cancelWhile - 1);
    QCOMPARE(second->requestCount(), 0);
    QCOMPARE(noKeypadText(report), QString(message).replace("S1", first->portPath()));
}

void TestPorts::probeNotThere()
{
    // A port that went after the list was read is "not there", not one that did not answer;
    // the ports left alone are named with the way to ask them.
    auto silent = startKeypad({"silent@1"});
    QVERIFY(silent);
    ProbePlan plan;
    plan.asked = {extra(m_dir.filePath(QStringLiteral("ttyGONE"))),
                  extraPortRecords({silent->portPath()}).value(0)};
    plan.notAsked = {builtIn("ttyS0"), builtIn("ttyS1")};
    RecordingProbeView view;
    const ProbeReport report = probePorts(plan, ProbeUntil::FirstKeypad, &view);
    QCOMPARE(report.answers.size(), 2);
    QCOMPARE(report.answers[0].outcome, ProbeOutcome::NotThere);
    QCOMPARE(probeAnswerText(report.answers[0]), "not there");
    QCOMPARE(noKeypadText(report, "--probe-all asks them too"),
             "No QZ keypad answered on " + silent->portPath() +
                 ". Not there: " + m_dir.filePath("ttyGONE") +
                 ". Not asked (built-in ports; --probe-all asks them too): ttyS0, ttyS1.");
    ProbeReport onlyGone = report;
    onlyGone.answers.removeLast();
    onlyGone.notAsked.clear();
    QCOMPARE(noKeypadText(onlyGone),
             "No QZ keypad found. Not there: " + m_dir.filePath("ttyGONE") + ".");
}

QTEST_GUILESS_MAIN(TestPorts)
#include "tst_ports.moc"
