// The simulated keypad's answers, request by request, without a pseudo-terminal: what it
// replies and what its memory holds afterwards.
#include "sim/keypad_memory.h"

#include <QTest>

using namespace ktxqz;

class TestSim : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void refusedWriteLeavesMemory();
};

void TestSim::answers_data()
{
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QList<QByteArray>>("replies"); // one per request; empty: no reply

    using L = QList<QByteArray>;
    QTest::newRow("getrev answers series and revision") << L{"@@@getrev\r"} << L{"2c\r"};
    QTest::newRow("readmem answers the stored byte")
        << L{"@@@readmem007\r", "@@@setmem007042\r", "@@@readmem007\r"} << L{"009", "F", "042"};
    QTest::newRow("readmem past the memory") << L{"@@@readmem120\r"} << L{"000"};
    QTest::newRow("setmem at 100 without the guard write")
        << L{"@@@setmem100001\r", "@@@readmem100\r"} << L{"E", "000"};
    QTest::newRow("the guard write opens one setmem at 100 and above")
        << L{"@@@setmem250165\r", "@@@setmem119200\r", "@@@setmem119201\r", "@@@readmem119\r"}
        << L{"F", "F", "E", "200"};
    QTest::newRow("any other setmem after the guard write closes it")
        << L{"@@@setmem250165\r", "@@@setmem005001\r", "@@@setmem100001\r"} << L{"F", "F", "E"};
    QTest::newRow("initmems restores the defaults and closes the guard")
        << L{"@@@setmem007042\r", "@@@setmem250165\r", "@@@initmems\r", "@@@readmem007\r",
             "@@@setmem100001\r"}
        << L{"F", "F", "F", "000", "E"}; // the factory default of 007 is 0
    QTest::newRow("setmem past the memory or a byte")
        << L{"@@@setmem120001\r", "@@@setmem005256\r"} << L{"E", "E"};
    QTest::newRow("not a request, or an unknown command")
        << L{"junk\r", "@@@reboot\r", "@@@readmem7\r"} << L{"", "", ""};
}

void TestSim::answers()
{
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QList<QByteArray>, replies);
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
    QCOMPARE(keypad.image(), DefaultImage);

    QVERIFY(keypad.answer("@@@setmem250165\r").reply == "F");
    QVERIFY(keypad.guardArmed());
    const sim::Answer kept = keypad.answer("@@@setmem100001\r");
    QVERIFY(kept.written);
    QVERIFY(!keypad.guardArmed());
    QCOMPARE(keypad.image()[100], std::uint8_t(1));
}

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
