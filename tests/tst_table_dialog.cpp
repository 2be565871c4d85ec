// The table dialog (Keypad > Compare with Keypad, and any other table the window shows) with
// real widgets on the offscreen platform: a screen of 1024 x 768 pixels, seen at the scale
// QT_SCALE_FACTOR gives (CTest runs it at 1, 1.5 and 2). Its size and place on that screen,
// columns that show their texts whole, and the keys.
#include "widgets/table_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace ktxqz;

namespace {

constexpr QSize kScreenPixels{1024, 768};

// Rows of a dialog with its captions, as the window builds them.
struct Table {
    QString text;
    QStringList headers;
    QList<QStringList> rows;
};

Table compareTable(int count)
{
    const QList<QStringList> differences{
        {"Blue wire control (mem 000)", "Green LED", "Green & Red LED + Buzzer"},
        {"Key press timeout (mem 006)", "10", "42"},
        {"No. Bits in Site Code (mem 024)", "8", "20"},
        {"Site Code (mem 020-023)", "1", "4660"},
        {"Wiegand facility parity (mem 029)", "Start & End Even", "Start Odd & End Even"}};
    Table t;
    t.headers = QStringList{"Setting", "Window", "Keypad"};
    for (int i = 0; i < count; ++i) {
        QStringList row = differences[i % differences.size()];
        if (i >= differences.size())
            row[0] += QStringLiteral(" #%1").arg(i);
        t.rows << row;
    }
    t.text = QStringLiteral("%1 of the window's settings differ from the keypad on "
                            "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 "
                            "(series 1a). Send would write the window's values.")
                 .arg(count);
    return t;
}

// An owner as large as the main window, at `at` on the screen.
struct Owner {
    QWidget window;
    explicit Owner(QPoint at)
    {
        window.resize(605, 528);
        window.move(at);
        window.show();
    }
};

// The width a cell's text needs in the table: the text and the item's own margins.
int textWidth(const QTableWidget* table, const QString& text)
{
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table);
    return table->fontMetrics().horizontalAdvance(text) + 2 * margin;
}

} // namespace

class TestTableDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void placedOnTheScreen_data();
    void placedOnTheScreen();
    void keys_data();
    void keys();
    void copies();
    void filters_data();
    void filters();

private:
    QRect m_available;
    QString m_screenshots;
    QString m_scale;
};

void TestTableDialog::initTestCase()
{
    // The screen is the configured one, at the scale asked for.
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                            ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                            : 1.0;
    m_scale = QString::number(scale);
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(screen->geometry().size(),
             QSize(qRound(kScreenPixels.width() / scale), qRound(kScreenPixels.height() / scale)));
    m_available = screen->availableGeometry();
    m_screenshots = qEnvironmentVariable("KTXQZ_SCREENSHOTS");
}

void TestTableDialog::fitsTheScreen_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("scrolls"); // more rows than a screen at 2x holds
    QTest::newRow("three differences") << 3 << false;
    QTest::newRow("every location differs") << 40 << true;
}

void TestTableDialog::fitsTheScreen()
{
    QFETCH(int, rows);
    QFETCH(bool, scrolls);
    Owner owner({20, 20});
    const Table t = compareTable(rows);
    TableDialog dialog(&owner.window, "Compare with Keypad", t.text, t.headers, t.rows);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.table();

    // On the screen whole, and no larger than it.
    QVERIFY2(m_available.contains(dialog.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(dialog.frameGeometry().x())
                            .arg(dialog.frameGeometry().y())
                            .arg(dialog.frameGeometry().width())
                            .arg(dialog.frameGeometry().height())));
    // The rows in the order given.
    QCOMPARE(table->rowCount(), rows);
    for (int r = 0; r < rows; ++r)
        QCOMPARE(table->item(r, 0)->text(), t.rows[r][0]);
    // Every column shows its header and widest text whole, side by side, and the last column
    // stretches to the table's edge.
    for (int c = 0; c < t.headers.size(); ++c) {
        int widest = table->horizontalHeader()->sectionSizeHint(c);
        for (const QStringList& row : t.rows)
            widest = qMax(widest, textWidth(table, row[c]));
        QVERIFY2(table->horizontalHeader()->sectionSize(c) >= widest,
                 qPrintable(QStringLiteral("column %1: %2 < %3")
                                .arg(c)
                                .arg(table->horizontalHeader()->sectionSize(c))
                                .arg(widest)));
    }
    // On a screen too narrow for them (at 2x) the columns keep their widths and scroll
    // sideways in a dialog as wide as the screen.
    const bool sideways = table->horizontalHeader()->length() > table->viewport()->width();
    QCOMPARE(table->horizontalScrollBar()->isVisible(), sideways);
    if (sideways) {
        QVERIFY(m_scale.toDouble() > 1.5);
        QCOMPARE(dialog.frameGeometry().width(), m_available.width());
    } else {
        QCOMPARE(table->horizontalHeader()->length(), table->viewport()->width());
    }
    // All the rows are shown unless the screen is too low for them; then they scroll.
    const bool scrolled = table->verticalScrollBar()->isVisible();
    if (!scrolls)
        QVERIFY(!scrolled);
    if (scrolled)
        QCOMPARE(dialog.frameGeometry().height(), m_available.height());
    else
        QVERIFY(table->viewport()->height() >= table->verticalHeader()->length());

    if (!m_screenshots.isEmpty())
        QVERIFY(dialog.grab().save(
            QDir(m_screenshots)
                .filePath(QStringLiteral("table-dialog-%1x-%2-rows.png").arg(m_scale).arg(rows))));
}

void TestTableDialog::placedOnTheScreen_data()
{
    QTest::addColumn<QPoint>("owner"); // where the owner stands, as a share of the free room
    QTest::addColumn<bool>("centred"); // the dialog can stand centred over it
    QTest::newRow("owner in the middle") << QPoint(50, 50) << true;
    QTest::newRow("owner at the top left") << QPoint(0, 0) << false;
    QTest::newRow("owner at the bottom right") << QPoint(100, 100) << false;
    QTest::newRow("owner partly off the screen") << QPoint(-30, 120) << false;
}

void TestTableDialog::placedOnTheScreen()
{
    QFETCH(QPoint, owner);
    QFETCH(bool, centred);
    const Table t = compareTable(5);
    // Its outer size, as shown once.
    QSize outer;
    {
        Owner probe({0, 0});
        TableDialog dialog(&probe.window, "Compare with Keypad", t.text, t.headers, t.rows);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        outer = dialog.frameGeometry().size();
    }
    // The owner shrinks to leave room around a centred dialog where the screen has it.
    const QSize ownerSize(qMin(605, m_available.width() - 40),
                          qMin(528, m_available.height() - 40));
    const QPoint at(
        m_available.left() + (m_available.width() - ownerSize.width()) * owner.x() / 100,
        m_available.top() + (m_available.height() - ownerSize.height()) * owner.y() / 100);
    Owner o(at);
    o.window.resize(ownerSize);
    const bool fitsCentred =
        outer.width() <= m_available.width() - 40 && outer.height() <= m_available.height() - 40;
    TableDialog dialog(&o.window, "Compare with Keypad", t.text, t.headers, t.rows);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect frame = dialog.frameGeometry();
    QVERIFY(m_available.contains(frame));
    if (centred && fitsCentred) {
        const QPoint offset = frame.center() - o.window.frameGeometry().center();
        QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    }
}

void TestTableDialog::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("focusAfter"); // object name; empty: the dialog has closed
    QTest::newRow("Enter closes") << int(Qt::Key_Enter) << true << "";
    QTest::newRow("Return closes") << int(Qt::Key_Return) << true << "";
    QTest::newRow("Esc closes") << int(Qt::Key_Escape) << true << "";
    QTest::newRow("Tab leaves the table for Copy") << int(Qt::Key_Tab) << false << "CopyButton";
    QTest::newRow("Shift+Tab leaves the table for Close")
        << int(Qt::Key_Backtab) << false << "CloseButton";
    QTest::newRow("Down moves within the table") << int(Qt::Key_Down) << false << "Table";
}

void TestTableDialog::keys()
{
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(QString, focusAfter);
    Owner owner({20, 20});
    const Table t = compareTable(3);
    TableDialog dialog(&owner.window, "Compare with Keypad", t.text, t.headers, t.rows);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.table());
    QApplication::clipboard()->setText("before");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(dialog.isVisible(), !closes);
    if (closes)
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    else
        QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    // No key but Ctrl+C (and Copy) touches the clipboard.
    QCOMPARE(QApplication::clipboard()->text(), "before");
}

void TestTableDialog::copies()
{
    Owner owner({20, 20});
    const Table t = compareTable(3);
    TableDialog dialog(&owner.window, "Compare with Keypad", t.text, t.headers, t.rows);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QClipboard* clipboard = QApplication::clipboard();

    // Ctrl+C in the table: the selected rows, whole, in the table's order.
    dialog.table()->selectRow(2);
    dialog.table()->selectionModel()->select(dialog.table()->model()->index(0, 0),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);
    QTest::keyClick(dialog.table(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), "Blue wire control (mem 000)\tGreen LED\tGreen & Red LED + Buzzer\n"
                                "No. Bits in Site Code (mem 024)\t8\t20\n");
    QVERIFY(dialog.isVisible());

    // Copy: the whole table with its text and headers, and the dialog stays open.
    dialog.copyButton()->click();
    QCOMPARE(clipboard->text(), t.text + "\nSetting\tWindow\tKeypad\n"
                                         "Blue wire control (mem 000)\tGreen LED\tGreen & Red LED "
                                         "+ Buzzer\n"
                                         "Key press timeout (mem 006)\t10\t42\n"
                                         "No. Bits in Site Code (mem 024)\t8\t20\n");
    QVERIFY(dialog.isVisible());
    // Space on the focused Copy button copies too (Enter there closes: Close is the default).
    clipboard->setText("before");
    dialog.copyButton()->setFocus();
    QTest::keyClick(dialog.copyButton(), Qt::Key_Space);
    QCOMPARE(clipboard->text(), dialog.tableText());
    QVERIFY(dialog.closeButton()->isDefault());
    QVERIFY(!dialog.copyButton()->autoDefault());
}

void TestTableDialog::filters_data()
{
    QTest::addColumn<QString>("chosen"); // the box's item
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("all doors") << "All doors" << QList<int>{0, 1, 2, 3};
    QTest::newRow("one door") << "North 12" << QList<int>{0, 2};
    QTest::newRow("another") << "7" << QList<int>{3};
}

void TestTableDialog::filters()
{
    QFETCH(QString, chosen);
    QFETCH(QList<int>, shown);
    const QList<QStringList> rows{
        {"North 12", "send"}, {"2", "get"}, {"North 12", "check"}, {"7", "reset"}};
    Owner owner({20, 20});
    TableDialog dialog(&owner.window, "Door History", "Every door", {"Door", "Action"}, rows);
    dialog.setFilter({0, "&Door", "All doors"});
    QComboBox* box = dialog.filterBox();
    QVERIFY(box);
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    QCOMPARE(items, (QStringList{"All doors", "2", "7", "North 12"}));
    // Another door first, so that choosing `chosen` shows its rows again.
    box->setCurrentIndex(1);
    box->setCurrentIndex(box->findText(chosen));
    QString copied = "Every door\nDoor\tAction\n";
    for (int r = 0; r < rows.size(); ++r) {
        QCOMPARE(!dialog.table()->isRowHidden(r), shown.contains(r));
        if (shown.contains(r))
            copied += rows[r].join(u'\t') + u'\n';
    }
    QCOMPARE(dialog.tableText(), copied);
}

// The screen is configured before the application starts: 1024 x 768 pixels, whatever the
// machine has, so the test sees the same screen everywhere.
int main(int argc, char* argv[])
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(QStringLiteral(R"({"screens": [{"name": "Screen", "x": 0, "y": 0, )"
                                  R"("width": %1, "height": %2, "logicalDpi": 96, )"
                                  R"("logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(kScreenPixels.width())
                       .arg(kScreenPixels.height())
                       .toUtf8()) < 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestTableDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_table_dialog.moc"
