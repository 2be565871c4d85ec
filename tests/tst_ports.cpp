// The ports layer without widgets: the listing and the probe order over tables of made-up
// ports, the texts and JSON that name them, the ports KTXQZ_PORTS adds, and the search for the
// keypad against simulators on pseudo-terminals added through KTXQZ_PORTS.
#include "file_nodes.h"
#include "keypad_fixture.h"
#include "port_fixture.h"
#include "ports/open_failure.h"
#include "ports/port_probe.h"
#include "ports/port_records.h"
#include "startup/native_settings.h"
#include "startup/port_choice.h"
#include "startup/window_options.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <future>

using namespace ktxqz;

// Columns of this type travel through Qt's metatype system between addColumn and QFETCH. The macro
// specialises a template at global scope, so it stays outside the namespace below.
Q_DECLARE_METATYPE(QList<ktxqz::PortRecord>)

namespace {

// Records what a search showed; Cancel is "pressed" while the port numbered `cancelWhile`
// (from 1) is shown (-1: never).
class RecordingProbeView final : public ProbeView {
public:
    // With -1 cancelled() returns false straight away; 0 would count as pressed before the first
    // port is shown.
    int cancelWhile = -1;
    // Gains one name per probing() call, so its size is also the number, from 1, of the port now
    // shown. cancelled() relies on that.
    QStringList asked;
    QList<int> counts;

    // The port's index is ignored, because the order of the appended names already tells it.
    void probing(int, int count, const PortRecord& port) override
    {
        asked << port.name;
        counts << count;
    }
    void answered(const ProbeAnswer&) override {}
    // The comparison is >= so that the button stays pressed once it was. With cancelWhile 2 it is
    // false after the first probing() and true from the second on, so the answer depends on
    // probing() being called before cancelled().
    bool cancelled() override { return cancelWhile >= 0 && asked.size() >= cancelWhile; }
};

// The ports KTXQZ_PORTS adds, as the tool reads them, for the paths of `keypads`.
QList<PortRecord> portsThroughVariable(const QStringList& paths)
{
    // The separator is the platform's own, a colon on Unix and a semicolon on Windows.
    qputenv(kExtraPortsVariable, paths.join(QDir::listSeparator()).toLocal8Bit());
    QList<PortRecord> extras;
    // The listing also holds whatever ports this machine has, so the extra ones are picked out;
    // otherwise results would differ between computers.
    for (const PortRecord& port : availablePorts())
        if (port.extra)
            extras << port;
    // Unset before returning, so that later listings in this process do not pick these paths up.
    qunsetenv(kExtraPortsVariable);
    return extras;
}

} // namespace

// QTest runs the private slots in the order declared and feeds each function the rows of its _data
// partner, one call per row. The functions are independent apart from the folder they share.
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
    void probe_data();
    void probe();
    void probeStopsAtTheFirstKeypad();
    void probeCancelled_data();
    void probeCancelled();
    void probeNotThere();
    void nativeSettingsNeverBlockOrReplace_data();
    void nativeSettingsNeverBlockOrReplace();

private:
    // Shared by the functions below, so each name made in it must be free when its test comes.
    // ttyGONE is named by two tests and created by neither; the nodes for native settings get a
    // subfolder per row.
    QTemporaryDir m_dir;
};

void TestPorts::initTestCase()
{
    // When initTestCase fails, QTest runs none of the test functions, so they can use the folder
    // without checking it again.
    QVERIFY(m_dir.isValid());
}

// Each row gives the system's ports, the extra ones, and the names expected after merging, in
// order. The inputs are mostly out of order, so that a list passed through unchanged would fail.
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
    // The digits are compared as text, not as numbers: "com1" is the start of "COM10", and the 1
    // in "COM10" comes before the 2 in "COM2".
    QTest::newRow("COM10 before COM2")
        << QList<PortRecord>{builtIn("COM2"), builtIn("COM10"), builtIn("com1")}
        << QList<PortRecord>{} << QStringList{"com1", "COM10", "COM2"};
    // A slash sorts before letters, so full paths come ahead of the short system names.
    QTest::newRow("extra ports among the system's")
        << QList<PortRecord>{ftdi, builtIn("ttyS0")}
        << QList<PortRecord>{extra("/tmp/ttyV0"), extra("/dev/pts/3")}
        << QStringList{"/dev/pts/3", "/tmp/ttyV0", "ttyS0", "ttyUSB0"};
    QTest::newRow("an extra port named twice")
        << QList<PortRecord>{} << QList<PortRecord>{extra("/dev/pts/3"), extra("/dev/pts/3")}
        << QStringList{"/dev/pts/3"};
    // The names differ, "ttyUSB0" against "/dev/ttyUSB0", so the match has to come from the system
    // location, and the short system name is the one kept.
    QTest::newRow("an extra port that is a listed device")
        << QList<PortRecord>{ftdi} << QList<PortRecord>{extra("/dev/ttyUSB0")}
        << QStringList{"ttyUSB0"};
    // The second argument is the device the link leads to. Neither the name nor the path of the
    // link resembles the listed port; the target alone makes them one.
    QTest::newRow("a link to a listed device")
        << QList<PortRecord>{ftdi}
        << QList<PortRecord>{extra("/dev/serial/by-id/usb-FTDI", "/dev/ttyUSB0")}
        << QStringList{"ttyUSB0"};
    // The platform's constant picks one of two rows with opposite results. In the first, both
    // names tie when compared without case, and the expected order is the one they were given in.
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
    // Merging, removing duplicates and sorting happen in this one call; the checks below look at
    // its result from two sides.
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
    // All records are built-in ports, so that nothing but the name can influence the order.
    QList<PortRecord> records;
    for (const QString& name : names)
        records << builtIn(name);
    // The expected order is computed by sortPortNames instead of being written out, which ties the
    // two functions together: changing the comparison in one of them fails here. For these names
    // it is /dev/pts/4, com1, COM10, COM2, ttyS0, ttyUSB1.
    QCOMPARE(namesOf(listPorts(records, {})), sortPortNames(names));
}

// The rows pin four ranks: extra ports, then ports with USB ids, then ports with a description,
// then bare ones. Inside a rank the order of the input holds, except that extra ports follow their
// extraOrder.
void TestPorts::probeOrder_data()
{
    QTest::addColumn<QList<PortRecord>>("ports");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("USB adapters before built-in ports")
        << QList<PortRecord>{builtIn("ttyS0"), builtIn("ttyS1"),
                             usb("ttyUSB0", "FT232R USB UART", 0x0403, 0x6001)}
        << QStringList{"ttyUSB0", "ttyS0", "ttyS1"};
    // The input is the reverse of the expected order, one port per rank. COM2 has a description
    // but no USB ids, so it falls between COM5 and the bare COM1.
    QTest::newRow("extra ports first, described ports before bare ones")
        << QList<PortRecord>{builtIn("COM1"), builtIn("COM2", "Bluetooth link"),
                             usb("COM5", "USB Serial Port", 0x0403, 0x6001), extra("/dev/pts/7")}
        << QStringList{"/dev/pts/7", "COM5", "COM2", "COM1"};
    // The third argument is the place in the variable. The places 2, 0 and 1 come out as 0, 1, 2,
    // whatever the position in the list or the text of the name.
    QTest::newRow("KTXQZ_PORTS entries in the order given there")
        << QList<PortRecord>{extra("/dev/pts/1", {}, 2), usb("ttyUSB0", "a", 1, 1),
                             extra("/dev/pts/2", {}, 0), extra("/tmp/ttyV0", {}, 1)}
        << QStringList{"/dev/pts/2", "/tmp/ttyV0", "/dev/pts/1", "ttyUSB0"};
    // Different ids give no precedence: two adapters are equal in rank, so the sort has to be
    // stable.
    QTest::newRow("within a kind, the list's order")
        << QList<PortRecord>{usb("ttyUSB0", "a", 1, 1), usb("ttyUSB1", "b", 2, 2)}
        << QStringList{"ttyUSB0", "ttyUSB1"};
    QTest::newRow("nothing") << QList<PortRecord>{} << QStringList{};
}

void TestPorts::probeOrder()
{
    QFETCH(QList<PortRecord>, ports);
    QFETCH(QStringList, order);
    // The member function hides the library function of the same name, so the call needs the
    // namespace. The same holds for portsToAsk and extraPortPaths below.
    QCOMPARE(namesOf(ktxqz::probeOrder(ports)), order);
}

// portsToAsk splits the ports in two groups, and both are expected in probe order. That is why
// ttyS1, which has a description, stands before ttyS0 in either group, although the input has them
// the other way round.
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
    // A description does not make a port worth asking by itself: COM2 has one but no USB ids, so
    // it counts as built-in and nothing is left to ask.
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

// The separator is a column of its own, so that the Unix and the Windows rules are both checked on
// whichever platform runs the test.
void TestPorts::extraPortPaths_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QStringList>("paths");

    // A null value must give an empty list, not a list holding one empty path, as a plain split
    // would.
    QTest::newRow("unset") << QString() << QChar(u':') << QStringList{};
    QTest::newRow("two on Unix") << "/dev/pts/3:/tmp/ttyV0" << QChar(u':')
                                 << QStringList{"/dev/pts/3", "/tmp/ttyV0"};
    // Four separators cut this value into five parts, of which four are empty and dropped.
    QTest::newRow("empty entries skipped")
        << "::/dev/pts/3::" << QChar(u':') << QStringList{"/dev/pts/3"};
    // Without the C++ escapes the second path reads \\.\CNCA0, the Windows device form, which must
    // come through with its backslashes untouched.
    QTest::newRow("Windows separates with semicolons")
        << "COM7;\\\\.\\CNCA0" << QChar(u';') << QStringList{"COM7", "\\\\.\\CNCA0"};
    // Entries are neither split nor trimmed at spaces.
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
    // An empty ordinary file can play the device here, because nothing opens it as a port; the
    // link merely needs an existing target to resolve to.
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString link = m_dir.filePath(QStringLiteral("by-id-link"));
    QVERIFY(QFile::link(target, link));
    const QList<PortRecord> extras = extraPortRecords({link});
    QCOMPARE(extras.size(), 1);
    // The record keeps the path as the user gave it for its name, while the resolved target goes
    // into systemLocation, by which duplicates are found.
    QCOMPARE(extras[0].name, link);
    // The expected path is made canonical too, since the temporary folder may itself be reached
    // through a link.
    QCOMPARE(extras[0].systemLocation, QFileInfo(target).canonicalFilePath());
    // The listed port is given the same resolved location, so the merge must drop the link and
    // keep ttyFAKE0.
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
    // The one usable path stands between two that lead nowhere: a path with no file, and a link
    // whose target does not exist.
    const QList<PortRecord> extras = portsThroughVariable({missing, keypad->portPath(), dangling});
    QCOMPARE(namesOf(extras), QStringList{keypad->portPath()});
    // The place counts the entries of the variable from 0, including those left out: missing has
    // 0, the keypad 1, dangling 2.
    QCOMPARE(extras[0].extraOrder, 1);

    // Set again because portsThroughVariable has cleared it, and this time it must last until
    // availablePorts() is called for the diagnosis below.
    qputenv(kExtraPortsVariable, (missing + u':' + keypad->portPath()).toLocal8Bit());
    // A failing QVERIFY returns from the function at once; the guard clears the variable on that
    // path too.
    const auto unset = qScopeGuard([] { qunsetenv(kExtraPortsVariable); });
    const QString wanted = m_dir.filePath(QStringLiteral("ttyWANTED"));
    // This third path is in neither the folder nor the variable, so the open fails for a missing
    // port and the text has to list the others.
    SerialPortLine line(wanted);
    QVERIFY(!line.open());
    const QString reason = openFailureReason(
        diagnoseOpenFailure(wanted, line.openError(), line.errorString(), availablePorts()));
    // The machine's own ports may be listed as well, so the start of the text and the presence of
    // single names are checked instead of the whole sentence.
    QVERIFY2(reason.startsWith("The port is not there (unplugged?). Ports there now: "),
             qPrintable(reason));
    QVERIFY2(reason.contains(keypad->portPath()), qPrintable(reason));
    QVERIFY2(!reason.contains(missing), qPrintable(reason));
}

void TestPorts::labels_data()
{
    QTest::addColumn<PortRecord>("port");
    QTest::addColumn<QString>("label");

    // The ids are printed as four hexadecimal digits each, with leading zeros, so 0x0403 becomes
    // 0403.
    QTest::newRow("USB adapter") << usb("ttyUSB0", "FT232R USB UART", 0x0403, 0x6001)
                                 << "ttyUSB0 \u2014 FT232R USB UART (0403:6001)";
    PortRecord maker = builtIn("COM4");
    // The manufacturer takes the place of a missing description.
    maker.manufacturer = QStringLiteral("Prolific");
    QTest::newRow("only a manufacturer") << maker << "COM4 \u2014 Prolific";
    // With neither description nor manufacturer the ids follow the dash themselves, without the
    // brackets they have after a description.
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
    // The array must keep the order of the list, since the checks below reach the ports by index:
    // adapter, built-in port, extra port.
    const QByteArray text = portsJson(ports);
    // The text ends its last line, as is usual for output that goes to a terminal or a pipe.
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
    // The ids are strings of four hexadecimal digits. As a JSON number 0x0403 would read 1027,
    // which nobody would recognise as the id.
    QCOMPARE(adapter["vendor_id"].toString(), "0403");
    QCOMPARE(adapter["product_id"].toString(), "6001");
    QCOMPARE(adapter["extra"].toBool(), false);
    // A port without USB ids gives null, so that a reader of the JSON cannot take it for an
    // adapter with the id 0000.
    QVERIFY(array[1].toObject()["vendor_id"].isNull());
    QVERIFY(array[1].toObject()["product_id"].isNull());
    QCOMPARE(array[2].toObject()["extra"].toBool(), true);
}

// The outcomes are stored as int, a type QTest can compare and print in a list without further
// help. Their number equals the number of simulators a row starts.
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
    // Bytes did arrive, so the port is not silent, but a reply that lacks its end is not accepted
    // as a keypad's.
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
        // The second simulator is given its own series and revision, 3 and c, so the text "QZ
        // keypad 3c" further down can have come from this one alone.
        second = startKeypad({}, '3', 'c');
        QVERIFY(second);
        paths << second->portPath();
    }
    // Asked in the order KTXQZ_PORTS gives them in the list.
    const QList<PortRecord> ports = portsThroughVariable(paths);
    // The list is sorted as text, which need not be the order of the paths: /dev/pts/10 comes
    // before /dev/pts/9.
    QCOMPARE(namesOf(ports), sortPortNames(paths));
    QList<PortRecord> order;
    for (const QString& path : paths)
        order << *findPort(ports, path);

    RecordingProbeView view;
    // AllPorts makes the search go on after a keypad has answered; the row with two keypads
    // depends on it.
    const ProbeReport report = probePorts(order, ProbeUntil::AllPorts, &view);
    QCOMPARE(view.asked, paths);
    QCOMPARE(report.cancelled, false);
    QList<int> got;
    for (const ProbeAnswer& answer : report.answers)
        got << int(answer.outcome);
    QCOMPARE(got, outcomes);
    if (outcomes.last() == int(ProbeOutcome::Keypad) && secondKeypad)
        QCOMPARE(keypadFoundText(report.answers.last()), "QZ keypad 3c on " + second->portPath());
    // Of the rows above, this applies to the reply without its carriage return, the one with no
    // keypad at all.
    if (report.keypads().isEmpty())
        QCOMPARE(noKeypadText(report), "No QZ keypad answered on " + paths.join(", ") + ".");

    // One getrev each and nothing else; every port is free again afterwards.
    for (const auto* keypad : {first.get(), second.get()}) {
        if (!keypad)
            continue;
        const auto exchanges = keypad->exchanges();
        // The count also shows that a silent or garbled port is not asked a second time.
        QCOMPARE(int(exchanges.size()), 1);
        QCOMPARE(exchanges.front().request, framedText("@@@getrev\r"));
        // Opening the port here fails if the probe still holds it or has left its lock behind.
        QSerialPort again(keypad->portPath());
        QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
    }
}

void TestPorts::probeStopsAtTheFirstKeypad()
{
    auto first = startKeypad();
    auto second = startKeypad();
    QVERIFY(first && second);
    // The records are made straight from the paths, so they stay in the order given; going through
    // the listing would sort them, and the second simulator might be asked first.
    const QList<PortRecord> ports = extraPortRecords({first->portPath(), second->portPath()});
    // The view is optional: a null pointer means nothing is shown and nobody can cancel.
    const ProbeReport report = probePorts(ports, ProbeUntil::FirstKeypad, nullptr);
    QCOMPARE(report.answers.size(), 1);
    QCOMPARE(report.keypads().first().port.name, first->portPath());
    // Stopping means that the next port receives no byte of a request, not just that its answer is
    // dropped.
    QCOMPARE(second->requestCount(), 0);
}

// A port is shown first and asked afterwards, and Cancel is looked at in between. With 1 no port
// has been asked yet; with 2 the first has been asked and the second merely shown.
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
    // The port shown at the moment of the cancel is still among those shown, so there is one more
    // name here than there are answers.
    QCOMPARE(view.asked, namesOf(ports).mid(0, cancelWhile));
    QCOMPARE(report.answers.size(), cancelWhile - 1);
    // For cancelWhile 1 this is 0 requests, for 2 it is 1.
    QCOMPARE(first->requestCount(), cancelWhile - 1);
    QCOMPARE(second->requestCount(), 0);
    // The pseudo-terminal's path is known only at run time, so the row carries S1 in its place.
    QCOMPARE(noKeypadText(report), QString(message).replace("S1", first->portPath()));
}

void TestPorts::probeNotThere()
{
    // A port that went after the list was read is "not there", not one that did not answer;
    // the ports left alone are named with the way to ask them.
    auto silent = startKeypad({"silent@1"});
    QVERIFY(silent);
    ProbePlan plan;
    // This record is made by hand, because the listing would leave out a path that leads nowhere;
    // it stands for a port that vanished between listing and asking.
    plan.asked = {extra(m_dir.filePath(QStringLiteral("ttyGONE"))),
                  extraPortRecords({silent->portPath()}).value(0)};
    plan.notAsked = {builtIn("ttyS0"), builtIn("ttyS1")};
    RecordingProbeView view;
    // Given a plan instead of a list, probePorts carries the plan's notAsked ports over into the
    // report, where noKeypadText finds them.
    const ProbeReport report = probePorts(plan, ProbeUntil::FirstKeypad, &view);
    // A port that is not there does not end the search: the silent one after it is still asked.
    QCOMPARE(report.answers.size(), 2);
    QCOMPARE(report.answers[0].outcome, ProbeOutcome::NotThere);
    QCOMPARE(probeAnswerText(report.answers[0]), "not there");
    // The text keeps three groups apart: ports that did not answer, ports not there, and ports not
    // asked, the last with the caller's hint in brackets.
    QCOMPARE(noKeypadText(report, "--probe-all asks them too"),
             "No QZ keypad answered on " + silent->portPath() +
                 ". Not there: " + m_dir.filePath("ttyGONE") +
                 ". Not asked (built-in ports; --probe-all asks them too): ttyS0, ttyS1.");
    // Without the silent answer no port was really asked, so the sentence must begin with "found"
    // instead of "answered on" and an empty list.
    ProbeReport onlyGone = report;
    onlyGone.answers.removeLast();
    onlyGone.notAsked.clear();
    QCOMPARE(noKeypadText(onlyGone),
             "No QZ keypad found. Not there: " + m_dir.filePath("ttyGONE") + ".");
}

void TestPorts::nativeSettingsNeverBlockOrReplace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to a device node") << "device-link";
    QTest::newRow("a folder") << "folder";
}

void TestPorts::nativeSettingsNeverBlockOrReplace()
{
    QFETCH(QString, kind);
    // Each row has its own configuration folder, so the node left by one row cannot stand in the
    // way of the next.
    const QString config = m_dir.filePath("config-" + kind);
    QVERIFY(QDir().mkpath(config + "/Vantrel"));
    const QString file = config + "/Vantrel/KTX-QZ.conf";
    const QString device = config + "/device";
    if (kind == "fifo") {
        QVERIFY(nodes::makeFifo(file));
    } else if (kind == "device-link") {
        QVERIFY(nodes::makeNullDevice(device));
        QVERIFY(QFile::link(device, file));
    } else {
        // A folder takes the very place where the settings file would be.
        QVERIFY(QDir().mkpath(file));
    }
    // qgetenv gives a null array for a variable that is not set and an empty one for a variable
    // set to nothing; the guard uses the difference to restore either state.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const auto restoreConfig = qScopeGuard([&] {
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    // Checked before anything is loaded or saved, so that the calls below cannot reach the
    // settings of whoever runs the test.
    QCOMPARE(nativeSettingsFile(), file);
    // Four messages for four calls: load and save of the port, save and load of the options. QTest
    // fails the function if an announced message does not come, so each call has to warn.
    for (int i = 0; i < 4; ++i)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("KTX-QZ.conf is not a regular file; the window "
                                                "goes on with its default port and options"));

    // Loaded on a thread of its own, so that a load waiting for the FIFO's writer fails the
    // test instead of hanging it.
    NativePortMemory ports;
    // The lambda uses ports by reference, and the future of std::async waits for its thread when
    // destroyed. Declared after ports, it goes first, so the thread cannot outlive the object it
    // uses.
    auto loaded = std::async(std::launch::async, [&] { return ports.load(); });
    if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A writer that comes and goes lets the waiting open end, and the thread with it.
        const int writer = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        // QFAIL returns from the function, and the future's destructor then waits for the thread;
        // that is why the writer has to come before it.
        QFAIL("loading the remembered port waited on the settings file");
    }
    QCOMPARE(loaded.get(), QString());
    ports.save(QStringLiteral("ttyUSB7"));
    NativeOptionMemory options;
    WindowOptions on;
    // A value other than the default, so that a save which did get through would show up in the
    // load below.
    on.backupBeforeWriting = true;
    options.save(on);
    QVERIFY(!options.load().backupBeforeWriting); // the defaults

    // Nothing was replaced: the node, the link and the folder are what they were.
    if (kind == "device-link") {
        // A save that writes a temporary file and renames it over the old one would have put a
        // regular file where the link was.
        QVERIFY(QFileInfo(file).isSymLink());
        QCOMPARE(nodes::kindOf(device), nodes::Kind::CharacterDevice);
    } else {
        QCOMPARE(nodes::kindOf(file), kind == "fifo" ? nodes::Kind::Fifo : nodes::Kind::Directory);
    }
}

QTEST_GUILESS_MAIN(TestPorts)
#include "tst_ports.moc"
