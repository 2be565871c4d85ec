// A first run without a keypad: Keypad > Use Simulated Keypad and --demo start the project's
// simulator (the real ktx-qz-sim executable), select its port marked as simulated in the port
// box and the caption, work with it like a keypad, and stop it by its process id when the
// window closes. A simulator that cannot be started is said and changes nothing.
#include "app/port_combo_box.h"
#include "test_window.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>

using namespace ktxqz;

namespace {

// True while a process `pid` exists (a child this run has not yet reaped counts).
bool processExists(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

} // namespace

class TestDemoWindow : public QObject {
    Q_OBJECT

private slots:
    void simulatedKeypadUsedAndStopped_data();
    void simulatedKeypadUsedAndStopped();
    void simulatorNotThere();
};

void TestDemoWindow::simulatedKeypadUsedAndStopped_data()
{
    QTest::addColumn<bool>("fromCommandLine");
    QTest::newRow("Keypad > Use Simulated Keypad") << false;
    QTest::newRow("--demo") << true;
}

void TestDemoWindow::simulatedKeypadUsedAndStopped()
{
    QFETCH(bool, fromCommandLine);
    TestWindow t;
    t.simulatorProgram = QStringLiteral(KTXQZ_SIM_PATH);
    TMain& w = t.open(fromCommandLine ? QStringList{"--demo"} : QStringList{});
    if (!fromCommandLine) {
        QCOMPARE(w.comPort(), "COM1");
        QCOMPARE(w.simulatorProcessId(), 0);
        auto* item = t.child<QAction>("UseSimulatedKeypadMenuItem");
        QVERIFY(item->isEnabled());
        item->trigger();
    }
    QVERIFY2(t.prompter.records.isEmpty(), "no message on a good start");
    const qint64 pid = w.simulatorProcessId();
    QVERIFY(processExists(pid));

    // Selected, and marked as simulated where the port shows and in the caption.
    QVERIFY2(w.comPort().startsWith("/dev/"), qPrintable(w.comPort()));
    auto* box = t.child<PortComboBox>("ComPortComboBox");
    QCOMPARE(box->currentText(), w.comPort());
    QCOMPARE(box->currentData(PortComboBox::BoxTextRole).toString(), "Sim.");
    QStyleOptionComboBox field;
    field.initFrom(box);
    QVERIFY(box->fontMetrics().horizontalAdvance("Sim.") <=
            box->style()
                ->subControlRect(QStyle::CC_ComboBox, &field, QStyle::SC_ComboBoxEditField, box)
                .width()); // shown whole in the box's designed width
    QCOMPARE(box->currentData(PortComboBox::LabelRole).toString(),
             w.comPort() + QStringLiteral(" \u2014 simulated keypad"));
    QCOMPARE(w.windowTitle(), "KTX-QZ keypad programmer \u2014 simulated keypad");
    if (!fromCommandLine) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QDir().mkpath(QStringLiteral(KTXQZ_SCREENSHOT_DIR));
        QVERIFY(w.grab().save(QStringLiteral(KTXQZ_SCREENSHOT_DIR "/demo-simulated-keypad.png")));
    }

    // It answers as a keypad does.
    t.child<QPushButton>("GetSeriesButton")->click();
    QVERIFY(t.prompter.records.isEmpty());
    QCOMPARE(t.child<QLineEdit>("SeriesEdit")->text(), "1a");

    // Closing the window stops the very process it started; the pseudo-terminal is not the
    // port remembered.
    w.close();
    QVERIFY(!processExists(pid));
    QCOMPARE(w.simulatorProcessId(), 0);
    QCOMPARE(t.portMemory.stored, "COM1");
}

void TestDemoWindow::simulatorNotThere()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    TestWindow t;
    t.simulatorProgram = folder.filePath(QStringLiteral("ktx-qz-sim")); // never made
    TMain& w = t.open();
    t.child<QAction>("UseSimulatedKeypadMenuItem")->trigger();
    QCOMPARE(t.prompter.records.size(), 1);
    QVERIFY2(t.prompter.records[0].text.contains("did not start"),
             qPrintable(t.prompter.records[0].text));
    QCOMPARE(w.comPort(), "COM1");
    QCOMPARE(w.windowTitle(), "KTX-QZ keypad programmer");
    QCOMPARE(w.simulatorProcessId(), 0);

    // Without a simulator beside the tool the item is off.
    TestWindow none;
    none.open();
    QVERIFY(!none.child<QAction>("UseSimulatedKeypadMenuItem")->isEnabled());
}

QTEST_MAIN(TestDemoWindow)
#include "tst_demo_window.moc"
