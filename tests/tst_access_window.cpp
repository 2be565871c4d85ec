// Every window and dialog of the tool as people who listen or use only the keyboard meet it:
// each control named (lists by their setting, not their value), no two captions of one window
// on the same Alt key, every shown control reached with Tab; and each of them whole on a screen
// of 1024 x 768 pixels at the scale QT_SCALE_FACTOR gives (CTest runs it at 1, 1.5 and 2), with
// a screenshot of each in the test's output folder.
#include "about/help_window.h"
#include "about/taboutbox.h"
#include "accessibility_check.h"
#include "app/network_port_dialog.h"
#include "app/port_combo_box.h"
#include "app/probe_dialog.h"
#include "app/program_many_dialog.h"
#include "print/tprintform.h"
#include "test_window.h"
#include "widgets/placement.h"
#include "widgets/table_dialog.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>

using namespace ktxqz;

namespace {

enum class Shown {
    General,
    Weigand,
    Delvo,
    AboutBox,
    PrintDialog,
    Compare,
    VerifyReport,
    FindKeypad,
    Help,
    ProgramMany,
    NetworkPort
};

// One window or dialog of the tool, made as the tool makes it, over a test window.
struct Subject {
    TestWindow t;
    std::unique_ptr<QWidget> owned;
    std::unique_ptr<ProbeDialog> probe;
    QWidget* top = nullptr;

    explicit Subject(Shown shown)
    {
        TMain& w = t.open({QStringLiteral("/showundocumented")});
        auto* pages = t.child<QTabWidget>("PageControl1");
        switch (shown) {
        case Shown::General:
        case Shown::Weigand:
        case Shown::Delvo:
            pages->setCurrentIndex(int(shown) - int(Shown::General));
            if (shown == Shown::Weigand)
                t.child<QPushButton>("WeigandAdvancedButton")->click();
            top = &w;
            break;
        case Shown::AboutBox:
            owned = std::make_unique<about::TAboutBox>(std::nullopt, &w);
            break;
        case Shown::PrintDialog:
            owned = std::make_unique<TPrintForm>(w.printSetup(), w.reportFont(), w.boundControls(),
                                                 w.prompter(), &w);
            break;
        case Shown::Compare:
            owned = std::make_unique<TableDialog>(
                &w, QStringLiteral("Compare with Keypad"),
                QStringLiteral("2 of the window's settings differ from the keypad on COM1 "
                               "(series 1a). Send would write the window's values."),
                QStringList{"Setting", "Window", "Keypad"},
                QList<QStringList>{{"Blue wire control (mem 000)", "Green LED", "Red LED"},
                                   {"Key press timeout (mem 006)", "10", "42"}});
            break;
        case Shown::VerifyReport:
            owned = std::make_unique<TableDialog>(
                &w, QStringLiteral("Read-back after writing"),
                QStringLiteral("The keypad on COM1 does not hold what was written: 1 of 64 "
                               "locations differ."),
                QStringList{"Setting", "Written", "Keypad"},
                QList<QStringList>{{"Site Code (mem 020-023)", "1", "4660"}});
            break;
        case Shown::FindKeypad: {
            probe = std::make_unique<ProbeDialog>(&w);
            PortRecord port;
            port.name = QStringLiteral("ttyUSB0");
            probe->probing(0, 2, port);
            top = w.findChild<QProgressDialog*>(QStringLiteral("FindKeypadProgress"));
            break;
        }
        case Shown::Help:
            owned = std::make_unique<about::HelpWindow>(&w);
            static_cast<about::HelpWindow*>(owned.get())
                ->showPage(QStringLiteral(KTXQZ_HELP_DIR "/keyboard.html"));
            break;
        case Shown::ProgramMany: {
            ProgramManyDialog::Setup setup;
            setup.windowImage = [&w] { return std::optional<Image>(w.model().MemoryImage()); };
            setup.prompter = &w.prompter();
            setup.listPorts = [] {
                PortRecord usb;
                usb.name = QStringLiteral("ttyUSB0");
                usb.description = QStringLiteral("FT232R USB UART");
                PortRecord network;
                network.name = QStringLiteral("rfc2217://door-12:4001");
                return QList<PortRecord>{usb, network};
            };
            owned = std::make_unique<ProgramManyDialog>(std::move(setup), &w);
            break;
        }
        case Shown::NetworkPort:
            owned = std::make_unique<NetworkPortDialog>(&w);
            break;
        }
        if (owned)
            top = owned.get();
        w.show();
        top->show();
        top->raise();
    }
};

void addSubjects()
{
    QTest::addColumn<Shown>("shown");
    QTest::newRow("main window, General") << Shown::General;
    QTest::newRow("main window, Weigand and its advanced panel") << Shown::Weigand;
    QTest::newRow("main window, Delvo and its undocumented panel") << Shown::Delvo;
    QTest::newRow("about box") << Shown::AboutBox;
    QTest::newRow("print dialog") << Shown::PrintDialog;
    QTest::newRow("Compare with Keypad") << Shown::Compare;
    QTest::newRow("verify report") << Shown::VerifyReport;
    QTest::newRow("Find Keypad") << Shown::FindKeypad;
    QTest::newRow("help window") << Shown::Help;
    QTest::newRow("Program Many") << Shown::ProgramMany;
    QTest::newRow("Add Network Port") << Shown::NetworkPort;
}

void failOn(const QStringList& problems)
{
    QVERIFY2(problems.isEmpty(), qPrintable(u'\n' + problems.join(u'\n')));
}

bool darkTheme()
{
    return qEnvironmentVariable("KTXQZ_THEME") == QLatin1String("dark");
}

// What a dark desktop hands the application.
QPalette darkDesktopPalette()
{
    QPalette p;
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor greyed(0x6e, 0x6e, 0x6e);
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x2f, 0x2f, 0x2f));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x2b, 0x2b, 0x2b));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    p.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8a));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::Mid, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
    p.setColor(QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, greyed);
    return p;
}

QString scaleText()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR")
                                                        : QStringLiteral("1");
}

} // namespace

class TestAccessWindow : public QObject {
    Q_OBJECT

private slots:
    void named_data() { addSubjects(); }
    void named();
    void mnemonicsApart_data() { addSubjects(); }
    void mnemonicsApart();
    void tabReachesEveryControl_data() { addSubjects(); }
    void tabReachesEveryControl();
    void wholeOnTheScreen_data() { addSubjects(); }
    void wholeOnTheScreen();
    void memoryControlsReadFromTheirRecords();
    void everyCommandHasADocumentedKey();
    void shortcutsWorkFromAnEdit();
    void dialogKeys_data();
    void dialogKeys();
    void greyedPortReadable();
    void indicatorsReadable_data();
    void indicatorsReadable();
    void checksFindFaults();
    void pagesScrollWhereTheScreenIsSmall();
    void currentSeriesReadable();
    void programManyBesideTheWindowWithFourRows();
};

void TestAccessWindow::named()
{
    QFETCH(Shown, shown);
    Subject s(shown);
    failOn(a11y::namingProblems(s.top));
}

void TestAccessWindow::mnemonicsApart()
{
    QFETCH(Shown, shown);
    Subject s(shown);
    failOn(a11y::mnemonicProblems(s.top));
}

void TestAccessWindow::tabReachesEveryControl()
{
    QFETCH(Shown, shown);
    Subject s(shown);
    failOn(a11y::tabProblems(s.top));
}

void TestAccessWindow::wholeOnTheScreen()
{
    QFETCH(Shown, shown);
    Subject s(shown);
    QVERIFY(QTest::qWaitForWindowExposed(s.top));
    const qreal scale = scaleText().toDouble();
    QCOMPARE(s.top->screen()->geometry().size(), QSize(qRound(1024 / scale), qRound(768 / scale)));
    const QRect available = s.top->screen()->availableGeometry();
    QString name = QString::fromLatin1(QTest::currentDataTag());
    name.replace(QStringLiteral(", "), QStringLiteral("-")).replace(u' ', u'-');
    const QString path =
        a11y::saveScreenshot(s.top, QStringLiteral(KTXQZ_SCREENSHOT_DIR),
                             name + u'-' + scaleText() + u'x' + (darkTheme() ? "-dark" : ""));
    QVERIFY(!path.isEmpty());
    failOn(a11y::layoutProblems(s.top, available) + a11y::contrastProblems(s.top));
}

void TestAccessWindow::memoryControlsReadFromTheirRecords()
{
    // The names and descriptions come from the same records the files and reports use.
    TestWindow t;
    TMain& w = t.open();
    QCOMPARE(w.boundControls().count(), int(controlRecords().size()));
    for (int i = 0; i < w.boundControls().count(); ++i) {
        WidgetControl& control = w.boundControls().control(i);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control.widget());
        QVERIFY(face);
        QCOMPARE(face->text(QAccessible::Name), control.record().caption);
        QCOMPARE(face->text(QAccessible::Description), control.record().description());
        QCOMPARE(control.widget()->toolTip(), control.record().description());
    }
    auto text = [&t](const char* name, QAccessible::Text which) {
        return QAccessible::queryAccessibleInterface(t.child<QWidget>(name))->text(which);
    };
    QCOMPARE(text("MemEdit006", QAccessible::Description), "location 006, 0 to 255");
    QCOMPARE(text("MemEdit040_047h", QAccessible::Description),
             "locations 040-047, hexadecimal, 0 to FFFFFFFFFFFFFFFF");
    QCOMPARE(text("MemList000", QAccessible::Name), "Blue wire control");
    QCOMPARE(text("MemList000", QAccessible::Value), "Green LED"); // the value stays the value
    QCOMPARE(text("MemList005t1", QAccessible::Description), "location 005, 3 choices");
    QCOMPARE(text("SeriesEdit", QAccessible::Name), "Current series and revision");
    QCOMPARE(text("CommsProgress", QAccessible::Name), "Progress of the keypad transaction");
}

void TestAccessWindow::everyCommandHasADocumentedKey()
{
    // Each menu item has a shortcut of its own or is reached by the Alt key of its menu and its
    // own underlined letter, and the help page on the keyboard lists that key by the item.
    QFile page(QStringLiteral(KTXQZ_HELP_DIR "/keyboard.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(page.readAll()).replace(QStringLiteral("&gt;"), ">");
    TestWindow t;
    TMain& w = t.open();
    int items = 0;
    for (QAction* title : w.menuBar()->actions()) {
        const QKeySequence menuKey = QKeySequence::mnemonic(title->text());
        QVERIFY2(!menuKey.isEmpty(), qPrintable(title->text()));
        for (QAction* item : title->menu()->actions()) {
            if (item->isSeparator())
                continue;
            ++items;
            const QString caption = QString(item->text()).remove(u'&');
            QString keys = item->shortcut().toString(QKeySequence::PortableText);
            if (keys.isEmpty()) {
                const QKeySequence itemKey = QKeySequence::mnemonic(item->text());
                QVERIFY2(!itemKey.isEmpty(), qPrintable(caption + " has no key"));
                keys = menuKey.toString(QKeySequence::PortableText) + QStringLiteral(", ") +
                       QKeySequence(itemKey[0].key()).toString(QKeySequence::PortableText);
            }
            const QString row = QStringLiteral("<tr><td>%1</td><td>%2 > %3")
                                    .arg(keys, QString(title->text()).remove(u'&'), caption);
            QVERIFY2(help.contains(row), qPrintable(row + " is not in keyboard.html"));
        }
    }
    QVERIFY(items >= 13);
}

void TestAccessWindow::shortcutsWorkFromAnEdit()
{
    // With the focus in a memory edit, every menu shortcut still reaches its menu item: the
    // edit keeps none of them for itself.
    TestWindow t;
    TMain& w = t.open();
    auto* edit = t.child<QLineEdit>("MemEdit006");
    t.showActive();
    edit->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), edit, 5000); // rule: focus arrived
    for (QAction* action : w.findChildren<QAction*>()) {
        if (action->shortcut().isEmpty())
            continue;
        const QKeyCombination key = action->shortcut()[0];
        QKeyEvent override(QEvent::ShortcutOverride, key.key(), key.keyboardModifiers());
        QApplication::sendEvent(edit, &override);
        QVERIFY2(!override.isAccepted(),
                 qPrintable(action->shortcut().toString() + " is kept by the edit"));
    }
}

void TestAccessWindow::dialogKeys_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<bool>("enterCloses"); // Enter presses a default button that closes
    QTest::newRow("about box") << Shown::AboutBox << true;
    QTest::newRow("print dialog") << Shown::PrintDialog << false; // Enter prints
    QTest::newRow("Compare with Keypad") << Shown::Compare << true;
    QTest::newRow("verify report") << Shown::VerifyReport << true;
    QTest::newRow("Find Keypad") << Shown::FindKeypad << false;   // Enter cancels, as Esc
    QTest::newRow("help window") << Shown::Help << false;         // no buttons to press
    QTest::newRow("Program Many") << Shown::ProgramMany << false; // Enter starts the run
    // Enter checks the address; an empty one keeps the dialog open with the problem shown.
    QTest::newRow("Add Network Port") << Shown::NetworkPort << false;
}

void TestAccessWindow::dialogKeys()
{
    QFETCH(Shown, shown);
    QFETCH(bool, enterCloses);
    {
        // Esc closes.
        Subject s(shown);
        s.top->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.top));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : s.top;
        QTest::keyClick(focus, Qt::Key_Escape);
        if (shown == Shown::FindKeypad)
            QVERIFY(s.probe->cancelled());
        else
            QVERIFY(!s.top->isVisible());
    }
    // Enter does what the default button does.
    Subject s(shown);
    QList<QPushButton*> defaults;
    for (QPushButton* button : s.top->findChildren<QPushButton*>())
        if (button->isDefault())
            defaults << button;
    if (!s.top->findChildren<QPushButton*>().isEmpty())
        QCOMPARE(defaults.size(), 1);
    if (enterCloses) {
        s.top->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.top));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : s.top;
        QTest::keyClick(focus, Qt::Key_Return);
        QVERIFY(!s.top->isVisible());
    }
}

void TestAccessWindow::indicatorsReadable_data()
{
    QTest::addColumn<int>("element");
    QTest::newRow("check box") << int(QStyle::PE_IndicatorCheckBox);
    QTest::newRow("radio button") << int(QStyle::PE_IndicatorRadioButton);
    QTest::newRow("list item's check box") << int(QStyle::PE_IndicatorItemViewItemCheck);
}

void TestAccessWindow::indicatorsReadable()
{
    // An unchecked indicator drawn by the style in use on the base it stands on: on a dark
    // palette its outline must read there (Fusion's own all but vanishes). A light palette keeps
    // the style's own look.
    QFETCH(int, element);
    if (!darkTheme())
        QSKIP("the light theme draws the style's own indicators");
    const QPalette palette = QApplication::palette();
    const QColor base = palette.color(QPalette::Base);
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(base);
    QPainter painter(&image);
    QStyleOptionButton option;
    option.palette = palette;
    option.state = QStyle::State_Enabled | QStyle::State_Off;
    option.rect = QRect(8, 8, 16, 16);
    QApplication::style()->drawPrimitive(QStyle::PrimitiveElement(element), &option, &painter);
    painter.end();
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrastRatio(image.pixelColor(x, y), base));
    QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("outline contrast %1").arg(best)));
}

void TestAccessWindow::greyedPortReadable()
{
    // A port that went while selected stays listed, greyed, and readable in the theme in use.
    TestWindow t;
    t.ports = {QStringLiteral("COM1"), QStringLiteral("COM3")};
    TMain& w = t.open();
    auto* box = t.child<PortComboBox>("ComPortComboBox");
    box->setCurrentIndex(1);
    emit box->activated(1);
    t.ports = {QStringLiteral("COM1")};
    w.show();
    box->showPopup();
    box->hidePopup();
    QCOMPARE(box->currentText(), "COM3");
    const QColor greyed = box->itemData(box->currentIndex(), Qt::ForegroundRole).value<QColor>();
    QVERIFY(greyed.isValid());
    const QPalette palette = box->view()->palette();
    QVERIFY2(contrastRatio(greyed, palette.color(QPalette::Base)) >= 3.0,
             qPrintable(greyed.name()));
    // Still told apart from a port that is there.
    QVERIFY(contrastRatio(greyed, palette.color(QPalette::Text)) >= 1.5);
    QCOMPARE(isDark(QApplication::palette()), darkTheme());
    // On a dark palette the style is Fusion, under the proxy that outlines its indicators.
    const QStyle* style = QApplication::style();
    if (const auto* proxy = qobject_cast<const QProxyStyle*>(style))
        style = proxy->baseStyle();
    QVERIFY(!darkTheme() || style->name().compare("fusion", Qt::CaseInsensitive) == 0);
}

void TestAccessWindow::currentSeriesReadable()
{
    // The only output of Get Series & Revision: kept disabled (no edits, no tab stop) and
    // drawn as readable as normal text, 4.5:1, in the palette in use.
    TestWindow t;
    TMain& w = t.open();
    w.show();
    auto* series = t.child<QLineEdit>("SeriesEdit");
    series->setText(QStringLiteral("1a"));
    QVERIFY(!series->isEnabled());
    QCOMPARE(series->focusPolicy(), Qt::NoFocus);
    const QPalette palette = series->palette();
    const double ratio = contrastRatio(palette.color(QPalette::Disabled, QPalette::Text),
                                       palette.color(QPalette::Disabled, QPalette::Base));
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1").arg(ratio)));
    // Drawn so: the darkest and lightest pixels of the box hold that contrast too.
    const QImage image = series->grab().toImage();
    double best = 1.0;
    const QColor background = palette.color(QPalette::Disabled, QPalette::Base);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrastRatio(image.pixelColor(x, y), background));
    QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("drawn contrast %1").arg(best)));
    QVERIFY(!a11y::saveScreenshot(&w, QStringLiteral(KTXQZ_SCREENSHOT_DIR),
                                  QStringLiteral("current-series-") + scaleText() + u'x' +
                                      (darkTheme() ? "-dark" : ""))
                 .isEmpty());
}

void TestAccessWindow::programManyBesideTheWindowWithFourRows()
{
    Subject s(Shown::ProgramMany);
    QVERIFY(QTest::qWaitForWindowExposed(s.top));
    auto* main = s.top->parentWidget();
    QVERIFY(main);
    // A window of its own that does not stay above the main window, placed where it covers the
    // least of it: never more than centred over it would.
    QCOMPARE(s.top->windowType(), Qt::Window);
    QVERIFY(s.top->windowHandle());
    QVERIFY(!s.top->windowHandle()->transientParent());
    const QRect available = s.top->screen()->availableGeometry();
    QVERIFY2(available.contains(s.top->frameGeometry()),
             qPrintable(a11y::rectText(s.top->frameGeometry())));
    const QRect owner = main->frameGeometry();
    auto covered = [&owner](const QRect& frame) {
        const QRect overlap = frame.intersected(owner);
        return overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
    };
    const QRect centred(keptWithin(available, centredOver(owner, s.top->frameGeometry().size()),
                                   s.top->frameGeometry().size()),
                        s.top->frameGeometry().size());
    QVERIFY2(covered(s.top->frameGeometry()) <= covered(centred),
             qPrintable(a11y::rectText(s.top->frameGeometry()) + u' ' + a11y::rectText(owner)));
    // The table takes the room that is left, at least four rows at every scale, and sits in no
    // other scroll area.
    auto* table = s.top->findChild<QTableWidget*>(QStringLiteral("ProgramManyTable"));
    QVERIFY(table);
    QVERIFY(table->viewport()->height() >= 4 * table->verticalHeader()->defaultSectionSize());
    for (QWidget* up = table->parentWidget(); up; up = up->parentWidget())
        QVERIFY2(!qobject_cast<QAbstractScrollArea*>(up), qPrintable(up->objectName()));
    // The buttons below it show whole.
    auto* close = s.top->findChild<QPushButton*>(QStringLiteral("ProgramManyClose"));
    QVERIFY(s.top->rect().contains(QRect(close->mapTo(s.top, QPoint(0, 0)), close->size())));
}

void TestAccessWindow::checksFindFaults()
{
    // Each check finds the fault it is there for, on a small form that has it.
    QWidget form;
    form.setObjectName(QStringLiteral("Form"));
    form.resize(300, 200);
    auto* port = new QComboBox(&form);
    port->setObjectName(QStringLiteral("Port"));
    port->addItem(QStringLiteral("COM1"));
    port->setGeometry(80, 10, 80, 22);
    auto* portLabel = new QLabel(QStringLiteral("C&OM Port"), &form);
    portLabel->move(10, 10);
    portLabel->setBuddy(port);
    auto* options = new QPushButton(QStringLiteral("&Options"), &form);
    options->setGeometry(10, 50, 100, 25);
    auto* unnamed = new QComboBox(&form); // no label, no name: read by its value
    unnamed->setObjectName(QStringLiteral("Unnamed"));
    unnamed->addItem(QStringLiteral("Green LED"));
    unnamed->setGeometry(10, 90, 100, 22);
    auto* notes = new QPlainTextEdit(&form); // keeps Tab for itself
    notes->setObjectName(QStringLiteral("Notes"));
    notes->setGeometry(120, 50, 100, 60);
    auto* after = new QPushButton(QStringLiteral("After"), &form);
    after->setObjectName(QStringLiteral("After"));
    after->setGeometry(10, 130, 100, 25);
    auto* clipped = new QLabel(QStringLiteral("A caption far too long for the room it has"), &form);
    clipped->setObjectName(QStringLiteral("Clipped"));
    clipped->setGeometry(200, 170, 60, 16);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    port->setFocus();

    const QStringList names = a11y::namingProblems(&form);
    QVERIFY2(names.join(u'\n').contains(QStringLiteral("Unnamed")), qPrintable(names.join(u'\n')));
    QVERIFY2(names.join(u'\n').contains(QStringLiteral("Notes")), qPrintable(names.join(u'\n')));
    const QStringList keys = a11y::mnemonicProblems(&form);
    QCOMPARE(keys.size(), 1);
    QVERIFY2(keys[0].contains(QStringLiteral("Alt+O")), qPrintable(keys[0]));
    const QStringList tabs = a11y::tabProblems(&form);
    QVERIFY2(tabs.join(u'\n').contains(QStringLiteral("After")), qPrintable(tabs.join(u'\n')));
    const QStringList layout = a11y::layoutProblems(&form, QRect(0, 0, 1024, 768));
    QVERIFY2(layout.join(u'\n').contains(QStringLiteral("Clipped")),
             qPrintable(layout.join(u'\n')));
}

void TestAccessWindow::pagesScrollWhereTheScreenIsSmall()
{
    TestWindow t;
    TMain& w = t.open();
    t.showActive();
    auto* scroller = w.findChild<QScrollArea*>(QStringLiteral("ClientScroller"));
    if (scaleText() == QLatin1String("1")) {
        // The designed layout, as it always was.
        QVERIFY(!scroller);
        QCOMPARE(w.centralWidget()->objectName(), "Client");
        return;
    }
    // The window is no larger than the screen.
    QVERIFY(scroller);
    QVERIFY(w.screen()->availableGeometry().contains(w.frameGeometry()));
    // Only the pages scroll: the row below them starts in view, top to bottom, and whole where
    // the screen is wide enough for it.
    QWidget* client = w.centralWidget();
    const bool wideEnough = client->width() >= t.child<QWidget>("BottomRow")->width();
    for (const char* name : {"GetButton", "SendButton", "ComPortComboBox", "ResetButton"}) {
        QWidget* part = t.child<QWidget>(name);
        QVERIFY(!scroller->isAncestorOf(part));
        const QRect shown(part->mapTo(client, QPoint(0, 0)), part->size());
        QVERIFY2(shown.top() >= 0 && shown.bottom() <= client->height() - 1 &&
                     (!wideEnough || client->rect().contains(shown)),
                 qPrintable(QString::fromLatin1(name) + u' ' + a11y::rectText(shown)));
    }
    // The control the focus goes to scrolls into view, in whichever part it is.
    for (const char* name : {"SendButton", "MemList000", "MemEdit007", "ComPortComboBox"}) {
        QWidget* target = t.child<QWidget>(name);
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), target, 5000); // rule: focus came
        QAbstractScrollArea* area = nullptr;
        for (QWidget* up = target->parentWidget(); up && !area; up = up->parentWidget())
            area = qobject_cast<QAbstractScrollArea*>(up);
        QVERIFY(area);
        const QRect shown(target->mapTo(area->viewport(), QPoint(0, 0)), target->size());
        QVERIFY2(area->viewport()->rect().contains(shown),
                 qPrintable(QString::fromLatin1(name) + u' ' + a11y::rectText(shown)));
    }
}

// Every run sees the same screen of 1024 x 768 pixels, whatever the machine has.
int main(int argc, char* argv[])
{
    QTemporaryDir folder;
    if (!folder.isValid() || !a11y::useScreen(folder.path(), {1024, 768}))
        return 1;
    QApplication app(argc, argv);
    if (darkTheme()) {
        QApplication::setPalette(darkDesktopPalette());
        followDesktopTheme();
    }
    TestAccessWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_access_window.moc"
