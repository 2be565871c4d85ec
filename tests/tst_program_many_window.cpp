// Keypad > Program Many... against two simulated keypads: Start programs the ticked ports with
// their rows of the values CSV and shows each keypad's state in words and colour, a bad cell
// stops everything before a port is opened, and the dialog is usable from the keyboard: every
// control named for assistive tools, each mnemonic once, Enter starts, Esc closes.
#include "app/program_many_dialog.h"
#include "app/tmain.h"
#include "keypad_fixture.h"
#include "temporary_home.h"
#include "test_prompter.h"
#include "version/application_identity.h"
#include "widgets/focus_return.h"
#include "widgets/placement.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTableWidget>
#include <QtTest>

using namespace ktxqz;

namespace {

std::unique_ptr<sim::KeypadSimulator> startSimulator()
{
    auto keypad = std::make_unique<sim::KeypadSimulator>();
    return keypad->start() ? std::move(keypad) : nullptr;
}

PortRecord portAt(const QString& path)
{
    PortRecord record;
    record.name = path;
    record.systemLocation = path;
    record.extra = true;
    return record;
}

} // namespace

class TestProgramManyWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void programsTickedPortsWithTheirRows();
    void badCellOpensNoPort();
    void keyboardAndNames();
    void fitsASmallScreen();
    void readableOnLightAndDark_data();
    void readableOnLightAndDark();
    void sendsTheWindowsValuesAtStart();
    void finalStateAlwaysShown();
    void countsAreReadAndAnnounced();
    void placedBesideTheWindow_data();
    void placedBesideTheWindow();
    void cutCellsReadWhole();
    void keyboardComesBackAfterABox();

private:
    ProgramManyDialog::Setup setup(const QStringList& ports);
    void tickAll(ProgramManyDialog& dialog);

    Image m_windowImage{}; // what the window shows; the dialog asks for it at Start
    TemporaryHome m_home;
    QTemporaryDir m_dir;
    TestPrompter m_prompter;
};

void TestProgramManyWindow::initTestCase()
{
    QVERIFY(m_home.isValid() && m_dir.isValid());
    applyApplicationIdentity();
}

ProgramManyDialog::Setup TestProgramManyWindow::setup(const QStringList& ports)
{
    ProgramManyDialog::Setup s;
    m_windowImage = DefaultImage;
    m_windowImage[6] = 30;
    s.windowImage = [this] { return std::optional<Image>(m_windowImage); };
    s.listPorts = [ports] {
        QList<PortRecord> records;
        for (const QString& port : ports)
            records << portAt(port);
        return records;
    };
    s.prompter = &m_prompter;
    return s;
}

void TestProgramManyWindow::tickAll(ProgramManyDialog& dialog)
{
    auto* ports = dialog.findChild<QListWidget*>(QStringLiteral("ProgramManyPorts"));
    for (int i = 0; i < ports->count(); ++i)
        ports->item(i)->setCheckState(Qt::Checked);
}

void TestProgramManyWindow::programsTickedPortsWithTheirRows()
{
    auto a = startSimulator();
    auto b = startSimulator();
    QVERIFY(a && b);
    ProgramManyDialog dialog(setup({a->portPath(), b->portPath()}));
    dialog.show();
    tickAll(dialog);
    const QString csv = m_dir.filePath(QStringLiteral("rows.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("label;007\nFront;7\nBack;8\n");
    file.close();
    dialog.findChild<QLineEdit*>(QStringLiteral("ProgramManyValuesFile"))->setText(csv);
    // Enter starts: Start is the dialog's default button.
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(dialog.running() || a->requestCount() > 0);
    // Ended by: both rows shown in a final state (the run's workers end on their own).
    auto* counts = dialog.findChild<QLabel*>(QStringLiteral("ProgramManyCounts"));
    QTRY_COMPARE_WITH_TIMEOUT(counts->text(), QStringLiteral("Passed: 2    Failed: 0"), 30000);
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("ProgramManyTable"));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("Front"));
    QCOMPARE(table->item(0, 3)->text(), QStringLiteral("passed"));
    QCOMPARE(int(a->memory()[7]), 7);
    QCOMPARE(int(b->memory()[7]), 8);
    QCOMPARE(int(b->memory()[6]), 30); // the window's value under the row's

    // Save Report... writes the command-line tool's CSV.
    const QString report = m_dir.filePath(QStringLiteral("report.csv"));
    m_prompter.fileNames.enqueue(report);
    dialog.findChild<QAbstractButton*>(QStringLiteral("ProgramManySaveReport"))->click();
    QFile saved(report);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll().count("pass"), 2);
}

void TestProgramManyWindow::badCellOpensNoPort()
{
    auto a = startSimulator();
    QVERIFY(a);
    ProgramManyDialog dialog(setup({a->portPath()}));
    tickAll(dialog);
    const QString csv = m_dir.filePath(QStringLiteral("bad.csv"));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("024\n99\n");
    file.close();
    dialog.findChild<QLineEdit*>(QStringLiteral("ProgramManyValuesFile"))->setText(csv);
    m_prompter.records.clear();
    dialog.start();
    QVERIFY(!dialog.running());
    QCOMPARE(m_prompter.records.size(), 1);
    QVERIFY2(m_prompter.records.first().text.contains(u"row 1 (line 2), column 024"),
             qPrintable(m_prompter.records.first().text));
    QCOMPARE(a->requestCount(), 0);
}

void TestProgramManyWindow::keyboardAndNames()
{
    ProgramManyDialog dialog(setup({}));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Every control that takes the focus has a name for assistive tools.
    QStringList unnamed;
    for (QWidget* widget : dialog.findChildren<QWidget*>())
        if (widget->focusPolicy() & Qt::TabFocus && widget->isVisibleTo(&dialog) &&
            widget->accessibleName().isEmpty() && !widget->objectName().startsWith(u"qt_") &&
            !widget->inherits("QScrollBar") &&
            !(widget->parent() && widget->parent()->inherits("QAbstractScrollArea")))
            unnamed << QString::fromLatin1(widget->metaObject()->className());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u' ')));
    // Each mnemonic once within the dialog.
    static const QRegularExpression mnemonic(QStringLiteral("&([^&])"));
    QStringList keys;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            text = label->text();
        const auto match = mnemonic.match(text);
        if (match.hasMatch()) {
            const QString key = match.captured(1).toLower();
            QVERIFY2(!keys.contains(key), qPrintable(QStringLiteral("&%1 twice").arg(key)));
            keys << key;
        }
    }
    QVERIFY(keys.size() >= 10);
    // Esc closes an idle dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

void TestProgramManyWindow::fitsASmallScreen()
{
    // On a 1024 x 768 screen, at the scale this run was given (1.5 in its second run), the
    // whole dialog shows, frame included.
    ProgramManyDialog dialog(setup({}));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const double scale = qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")
                             ? 1.0
                             : qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    const QSize size = dialog.frameGeometry().size();
    QVERIFY2(size.width() * scale <= 1024 && size.height() * scale <= 768,
             qPrintable(
                 QStringLiteral("%1 x %2 at %3").arg(size.width()).arg(size.height()).arg(scale)));
    // Nothing is cut off: the dialog is no smaller than its layout asks.
    QVERIFY(dialog.width() >= dialog.minimumSizeHint().width());
    QVERIFY(dialog.height() >= dialog.minimumSizeHint().height());
}

void TestProgramManyWindow::readableOnLightAndDark_data()
{
    QTest::addColumn<QColor>("base");
    QTest::newRow("light") << QColor(Qt::white);
    QTest::newRow("dark") << QColor(0x20, 0x20, 0x20);
}

void TestProgramManyWindow::readableOnLightAndDark()
{
    QFETCH(QColor, base);
    auto a = startSimulator();
    QVERIFY(a);
    // The second port is not there: one row passes, one fails.
    ProgramManyDialog dialog(setup({a->portPath(), m_dir.filePath(QStringLiteral("gone"))}));
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, base.lightnessF() < 0.5 ? Qt::white : Qt::black);
    dialog.setPalette(palette);
    dialog.show();
    tickAll(dialog);
    dialog.start();
    auto* counts = dialog.findChild<QLabel*>(QStringLiteral("ProgramManyCounts"));
    QTRY_COMPARE_WITH_TIMEOUT(counts->text(), QStringLiteral("Passed: 1    Failed: 1"), 30000);
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("ProgramManyTable"));
    QVERIFY2(table->item(1, 3)->text().startsWith(u"failed: the port would not open"),
             qPrintable(table->item(1, 3)->text()));
    // Each state's colour stands out from the background: WCAG's 4.5:1 for normal text.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    for (int row = 0; row < 2; ++row) {
        const QColor text = table->item(row, 3)->foreground().color();
        const double l1 = luminance(text);
        const double l2 = luminance(base);
        const double ratio = (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(ratio)));
    }
    if (!qEnvironmentVariableIsEmpty("KTXQZ_SCREENSHOTS"))
        dialog.grab().save(QStringLiteral("/tmp/program-many-%1.png")
                               .arg(QString::fromLatin1(QTest::currentDataTag())));
}

void TestProgramManyWindow::sendsTheWindowsValuesAtStart()
{
    auto a = startSimulator();
    QVERIFY(a);
    ProgramManyDialog dialog(setup({a->portPath()}));
    dialog.show();
    tickAll(dialog);
    // Changed in the window after the dialog opened: Start sends the value shown now.
    m_windowImage[6] = 99;
    dialog.start();
    auto* counts = dialog.findChild<QLabel*>(QStringLiteral("ProgramManyCounts"));
    QTRY_COMPARE_WITH_TIMEOUT(counts->text(), QStringLiteral("Passed: 1    Failed: 0"), 30000);
    QCOMPARE(int(a->memory()[6]), 99);
    // Above the table: what is being sent.
    auto* sending = dialog.findChild<QLabel*>(QStringLiteral("ProgramManySending"));
    QVERIFY(sending->isVisible());
    static const QRegularExpression shown(
        QStringLiteral("^Sending the window's values at \\d\\d:\\d\\d:\\d\\d: 1 location differs "
                       "from the keypad's "
                       "defaults\\.$"));
    QVERIFY2(shown.match(sending->text()).hasMatch(), qPrintable(sending->text()));

    // A settings file: its name, and how far it is from the defaults.
    const QString file = m_dir.filePath(QStringLiteral("site.ktx_qz"));
    QFile settings(file);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[QZ keypad SETTINGS FILES]\n\nMemory006 = 12\nMemory007 = 9\n");
    settings.close();
    dialog.findChild<QLineEdit*>(QStringLiteral("ProgramManySettingsFile"))->setText(file);
    dialog.findChild<QAbstractButton*>(QStringLiteral("ProgramManyFileValues"))->click();
    dialog.start();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 30000);
    QCOMPARE(int(a->memory()[6]), 12);
    QCOMPARE(sending->text(),
             QStringLiteral("Sending site.ktx_qz: 2 locations differ from the keypad's defaults."));
}

void TestProgramManyWindow::finalStateAlwaysShown()
{
    // Once the run has ended (Start is enabled again), the table and the counts show every
    // keypad's last state, never one a step short. The run ending between two looks at it is
    // a race: several runs give it its chances.
    auto a = startSimulator();
    QVERIFY(a);
    ProgramManyDialog dialog(setup({a->portPath()}));
    dialog.show();
    tickAll(dialog);
    auto* start = dialog.findChild<QAbstractButton*>(QStringLiteral("ProgramManyStart"));
    auto* counts = dialog.findChild<QLabel*>(QStringLiteral("ProgramManyCounts"));
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("ProgramManyTable"));
    for (int run = 0; run < 8; ++run) {
        dialog.start();
        QVERIFY(!start->isEnabled());
        // Ended by: the dialog saw the run end and stopped looking.
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), 30000);
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("passed"));
        QCOMPARE(counts->text(), QStringLiteral("Passed: 1    Failed: 0"));
    }
}

void TestProgramManyWindow::countsAreReadAndAnnounced()
{
    // The counts are the label's whole point: a screen reader reads them as its name, not a
    // caption; the name changes with the text (Qt announces a changed name to assistive tools).
    auto a = startSimulator();
    QVERIFY(a);
    ProgramManyDialog dialog(setup({a->portPath(), m_dir.filePath(QStringLiteral("gone"))}));
    dialog.show();
    tickAll(dialog);
    auto* counts = dialog.findChild<QLabel*>(QStringLiteral("ProgramManyCounts"));
    auto read = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    QCOMPARE(read(counts), QStringLiteral("Passed: 0    Failed: 0"));
    dialog.start();
    QTRY_COMPARE_WITH_TIMEOUT(counts->text(), QStringLiteral("Passed: 1    Failed: 1"), 30000);
    QCOMPARE(read(counts), counts->text());
    auto* sending = dialog.findChild<QLabel*>(QStringLiteral("ProgramManySending"));
    QCOMPARE(read(sending), sending->text());
}

void TestProgramManyWindow::placedBesideTheWindow_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("room on the right") << QRect(100, 100, 600, 500) << QPoint(700, 100);
    QTest::newRow("room on the left only") << QRect(1300, 200, 600, 500) << QPoint(700, 200);
    QTest::newRow("room below only") << QRect(0, 0, 1500, 480) << QPoint(0, 480);
    // No room anywhere: where it covers least, kept on the screen.
    QTest::newRow("no room: the least covered") << QRect(200, 100, 1500, 900) << QPoint(1320, 100);
}

void TestProgramManyWindow::placedBesideTheWindow()
{
    QFETCH(QRect, owner);
    QFETCH(QPoint, expected);
    QCOMPARE(besideOwner(QRect(0, 0, 1920, 1080), owner, QSize(600, 600)), expected);
}

void TestProgramManyWindow::cutCellsReadWhole()
{
    // Two ports that differ only at their ends both show their ends; a cell's whole text is its
    // tool tip, and Ctrl+C copies the rows picked.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/a-long-folder-name-XXXXXX"));
    QVERIFY(folder.isValid());
    const QString door1 = folder.filePath(QStringLiteral("door1"));
    const QString door2 = folder.filePath(QStringLiteral("door2"));
    ProgramManyDialog dialog(setup({door1, door2})); // neither there: both fail at once
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    tickAll(dialog);
    dialog.start();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 30000);
    QTest::qWait(250); // the last look at the run
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("ProgramManyTable"));
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(table->item(row, 0)->toolTip(), row == 0 ? door1 : door2);
        QCOMPARE(table->item(row, 3)->toolTip(), table->item(row, 3)->text());
    }
    if (!qEnvironmentVariableIsEmpty("KTXQZ_SCREENSHOTS")) {
        table->setColumnWidth(
            0, table->fontMetrics().horizontalAdvance(QStringLiteral("/tmp/a-long")));
        dialog.grab().save(QStringLiteral("/tmp/program-many-cut-ports.png"));
    }
    // Ctrl+C on the table copies the rows picked, whole.
    table->setFocus();
    table->selectRow(1);
    dialog.copyRows();
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.startsWith(door2 + u'\t'), qPrintable(copied));
    QVERIFY2(copied.contains(u"\tfailed: "), qPrintable(copied));
}

void TestProgramManyWindow::keyboardComesBackAfterABox()
{
    // Without a window manager nobody gives the keyboard back when a box closes: the prompter
    // gives it back to the window and the control that had it (Save Report's file dialog to
    // Program Many, a message to the main window's control).
    QWidget window;
    auto* first = new QLineEdit(&window);
    auto* second = new QLineEdit(&window);
    second->move(0, 40);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    second->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), second);
    {
        const FocusReturn back;
        QWidget box; // another window takes the keyboard, and goes
        box.show();
        box.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        first->setFocus(); // what a window does when it is left alone
        box.hide();
    }
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    QCOMPARE(QApplication::focusWidget(), second);
}

QTEST_MAIN(TestProgramManyWindow)
#include "tst_program_many_window.moc"
