// The window's port box and Find Keypad on the offscreen platform: the drop-down naming each
// port's adapter, the list read again from an injected port source (an adapter appears, the
// selected one vanishes and comes back), never during a transaction, the search against
// simulators on pseudo-terminals, and the reason below message 1.
#include "app/port_combo_box.h"
#include "keypad_fixture.h"
#include "test_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace ktxqz;

namespace {

// Fills in a description and USB ids, so the port's label reads "ttyUSB0 — FT232R USB UART
// (0403:6001)", the ids printed as four hex digits. The location is "/dev/" plus the name, so a
// caller that passes a full path as the name has to overwrite systemLocation afterwards.
PortRecord adapter(const QString& name, const QString& description)
{
    PortRecord r;
    r.name = name;
    r.systemLocation = QStringLiteral("/dev/") + name;
    r.description = description;
    r.manufacturer = QStringLiteral("FTDI");
    r.vendorId = 0x0403;
    r.productId = 0x6001;
    return r;
}

// Leaves the description, manufacturer and ids unset. Such a record is labelled with its bare
// name, and Find Keypad counts it as built-in and passes it over unless the menu tick is set.
PortRecord builtIn(const QString& name)
{
    PortRecord r;
    r.name = name;
    r.systemLocation = QStringLiteral("/dev/") + name;
    return r;
}

// Answers the search's progress; Cancel is pressed while the port numbered `cancelAt` (from 1)
// is shown (-1: never).
class ScriptedProbeView final : public ProbeView {
public:
    // The list is borrowed, not owned: it must outlive the view, and the test reads it after the
    // search has ended. It also serves as the counter that cancelled() goes by.
    explicit ScriptedProbeView(int cancelAt, QStringList* asked)
        : m_cancelAt(cancelAt), m_asked(asked)
    {
    }
    // Appending the name is what moves cancelled() on, since the length of the list is the number,
    // from 1, of the port now shown.
    void probing(int, int, const PortRecord& port) override { *m_asked << port.name; }
    void answered(const ProbeAnswer&) override {}
    // With cancelAt 2 this is false after the first name (1 >= 2) and true as soon as the second
    // is appended. With -1 the first condition fails, so the search runs to its end.
    bool cancelled() override { return m_cancelAt >= 0 && m_asked->size() >= m_cancelAt; }

private:
    int m_cancelAt;
    QStringList* m_asked;
};

// Reads the display text, which is the plain port name, in box order. The longer label sits under
// LabelRole and is checked separately.
QStringList itemTexts(const QComboBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for its namesake. Each test builds its own windows and port source, so none depends on what
// another left behind.
class TestPortsWindow : public QObject {
    Q_OBJECT

private slots:
    void dropDownNamesTheAdapters();
    void listReadAgain_data();
    void listReadAgain();
    void listReadAgainWhenItDropsDown();
    void portFromTheCommandLine();
    void listReadAgainWhenTheDeviceFolderChanges();
    void listNotReadDuringATransaction();
    void findKeypad_data();
    void findKeypad();
    void findKeypadDialogCancels();
    void findKeypadAsksBuiltInPortsWhenTicked();
    void findKeypadOrderAndPortsNotThere();
    void vanishedExtraPortGreyed();
    void reasonBelowMessageOne();
    void portBoxShowsTheTellingEnd_data();
    void portBoxShowsTheTellingEnd();
};

void TestPortsWindow::dropDownNamesTheAdapters()
{
    TestWindow t;
    // Given in the opposite order to the one expected below: the box sorts by name, which puts
    // ttyS0 at index 0 and ttyUSB0 at index 1. The indexes used further down rest on that.
    t.records = {adapter("ttyUSB0", "FT232R USB UART"), builtIn("ttyS0")};
    TMain& w = t.open();
    auto* box = t.child<PortComboBox>("ComPortComboBox");
    QVERIFY(box);
    // The items stay the names the window opens and remembers; the box keeps its size.
    QCOMPARE(itemTexts(*box), QStringList({"ttyS0", "ttyUSB0"}));
    QCOMPARE(box->geometry(), QRect(528, 422, 65, 21));
    const QString label = "ttyUSB0 \u2014 FT232R USB UART (0403:6001)";
    QCOMPARE(box->itemData(1, PortComboBox::LabelRole).toString(), label);
    QCOMPARE(box->itemData(0, PortComboBox::LabelRole).toString(), "ttyS0");

    // QComboBox emits activated() only for a choice made by the user, not for setCurrentIndex(),
    // so the signal is emitted by hand to make the window take the port.
    box->setCurrentIndex(1);
    emit box->activated(1);
    QCOMPARE(w.comPort(), "ttyUSB0");

    // The list is as wide as its longest label.
    w.show();
    box->showPopup();
    QAbstractItemView* list = box->view();
    QTRY_VERIFY(list->isVisible());
    QVERIFY2(list->width() >= list->fontMetrics().horizontalAdvance(label),
             qPrintable(QString::number(list->width())));
    // Pictures are written only when KTXQZ_SCREENSHOTS names a folder. When it does, a picture
    // that cannot be saved fails the test.
    const QString folder = qEnvironmentVariable("KTXQZ_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QVERIFY(list->window()->grab().save(folder + "/port-drop-down.png"));
        QVERIFY(w.grab().save(folder + "/port-box.png"));
    }
    box->hidePopup();
}

// `before` and `after` are the names the port source gives, while `items` is what the box must
// then hold. The two differ in the second row: ttyUSB0 is missing from `after` but stays in
// `items`, because a selected port is kept after it vanishes.
void TestPortsWindow::listReadAgain_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("an adapter appears")
        << QStringList{"ttyS0"} << "ttyS0" << QStringList{"ttyS0", "ttyUSB0"}
        << QStringList{"ttyS0", "ttyUSB0"} << "ttyS0"
        << "ttyS0";
    QTest::newRow("the selected one vanishes")
        << QStringList{"ttyS0", "ttyUSB0"} << "ttyUSB0" << QStringList{"ttyS0"}
        << QStringList{"ttyS0", "ttyUSB0"} << "ttyUSB0"
        << "ttyUSB0 \u2014 not there any more (unplugged?)";
    QTest::newRow("another one vanishes") << QStringList{"ttyS0", "ttyUSB0"} << "ttyS0"
                                          << QStringList{"ttyS0"} << QStringList{"ttyS0"} << "ttyS0"
                                          << "ttyS0";
    // The empty `selected` skips the choosing step in the test, so here the window has to take
    // ttyUSB0 by itself once it appears.
    QTest::newRow("the first port in a window that had none")
        << QStringList{} << "" << QStringList{"ttyUSB0"} << QStringList{"ttyUSB0"} << "ttyUSB0"
        << "ttyUSB0 \u2014 FT232R USB UART (0403:6001)";
}

void TestPortsWindow::listReadAgain()
{
    QFETCH(QStringList, before);
    QFETCH(QString, selected);
    QFETCH(QStringList, after);
    QFETCH(QStringList, items);
    QFETCH(QString, comPort);
    QFETCH(QString, toolTip);

    // The name alone decides the kind of record: ttyUSB names become adapters with a description,
    // all others bare built-in ports.
    const auto records = [](const QStringList& names) {
        QList<PortRecord> list;
        for (const QString& name : names)
            list << (name.startsWith("ttyUSB") ? adapter(name, "FT232R USB UART") : builtIn(name));
        return list;
    };
    TestWindow t;
    t.records = records(before);
    t.portPollMilliseconds = 20;
    // With no records the fixture's own port list is emptied too, so that the window opens with no
    // port at all and the Get button disabled.
    if (before.isEmpty())
        t.ports.clear();
    TMain& w = t.open();
    auto* box = t.child<PortComboBox>("ComPortComboBox");
    if (!selected.isEmpty()) {
        box->setCurrentIndex(box->findText(selected));
        emit box->activated(box->currentIndex());
    }
    QCOMPARE(w.comPort(), selected);
    QCOMPARE(w.findChild<QPushButton*>("GetButton")->isEnabled(), !before.isEmpty());

    // findPort's result is dereferenced, so `selected` must be among `before`. The row without
    // ports has nothing to find and expects an empty tooltip instead.
    QCOMPARE(box->toolTip(),
             before.isEmpty() ? QString() : portLabel(*findPort(t.records, selected)));
    t.records = records(after);
    // Both conditions are waited for together, since either one may hold before the new list is
    // read. In the vanishing row the items are the same before and after, and only the tooltip
    // changes; in the first row it is the other way round.
    QTRY_VERIFY(itemTexts(*box) == items && box->toolTip() == toolTip);
    QCOMPARE(w.comPort(), comPort);
    QCOMPARE(box->currentText(), comPort);
    QVERIFY(w.findChild<QPushButton*>("GetButton")->isEnabled());
    // Ports coming and going must not raise a message to the user.
    QVERIFY(t.prompter.records.isEmpty());

    // A vanished port that comes back is an ordinary item again.
    t.records = records(before.isEmpty() ? after : before);
    QTRY_COMPARE(box->toolTip(), portLabel(*findPort(t.records, comPort)));
}

void TestPortsWindow::listReadAgainWhenItDropsDown()
{
    TestWindow t;
    t.records = {builtIn("ttyS0")};
    TMain& w = t.open();
    auto* box = t.child<PortComboBox>("ComPortComboBox");
    // The port source reads the test's records afresh on each call, so changing them here is like
    // plugging in an adapter.
    t.records << adapter("ttyUSB3", "CP2102 USB to UART Bridge Controller");
    QTest::qWait(50);
    QCOMPARE(box->count(), 1); // no polling in this window: only the drop-down reads again
    w.show();
    box->showPopup();
    // Compared without waiting: the list has to be read again inside showPopup(), before the user
    // sees it.
    QCOMPARE(itemTexts(*box), QStringList({"ttyS0", "ttyUSB3"}));
    box->hidePopup();
}

void TestPortsWindow::portFromTheCommandLine()
{
    // One the system does not list stays listed under its own name; one it lists can go.
    TestWindow t;
    t.records = {builtIn("ttyS0"), adapter("ttyUSB0", "FT232R USB UART")};
    t.portPollMilliseconds = 20;
    // This name is in none of the records, so the box adds it after the listed ports.
    TMain& w = t.open({"--port", "/tmp/ttyQZ"});
    auto* box = t.child<PortComboBox>("ComPortComboBox");
    QCOMPARE(itemTexts(*box), QStringList({"ttyS0", "ttyUSB0", "/tmp/ttyQZ"}));
    QCOMPARE(box->toolTip(), "/tmp/ttyQZ");
    t.records.removeLast();
    // The loss of ttyUSB0 proves that the list was read again. Only then does it mean anything
    // that the command line's port is still there without the "not there any more" note.
    QTRY_COMPARE(itemTexts(*box), QStringList({"ttyS0", "/tmp/ttyQZ"}));
    QCOMPARE(box->toolTip(), "/tmp/ttyQZ");
    QCOMPARE(w.comPort(), "/tmp/ttyQZ");

    TestWindow listed;
    listed.records = {builtIn("ttyS0"), adapter("ttyUSB0", "FT232R USB UART")};
    listed.portPollMilliseconds = 20;
    // Here the command line names a port that the system does list. Its removal is therefore
    // noticed: the box keeps it as the selection, but with the note in its tooltip.
    TMain& v = listed.open({"--port", "ttyUSB0"});
    auto* listedBox = listed.child<PortComboBox>("ComPortComboBox");
    QCOMPARE(itemTexts(*listedBox), QStringList({"ttyS0", "ttyUSB0"}));
    listed.records.removeLast();
    QTRY_COMPARE(listedBox->toolTip(), "ttyUSB0 \u2014 not there any more (unplugged?)");
    QCOMPARE(v.comPort(), "ttyUSB0");
}

void TestPortsWindow::listReadAgainWhenTheDeviceFolderChanges()
{
    QTemporaryDir dev;
    TestWindow t;
    t.records = {builtIn("ttyS0")};
    // A temporary folder takes the place of the device folder, so the test can make entries come
    // and go without real hardware.
    t.deviceFolder = dev.path();
    TMain& w = t.open();
    auto* box = t.child<PortComboBox>("ComPortComboBox");
    t.records << adapter("ttyUSB0", "FT232R USB UART");
    QTest::qWait(400);
    QCOMPARE(box->count(), 1); // nothing came or went in the folder: the list is not read
    // The file is only the trigger. What the box shows comes from the records, which already hold
    // ttyUSB0 by now.
    QFile node(dev.filePath("ttyUSB0"));
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QTRY_COMPARE(itemTexts(*box), QStringList({"ttyS0", "ttyUSB0"}));
    QCOMPARE(w.comPort(), "ttyS0");

    // A change while the list is dropped down is read once it closes.
    w.show();
    box->showPopup();
    t.records.removeLast();
    QVERIFY(node.remove());
    QTest::qWait(400);
    // The record and the file are both gone, yet the open list still has its two items: changing
    // them under the user's pointer is put off.
    QCOMPARE(box->count(), 2);
    box->hidePopup();
    // Compared without waiting, so the read that was put off has to happen as the list closes.
    QCOMPARE(itemTexts(*box), QStringList{"ttyS0"});
}

void TestPortsWindow::listNotReadDuringATransaction()
{
    KeypadFixture keypad;
    QVERIFY(keypad.start({"slow@1:30"}));
    TestWindow t;
    int readsDuringTransaction = 0;
    int reads = 0;
    t.portPollMilliseconds = 1;
    t.records = {builtIn("ttyS0")};
    // Stays null until the window is fully built. The source may be called from the constructor,
    // when there is no window yet to ask about a transaction.
    TMain* window = nullptr;
    // The source notes whether the window reads it while its transaction holds the port.
    TMain::Environment env;
    env.prompter = &t.prompter;
    env.portMemory = &t.portMemory;
    // The lambda holds references to the counters, the fixture and the pointer. All are declared
    // before the window, so they are destroyed after it and stay valid for its last read.
    env.listPorts = [&] {
        ++reads;
        if (window && window->transactionRunning())
            ++readsDuringTransaction;
        return t.records;
    };
    env.portPollMilliseconds = 1;
    TMain w(env, parseCommandLine({"--port", keypad.path()}, true));
    window = &w;
    // Makes sure that polling is under way before the transaction starts; otherwise a count of
    // zero reads during it would prove nothing.
    QTRY_VERIFY(reads > 3);
    w.GetSeriesButtonClick();
    QCOMPARE(w.findChild<QLineEdit*>("SeriesEdit")->text(), "1a");
    QCOMPARE(readsDuringTransaction, 0);
    const int before = reads;
    QTRY_VERIFY(reads > before); // and reads again afterwards
}

// The paths of the pseudo-terminals are known only at run time, so messages use placeholders: P0
// and P1 for the two paths, NA for the sentence about ports not asked. findKeypad() fills them in.
void TestPortsWindow::findKeypad_data()
{
    QTest::addColumn<QStringList>("faults"); // per simulator; "" for a keypad without faults
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<int>("found"); // the simulator selected; -1: none
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("asked"); // the ports the search showed
    QTest::addColumn<int>("icon");  // Prompter::Icon

    const int information = int(Prompter::Icon::Information);
    QTest::newRow("a silent port, then the keypad")
        << QStringList{"silent@1", ""} << -1 << 1 << "QZ keypad 1a on P1. NA" << 2 << information;
    QTest::newRow("a port answering garbage, then the keypad")
        << QStringList{"garbage@1", ""} << -1 << 1 << "QZ keypad 1a on P1. NA" << 2 << information;
    // The search stops at the first keypad that answers, so only one port is shown although two
    // would reply.
    QTest::newRow("two keypads: the first")
        << QStringList{"", ""} << -1 << 0 << "QZ keypad 1a on P0. NA" << 1 << information;
    // A port that sends garbage counts as not having answered, so it is listed beside the silent
    // one.
    QTest::newRow("none answers") << QStringList{"silent@1", "garbage@1"} << -1 << -1
                                  << "No QZ keypad answered on P0, P1. NA" << 2
                                  << int(Prompter::Icon::Warning);
    // Two ports are shown but only P0 is named in the message: a port is shown before it is
    // opened, and the cancel falls between the two.
    QTest::newRow("cancelled while the second is shown: a plain note")
        << QStringList{"silent@1", ""} << 2 << -1
        << "No QZ keypad answered on P0 (stopped before the rest). NA" << 2 << information;
}

void TestPortsWindow::findKeypad()
{
    QFETCH(QStringList, faults);
    QFETCH(int, cancelAt);
    QFETCH(int, found);
    QFETCH(QString, message);
    QFETCH(int, asked);
    QFETCH(int, icon);

    // Held through pointers so that a started fixture keeps its address when the vector grows.
    std::vector<std::unique_ptr<KeypadFixture>> keypads;
    QStringList paths;
    for (const QString& fault : faults) {
        keypads.push_back(std::make_unique<KeypadFixture>());
        QVERIFY(keypads.back()->start(fault.isEmpty() ? QStringList{} : QStringList{fault}));
        paths << keypads.back()->path();
    }
    // The rows take paths[0] to be the port sorted first, which is also the one the window
    // selects. The system hands out the terminal names, so the other order is skipped rather than
    // failed.
    if (!portNameLess(paths[0], paths[1]))
        QSKIP("the pseudo-terminals came in the other order");

    TestWindow t;
    t.records = extraPortRecords(paths);
    // A bare built-in port (which is no device here) is left alone and named as such.
    t.records.prepend(builtIn("ttyS0"));
    QStringList probed;
    // Each search gets a new view from this factory, while the names collect in `probed`, which
    // outlives the views.
    t.makeProbeView = [&](QWidget*) {
        return std::make_unique<ScriptedProbeView>(cancelAt, &probed);
    };
    TMain& w = t.open();
    QCOMPARE(w.comPort(), paths[0]); // the first in the list

    auto* action = w.menuBar()->findChild<QAction*>("FindKeypadMenuItem");
    QVERIFY(action);
    QCOMPARE(action->text(), "&Find Keypad...");
    action->trigger();

    // Checks number and order at once: asked = 1 expects just paths[0], and 2 expects both. The
    // built-in ttyS0 must not turn up here.
    QCOMPARE(probed, paths.mid(0, asked));
    const auto messages = t.prompter.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, "Find Keypad");
    // NA is replaced before the paths go in, so a path that happened to contain those letters
    // would not be changed. "QZ keypad 1a on P1. NA" thus becomes the path of the second simulator
    // followed by the sentence naming ttyS0.
    QString expected = message;
    expected.replace("NA", "Not asked (built-in ports; Keypad > Also Ask Built-in Serial Ports "
                           "asks them too): ttyS0.");
    for (qsizetype i = 0; i < paths.size(); ++i)
        expected.replace(QStringLiteral("P%1").arg(i), paths[i]);
    QCOMPARE(messages[0].text, expected);
    QCOMPARE(int(messages[0].icon), icon);
    // A search that finds nothing, or is cancelled, leaves the selection where it was.
    QCOMPARE(w.comPort(), found < 0 ? paths[0] : paths[found]);
    auto* box = t.child<PortComboBox>("ComPortComboBox");
    QCOMPARE(box->currentText(), w.comPort());
    // The search may send nothing but the revision query, since it talks to ports whose device is
    // not yet known.
    for (const auto& keypad : keypads)
        for (const auto& exchange : keypad->simulator->exchanges())
            QCOMPARE(exchange.request, framedText("@@@getrev\r"));
    // A cancel opens no further port.
    if (cancelAt > 0)
        QCOMPARE(keypads[std::size_t(cancelAt - 1)]->simulator->requestCount(), 0);
}

void TestPortsWindow::findKeypadDialogCancels()
{
    // The window's own progress dialog names the first port, painted, before that port is
    // opened; Cancel pressed then opens no port at all, and ends with a plain note.
    KeypadFixture first;
    KeypadFixture second;
    QVERIFY(first.start({"silent@1"}));
    QVERIFY(second.start({"silent@1"}));
    TestWindow t;
    t.records = extraPortRecords({first.path(), second.path()});
    TMain& w = t.open();
    w.show();
    QString label;
    bool exposed = false;
    // Remains -1 if the timer never caught the dialog, which the comparison with 0 below would
    // then report.
    int requestsSeen = -1;
    QTimer press;
    // trigger() returns only when the search is over, so the dialog has to be examined from a
    // timer that fires while the search runs the event loop.
    connect(&press, &QTimer::timeout, this, [&] {
        auto* dialog = w.findChild<QProgressDialog*>("FindKeypadProgress");
        if (!dialog || !dialog->isVisible())
            return;
        exposed = dialog->windowHandle() && dialog->windowHandle()->isExposed();
        // Waits for the dialog to be exposed, but gives up waiting once a request has reached the
        // first port. `exposed` is then still false, and the test fails instead of ticking on.
        if (!exposed && first.simulator->requestCount() == 0)
            return;
        press.stop();
        label = dialog->labelText();
        // Counted before the cancel, to show that nothing had been sent while the dialog was
        // already on screen.
        requestsSeen = first.simulator->requestCount() + second.simulator->requestCount();
        const QString folder = qEnvironmentVariable("KTXQZ_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            dialog->grab().save(folder + "/find-keypad-progress.png");
        }
        dialog->cancel();
    });
    press.start(0);
    w.findChild<QAction*>("FindKeypadMenuItem")->trigger();
    // KTXQZ_PORTS's first entry is asked first, whatever the names.
    QCOMPARE(label, "Asking " + first.path() + "\u2026\nfrom KTXQZ_PORTS\nPort 1 of 2");
    QVERIFY(exposed);
    QCOMPARE(requestsSeen, 0);
    const auto messages = t.prompter.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, "Stopped before any port was asked.");
    QCOMPARE(messages[0].icon, Prompter::Icon::Information);
    QCOMPARE(first.simulator->requestCount() + second.simulator->requestCount(), 0);
}

void TestPortsWindow::findKeypadAsksBuiltInPortsWhenTicked()
{
    // A built-in port (here a pseudo-terminal listed as the system lists a bare port) is
    // asked only once Keypad > Also Ask Built-in Serial Ports is ticked.
    KeypadFixture adapterPort;
    KeypadFixture builtInPort;
    // Two faults because this port is asked in both searches: it must stay silent to the first
    // request and again to the second.
    QVERIFY(adapterPort.start({"silent@1", "silent@2"}));
    QVERIFY(builtInPort.start());
    PortRecord usb = adapter(adapterPort.path(), "FT232R USB UART");
    // adapter() would have put "/dev/" in front of what is already a full path.
    usb.systemLocation = adapterPort.path();
    PortRecord bare;
    bare.name = builtInPort.path();
    bare.systemLocation = builtInPort.path();
    TestWindow t;
    t.records = {usb, bare};
    TMain& w = t.open();
    auto* tick = w.findChild<QAction*>("FindKeypadAskBuiltInMenuItem");
    QVERIFY(tick);
    QVERIFY(tick->isCheckable());
    QVERIFY(!tick->isChecked());
    QCOMPARE(tick->text(), "Also Ask &Built-in Serial Ports");

    w.FindKeypadClick();
    QCOMPARE(builtInPort.simulator->requestCount(), 0);
    QCOMPARE(t.prompter.messages().value(0).text,
             "No QZ keypad answered on " + adapterPort.path() +
                 ". Not asked (built-in ports; Keypad > Also Ask Built-in Serial Ports asks them "
                 "too): " +
                 builtInPort.path() + ".");

    // The next search must take the new state of the tick without the window being opened again.
    tick->setChecked(true);
    w.FindKeypadClick();
    // The second message has no "Not asked" sentence, as no port was left out this time.
    QCOMPARE(t.prompter.messages().value(1).text, "QZ keypad 1a on " + builtInPort.path() + ".");
    QCOMPARE(w.comPort(), builtInPort.path());
    // One request over both searches: the first left this port alone and the second asked it once.
    QCOMPARE(builtInPort.simulator->requestCount(), 1);
}

void TestPortsWindow::findKeypadOrderAndPortsNotThere()
{
    // KTXQZ_PORTS's entries are asked in the order given, not the list's; one that went after
    // the list was read is "not there".
    KeypadFixture a;
    KeypadFixture b;
    QVERIFY(a.start({"silent@1"}));
    QVERIFY(b.start({"silent@1"}));
    // Sorts the two paths by the box's own rule and then lists them the wrong way round, so the
    // order given differs from the box's whichever names the system handed out.
    const QString later = portNameLess(a.path(), b.path()) ? b.path() : a.path();
    const QString earlier = later == a.path() ? b.path() : a.path();
    QTemporaryDir dir;
    const QString gone = dir.filePath("ttyGONE");
    QFile node(gone);
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    TestWindow t;
    // The file has to exist while the records are made and be gone before the search, as with an
    // adapter pulled out in between.
    t.records = extraPortRecords({later, gone, earlier});
    QVERIFY(node.remove());
    QStringList probed;
    t.makeProbeView = [&](QWidget*) { return std::make_unique<ScriptedProbeView>(-1, &probed); };
    TMain& w = t.open();
    w.FindKeypadClick();
    // The missing port is still shown in its turn; only the closing message sets it apart from
    // those that did not answer.
    QCOMPARE(probed, QStringList({later, gone, earlier}));
    const auto messages = t.prompter.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text,
             "No QZ keypad answered on " + later + ", " + earlier + ". Not there: " + gone + ".");
}

void TestPortsWindow::vanishedExtraPortGreyed()
{
    // A KTXQZ_PORTS entry is read as the system's ports are: once its file has gone it is no
    // port there now, and when it was selected the box greys it as it greys any other.
    QTemporaryDir dir;
    const QString path = dir.filePath("ttyQZ");
    QFile node(path);
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    TestWindow t;
    t.portPollMilliseconds = 20;
    // The members are filled by position, so the null entries have to keep their places. The
    // source calls extraPortRecords() on each read, which is how the file's removal comes to be
    // noticed; records made once beforehand would go on listing it.
    TMain::Environment env{&t.prompter,
                           &t.portMemory,
                           [&] { return listPorts({builtIn("ttyS0")}, extraPortRecords({path})); },
                           nullptr,
                           20,
                           nullptr,
                           QString()};
    TMain w(env, parseCommandLine({}, true));
    auto* box = w.findChild<PortComboBox*>("ComPortComboBox");
    // The extra entries come ahead of the system's ports, hence index 0 below.
    QCOMPARE(itemTexts(*box), QStringList({path, "ttyS0"}));
    box->setCurrentIndex(0);
    emit box->activated(0);
    QCOMPARE(w.comPort(), path);
    QVERIFY(node.remove());
    QTRY_COMPARE(box->toolTip(), path + " \u2014 not there any more (unplugged?)");
    QCOMPARE(w.comPort(), path);
    QCOMPARE(box->currentText(), path);
}

void TestPortsWindow::reasonBelowMessageOne()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("not-a-port");
    // A folder that exists gives an open that fails for a reason the window can tell, on any
    // machine and without a device.
    QVERIFY(QDir().mkpath(folder));
    TestWindow t;
    TMain& w = t.open({"--port", folder});
    w.GetSeriesButtonClick();
    const auto messages = t.prompter.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].caption, "Communications Error");
    // Not "Port may be in use by another program.": the reason is known to be another.
    QCOMPARE(messages[0].text,
             "Unable to open " + folder + ".\n\n" + folder + " is a folder, not a serial port.");
}

// An empty `starts` or `ends` makes no demand on that side, since every string starts and ends
// with the empty one. Paths are told apart by their tail, a network port by its host, so each row
// checks the side that matters.
void TestPortsWindow::portBoxShowsTheTellingEnd_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("starts"); // the closed box's text starts so
    QTest::addColumn<QString>("ends");   // and ends so
    QTest::newRow("pseudo-terminal") << "/dev/pts/12"
                                     << ""
                                     << "pts/12";
    QTest::newRow("by-id link") << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9M1K2-if00-port0"
                                << ""
                                << "port0";
    QTest::newRow("network port: its host") << "rfc2217://door-12:4001"
                                            << "door"
                                            << "";
    QTest::newRow("short name, whole") << "COM3"
                                       << "COM3"
                                       << "COM3";
}

void TestPortsWindow::portBoxShowsTheTellingEnd()
{
    QFETCH(QString, port);
    QFETCH(QString, starts);
    QFETCH(QString, ends);
    TestWindow t;
    t.ports = QStringList{port};
    t.open();
    t.showActive();
    auto* box = t.child<PortComboBox>("ComPortComboBox");
    QCOMPARE(box->currentText(), port); // the port opened is the whole name
    const QString shown = box->shownText();
    QVERIFY2(shown.startsWith(starts) && shown.endsWith(ends), qPrintable(shown));
    // Asks the style for the text area of the box, without the arrow, and checks that the
    // shortened text fits into it in the box's own font.
    QStyleOptionComboBox field;
    field.initFrom(box);
    QVERIFY(box->fontMetrics().horizontalAdvance(shown) <=
            box->style()
                ->subControlRect(QStyle::CC_ComboBox, &field, QStyle::SC_ComboBoxEditField, box)
                .width());
    // Only the beginning is compared, which leaves room for further text after the name.
    QVERIFY2(box->toolTip().startsWith(port), qPrintable(box->toolTip())); // the whole name
}

QTEST_MAIN(TestPortsWindow)
#include "tst_ports_window.moc"
