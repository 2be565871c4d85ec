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

#include <QAbstractButton>
#include <QApplication>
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

private:
    ProgramManyDialog::Setup setup(const QStringList& ports);
    void tickAll(ProgramManyDialog& dialog);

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
    s.windowImage = DefaultImage;
    s.windowImage[6] = 30;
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

QTEST_MAIN(TestProgramManyWindow)
#include "tst_program_many_window.moc"
