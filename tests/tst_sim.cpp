// The simulated keypad's answers, request by request, without a pseudo-terminal: what it
// replies and what its memory holds afterwards; and the options ktx-qz-sim refuses.
#include "sim/keypad_memory.h"
#include "temporary_home.h"

#include <QProcess>
#include <QTest>

using namespace ktxqz;

class TestSim : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void refusedWriteLeavesMemory();
    void executableRefusesOptions_data();
    void executableRefusesOptions();
};

void TestSim::answers_data()
{
    // All requests of a row go to one keypad in order, so a later reply shows what the earlier
    // requests left behind.
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QList<QByteArray>>("replies"); // one per request; empty: no reply

    using L = QList<QByteArray>;
    QTest::newRow("getrev answers series and revision") << L{"@@@getrev\r"} << L{"2c\r"};
    // A reply to readmem has three digits padded with zeros: the stored 9 comes back as "009". An
    // accepted setmem answers "F".
    QTest::newRow("readmem answers the stored byte")
        << L{"@@@readmem007\r", "@@@setmem007042\r", "@@@readmem007\r"} << L{"009", "F", "042"};
    // Memory ends at location 119, so 120 is the first one outside it. Reading there still gets a
    // reply, unlike a malformed request.
    QTest::newRow("readmem past the memory") << L{"@@@readmem120\r"} << L{"000"};
    // Location 100 starts at 0 in answers(), so "000" after the "E" shows that the refused byte
    // was not stored.
    QTest::newRow("setmem at 100 without the guard write")
        << L{"@@@setmem100001\r", "@@@readmem100\r"} << L{"E", "000"};
    // The guard write is byte 165 to location 250. It lets 200 into location 119, and that setmem
    // uses it up: the next one is refused and 119 still reads 200.
    QTest::newRow("the guard write opens one setmem at 100 and above")
        << L{"@@@setmem250165\r", "@@@setmem119200\r", "@@@setmem119201\r", "@@@readmem119\r"}
        << L{"F", "F", "E", "200"};
    // Location 5 needs no guard, yet writing it spends the open one, so the setmem at 100 that
    // follows gets "E".
    QTest::newRow("any other setmem after the guard write closes it")
        << L{"@@@setmem250165\r", "@@@setmem005001\r", "@@@setmem100001\r"} << L{"F", "F", "E"};
    QTest::newRow("initmems restores the defaults and closes the guard")
        << L{"@@@setmem007042\r", "@@@setmem250165\r", "@@@initmems\r", "@@@readmem007\r",
             "@@@setmem100001\r"}
        << L{"F", "F", "F", "000", "E"}; // the factory default of 007 is 0
    // 120 is one past the last location and 256 one past the largest byte. Both are answered with
    // "E", not with silence.
    QTest::newRow("setmem past the memory or a byte")
        << L{"@@@setmem120001\r", "@@@setmem005256\r"} << L{"E", "E"};
    // The first lacks the @@@ prefix, the second names no known command, and the third gives its
    // location one digit instead of three.
    QTest::newRow("not a request, or an unknown command")
        << L{"junk\r", "@@@reboot\r", "@@@readmem7\r"} << L{"", "", ""};
}

void TestSim::answers()
{
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QList<QByteArray>, replies);
    // These three bytes are set by hand so that the rows' expected replies do not depend on the
    // defaults.
    Image image = DefaultImage;
    image[7] = 9;
    image[100] = 0;
    image[119] = 0;
    sim::KeypadMemory keypad(image, '2', 'c');
    for (int i = 0; i < requests.size(); ++i)
        QCOMPARE(keypad.answer(requests[i]).reply, replies[i]);
}

void TestSim::refusedWriteLeavesMemory()
{
    sim::KeypadMemory keypad;
    const sim::Answer refused = keypad.answer("@@@setmem100001\r");
    QCOMPARE(refused.reply, QByteArray("E"));
    QVERIFY(!refused.written);
    QVERIFY(refused.note.contains(QLatin1String("without the guard write")));
    // The whole image is compared, so a byte stored at a wrong location would show as well.
    QCOMPARE(keypad.image(), DefaultImage);

    QVERIFY(keypad.answer("@@@setmem250165\r").reply == "F");
    QVERIFY(keypad.guardArmed());
    const sim::Answer kept = keypad.answer("@@@setmem100001\r");
    QVERIFY(kept.written);
    // The accepted write closed the guard again, so each setmem at 100 or above needs a guard
    // write of its own.
    QVERIFY(!keypad.guardArmed());
    QCOMPARE(keypad.image()[100], std::uint8_t(1));
}

void TestSim::executableRefusesOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A part of the expected error text, looked for anywhere in the standard error output.
    QTest::addColumn<QString>("message");
    QTest::newRow("series of two characters")
        << QStringList{"--series", "12"} << "--series takes one ASCII character";
    QTest::newRow("revision outside ASCII")
        << QStringList{"--revision", QStringLiteral("\u00e9")} << "--revision takes one ASCII";
    QTest::newRow("fault of no kind") << QStringList{"--fault", "nonsense@1"} << "bad fault";
    // Both options are wrong here; the message expected is the fault's, which fixes the order of
    // the checks.
    QTest::newRow("a bad fault before a bad count")
        << QStringList{"--count", "0", "--fault", "nonsense@1"} << "bad fault";
    QTest::newRow("no keypads") << QStringList{"--count", "0"} << "--count takes a number";
    QTest::newRow("more than 64 keypads")
        << QStringList{"--count", "65"} << "--count takes a number from 1 to 64";
    QTest::newRow("count not a number") << QStringList{"--count", "two"} << "--count takes";
    // Each option is valid by itself; it is the combination that is refused.
    QTest::newRow("TCP with many keypads")
        << QStringList{"--count", "2", "--tcp", "0"} << "serve one keypad";
    QTest::newRow("RFC 2217 with a control file")
        << QStringList{"--control", "unplugged", "--rfc2217", "0"} << "serve one keypad";
}

void TestSim::executableRefusesOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Declared before the process so that it outlives it: the simulator runs with this folder as
    // its working directory.
    const TemporaryHome home;
    QVERIFY(home.isValid());
    QProcess simulator;
    simulator.setWorkingDirectory(home.dir.path());
    simulator.start(QStringLiteral(KTXQZ_SIM_PATH), arguments);
    QVERIFY(simulator.waitForStarted());
    // Refused options make the program exit at once, while accepted ones leave it serving, so
    // running into the ten seconds means the options were taken.
    if (!simulator.waitForFinished(10000)) {
        simulator.kill(); // it took the options and started a keypad
        // Waits for the killed process to end, because QFAIL returns and destroys the QProcess,
        // which should not still be running then.
        simulator.waitForFinished();
        QFAIL("the simulator started");
    }
    QCOMPARE(simulator.exitCode(), 1);
    QVERIFY(simulator.readAllStandardOutput().isEmpty()); // no port was opened
    const QString err = QString::fromLocal8Bit(simulator.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
