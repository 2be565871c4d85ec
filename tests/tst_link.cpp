// The keypad link against the keypad simulator on a pseudo-terminal, through the real
// QSerialPort code: framing, one exchange on the wire, the control lines, the read timing
// rules, and the installer's simulator executable.
#include "keypad_fixture.h"
#include "link/control_lines.h"
#include "link/keypad_commands.h"
#include "link/link_error.h"
#include "link/transactions.h"
#include "timing_bounds.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

using namespace ktxqz;

Q_DECLARE_METATYPE(ktxqz::ControlLinesVerdict)

class TestLink : public QObject {
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void parityNotChecked();
    void requestOnTheWire();
    void readmemArithmetic();
    void faultParsing();
    void controlLinesRule_data();
    void controlLinesRule();
    void pseudoTerminalHasNoControlLines();
    void readTiming_data();
    void readTiming();
    void hangUpEndsTransfersAtOnce();
    void simulatorExecutable();
};

void TestLink::framing_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("wire");
    QTest::newRow("commercial at") << 0x40 << 0x40;
    QTest::newRow("digit zero") << 0x30 << 0xB0;
    QTest::newRow("digit one") << 0x31 << 0x31;
    QTest::newRow("small e") << 0x65 << 0xE5;
    QTest::newRow("capital A") << 0x41 << 0xC1;
    QTest::newRow("carriage return") << 0x0D << 0x0D;
    QTest::newRow("null") << 0x00 << 0x80;
    QTest::newRow("delete") << 0x7F << 0x7F;
    QTest::newRow("framed A stays") << 0xC1 << 0xC1;
    QTest::newRow("framed null stays") << 0x80 << 0x80;
    QTest::newRow("BF stays") << 0xBF << 0xBF;
    QTest::newRow("3F becomes BF") << 0x3F << 0xBF;
}

void TestLink::framing()
{
    QFETCH(int, given);
    QFETCH(int, wire);
    QCOMPARE(int(withOddParity(std::uint8_t(given))), wire);
    QCOMPARE(int(withOddParity(std::uint8_t(wire))), wire); // framing twice changes nothing
    QCOMPARE(int(stripParity(std::uint8_t(wire))), given & 0x7F);
}

void TestLink::parityNotChecked()
{
    QCOMPARE(int(stripParity(0xC6)), int('F')); // the wrong parity bit is not checked
}

void TestLink::requestOnTheWire()
{
    // The whole request on the wire, as the keypad receives it.
    KeypadFixture k;
    QVERIFY(k.start());
    QVERIFY(k.line.open());
    Request<10> request = kGetrevRequest;
    QCOMPARE(SendWithParity(k.line, request.data(), 10), 10);
    char reply[3];
    QCOMPARE(ReceiveStripped(k.line, reply, 3), 3);
    QCOMPARE(k.simulator->exchanges().at(0).request, QByteArray::fromHex("40404067E5F4F2E5760D"));
    QCOMPARE(QByteArray(request.data(), 10), QByteArray::fromHex("40404067E5F4F2E5760D"));
}

void TestLink::readmemArithmetic()
{
    // A reply is a value only as three ASCII digits of at most 255.
    QCOMPARE(readmemValue('0', '6', '4'), std::optional<std::uint8_t>(64));
    QCOMPARE(readmemValue('2', '5', '5'), std::optional<std::uint8_t>(255));
    QCOMPARE(readmemValue('0', '0', '0'), std::optional<std::uint8_t>(0));
    const char* notValues[] = {"256",
                               "300",
                               "999",
                               "\x15~:",
                               "\r00",
                               " 64",
                               "6 4",
                               "0:0",
                               "/00",
                               ("\xb0"
                                "64")}; // one reply: a byte above ASCII, then "64"
    for (const char* reply : notValues)
        QVERIFY2(!readmemValue(reply[0], reply[1], reply[2]), reply);

    char setmem[16];
    std::copy(kSetmemTemplate.begin(), kSetmemTemplate.end(), setmem);
    putDigits(setmem, kSetmemLocationAt, 5);
    putDigits(setmem, kSetmemValueAt, 255);
    QCOMPARE(QByteArray(setmem, 16), QByteArray("@@@setmem005255\r"));
}

void TestLink::faultParsing()
{
    const auto late = sim::parseFault("late@3:700");
    QVERIFY(late);
    QCOMPARE(late->kind, sim::FaultKind::Late);
    QCOMPARE(late->request, 3);
    QCOMPARE(late->argument, 700);
    QCOMPARE(sim::parseFault("stale@0")->request, 0);
    for (const char* bad : {"silent", "bogus@1", "silent@0", "short@x", "late@2:-5"}) {
        QString error;
        QVERIFY2(!sim::parseFault(QString::fromLatin1(bad), &error), bad);
        QVERIFY(!error.isEmpty());
    }
}

void TestLink::controlLinesRule_data()
{
    using V = ControlLinesVerdict;
    QTest::addColumn<bool>("switchedOff");
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<bool>("readBack");
    QTest::addColumn<bool>("dtrOn");
    QTest::addColumn<bool>("rtsOn");
    QTest::addColumn<V>("verdict");
    QTest::addColumn<bool>("opens");
    const auto none = QSerialPort::NoError;
    const auto unsupported = QSerialPort::UnsupportedOperationError;
    const auto unknown = QSerialPort::UnknownError;
    QTest::newRow("real port, both switched off")
        << true << none << false << false << false << V::Off << true;
    QTest::newRow("pseudo-terminal on Linux: unsupported, nothing to read back")
        << false << unsupported << false << false << false << V::NoControlLines << true;
    QTest::newRow("pseudo-terminal under wine: unknown error, nothing to read back")
        << false << unknown << false << false << false << V::NoControlLines << true;
    QTest::newRow("refused, but both read back off")
        << false << unknown << true << false << false << V::Off << true;
    QTest::newRow("real port, DTR stuck on")
        << false << unknown << true << true << false << V::StuckOn << false;
    QTest::newRow("real port, RTS stuck on")
        << false << unsupported << true << false << true << V::StuckOn << false;
    QTest::newRow("device gone") << false << QSerialPort::ResourceError << false << false << false
                                 << V::Failed << false;
    QTest::newRow("no permission")
        << false << QSerialPort::PermissionError << true << false << false << V::Failed << false;
}

void TestLink::controlLinesRule()
{
    QFETCH(bool, switchedOff);
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, readBack);
    QFETCH(bool, dtrOn);
    QFETCH(bool, rtsOn);
    QFETCH(ControlLinesVerdict, verdict);
    QFETCH(bool, opens);
    const ControlLinesVerdict got = judgeControlLines({switchedOff, error, readBack, dtrOn, rtsOn});
    QCOMPARE(got, verdict);
    QCOMPARE(controlLinesAllowOpen(got), opens);
}

void TestLink::pseudoTerminalHasNoControlLines()
{
    // The simulator's pseudo-terminal refuses DTR and RTS and cannot report them: it opens as a
    // line without control lines, not as one whose lines are off.
    KeypadFixture k;
    QVERIFY(k.start());
    QVERIFY2(k.line.open(), qPrintable(k.line.errorString()));
    QCOMPARE(k.line.controlLines(), ControlLinesVerdict::NoControlLines);
}

void TestLink::readTiming_data()
{
    // A getrev request, then one read of its three-byte reply. The rows tell which rule ended
    // the read: at least the rule's own time, and less than the time at which the next rule
    // would have ended it ("quiet" is a quiet machine's bound, stretched on a busy one).
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("readConstant");
    QTest::addColumn<bool>("pace");
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<int>("quiet");
    QTest::addColumn<int>("competingRule");
    const int never = std::numeric_limits<int>::max();
    // The count rule against the 50 ms gap after the last byte.
    QTest::newRow("count reached at once") << QStringList{} << 500 << false << 3 << 0 << 45 << 50;
    // Wire time at 9600 bit/s: the request's 10 bytes and the reply's 3 take 13.5 ms.
    QTest::newRow("paced at 9600 bit/s") << QStringList{} << 500 << true << 3 << 13 << 60 << never;
    // The gap rule against the total deadline (50 x 3 + 500 ms).
    QTest::newRow("gap after a byte ends it")
        << QStringList{"short@1"} << 500 << false << 2 << 48 << 250 << 648;
    QTest::newRow("gaps under 50 ms keep it going")
        << QStringList{"slow@1:30"} << 500 << false << 3 << 58 << 300 << 648;
    // The gap rule against the next byte, 150 ms after the first.
    QTest::newRow("a gap over 50 ms ends it")
        << QStringList{"slow@1:150"} << 500 << false << 1 << 48 << 148 << 148;
    // The total deadline, with nothing later to tell it from.
    QTest::newRow("total deadline")
        << QStringList{"silent@1"} << 500 << false << 0 << 648 << 1000 << never;
    QTest::newRow("total deadline during a send")
        << QStringList{"silent@1"} << 1000 << false << 0 << 1148 << 1500 << never;
    QTest::newRow("late within the deadline")
        << QStringList{"late@1:300"} << 500 << false << 3 << 298 << 600 << 648;
    QTest::newRow("late past the deadline")
        << QStringList{"late@1:1200"} << 500 << false << 0 << 648 << 1000 << never;
}

void TestLink::readTiming()
{
    QFETCH(QStringList, faults);
    QFETCH(int, readConstant);
    QFETCH(bool, pace);
    QFETCH(int, received);
    QFETCH(int, atLeast);
    QFETCH(int, quiet);
    QFETCH(int, competingRule);
    KeypadFixture k;
    sim::SimulatorOptions options;
    options.pace = pace;
    QVERIFY(k.start(faults, options));
    k.line.setReadTotalConstant(readConstant);
    QVERIFY(k.line.open());
    Request<10> request = kGetrevRequest;
    char reply[3] = {};
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(SendWithParity(k.line, request.data(), 10), 10);
    QCOMPARE(ReceiveStripped(k.line, reply, 3), received);
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= atLeast && elapsed < upperBound(quiet, competingRule),
             qPrintable(QString::number(elapsed)));
    if (received == 3)
        QCOMPARE(QByteArray(reply, 3), "1a\r");
}

void TestLink::hangUpEndsTransfersAtOnce()
{
    // The far end hangs up halfway through a reply: the read ends at once, and so does every
    // later read or write, instead of waiting out its deadline.
    KeypadFixture k;
    QVERIFY(k.start({"hangup@2"}));
    QVERIFY(k.line.open());
    QVERIFY(GetSeries(k.line, k.model) == LinkError::None);
    Request<14> request = kReadmemTemplate;
    char reply[3];
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(SendWithParity(k.line, request.data(), 14), 14);
    QVERIFY(ReceiveStripped(k.line, reply, 3) < 3);
    QVERIFY(SendWithParity(k.line, request.data(), 14) < 14);
    QCOMPARE(ReceiveStripped(k.line, reply, 3), 0);
    QCOMPARE(k.line.bytesWaiting(), 0);
    // Well before the first read's own deadline (50 x 3 + 500 ms).
    QVERIFY2(timer.elapsed() < upperBound(300, 650), qPrintable(QString::number(timer.elapsed())));
    QVERIFY(k.simulator->hungUp());
    k.line.close();
    QVERIFY(!k.line.connected());
}

void TestLink::simulatorExecutable()
{
    // The installer's simulator: prints its path, keeps its memory in a file, logs every
    // exchange, and ends cleanly on SIGTERM.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString memoryFile = dir.filePath("keypad.mem");
    const QString logFile = dir.filePath("keypad.log");
    QProcess simulator;
    simulator.start(QStringLiteral(KTXQZ_SIM_PATH),
                    {"--memory", memoryFile, "--log", logFile, "--revision", "b", "--link",
                     dir.filePath("qz")});
    QVERIFY(simulator.waitForStarted());
    QVERIFY(simulator.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    QVERIFY(path.startsWith("/dev/"));

    SerialPortLine line(dir.filePath("qz")); // through the symbolic link
    Image image = DefaultImage;
    image[6] = 42;
    TransactionProgress quiet;
    const TransactionResult sent = sendSettings(line, quiet, image, false);
    QCOMPARE(sent, TransactionResult(LinkError::None));
    QCOMPARE(seriesText(sent.series(), sent.revision()), "1b");

    simulator.terminate();
    QVERIFY(simulator.waitForFinished(5000));
    QCOMPARE(simulator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(simulator.exitCode(), 0);
    QVERIFY(!QFile::exists(dir.filePath("qz")));

    QFile memory(memoryFile);
    QVERIFY(memory.open(QIODevice::ReadOnly | QIODevice::Text));
    const QList<QByteArray> lines = memory.readAll().split('\n');
    QCOMPARE(lines.at(6), "006 042");
    QCOMPARE(lines.at(7), "007 000");
    QFile log(logFile);
    QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(log.readAll().count('\n'), 35);

    // A memory file that is there is loaded.
    QProcess again;
    again.start(QStringLiteral(KTXQZ_SIM_PATH), {"--memory", memoryFile});
    QVERIFY(again.waitForReadyRead(5000));
    SerialPortLine second(QString::fromLocal8Bit(again.readLine()).trimmed());
    const KeypadRead read = getSettings(second, quiet);
    QCOMPARE(read.result, TransactionResult(LinkError::None));
    QCOMPARE(int(read.bytes[6]), 42);
    again.terminate();
    QVERIFY(again.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
