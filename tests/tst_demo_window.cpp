// A first run without a keypad: Keypad > Use Simulated Keypad and --demo start the project's
// simulator (the real ktx-qz-sim executable), select its port marked as simulated in the port
// box and the caption, work with it like a keypad, and stop it by its process id when the
// window closes. A simulator that cannot be started is said and changes nothing.
#include "app/port_combo_box.h"
#include "test_window.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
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

// A process that has ended but was not yet reaped by its new parent counts as ended.
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z';
}

// The children of process `parent`, from /proc.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
            children << pid;
    }
    return children;
}

} // namespace

class TestDemoWindow : public QObject {
    Q_OBJECT

private slots:
    void simulatedKeypadUsedAndStopped_data();
    void simulatedKeypadUsedAndStopped();
    void simulatorNotThere();
    void simulatorEndsWithAKilledWindow_data();
    void simulatorEndsWithAKilledWindow();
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
    // Messages name it as what it is, not by its pseudo-terminal.
    w.CompareWithKeypadClick();
    QCOMPARE(t.prompter.records.size(), 1);
    const QString said = t.prompter.records.takeFirst().text;
    QVERIFY2(said.contains(u"simulated keypad", Qt::CaseInsensitive) && !said.contains(u"/dev/"),
             qPrintable(said));

    // Program Many offers it with the other ports of the port box, named as what it is.
    t.child<QAction>("ProgramManyMenuItem")->trigger();
    auto* many = w.findChild<QListWidget*>(QStringLiteral("ProgramManyPorts"));
    QVERIFY(many);
    QStringList offered;
    for (int i = 0; i < many->count(); ++i)
        offered << many->item(i)->text();
    QVERIFY2(offered.contains(w.comPort() + QStringLiteral(" \u2014 simulated keypad")),
             qPrintable(offered.join(u'|')));
    QVERIFY2(offered.contains(QStringLiteral("COM1")), qPrintable(offered.join(u'|')));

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

void TestDemoWindow::simulatorEndsWithAKilledWindow_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("TERM") << SIGTERM;
    QTest::newRow("HUP") << SIGHUP;
    QTest::newRow("KILL") << SIGKILL;
}

void TestDemoWindow::simulatorEndsWithAKilledWindow()
{
    // The window's own clean-up never runs: the simulator ends because its parent did.
    QFETCH(int, signal);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QStringLiteral(KTXQZ_WINDOW_PATH), {QStringLiteral("--demo")});
    QVERIFY(window.waitForStarted());
    // Ended by: the window's simulator child appears (it starts before the window shows).
    QList<qint64> children;
    QTRY_VERIFY_WITH_TIMEOUT(!(children = childrenOf(window.processId())).isEmpty(), 30000);
    const qint64 simulator = children.first();
    QVERIFY(::kill(pid_t(window.processId()), signal) == 0);
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitStatus(), QProcess::CrashExit);
    // Ended by: the simulator gone (a loose bound for a busy machine; it goes at once).
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(simulator), 10000);
}

QTEST_MAIN(TestDemoWindow)
#include "tst_demo_window.moc"
