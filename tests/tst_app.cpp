// The main window and its start-up: command line, port choice and memory, the memory controls
// and their order, the panels, and the entry guards on real edits with real key events.
#include "bound_controls_suite.h"
#include "model/headless_settings.h"
#include "print/print_dialogs.h"
#include "test_window.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTest>

using namespace ktxqz;

Q_DECLARE_METATYPE(std::vector<StartupAction>)

class TestApp : public QObject {
    Q_OBJECT

private slots:
    // The rules every bound-controls implementation keeps, on the window's widgets.
    void boundControls_data() { BoundControlsSuite::addRows(); }
    void boundControls()
    {
        BoundControlsSuite::run([] {
            // The suite asks for a BoundControls, which the window's model owns, so the window has
            // to live as long as the suite uses the controls.
            auto t = std::make_shared<TestWindow>();
            t->open();
            // This form of shared_ptr points at the controls but shares ownership of the
            // TestWindow, so the window is destroyed when the suite drops its last copy.
            return std::shared_ptr<ktxqz::BoundControls>(t, &t->window->model().controls());
        });
    }
    void commandLine_data();
    void commandLine();
    void commandLineSwitches();
    void portChoice_data();
    void portChoice();
    void portNamesSort();

    void memoryControlsInBindingOrder();
    void portRestoredAndRemembered();
    void noSerialPorts();
    void portFromCommandLineIsForThisRun();
    void advancedOptionsToggle();
    void showUndocumentedOnce();
    void headlessSettingsStartAsTheWindow_data();
    void headlessSettingsStartAsTheWindow();

    void typingIsGuarded();
    void selectionRestoredAfterRefusedPaste();
    void hexEditTakesHexLetters();
    void focusLossStoresClampedValue();
    void unreadablePasteReportedOnFocusLoss();
    void dialogsFindTheTypedValueStored_data();
    void dialogsFindTheTypedValueStored();
    void noDisplayNameAppendedToCaptions();
    void captionsFit();
    void mnemonicsAreUnique();
    void screenshots();
    void pagesTurnFromAnywhere_data();
    void pagesTurnFromAnywhere();
};

namespace {

// Builds the action expected for a file argument, with the name exactly as it was given.
StartupAction load(const char* name)
{
    return {StartupAction::Kind::LoadSettingsFile, QString::fromLatin1(name)};
}
// Carries an empty file name, which has to match too when a whole list of actions is compared.
const StartupAction show{StartupAction::Kind::ShowUndocumented, {}};

} // namespace

void TestApp::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("slashStartsPaths");
    // A vector of StartupAction can be a column only because it is declared as a metatype at the
    // top.
    QTest::addColumn<std::vector<StartupAction>>("actions");
    QTest::addColumn<QString>("port");

    using V = std::vector<StartupAction>;
    QTest::newRow("nothing") << QStringList{} << true << V{} << "";
    QTest::newRow("a file") << QStringList{"site.ktx_qz"} << true << V{load("site.ktx_qz")} << "";
    // The second file, b, leaves no action at all, so later files are dropped rather than loaded
    // in turn.
    QTest::newRow("only the first file") << QStringList{"a", "b"} << true << V{load("a")} << "";
    // An empty argument still counts as the first file and gives a load action with an empty name;
    // it is not skipped.
    QTest::newRow("an empty argument is a file") << QStringList{""} << true << V{load("")} << "";
    QTest::newRow("switch in capitals")
        << QStringList{"/SHOWUNDOCUMENTED"} << true << V{show} << "";
    QTest::newRow("switch the usual way")
        << QStringList{"--showundocumented"} << true << V{show} << "";
    QTest::newRow("order kept") << QStringList{"a", "/showundocumented"} << true
                                << V{load("a"), show} << "";
    QTest::newRow("switch first") << QStringList{"/showundocumented", "a"} << true
                                  << V{show, load("a")} << "";
    // The switch is known with one slash or two hyphens. With a single hyphen the whole argument,
    // hyphen included, becomes a file name.
    QTest::newRow("hyphen for slash is a file")
        << QStringList{"-showundocumented"} << true << V{load("-showundocumented")} << "";
    QTest::newRow("absolute path is a file")
        << QStringList{"/home/me/site.ktx_qz"} << true << V{load("/home/me/site.ktx_qz")} << "";
    // The switch has to match as a whole. One extra letter makes it an ordinary argument, and
    // where a slash can start a path that argument is a file.
    QTest::newRow("switch with a tail is a path here")
        << QStringList{"/showundocumentedx"} << true << V{load("/showundocumentedx")} << "";
    // The same word with slashStartsPaths false: it can't be a path, so it is dropped without an
    // action and without an error.
    QTest::newRow("unknown slash option ignored on Windows")
        << QStringList{"/showundocumentedx", "/x"} << false << V{} << "";
    // The word after --port is taken as its value. If it were left among the arguments, /dev/pts/7
    // would become the first file and a would be lost.
    QTest::newRow("port") << QStringList{"--port", "/dev/pts/7", "a"} << true << V{load("a")}
                          << "/dev/pts/7";
    QTest::newRow("port with equals") << QStringList{"--port=COM4"} << true << V{} << "COM4";
}

void TestApp::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, slashStartsPaths);
    const CommandLine parsed = parseCommandLine(arguments, slashStartsPaths);
    // QTEST compares with the current row's column of that name, so the expected values need no
    // QFETCH.
    QTEST(parsed.actions, "actions");
    QTEST(parsed.port, "port");
    // Holds for every row: even ignored arguments must not be reported as errors.
    QVERIFY(parsed.error.isEmpty());
}

void TestApp::commandLineSwitches()
{
    // --port as the last argument has no value to take, and that is reported as an error instead
    // of giving an empty port.
    QVERIFY(!parseCommandLine({"--port"}, true).error.isEmpty());
    QVERIFY(parseCommandLine({"--help"}, true).help);
    QVERIFY(parseCommandLine({"--version"}, true).version);
}

void TestApp::portChoice_data()
{
    // The ports as the system lists them, unsorted. The index column counts in the sorted list:
    // COM3, COM1 is sorted to COM1, COM3, so the first run gets COM1 at index 0.
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("namesIgnoreCase"); // as on Windows
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("index");
    QTest::newRow("first run") << QStringList{"COM3", "COM1"} << "" << true << "COM1" << 0;
    // When names ignore case, the port keeps the saved spelling, com3, while the index points at
    // COM3 in the list.
    QTest::newRow("saved in small letters, names ignore case")
        << QStringList{"COM1", "COM3"} << "com3" << true << "com3" << 1;
    // When names keep case, the port takes the list's spelling, because ttys0 would not open the
    // device ttyS0.
    QTest::newRow("saved in small letters, names keep case")
        << QStringList{"ttyS1", "ttyS0"} << "ttys0" << false << "ttyS0" << 0;
    // A saved port that is no longer present gives way to the first one in the sorted list.
    QTest::newRow("saved port gone")
        << QStringList{"COM1", "COM2"} << "COM7" << true << "COM1" << 0;
    // Without ports the saved name is not used either: the port is empty and the index is -1,
    // which selects nothing in a combo box.
    QTest::newRow("no ports") << QStringList{} << "COM1" << false << "" << -1;
    // Sorting gives com10, COM2, ttyUSB0. A plain comparison of character codes would put COM2
    // first, as capitals come before small letters.
    QTest::newRow("sorted without regard to case, names ignore case")
        << QStringList{"COM2", "com10", "ttyUSB0"} << "ttyusb0" << true << "ttyusb0" << 2;
    // Index 2 shows that the saved name is looked up without regard to case even here. Falling
    // back to the first port would have given com10 at index 0.
    QTest::newRow("sorted without regard to case, names keep case")
        << QStringList{"COM2", "com10", "ttyUSB0"} << "ttyusb0" << false << "ttyUSB0" << 2;
}

void TestApp::portChoice()
{
    QFETCH(QStringList, system);
    QFETCH(QString, saved);
    QFETCH(bool, namesIgnoreCase);
    // The names are sorted before the choice, as the returned index is a position in the list
    // passed in.
    const PortChoice choice = choosePort(sortPortNames(system), saved,
                                         namesIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    QTEST(choice.port, "port");
    QTEST(choice.index, "index");
}

void TestApp::portNamesSort()
{
    // The order is that of text, not of numbers: COM10 comes before COM2 because 1 is less than 2
    // at the fourth character.
    QCOMPARE(sortPortNames({"COM2", "COM10", "com1"}), (QStringList{"com1", "COM10", "COM2"}));
}

void TestApp::memoryControlsInBindingOrder()
{
    TestWindow t;
    TMain& w = t.open();
    // The order is part of what is checked: moving a control in the binding order fails this test
    // even if the window looks the same.
    const QStringList expected{"MemList000",      "MemList001",   "MemList002",     "MemList003",
                               "MemEdit006",      "MemList008t2", "MemList004",     "MemList005t1",
                               "MemEdit007",      "MemEdit024",   "MemEdit025",     "MemEdit026",
                               "MemEdit027",      "MemList028",   "MemEdit020_023", "MemList029t1",
                               "MemEdit033",      "MemList034t4", "MemEdit035",     "MemEdit036",
                               "MemEdit040_047h", "MemList032t3", "MemList060t5",   "MemList061t1",
                               "MemList100t4",    "MemList102t4", "MemEdit103",     "MemEdit101"};
    QStringList names;
    for (int i = 0; i < w.boundControls().count(); ++i) {
        WidgetControl& c = w.boundControls().control(i);
        names << c.name();
        const bool isList = c.name().startsWith("MemList");
        // Comparing with isList checks both directions: a MemList name must belong to a combo box
        // and any other name must not. The next line does the same for line edits.
        QCOMPARE(qobject_cast<QComboBox*>(c.widget()) != nullptr, isList);
        QCOMPARE(qobject_cast<QLineEdit*>(c.widget()) != nullptr, !isList);
    }
    QCOMPARE(names, expected);

    // The factory defaults, on the first page.
    QCOMPARE(w.model().MemoryImage(), DefaultImage);
    QCOMPARE(t.child<QTabWidget>("PageControl1")->currentIndex(), 0);
    QCOMPARE(t.child<QComboBox>("MemList000")->currentText(), "Green LED");
    QCOMPARE(t.child<QComboBox>("MemList028")->currentText(), "Start Even & End Odd");
    QCOMPARE(t.child<QLineEdit>("MemEdit040_047h")->text(), "FFFFFFFFFFFFFFFF");
    QCOMPARE(t.child<QLineEdit>("MemEdit024")->maxLength(), 2);
    QCOMPARE(w.windowTitle(), "KTX-QZ keypad programmer");
    QCOMPARE(w.centralWidget()->size(), QSize(599, 484));
}

void TestApp::portRestoredAndRemembered()
{
    TestWindow t;
    t.portMemory.stored = "com3";
    t.portMemory.present = true;
    // The saved com3 differs from the listed COM3 only in case, so the expected port depends on
    // the platform.
    TMain& w = t.open();
    // Where port names keep their case, the port opened is the one the list shows selected.
    const QString opened = kPortNameCase == Qt::CaseInsensitive ? "com3" : "COM3";
    QCOMPARE(w.comPort(), opened);
    QCOMPARE(t.child<QComboBox>("ComPortComboBox")->currentText(), "COM3");
    QCOMPARE(t.portMemory.writes, QStringList{opened}); // written back at once

    auto* list = t.child<QComboBox>("ComPortComboBox");
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it to stand for that choice.
    list->setCurrentIndex(0);
    emit list->activated(0);
    QCOMPARE(w.comPort(), "COM1");
    QCOMPARE(t.portMemory.writes.size(), 1); // nothing more until the window closes
    w.close();
    // Closing the window is what writes the new choice.
    QCOMPARE(t.portMemory.writes.last(), "COM1");
}

void TestApp::noSerialPorts()
{
    TestWindow t;
    t.ports.clear();
    t.portMemory.stored = "COM7";
    t.portMemory.present = true;
    TMain& w = t.open();
    QCOMPARE(w.comPort(), "");
    // The empty choice is written back at start-up too, so the remembered COM7 is replaced.
    QCOMPARE(t.portMemory.writes, QStringList{""});
    QVERIFY(!w.findChild<QPushButton*>("GetButton")->isEnabled());
    QVERIFY(!w.findChild<QPushButton*>("SendButton")->isEnabled());
    QVERIFY(!w.findChild<QPushButton*>("GetSeriesButton")->isEnabled());
    // The reset button is not tied to the port and has to stay usable without one.
    QVERIFY(w.findChild<QPushButton*>("ResetButton")->isEnabled());
}

void TestApp::portFromCommandLineIsForThisRun()
{
    TestWindow t;
    TMain& w = t.open({"--port", "/dev/pts/9"});
    // The given port is used although it is not among the system's ports, and the list shows it as
    // its current text.
    QCOMPARE(w.comPort(), "/dev/pts/9");
    QCOMPARE(t.child<QComboBox>("ComPortComboBox")->currentText(), "/dev/pts/9");
    w.close();
    // After closing, the memory holds COM1 and not the port from the command line, so the next
    // ordinary start is not affected.
    QCOMPARE(t.portMemory.stored, "COM1");
}

void TestApp::advancedOptionsToggle()
{
    TestWindow t;
    t.open();
    auto* button = t.child<QPushButton>("WeigandAdvancedButton");
    auto* panel = t.child<QFrame>("AdvancedWeigandPanel");
    // isHidden() tells the panel's own state. isVisible() would also be false whenever the window
    // around it is not on screen.
    QVERIFY(panel->isHidden());
    QCOMPARE(button->text(), "Show Advanced Options");
    button->click();
    QVERIFY(!panel->isHidden());
    QCOMPARE(button->text(), "Hide Advanced Options");
    button->click();
    QVERIFY(panel->isHidden());
    QCOMPARE(button->text(), "Show Advanced Options");
}

void TestApp::showUndocumentedOnce()
{
    TestWindow t;
    // The switch is given twice, in different capitals. Three items in the list show that the
    // extra one was added once; a second addition would make four.
    TMain& w = t.open({"/showundocumented", "/ShowUndocumented"});
    QVERIFY(w.undocumentedVisible());
    auto* list = t.child<QComboBox>("MemList060t5");
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->itemText(2), "Custom Preamble");

    // A second window without the switch keeps two items, so the extra item belongs to one window
    // and not to the whole program.
    TestWindow plain;
    QVERIFY(!plain.open().undocumentedVisible());
    QCOMPARE(plain.child<QComboBox>("MemList060t5")->count(), 2);
}

void TestApp::headlessSettingsStartAsTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    // States for the headless side what the arguments state for the window; the two columns of a
    // row have to agree.
    QTest::addColumn<bool>("undocumented");
    QTest::newRow("plain") << QStringList{} << false;
    QTest::newRow("/showundocumented") << QStringList{"/showundocumented"} << true;
}

// What the command-line tool, production and Program Many start from is what the window shows
// when it opens: the same controls in the same order, each holding the same, the same images.
void TestApp::headlessSettingsStartAsTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, undocumented);
    TestWindow t;
    TMain& w = t.open(arguments);
    HeadlessSettings headless(undocumented);
    BoundControls& shown = w.model().controls();
    // This comes before the loop, which runs to shown.count() and uses the same index on both
    // sides. QCOMPARE leaves the test on a mismatch, so at(i) is not reached with an index that
    // one side lacks.
    QCOMPARE(headless.controls.count(), shown.count());
    for (int i = 0; i < shown.count(); ++i) {
        BoundControl& a = headless.controls.at(i);
        BoundControl& b = shown.at(i);
        QCOMPARE(a.name(), b.name());
        QCOMPARE(a.itemCount(), b.itemCount());
        QCOMPARE(a.itemIndex(), b.itemIndex());
        QCOMPARE(a.text(), b.text());
        QCOMPARE(a.fileText(), b.fileText());
    }
    QCOMPARE(headless.model.MemoryImage(), w.model().MemoryImage());
    QCOMPARE(headless.model.ReadBuffer(), w.model().ReadBuffer());
    QCOMPARE(headless.model.seriesText(), w.model().seriesText());
}

void TestApp::typingIsGuarded()
{
    TestWindow t;
    t.open();
    t.showActive();
    auto* edit = t.child<QLineEdit>("MemEdit006");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), "");
    // The digits are judged one by one: 2 and 25 are accepted, then 6 would make 256 and is
    // refused, leaving 25 with the cursor after it.
    QTest::keyClicks(edit, "256");
    QCOMPARE(edit->text(), "25");
    QCOMPARE(edit->cursorPosition(), 2);
    QTest::keyClicks(edit, "x-.");
    QCOMPARE(edit->text(), "25");
    // Left puts the cursor between 2 and 5, so Delete removes the 5.
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Delete); // keys that type nothing keep working
    QCOMPARE(edit->text(), "2");

    // A whole text replaced by one typed digit.
    auto* bits = t.child<QLineEdit>("MemEdit024");
    bits->setFocus();
    bits->selectAll();
    // The guard has to judge the text as it will be after the selection is replaced: 9 takes the
    // place of the selected 8 and is not added to it.
    QTest::keyClicks(bits, "9");
    QCOMPARE(bits->text(), "9");
}

void TestApp::selectionRestoredAfterRefusedPaste()
{
    TestWindow t;
    t.open();
    t.showActive();
    auto* bits = t.child<QLineEdit>("MemEdit024");
    bits->setFocus();
    bits->selectAll();
    QGuiApplication::clipboard()->setText("99");
    // The paste of 99 is refused as a whole. The old text returns with its selection, so the next
    // key typed still replaces it.
    QTest::keyClick(bits, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(bits->text(), "8");
    QCOMPARE(bits->selectedText(), "8");

    // A minus sign is refused from the clipboard as it is from the keyboard, and the edit keeps
    // its 10.
    QGuiApplication::clipboard()->setText("-5");
    auto* timeout = t.child<QLineEdit>("MemEdit006");
    timeout->setFocus();
    timeout->selectAll();
    QTest::keyClick(timeout, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(timeout->text(), "10");
}

void TestApp::hexEditTakesHexLetters()
{
    TestWindow t;
    t.open();
    t.showActive();
    // The edit can take the focus only while it is visible, so the advanced panel is opened and
    // its page turned to first.
    t.child<QPushButton>("WeigandAdvancedButton")->click();
    t.window->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
    auto* hex = t.child<QLineEdit>("MemEdit040_047h");
    hex->setFocus();
    hex->selectAll();
    // a, B and g, z arrive as separate keys: the first two are accepted with their case kept, the
    // last two are refused.
    QTest::keyClicks(hex, "aBgz");
    QCOMPARE(hex->text(), "aB");
}

void TestApp::focusLossStoresClampedValue()
{
    TestWindow t;
    TMain& w = t.open();
    t.showActive();
    w.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
    auto* bits = t.child<QLineEdit>("MemEdit025");
    bits->setFocus();
    bits->selectAll();
    QTest::keyClicks(bits, "1"); // accepted while typing, although below the minimum 8
    QCOMPARE(bits->text(), "1");
    // Moving the focus away is what stores the value. The 1 is raised to 8 both in the edit and at
    // index 25 of the image.
    t.child<QLineEdit>("MemEdit026")->setFocus();
    QCOMPARE(bits->text(), "8");
    QCOMPARE(w.model().MemoryImage()[25], 8);

    // A list stores its item when it is left.
    auto* wire = t.child<QComboBox>("MemList028");
    wire->setFocus();
    wire->setCurrentIndex(3);
    // The new item is chosen while the list has the focus; leaving the list then stores item 3 at
    // index 28.
    bits->setFocus();
    QCOMPARE(w.model().MemoryImage()[28], 3);
    // Raising a value to its minimum happens without any message.
    QVERIFY(t.prompter.records.isEmpty());
}

void TestApp::unreadablePasteReportedOnFocusLoss()
{
    TestWindow t;
    TMain& w = t.open();
    t.showActive();
    auto* edit = t.child<QLineEdit>("MemEdit006");
    edit->setFocus();
    edit->selectAll();
    QGuiApplication::clipboard()->setText("12a");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // Unlike 99 or -5 in the test above, 12a gets past the guard on pasting, so the error shows up
    // when the edit is left.
    QCOMPARE(edit->text(), "12a");
    t.child<QLineEdit>("MemEdit007")->setFocus();
    QCOMPARE(t.prompter.messages().size(), 1);
    QCOMPARE(t.prompter.messages().first().text, "''12a'' is not a valid integer value");
    QCOMPARE(t.prompter.messages().first().icon, Prompter::Icon::Error);
    // After the message the text stays as pasted, for the user to correct, and the image keeps its
    // old value of 10.
    QCOMPARE(edit->text(), "12a");
    QCOMPARE(w.model().MemoryImage()[6], 10);

    // The guard still judges the edit's changes.
    edit->setFocus();
    edit->selectAll();
    // 3 and 30 are accepted and the last 0 is refused, so the failed conversion has not switched
    // the guard off.
    QTest::keyClicks(edit, "300");
    QCOMPARE(edit->text(), "30");
}

namespace {

// A print dialog that records what MemoryImage held when it was opened, then is cancelled.
class RecordingPrintDialogs final : public PrintDialogs {
public:
    // Keeps a reference, so the window has to outlive this object.
    explicit RecordingPrintDialogs(TMain& window) : m_window(window) {}
    QList<int> opened; // location 026 at each opening

    // Reads the image at the moment of opening, since a value stored later would already be
    // missing from the printout. Rejected then ends the form as if cancelled.
    int runPrintForm(TPrintForm&) override
    {
        opened << m_window.model().MemoryImage()[26];
        return QDialog::Rejected;
    }
    bool setupPrinter(QPrinter&, QWidget*) override { return false; }
    std::optional<QFont> chooseFont(const QFont&, QWidget*) override { return std::nullopt; }

private:
    TMain& m_window;
};

} // namespace

void TestApp::dialogsFindTheTypedValueStored_data()
{
    QTest::addColumn<QKeySequence>("shortcut");
    // An empty text here means that 31 is typed.
    QTest::addColumn<QString>("paste"); // into MemEdit026, in place of typing 31
    QTest::addColumn<bool>("opened");   // the dialog was opened
    QTest::addColumn<int>("stored");    // location 026 afterwards
    QTest::newRow("print, typed 31") << QKeySequence("Ctrl+P") << "" << true << 31;
    QTest::newRow("save, typed 31") << QKeySequence("Ctrl+S") << "" << true << 31;
    QTest::newRow("load, typed 31") << QKeySequence("Ctrl+L") << "" << true << 31;
    // 3a can't be stored, so the command stops before its dialog and location 026 keeps its
    // earlier value, 12.
    QTest::newRow("print, pasted 3a") << QKeySequence("Ctrl+P") << "3a" << false << 12;
    QTest::newRow("save, pasted 3a") << QKeySequence("Ctrl+S") << "3a" << false << 12;
}

void TestApp::dialogsFindTheTypedValueStored()
{
    QFETCH(QKeySequence, shortcut);
    QFETCH(QString, paste);
    QFETCH(bool, opened);
    QFETCH(int, stored);
    TestWindow t;
    TMain& w = t.open();
    RecordingPrintDialogs printDialogs(w);
    w.printSetup().setDialogs(&printDialogs);
    // This one answer also serves as a marker: it leaves the queue when a file dialog asks for a
    // name, and stays there when none does.
    t.prompter.fileNames.enqueue(std::nullopt); // the file dialog is cancelled
    t.showActive();
    w.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
    auto* edit = t.child<QLineEdit>("MemEdit026");
    QCOMPARE(w.model().MemoryImage()[26], 12);
    edit->setFocus();
    edit->selectAll();
    if (paste.isEmpty()) {
        QTest::keyClicks(edit, "31");
    } else {
        QGuiApplication::clipboard()->setText(paste);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }

    // The focus never leaves the edit: a window system without a window manager moves none.
    QTest::keyClick(&w, shortcut[0].key(), shortcut[0].keyboardModifiers());
    // An empty queue means that the file dialog was opened. For the print rows the answer is still
    // queued, and the recorded openings tell instead.
    const bool fileDialog = t.prompter.fileNames.isEmpty();
    QCOMPARE(fileDialog || !printDialogs.opened.isEmpty(), opened);
    if (!printDialogs.opened.isEmpty())
        QCOMPARE(printDialogs.opened, QList<int>{stored});
    QCOMPARE(w.model().MemoryImage()[26], stored);
    // The typed value is stored although the focus stays in the edit, so storing can't rely on
    // focus loss alone here.
    QCOMPARE(w.focusWidget(), edit);
    // A refused value gives one message; a stored one gives none.
    QCOMPARE(t.prompter.messages().size(), opened ? 0 : 1);
    QCOMPARE(edit->text(), paste.isEmpty() ? "31" : paste);
}

void TestApp::noDisplayNameAppendedToCaptions()
{
    // Window systems append a display name, when one is set, to the caption of every window.
    setUpApplication(QStringLiteral("1.2.3"));
    QCOMPARE(QGuiApplication::applicationName(), "KTX-QZ");
    // Qt returns the application name when no display name is set, so the two being equal is the
    // state in which nothing is appended.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
    QCOMPARE(QGuiApplication::organizationName(), "Vantrel");
    QCOMPARE(QGuiApplication::applicationVersion(), "1.2.3");
    TestWindow t;
    QCOMPARE(t.open().windowTitle(), "KTX-QZ keypad programmer");
}

void TestApp::captionsFit()
{
    // Every label stays inside its page or panel, every list item inside its list's text
    // field, every button caption inside its button.
    TestWindow t;
    // The undocumented items are included, as they have to fit as well.
    TMain& w = t.open({"/showundocumented"});
    for (QLabel* label : w.findChildren<QLabel*>()) {
        // right() is the last pixel column inside the label, counted from the parent's left edge.
        // A parent 100 wide has columns 0 to 99, so right must be below the width.
        const int right = label->geometry().right();
        QVERIFY2(right < label->parentWidget()->width(), qPrintable(label->objectName()));
    }
    for (QComboBox* list : w.findChildren<QComboBox*>()) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        option.editable = false;
        // The style is asked for the text field because the arrow and frame take a share of the
        // list's width that differs between styles.
        const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, list);
        for (int i = 0; i < list->count(); ++i) {
            const int width = list->fontMetrics().horizontalAdvance(list->itemText(i));
            QVERIFY2(width <= field.width(),
                     qPrintable(list->objectName() + ": " + list->itemText(i) + " " +
                                QString::number(width) + " > " + QString::number(field.width())));
        }
    }
    for (QPushButton* button : w.findChildren<QPushButton*>()) {
        // Drops the mark of a mnemonic, which is not drawn, but leaves one & of a doubled pair:
        // C&OM is measured as COM, and A&&B as A&B. The button's own text is not changed, as
        // text() returns a copy.
        const QString caption = button->text().remove(QRegularExpression("&(?!&)"));
        const int width = button->fontMetrics().horizontalAdvance(caption);
        // Asks for 4 pixels more than the caption, so that it does not touch the button's edges.
        QVERIFY2(width + 4 <= button->width(),
                 qPrintable(button->objectName() + " " + QString::number(width)));
    }
}

void TestApp::mnemonicsAreUnique()
{
    // One Alt+letter leads to one place: the menu bar's titles, the labels that lead to their
    // controls, the buttons and the page tabs of the window (the undocumented controls shown).
    TestWindow t;
    TMain& w = t.open({"/showundocumented"});
    QMap<QString, QStringList> places; // Alt+letter -> what has it
    const auto note = [&](const QString& text, const QString& what) {
        // The key is empty for a text without a mnemonic, and such texts are left out so that they
        // don't all count as sharing one key.
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty())
            places[key.toString()] << what + " " + text;
    };
    for (QAction* menu : w.menuBar()->actions())
        note(menu->text(), "menu");
    for (QLabel* label : w.findChildren<QLabel*>())
        if (label->buddy())
            note(label->text(), "label");
    for (QAbstractButton* button : w.findChildren<QAbstractButton*>())
        note(button->text(), "button");
    for (QTabWidget* tabs : w.findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            note(tabs->tabText(i), "tab");
    QStringList shared;
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        if (it->size() > 1)
            shared << it.key() + ": " + it->join(", ");
    QVERIFY2(shared.isEmpty(), qPrintable(shared.join("; ")));
    // These two fixed places also show that texts were really collected: with an empty map the
    // check for shared keys would pass without testing anything.
    QCOMPARE(places.value("Alt+O"), QStringList{"label C&OM Port"});
    QCOMPARE(places.value("Alt+P"), QStringList{"menu O&ptions"});
}

void TestApp::screenshots()
{
    // Pictures of each page to look at; written only when KTXQZ_SCREENSHOTS names a folder.
    const QString folder = qEnvironmentVariable("KTXQZ_SCREENSHOTS");
    // QSKIP leaves the test here and reports it as skipped, so an ordinary run writes no files.
    if (folder.isEmpty())
        QSKIP("set KTXQZ_SCREENSHOTS to a folder to write the pictures");
    TestWindow t;
    TMain& w = t.open({"/showundocumented"});
    t.showActive();
    // Opens the advanced panel so that the pictures show its controls too.
    t.child<QPushButton>("WeigandAdvancedButton")->click();
    auto* pages = w.findChild<QTabWidget*>("PageControl1");
    QDir().mkpath(folder);
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QVERIFY(w.grab().save(folder + QStringLiteral("/main-%1.png").arg(i)));
    }
}

void TestApp::pagesTurnFromAnywhere_data()
{
    QTest::addColumn<QString>("focus"); // the control the keyboard is on
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // With three pages, a step back from page 0 wraps round to page 2 and a step forward leads to
    // page 1.
    QTest::addColumn<int>("page"); // from the General page (0)
    const int ctrl = int(Qt::ControlModifier);
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    // Each of the four controls is tried with each of the four keys, since a focused control may
    // use such a key itself before the window sees it.
    for (const char* focus : {"SendButton", "GetButton", "ComPortComboBox", "MemEdit006"}) {
        QTest::addRow("Ctrl+Tab on %s", focus) << focus << int(Qt::Key_Tab) << ctrl << 1;
        QTest::addRow("Ctrl+PgDown on %s", focus) << focus << int(Qt::Key_PageDown) << ctrl << 1;
        QTest::addRow("Ctrl+Shift+Tab on %s", focus)
            << focus << int(Qt::Key_Backtab) << ctrlShift << 2;
        QTest::addRow("Ctrl+PgUp on %s", focus) << focus << int(Qt::Key_PageUp) << ctrl << 2;
    }
}

void TestApp::pagesTurnFromAnywhere()
{
    // Help > Using the keyboard: the keys turn the page wherever the keyboard is, and each
    // press turns it once.
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, page);
    TestWindow t;
    TMain& w = t.open();
    t.showActive();
    auto* pages = t.child<QTabWidget>("PageControl1");
    QWidget* target = w.findChild<QWidget*>(focus);
    QVERIFY(target);
    w.moveFocusTo(target);
    // The focus may arrive only after events have been handled, so this waits for it instead of
    // comparing once.
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A press handled twice would land on page 2 going forward or on page 1 going back, and fail
    // here.
    QCOMPARE(pages->currentIndex(), page);
    QWidget* now = QApplication::focusWidget(); // another control once the page has turned
    // The second press goes to whatever has the focus now, or to the window itself when nothing
    // has.
    QTest::keyClick(now ? now : &w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Two steps forward from page 0 give 2; two steps back give 4 % 3, which is page 1.
    QCOMPARE(pages->currentIndex(), (2 * page) % 3);
    // Turning pages takes the focus off controls, which stores their values, and unchanged values
    // must not raise a prompt.
    QVERIFY(t.prompter.records.isEmpty());
}

// Supplies main() with the application object the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
