// The four keypad buttons of the main window against the keypad simulator, under the
// offscreen platform, with the test answering the dialogs.
#include "app/qt_prompter.h"
#include "app/window_progress.h"
#include "link/link_error.h"
#include "model/fields.h"
#include "model/message_text.h"
#include "sim/keypad_simulator.h"
#include "test_window.h"
#include "timing_bounds.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

using namespace ktxqz;

namespace {

struct Setup {
    std::unique_ptr<sim::KeypadSimulator> simulator;
    TestWindow t;

    bool start(const QStringList& faults = {}, sim::SimulatorOptions options = {},
               const QStringList& arguments = {})
    {
        for (const QString& text : faults)
            options.faults.push_back(*sim::parseFault(text));
        simulator = std::make_unique<sim::KeypadSimulator>(options);
        QString error;
        if (!simulator->start(&error)) {
            qWarning("simulator: %s", qPrintable(error));
            return false;
        }
        t.open(QStringList{"--port", simulator->portPath()} + arguments);
        return true;
    }
    TMain& window() { return *t.window; }
    const QProgressBar& progress() const { return *t.child<QProgressBar>("CommsProgress"); }

    // Gives the window one step of the user's input, written as the rows write it: "Alt+S"
    // (a shortcut to the window), "Tab" or "Backspace" (a key in `edit`), "click Send" or
    // "click Reset" (a click on that button), "click edit" (a click on MemEdit007).
    void giveInput(const QString& step, QLineEdit* edit)
    {
        TMain& w = window();
        if (step.startsWith("Alt+"))
            QTest::keyClick(&w, QKeySequence(step)[0].key(), Qt::AltModifier);
        else if (step == "Tab")
            QTest::keyClick(edit, Qt::Key_Tab);
        else if (step == "Backspace")
            QTest::keyClick(edit, Qt::Key_Backspace);
        else if (step == "click Send")
            QTest::mouseClick(w.findChild<QPushButton*>("SendButton"), Qt::LeftButton);
        else if (step == "click Reset")
            QTest::mouseClick(w.findChild<QPushButton*>("ResetButton"), Qt::LeftButton);
        else if (step == "click edit")
            QTest::mouseClick(t.child<QLineEdit>("MemEdit007"), Qt::LeftButton);
        else
            QFAIL(qPrintable("no such input step: " + step));
    }
};

// The window after a transaction: no wait cursor, the bar back at 0, the buttons usable, and
// the port free for anyone.
void verifyIdle(Setup& s)
{
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(s.progress().value(), 0);
    QVERIFY(s.window().findChild<QPushButton*>("ResetButton")->isEnabled());
    if (!s.simulator->hungUp()) {
        QSerialPort probe(s.simulator->portPath());
        QVERIFY(probe.open(QIODevice::ReadWrite));
    }
}

Image keypadMemory()
{
    Image memory = DefaultImage;
    memory[0] = 3;     // "Green & Red LED"
    memory[6] = 42;    // key press timeout
    memory[24] = 20;   // bits in site code
    memory[100] = 101; // "Add leading zeroes"
    return memory;
}

} // namespace

class TestLinkWindow : public QObject {
    Q_OBJECT

private slots:
    void linkErrorMessages_data();
    void linkErrorMessages();
    void resetQuestion();
    void getButton();
    void sendButtonStoresTheValueBeingTyped_data();
    void sendButtonStoresTheValueBeingTyped();
    void seriesButton();
    void resetButton_data();
    void resetButton();
    void failureMessages_data();
    void failureMessages();
    void unreadableValueStopsTheSend();
    void unreadablePasteKeepsTheFocus_data();
    void unreadablePasteKeepsTheFocus();
    void unreadablePasteLeftInAnInactiveWindow();
    void inputQueuedDuringATransactionIsDropped_data();
    void inputQueuedDuringATransactionIsDropped();
    void hangUpLeavesTheWindowUsable();
};

void TestLinkWindow::linkErrorMessages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("open failed") << 1 << "Communications Error"
                                 << "Unable to open /dev/ttyS7.\n\nPort may be in use by another "
                                    "program.";
    QTest::newRow("send failed")
        << 2 << "Error"
        << "Could not send request to QZ keypad.\r\rEnsure QZ keypad Series 3 is in program mode "
           "and correct COM port is selected.";
    QTest::newRow("read failed")
        << 3 << "Error"
        << "Could not read data from QZ keypad.\r\rEnsure QZ keypad Series 3 is in program mode "
           "and correct COM port is selected.";
    QTest::newRow("success") << 0 << ""
                             << "";
    QTest::newRow("not a code") << 4 << ""
                                << "";
    QTest::newRow("negative") << -1 << ""
                              << "";
}

void TestLinkWindow::linkErrorMessages()
{
    QFETCH(int, code);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    TestPrompter prompter;
    ShowLinkError(prompter, LinkError(code), QStringLiteral("/dev/ttyS7"));
    if (text.isEmpty()) {
        QVERIFY(prompter.records.isEmpty());
        return;
    }
    QCOMPARE(prompter.records.size(), 1);
    QCOMPARE(prompter.records[0].caption, caption);
    QCOMPARE(prompter.records[0].text, text);
    QCOMPARE(prompter.records[0].icon, Prompter::Icon::Error);
}

void TestLinkWindow::resetQuestion()
{
    QCOMPARE(resetQuestionText(), "Could not reset QZ keypad.\r\rDo you want to just reset the "
                                  "values in the software?");
}

void TestLinkWindow::getButton()
{
    Setup s;
    sim::SimulatorOptions options;
    options.memory = keypadMemory();
    QVERIFY(s.start({}, options));
    TMain& w = s.window();
    w.findChild<QPushButton*>("GetButton")->click();

    QVERIFY(s.t.prompter.records.isEmpty());
    QCOMPARE(s.t.child<QComboBox>("MemList000")->currentText(), "Green & Red LED");
    QCOMPARE(s.t.child<QLineEdit>("MemEdit006")->text(), "42");
    QCOMPARE(s.t.child<QLineEdit>("MemEdit024")->text(), "20");
    QCOMPARE(s.t.child<QComboBox>("MemList100t4")->currentText(), "Add leading zeroes");
    for (int i = 0; i < kMemorySize; ++i) // the unmapped locations were never read: 0
        QCOMPARE(w.model().MemoryImage()[std::size_t(i)],
                 IsLocationPresent(i, 'a') ? keypadMemory()[std::size_t(i)] : 0);
    QCOMPARE(w.findChild<QLineEdit*>("SeriesEdit")->text(), "1a");
    QCOMPARE(commsProgressMaximum(s.progress()), 38);
    QCOMPARE(int(s.simulator->exchanges().size()), 39);
    verifyIdle(s);

    const QString folder = qEnvironmentVariable("KTXQZ_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        w.show();
        QVERIFY(w.grab().save(folder + QStringLiteral("/after-get.png")));
    }
}

void TestLinkWindow::sendButtonStoresTheValueBeingTyped_data()
{
    QTest::addColumn<bool>("undocumented");
    QTest::newRow("panel hidden") << false;
    QTest::newRow("panel shown") << true;
}

void TestLinkWindow::sendButtonStoresTheValueBeingTyped()
{
    QFETCH(bool, undocumented);
    Setup s;
    QVERIFY(s.start({}, {}, undocumented ? QStringList{"/showundocumented"} : QStringList{}));
    TMain& w = s.window();
    w.model().MemoryImage()[103] = 7;
    s.t.showActive();
    auto* edit = s.t.child<QLineEdit>("MemEdit006");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "77");
    // The button's accelerator clicks it without taking the focus from the edit.
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(int(s.simulator->exchanges().size()), undocumented ? 43 : 35);
    QTRY_COMPARE(QGuiApplication::overrideCursor(), nullptr);

    QVERIFY(s.t.prompter.records.isEmpty());
    QCOMPARE(w.focusWidget(), w.findChild<QPushButton*>("SendButton"));
    QCOMPARE(w.model().MemoryImage()[6], 77);
    QCOMPARE(s.simulator->memory()[6], 77);
    QCOMPARE(s.simulator->memory()[103], undocumented ? 7 : 1);
    QCOMPARE(commsProgressMaximum(s.progress()), undocumented ? 42 : 34);
    verifyIdle(s);
}

void TestLinkWindow::seriesButton()
{
    Setup s;
    sim::SimulatorOptions options;
    options.series = '3';
    options.revision = 'b';
    QVERIFY(s.start({}, options));
    s.window().findChild<QPushButton*>("GetSeriesButton")->click();
    QCOMPARE(s.window().findChild<QLineEdit*>("SeriesEdit")->text(), "3b");
    QVERIFY(s.t.prompter.records.isEmpty());
    verifyIdle(s);
}

void TestLinkWindow::resetButton_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("noPort");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("windowReset");
    QTest::addColumn<bool>("missingPort");
    QTest::addColumn<QString>("why"); // below the question: what Get and Send would say
    const QString ensure = QStringLiteral(
        "\n\nEnsure QZ keypad Series 3 is in program mode and correct COM port is selected.");
    QTest::newRow("keypad reset") << QStringList{} << false << false << false << true << false
                                  << "";
    QTest::newRow("keypad silent, values reset")
        << QStringList{"silent@1"} << false << true << true << true << false << ensure;
    QTest::newRow("keypad silent, values kept")
        << QStringList{"silent@1"} << false << true << false << false << false << ensure;
    QTest::newRow("no serial port, values reset")
        << QStringList{} << true << true << true << true << false << "";
    // Not "Port may be in use", which the reason contradicts.
    QTest::newRow("port not there, values kept")
        << QStringList{} << false << true << false << false << true
        << "\n\nThe port is not there (unplugged?). Ports there now: COM1, COM3.";
}

void TestLinkWindow::resetButton()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, noPort);
    QFETCH(bool, asked);
    QFETCH(bool, answer);
    QFETCH(bool, windowReset);
    QFETCH(bool, missingPort);
    QFETCH(QString, why);
    Setup s;
    sim::SimulatorOptions options;
    options.memory = keypadMemory();
    if (missingPort) {
        QVERIFY(s.start(faults, options));
        s.t.open({"--port", s.simulator->portPath() + "-gone"});
    } else if (noPort) {
        s.t.ports.clear();
        s.t.open();
        s.simulator = std::make_unique<sim::KeypadSimulator>(options);
        QVERIFY(s.simulator->start());
    } else {
        QVERIFY(s.start(faults, options));
    }
    TMain& w = s.window();
    w.model().MemoryImage()[6] = 99;
    w.model().ShowImage(w.model().MemoryImage());
    s.t.prompter.answers.enqueue(answer);

    w.findChild<QPushButton*>("ResetButton")->click();
    QCOMPARE(s.t.prompter.records.size(), asked ? 1 : 0);
    if (asked) {
        const PromptRecord& question = s.t.prompter.records[0];
        QCOMPARE(question.kind, PromptRecord::Kind::Question);
        QCOMPARE(question.caption, "Warning");
        QCOMPARE(question.text, "Could not reset QZ keypad.\r\rDo you want to just reset the "
                                "values in the software?" +
                                    why);
        QCOMPARE(question.icon, Prompter::Icon::Warning);
    }
    QCOMPARE(s.t.child<QLineEdit>("MemEdit006")->text(), windowReset ? "10" : "99");
    QCOMPARE(w.model().MemoryImage()[6], windowReset ? 10 : 99);
    // A keypad that took the reset but never answered is reset all the same.
    QCOMPARE(s.simulator->memory(), noPort || missingPort ? keypadMemory() : DefaultImage);
    QCOMPARE(w.findChild<QLineEdit*>("SeriesEdit")->text(),
             ""); // the reset leaves the series box alone
    verifyIdle(s);
}

void TestLinkWindow::failureMessages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("missingPort");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("series");
    QTest::newRow("get, no port") << "GetButton" << QStringList{} << true << 1 << "1a";
    QTest::newRow("get, no reply") << "GetButton" << QStringList{"silent@1"} << false << 3 << "";
    QTest::newRow("get, short readmem reply")
        << "GetButton" << QStringList{"short@12"} << false << 3 << "1a";
    QTest::newRow("get, stray byte after a readmem reply")
        << "GetButton" << QStringList{"stray@12"} << false << 3 << "1a";
    QTest::newRow("get, readmem reply above 255")
        << "GetButton" << QStringList{"number@12:300"} << false << 3 << "1a";
    QTest::newRow("send, no port") << "SendButton" << QStringList{} << true << 1 << "1a";
    QTest::newRow("send, not F") << "SendButton" << QStringList{"notf@2"} << false << 3 << "1a";
    QTest::newRow("series, no port") << "GetSeriesButton" << QStringList{} << true << 1 << "";
    QTest::newRow("series, garbage")
        << "GetSeriesButton" << QStringList{"garbage@1"} << false << 3 << "";
}

void TestLinkWindow::failureMessages()
{
    QFETCH(QString, button);
    QFETCH(QStringList, faults);
    QFETCH(bool, missingPort);
    QFETCH(int, code);
    QFETCH(QString, series);
    Setup s;
    sim::SimulatorOptions options;
    options.memory = keypadMemory();
    QVERIFY(s.start(faults, options));
    if (missingPort)
        s.t.open({"--port", s.simulator->portPath() + "-gone"});
    TMain& window = s.window();
    window.findChild<QLineEdit*>("SeriesEdit")
        ->setText("1a"); // as a series transaction before would have left it

    window.findChild<QPushButton*>(button)->click();
    const QList<PromptRecord> messages = s.t.prompter.messages();
    QCOMPARE(messages.size(), 1);
    const QString port = window.comPort();
    QCOMPARE(messages[0].caption, linkErrorCaption(LinkError(code)));
    // Message 1 keeps its text, but for the line "Port may be in use by another program.",
    // which the reason below it contradicts: that line says why the port would not open.
    const bool open = LinkError(code) == LinkError::OpenFailed;
    const QString reason =
        open ? "\n\nThe port is not there (unplugged?). Ports there now: COM1, COM3." : QString();
    QCOMPARE(messages[0].text, linkErrorText(LinkError(code), port, !open) + reason);
    QCOMPARE(messages[0].icon, Prompter::Icon::Error);
    // A message box shows each carriage return or line feed as a line break.
    const QString shown = messageBoxText(messages[0].text);
    QCOMPARE(shown.count(u'\n'), 2);
    QVERIFY(!shown.contains(u'\r'));
    if (LinkError(code) == LinkError::OpenFailed)
        QVERIFY(messages[0].text.startsWith("Unable to open " + port + "."));
    QCOMPARE(window.findChild<QLineEdit*>("SeriesEdit")->text(), series);
    QCOMPARE(window.model().MemoryImage(), DefaultImage);
    verifyIdle(s);
}

void TestLinkWindow::unreadableValueStopsTheSend()
{
    Setup s;
    QVERIFY(s.start());
    TMain& w = s.window();
    s.t.showActive();
    auto* edit = s.t.child<QLineEdit>("MemEdit006");
    edit->setFocus();
    edit->selectAll();
    QGuiApplication::clipboard()->setText("12a");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(s.t.prompter.messages().size(), 1);
    QCOMPARE(s.t.prompter.messages()[0].text, "''12a'' is not a valid integer value");
    // The click ran to its end before the message could be seen: no link message followed.
    QCOMPARE(s.t.prompter.records.size(), 1);
    QVERIFY(s.simulator->exchanges().empty());
    QCOMPARE(w.model().MemoryImage(), DefaultImage);
    verifyIdle(s);
}

void TestLinkWindow::unreadablePasteKeepsTheFocus_data()
{
    // Every way out of the edit or into a transaction, tried again and again.
    QTest::addColumn<QString>("attempt");
    QTest::newRow("Alt+S") << "Alt+S";
    QTest::newRow("Alt+G") << "Alt+G";
    QTest::newRow("Alt+E") << "Alt+E";
    QTest::newRow("Tab") << "Tab";
    QTest::newRow("click on Send") << "click Send";
    QTest::newRow("click on another edit") << "click edit";
}

void TestLinkWindow::unreadablePasteKeepsTheFocus()
{
    QFETCH(QString, attempt);
    Setup s;
    QVERIFY(s.start());
    TMain& w = s.window();
    s.t.showActive();
    auto* edit = s.t.child<QLineEdit>("MemEdit006");
    edit->setFocus();
    edit->selectAll();
    QGuiApplication::clipboard()->setText("12a");
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(edit->text(), "12a");

    // The first Alt+S, then the same attempt three times: each is reported once. (A button's
    // shortcut clicks it a moment later, as its pressed look shows.)
    for (int i = 1; i <= 4; ++i) {
        s.giveInput(i == 1 ? QStringLiteral("Alt+S") : attempt, edit);
        QTRY_COMPARE(s.t.prompter.records.size(), i);
        QTest::qWait(150);
        QCOMPARE(s.t.prompter.records.size(), i);
        QCOMPARE(s.t.prompter.records.last().text, "''12a'' is not a valid integer value");
        QCOMPARE(w.focusWidget(), edit);
        QCOMPARE(edit->text(), "12a");
    }
    QVERIFY(s.simulator->exchanges().empty());
    QCOMPARE(w.model().MemoryImage(), DefaultImage);
    QCOMPARE(w.findChild<QLineEdit*>("SeriesEdit")->text(), "");

    // Once the text reads, the send goes out with the value shown.
    edit->selectAll();
    QTest::keyClicks(edit, "12");
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(int(s.simulator->exchanges().size()), 35);
    QCOMPARE(s.simulator->memory()[6], 12);
    QCOMPARE(s.t.prompter.records.size(), 4);
    verifyIdle(s);
}

void TestLinkWindow::unreadablePasteLeftInAnInactiveWindow()
{
    // Real message boxes, and a window left inactive, where focus changes send no events.
    windowTestHome(); // what the window keeps goes there
    sim::KeypadSimulator simulator;
    QVERIFY(simulator.start());
    QtPrompter prompter;
    MemoryPortMemory memory;
    TMain::Environment env;
    env.prompter = &prompter;
    env.portMemory = &memory;
    TMain w(env, parseCommandLine({"--port", simulator.portPath()}, true));
    prompter.setParentWidget(&w);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    int boxes = 0;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes;
            box->accept();
        }
    });
    answer.start(20);

    auto* edit = w.findChild<QLineEdit*>("MemEdit006");
    edit->setFocus();
    edit->selectAll();
    QGuiApplication::clipboard()->setText("12a");
    QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(boxes, 1);
    // The keyboard comes back to the window and the edit that had it: nobody else gives it back
    // without a window manager.
    QTRY_VERIFY(w.isActiveWindow());
    QCOMPARE(w.focusWidget(), edit);
    // Another window takes the keyboard: focus changes in this one now send no events.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!w.isActiveWindow());
    QTest::keyClick(edit, Qt::Key_Tab); // moves on silently
    QCOMPARE(w.focusWidget(), w.findChild<QLineEdit*>("MemEdit007"));

    // The send finds the text that does not read, reports it and goes back to its edit.
    QTest::mouseClick(w.findChild<QPushButton*>("SendButton"), Qt::LeftButton);
    QCOMPARE(boxes, 2); // the click ran the box to its end
    QCOMPARE(w.focusWidget(), edit);
    QCOMPARE(edit->text(), "12a");
    QVERIFY(simulator.exchanges().empty());
    QCOMPARE(w.model().MemoryImage(), DefaultImage);
}

void TestLinkWindow::inputQueuedDuringATransactionIsDropped_data()
{
    QTest::addColumn<QString>("input"); // given while the send runs, step by step
    QTest::newRow("Alt+S twice") << "Alt+S,Alt+S";
    QTest::newRow("Alt+R") << "Alt+R";
    QTest::newRow("Alt+G") << "Alt+G";
    QTest::newRow("click on Reset") << "click Reset";
    QTest::newRow("Backspace in the edit") << "Backspace";
}

void TestLinkWindow::inputQueuedDuringATransactionIsDropped()
{
    QFETCH(QString, input);
    Setup s;
    sim::SimulatorOptions options;
    options.pace = true; // the send takes the time it takes on a wire at 9600 bit/s
    QVERIFY(s.start({}, options));
    TMain& w = s.window();
    s.t.showActive();
    auto* edit = s.t.child<QLineEdit>("MemEdit006");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "77");

    // The user goes on pressing keys and clicking while the send runs; the window system holds
    // that input until the window takes events again.
    std::atomic<int> givenAt = -1; // exchanges made when the input was given
    std::thread user([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (s.simulator->exchanges().size() < 5 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (s.simulator->exchanges().size() < 5)
            return; // the send never ran: the test fails on its count
        for (const QString& step : input.split(u',')) {
            QMetaObject::invokeMethod(
                &w, [&, step] { s.giveInput(step, edit); }, Qt::QueuedConnection);
        }
        givenAt = int(s.simulator->exchanges().size());
    });
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    QTRY_COMPARE(int(s.simulator->exchanges().size()), 35);
    user.join();
    QVERIFY2(givenAt >= 5 && givenAt < 35, qPrintable(QString::number(givenAt)));
    QTest::qWait(300); // anything that was not dropped would run now, a shortcut's click too

    QCOMPARE(int(s.simulator->exchanges().size()), 35); // one send, nothing after it
    QCOMPARE(s.simulator->memory()[6], 77);
    QCOMPARE(w.model().MemoryImage()[6], 77);
    QCOMPARE(edit->text(), "77");
    QVERIFY(s.t.prompter.records.isEmpty());
    verifyIdle(s);

    // The window takes input again.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "12");
    QCOMPARE(edit->text(), "12");
}

void TestLinkWindow::hangUpLeavesTheWindowUsable()
{
    Setup s;
    sim::SimulatorOptions options;
    options.memory = keypadMemory();
    QVERIFY(s.start({"hangup@10"}, options));
    TMain& w = s.window();
    QElapsedTimer timer;
    timer.start();
    w.findChild<QPushButton*>("GetButton")->click();
    // Ended by the hang-up, well before a read's deadline (50 x 3 + 500 ms).
    QVERIFY2(timer.elapsed() < upperBound(300, 650), qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(s.t.prompter.messages().size(), 1);
    QCOMPARE(s.t.prompter.messages()[0].text, linkErrorText(LinkError::ReadFailed, QString()));
    QCOMPARE(w.model().MemoryImage(), DefaultImage);
    QCOMPARE(s.t.child<QLineEdit>("MemEdit006")->text(), "10");
    verifyIdle(s);

    // The line is gone; the next try says so and the window goes on.
    w.findChild<QPushButton*>("GetButton")->click();
    QCOMPARE(s.t.prompter.messages().size(), 2);
    QCOMPARE(s.t.prompter.messages()[1].caption, "Communications Error");
    verifyIdle(s);
}

QTEST_MAIN(TestLinkWindow)
#include "tst_link_window.moc"
