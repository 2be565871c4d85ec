// The print dialog: its face, tab order and placement, the margin guard on real edits with real
// key events, printing the report into a PDF file from File > Print Settings, the orientation,
// printer and font choices, and printer failures. The modal dialogs are answered by the test.
#include "model/bound_controls.h"
#include "pdf_text.h"
#include "print/print_setup.h"
#include "print/tprintform.h"
#include "report/report.h"
#include "test_window.h"
#include "widgets/placement.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace ktxqz;

namespace {

// Answers the modal steps of printing as the test tells it.
class FakePrintDialogs final : public PrintDialogs {
public:
    // Plays the user while the form is up: what it returns becomes the result of runPrintForm. A
    // test that leaves it empty expects no dialog, so one that turns up is warned about and
    // rejected instead of blocking the run.
    std::function<int(TPrintForm&)> onShow;
    std::function<bool(QPrinter&)> onSetup;
    std::optional<QFont> fontAnswer;
    // Grows by one with each chooseFont call and holds the font the choice started from, so a test
    // can tell which font was current at that moment.
    QList<QFont> fontsOffered;

    int runPrintForm(TPrintForm& form) override
    {
        if (!onShow) {
            qWarning("FakePrintDialogs: unexpected print dialog");
            return QDialog::Rejected;
        }
        return onShow(form);
    }
    // With no onSetup the answer is false and the printer stays untouched. A test that wants a
    // change makes it in onSetup and returns true.
    bool setupPrinter(QPrinter& printer, QWidget*) override
    {
        return onSetup ? onSetup(printer) : false;
    }
    std::optional<QFont> chooseFont(const QFont& font, QWidget*) override
    {
        fontsOffered << font;
        return fontAnswer;
    }
};

// A print dialog on its own, over a headless control set.
struct Form {
    PrintSetup setup;
    QFont font = defaultReportFont();
    HeadlessControls controls;
    TestPrompter prompter;
    FakePrintDialogs dialogs;
    // Declared last so that it is destroyed first: the form is built over setup, font, controls
    // and prompter, which have to be there until it is gone.
    std::unique_ptr<TPrintForm> form;

    // Each call builds a fresh form and deletes the former one, so a reference or child pointer
    // taken from an earlier call is dead afterwards. The setup is shared between calls, which is
    // how printer changes carry over to the next form.
    TPrintForm& open()
    {
        setup.setDialogs(&dialogs);
        form = std::make_unique<TPrintForm>(setup, font, controls, prompter);
        return *form;
    }
    // Call it after open(), since it dereferences the form. A failed QVERIFY here returns from
    // this helper only; the test records the failure but runs on. Key events and focus checks need
    // the window to be active first.
    void showActive()
    {
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // Gives null when no child has both this object name and this type, so a renamed control or a
    // changed class shows up as a null pointer.
    template <typename T> T* child(const char* name) const
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
};

// The main window with the modal steps of printing answered by `dialogs`.
struct PrintWindow {
    FakePrintDialogs dialogs; // outlives the window, which points to it
    TestWindow t;

    // Builds the window; its printer writes `pdf` when one is named.
    TMain& open(const QString& pdf = QString())
    {
        TMain& w = t.open();
        w.printSetup().setDialogs(&dialogs);
        // QPrinter switches to PDF output by itself when the file name ends in .pdf. Without a
        // name the printer is left as the window set it up.
        if (!pdf.isEmpty())
            w.printSetup().printer().setOutputFileName(pdf);
        return w;
    }
};

// Gives an empty name when nothing has the focus, so a lost focus fails a comparison with a
// readable value instead of crashing.
QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

} // namespace

class TestPrint : public QObject {
    Q_OBJECT

private slots:
    void formFace();
    void tabOrder();
    void centredOver_data();
    void centredOver();
    void openedFromTheMenu();
    void centredByItsOwnFrameOnceShown();

    void marginGuard_data();
    void marginGuard();

    void printsTheWindowToPdf();
    void keyboardWorksTheButtons();
    void orientation_data();
    void orientation();
    void fontKeptForTheRun();
    void failuresKeepTheDialog_data();
    void failuresKeepTheDialog();
    void screenshots();

private:
    QString pdfFile(const QString& name) const { return m_dir.filePath(name); }
    // One folder serves all the tests of a run, so a file written by one test or data row is still
    // there for the next. A test that checks for a file's presence needs a name of its own or must
    // remove the file first.
    QTemporaryDir m_dir;
};

void TestPrint::formFace()
{
    Form f;
    TPrintForm& form = f.open();
    QCOMPARE(form.windowTitle(), "Print Settings");
    QCOMPARE(form.size(), QSize(177, 217));
    QCOMPARE(form.minimumSize(), form.maximumSize()); // a dialog border: not resizable

    struct Place {
        const char* name;
        QRect rect;
        QString text;
    };
    // The rectangles are what geometry() gives: without any window frame and measured from the
    // parent widget. Moving a control into another container changes its numbers even if it looks
    // the same on screen.
    const Place places[] = {
        {"PageSetupBox", {8, 0, 161, 145}, "Page Setup"},
        {"LeftMarginEdit", {16, 32, 41, 21}, "10"},
        {"TopMarginEdit", {88, 32, 41, 21}, "10"},
        {"OrientationRadioGroup", {16, 64, 129, 73}, "Paper &Orientation"},
        {"PrintButton", {8, 152, 75, 25}, "&Print"},
        {"SelectPrinterButton", {8, 184, 75, 25}, "Select P&rinter"},
        {"CancelButton", {96, 184, 75, 25}, "&Cancel"},
        {"FontButton", {96, 152, 75, 25}, "&Font"},
    };
    for (const Place& p : places) {
        auto* widget = f.child<QWidget>(p.name);
        QVERIFY2(widget, p.name);
        QCOMPARE(widget->geometry(), p.rect);
        // Stays empty for a widget that is none of the three kinds below, so a control replaced by
        // another class fails the text comparison even when its place is right.
        QString text;
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            text = box->title();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            text = button->text();
        QCOMPARE(text, p.text);
    }
    QCOMPARE(form.leftMarginEdit()->maxLength(), 5);
    QCOMPARE(form.topMarginEdit()->maxLength(), 5);
    // The default button is what Return in a margin edit presses; keyboardWorksTheButtons relies
    // on it.
    QVERIFY(f.child<QPushButton>("PrintButton")->isDefault());

    const std::pair<const char*, QPoint> labels[] = {{"LeftMarginLabel", {16, 16}},
                                                     {"TopMarginLabel", {88, 16}},
                                                     {"mmLabel1", {58, 36}},
                                                     {"mmLabel2", {130, 36}}};
    for (const auto& [name, at] : labels)
        QCOMPARE(f.child<QLabel>(name)->pos(), at);
    QCOMPARE(f.child<QLabel>("LeftMarginLabel")->text(), "&Left Margin");
    QCOMPARE(f.child<QLabel>("LeftMarginLabel")->buddy(), form.leftMarginEdit());
    QCOMPARE(f.child<QLabel>("TopMarginLabel")->text(), "&Top Margin");
    QCOMPARE(f.child<QLabel>("TopMarginLabel")->buddy(), form.topMarginEdit());
    QCOMPARE(f.child<QLabel>("mmLabel1")->text(), "mm");

    // findChildren lists the buttons in the order they were added to the group, and the indexes
    // checked here match orientationIndex(): 0 for Portrait, 1 for Landscape.
    const auto items = f.child<QGroupBox>("OrientationRadioGroup")->findChildren<QRadioButton*>();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items[0]->text(), "Portrait");
    QCOMPARE(items[1]->text(), "Landscape");

    // The radio group starts at the printer's orientation.
    QCOMPARE(form.orientationIndex(), 0);
    f.setup.printer().setPageOrientation(QPageLayout::Landscape);
    // The second open() replaces the first dialog, so `form` must not be used after this line. The
    // new dialog reads the orientation from the same printer.
    QCOMPARE(f.open().orientationIndex(), 1);
}

void TestPrint::tabOrder()
{
    Form f;
    f.open();
    f.showActive();
    f.form->leftMarginEdit()->setFocus();
    // The ring starts after LeftMarginEdit and ends on it again, which shows that seven Tabs close
    // the circle. LandscapeRadioButton is absent because Tab stops only at the checked button of
    // an exclusive group, and Portrait is checked at the start.
    const QStringList expected{"TopMarginEdit",       "PortraitRadioButton", "PrintButton",
                               "SelectPrinterButton", "CancelButton",        "FontButton",
                               "LeftMarginEdit"};
    QStringList order;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << focusName();
    }
    QCOMPARE(order, expected);

    // The labels' accelerators lead to their edits.
    QTest::keyClick(f.form.get(), Qt::Key_T, Qt::AltModifier);
    QCOMPARE(focusName(), "TopMarginEdit");
    QTest::keyClick(f.form.get(), Qt::Key_L, Qt::AltModifier);
    QCOMPARE(focusName(), "LeftMarginEdit");
}

void TestPrint::centredOver_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("at");
    // Both differences are even: 100 + (605 - 183) / 2 = 311 and 50 + (528 - 242) / 2 = 193.
    QTest::newRow("halves even") << QRect(100, 50, 605, 528) << QSize(183, 242) << QPoint(311, 193);
    // One pixel more each way leaves odd differences, 421 and 285. Their halves are cut to 210 and
    // 142, which gives 310 and 192.
    QTest::newRow("halves truncated")
        << QRect(100, 50, 605, 528) << QSize(184, 243) << QPoint(310, 192);
    // The differences are negative here, -3 and -5. Integer division cuts them to -1 and -2,
    // giving 9 and 8; rounding down would give 8 and 7.
    QTest::newRow("larger than the owner: toward zero")
        << QRect(10, 10, 100, 100) << QSize(103, 105) << QPoint(9, 8);
}

void TestPrint::centredOver()
{
    QFETCH(QRect, owner);
    QFETCH(QSize, frame);
    // The namespace is spelled out because inside the class the plain name finds this test slot
    // and not the function under test.
    QTEST(ktxqz::centredOver(owner, frame), "at");
}

void TestPrint::openedFromTheMenu()
{
    PrintWindow p;
    TMain& w = p.open();
    p.t.showActive();
    w.move(101, 57);

    // A QPointer turns null by itself when the dialog is deleted, so the check after the key press
    // does not touch freed memory.
    QPointer<TPrintForm> shown;
    QPoint placed;
    QStringList margins;
    p.dialogs.onShow = [&](TPrintForm& form) {
        shown = &form;
        placed = form.pos();
        margins << form.leftMarginEdit()->text() << form.topMarginEdit()->text();
        // The dialog is rejected with 25 in the edit. The next showing must start at 10 again,
        // while the margin snapshot in the print setup keeps the 25.
        form.leftMarginEdit()->setText("25");
        return int(QDialog::Rejected);
    };
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(!shown); // destroyed once closed
    QCOMPARE(margins, (QStringList{"10", "10"}));
    const QRect frame = w.frameGeometry();
    // This test does not show the dialog, so its own frame is unknown. The expected place assumes
    // the same decoration as the main window's: 177 x 217 plus the difference between the window's
    // frame and its inner area.
    const QSize decoration = frame.size() - w.geometry().size();
    const QSize outer = QSize(177, 217) + decoration;
    QCOMPARE(placed, QPoint(frame.left() + (frame.width() - outer.width()) / 2,
                            frame.top() + (frame.height() - outer.height()) / 2));

    // Every showing starts afresh; the margin snapshot lives on.
    margins.clear();
    w.findChild<QAction*>("PrintSettings")->trigger();
    QCOMPARE(margins, (QStringList{"10", "10"}));
    QCOMPARE(w.printSetup().marginSnapshot().text, "25");
}

void TestPrint::centredByItsOwnFrameOnceShown()
{
    // A main window with a frame and a dialog without one, as under a window manager that
    // frames the two differently: the dialog's own frame is known only once it is shown.
    PrintWindow p;
    TMain& w = p.open();
    p.t.showActive();
    w.move(101, 57);

    // Stays a null rectangle if the dialog is not exposed in time, and the size comparison then
    // fails. It has to be filled inside onShow because the dialog is gone once PrintSettings
    // returns.
    QRect shown;
    p.dialogs.onShow = [&](TPrintForm& form) {
        // The flag has to be set before show(), since changing window flags on a visible widget
        // hides it.
        form.setWindowFlag(Qt::FramelessWindowHint);
        form.show();
        if (QTest::qWaitForWindowExposed(&form))
            shown = form.frameGeometry();
        return int(QDialog::Rejected);
    };
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(shown.size(), QSize(177, 217));                  // the dialog has no frame
    QVERIFY(w.frameGeometry().size() != w.geometry().size()); // the window has one
    const QRect main = w.frameGeometry();
    QCOMPARE(shown.topLeft(), QPoint(main.left() + (main.width() - shown.width()) / 2,
                                     main.top() + (main.height() - shown.height()) / 2));
}

void TestPrint::marginGuard_data()
{
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("keys");  // typed one by one; "\b" is Backspace, "\x7f" Delete
    QTest::addColumn<QString>("paste"); // pasted through the edit's Paste action after the keys
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    // Where the cursor must stand, or, in a row that ends with selected text, where the selection
    // must start. Each row begins with "10" in the edit, the cursor behind it or all of it
    // selected.
    QTest::addColumn<int>("caret");

    QTest::newRow("digit") << false << "5"
                           << ""
                           << "105"
                           << "" << 3;
    QTest::newRow("point") << false << ".5"
                           << ""
                           << "10.5"
                           << "" << 4;
    QTest::newRow("comma") << false << ",5"
                           << ""
                           << "10,5"
                           << "" << 4;
    // The text grows to 101, 1012 and 10123. That is five characters, the edit's maximum length,
    // so the 4 is dropped and the cursor stays at 5.
    QTest::newRow("five characters at most") << false << "1234"
                                             << ""
                                             << "10123"
                                             << "" << 5;
    QTest::newRow("letter refused") << false << "a"
                                    << ""
                                    << "10"
                                    << "" << 2;
    QTest::newRow("minus refused") << false << "-"
                                   << ""
                                   << "10"
                                   << "" << 2;
    // The first point gives "10.", which must be allowed as a step towards "10.5". The second is
    // taken back and the cursor returns to 3.
    QTest::newRow("second separator undone") << false << ".."
                                             << ""
                                             << "10."
                                             << "" << 3;
    // The guard brings back the selection along with the text: "10" is selected from 0 again, so
    // the next digit typed would still replace all of it.
    QTest::newRow("emptied by backspace restored") << true << "\b"
                                                   << ""
                                                   << "10"
                                                   << "10" << 0;
    QTest::newRow("emptied by delete restored") << true << "\x7f"
                                                << ""
                                                << "10"
                                                << "10" << 0;
    // The first Backspace turns 10 into 1. The second would empty the edit, so the 1 comes back
    // with the cursor behind it and no selection, as it was before that key.
    QTest::newRow("last digit kept") << false << "\b\b"
                                     << ""
                                     << "1"
                                     << "" << 1;
    // The paste is refused as a whole: the 5 is not kept without its minus sign.
    QTest::newRow("paste of -5 restored") << true << ""
                                          << "-5"
                                          << "10"
                                          << "10" << 0;
    QTest::newRow("paste of abc restored") << true << ""
                                           << "abc"
                                           << "10"
                                           << "10" << 0;
    QTest::newRow("paste of 7.5 taken") << true << ""
                                        << "7.5"
                                        << "7.5"
                                        << "" << 3;
}

void TestPrint::marginGuard()
{
    QFETCH(bool, selectAll);
    QFETCH(QString, keys);
    QFETCH(QString, paste);

    Form f;
    f.open();
    f.showActive();
    QLineEdit* edit = f.form->leftMarginEdit();
    edit->setFocus();
    // Focus alone does not settle where the cursor stands. End puts it behind the text, and
    // Shift+Home then selects back to the start.
    QTest::keyClick(edit, Qt::Key_End);
    if (selectAll)
        QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
    for (const QChar c : keys) {
        if (c == u'\b')
            QTest::keyClick(edit, Qt::Key_Backspace);
        else if (c == u'\x7f')
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClick(edit, c.toLatin1());
    }
    // An empty cell means that nothing is pasted, so this column cannot stand for the paste of an
    // empty text.
    if (!paste.isEmpty()) {
        QTest::mouseMove(edit, QPoint(5, 5)); // the pointer on its way to the context menu
        QGuiApplication::clipboard()->setText(paste);
        // paste() changes the text without any key event, so a guard that looked only at key
        // presses would miss it.
        edit->paste();
    }
    QTEST(edit->text(), "text");
    QTEST(edit->selectedText(), "selected");
    // With a selection the cursor may be at either end, so the start of the selection is compared
    // instead.
    if (!edit->hasSelectedText())
        QTEST(edit->cursorPosition(), "caret");
    else
        QTEST(edit->selectionStart(), "caret");

    // The paste shortcut's control character is discarded like any other.
    QGuiApplication::clipboard()->setText("5");
    // The clipboard holds a plain digit, which the guard would take if it were typed. An unchanged
    // text therefore shows that the shortcut itself is refused, not what it would paste.
    const QString before = edit->text();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), before);
}

void TestPrint::printsTheWindowToPdf()
{
    PrintWindow p;
    const QString file = pdfFile("window.pdf");
    TMain& w = p.open(file);
    p.t.child<QComboBox>("MemList000")->setCurrentIndex(3);
    p.t.child<QLineEdit>("MemEdit006")->setText("25");

    // Neither Rejected (0) nor Accepted (1), so the check below also fails when the dialog was
    // never run.
    int result = -1;
    p.dialogs.onShow = [&](TPrintForm& form) {
        form.leftMarginEdit()->setText("12.7");
        // click() runs the button's slot before it returns, so printing is over and result() is
        // settled on the next line.
        form.findChild<QPushButton*>("PrintButton")->click();
        result = form.result();
        return result;
    };
    w.PrintSettingsClick();
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(p.t.prompter.records.isEmpty());

    QStringList expected = reportLines(w.boundControls());
    // Empty lines leave no text in a PDF, so they are dropped here before the two lists are
    // compared line by line.
    expected.removeAll(QString());
    QCOMPARE(expected.size(), 1 + 28);
    QCOMPARE(pdf::textLines(file), expected);
    QVERIFY(expected.contains("Memory 000 = 3")); // the item index, not "Green & Red LED"
    QVERIFY(expected.contains("Memory 006 = 25"));
    QCOMPARE(pdf::info(file, "Pages"), "1");
    QCOMPARE(pdf::info(file, "Title"), "QZ keypad Settings");
    QCOMPARE(w.printSetup().printer().copyCount(), 1);
}

void TestPrint::keyboardWorksTheButtons()
{
    Form f;
    const QString file = pdfFile("enter.pdf");
    f.setup.printer().setOutputFileName(file);
    f.open();
    f.showActive();
    f.form->topMarginEdit()->setFocus();
    QTest::keyClick(f.form->topMarginEdit(), Qt::Key_Escape);
    QCOMPARE(f.form->result(), int(QDialog::Rejected));
    // The output file was already named, so its absence shows that Escape printed nothing. The
    // second half uses the same name and finds the report there.
    QVERIFY(!QFile::exists(file));

    f.open();
    f.showActive();
    f.form->topMarginEdit()->setFocus();
    // The edit passes Return on to the dialog, which presses its default button, Print.
    QTest::keyClick(f.form->topMarginEdit(), Qt::Key_Return);
    QCOMPARE(f.form->result(), int(QDialog::Accepted));
    QCOMPARE(pdf::textLines(file).first(), "QZ keypad Settings");
}

void TestPrint::orientation_data()
{
    QTest::addColumn<bool>("throughPrinterSetup");
    QTest::newRow("radio group") << false;
    QTest::newRow("printer setup") << true;
}

void TestPrint::orientation()
{
    QFETCH(bool, throughPrinterSetup);
    Form f;
    const QString file = pdfFile("landscape.pdf");
    f.setup.printer().setOutputFileName(file);
    TPrintForm& form = f.open();
    QCOMPARE(form.orientationIndex(), 0);
    if (throughPrinterSetup) {
        // Stands in for a user who picks landscape in the printer dialog and confirms. The form
        // has to read the orientation back from the printer, or its radio group would still say
        // Portrait.
        f.dialogs.onSetup = [](QPrinter& printer) {
            printer.setPageOrientation(QPageLayout::Landscape);
            return true;
        };
        f.child<QPushButton>("SelectPrinterButton")->click();
        QCOMPARE(form.orientationIndex(), 1);
    } else {
        f.child<QRadioButton>("LandscapeRadioButton")->click();
    }
    f.child<QPushButton>("PrintButton")->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // The orientation is judged by the page in the file, since a correct radio button alone would
    // not show that the choice reached the printer.
    const QSizeF page = pdf::pageSize(file);
    QVERIFY2(page.width() > page.height(), qPrintable(pdf::info(file, "Page size")));
    QCOMPARE(pdf::textLines(file).size(), 1 + 28);
}

void TestPrint::fontKeptForTheRun()
{
    PrintWindow p;
    const QString file = pdfFile("font.pdf");
    TMain& w = p.open(file);
    QFont huge(QStringLiteral("Arial"));
    huge.setPointSize(100);
    p.dialogs.fontAnswer = huge;
    p.dialogs.onShow = [](TPrintForm& form) {
        form.findChild<QPushButton*>("FontButton")->click();
        return int(QDialog::Rejected);
    };
    w.PrintSettingsClick();
    QCOMPARE(p.dialogs.fontsOffered.size(), 1);
    QCOMPARE(p.dialogs.fontsOffered[0].family(), "Arial");
    QCOMPARE(p.dialogs.fontsOffered[0].pointSize(), 12);
    // The font was chosen in a dialog that was then rejected, yet it stays: it belongs to the
    // window and not to one showing of the form.
    QCOMPARE(w.reportFont().pointSize(), 100);

    // A cancelled font dialog keeps the font; the next showing prints with it, on one page.
    p.dialogs.fontAnswer.reset();
    p.dialogs.onShow = [](TPrintForm& form) {
        form.findChild<QPushButton*>("FontButton")->click();
        form.findChild<QPushButton*>("PrintButton")->click();
        return form.result();
    };
    w.PrintSettingsClick();
    QCOMPARE(p.dialogs.fontsOffered.last().pointSize(), 100);
    QCOMPARE(w.reportFont().pointSize(), 100);
    const QStringList lines = pdf::textLines(file);
    QVERIFY(lines.first().startsWith("QZ keypad")); // cut at the page's right edge
    // At 100 points only some of the 29 lines fit. What runs past the bottom is dropped and not
    // carried to a second page, so the count lies between the two limits and the page count stays
    // 1.
    QVERIFY2(lines.size() > 1 && lines.size() < 1 + 28, qPrintable(lines.join(u'|')));
    QCOMPARE(pdf::info(file, "Pages"), "1");
}

void TestPrint::failuresKeepTheDialog_data()
{
    QTest::addColumn<QString>("output"); // the printer's PDF file; empty: no printer at all
    QTest::addColumn<QString>("margin");
    QTest::addColumn<QString>("message");

    QTest::newRow("no printer") << ""
                                << "10"
                                << "Print to File (PDF)";
    QTest::newRow("PDF file cannot be written") << "/nonexistent/folder/x.pdf"
                                                << "10"
                                                << "could not be written";
    QTest::newRow("margin not a number") << "ok"
                                         << ""
                                         << "numbers of millimetres";
}

void TestPrint::failuresKeepTheDialog()
{
    QFETCH(QString, output);
    QFETCH(QString, margin);
    QFETCH(QString, message);

    Form f;
    QPrinter& printer = f.setup.printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString good = pdfFile("after-failure.pdf");
    // The data rows share this file name. A file left by an earlier row would make the last check
    // pass without anything being printed.
    QFile::remove(good);
    // "ok" stands for the writable file in the test's folder; any other text goes to the printer
    // as it is.
    printer.setOutputFileName(output == "ok" ? good : output);
    TPrintForm& form = f.open();
    f.showActive();
    {
        // A text the guard would never leave, set past it.
        const QSignalBlocker unguarded(form.leftMarginEdit());
        // Signals are blocked only to the end of this block, so the guard works again for the
        // later setText("10"). The rows with margin 10 change nothing here.
        form.leftMarginEdit()->setText(margin);
    }
    f.child<QPushButton>("PrintButton")->click();
    QCOMPARE(f.prompter.messages().size(), 1);
    QVERIFY2(f.prompter.messages()[0].text.contains(message),
             qPrintable(f.prompter.messages()[0].text));
    QCOMPARE(f.prompter.messages()[0].icon, Prompter::Icon::Error);
    QVERIFY(form.isVisible());
    // The failed attempt must leave the form open and unanswered, because the second half presses
    // Print on this same form.
    QVERIFY(form.result() != QDialog::Accepted);

    // Once the cause is put right, the same dialog and printer print.
    printer.setOutputFileName(good);
    form.leftMarginEdit()->setText("10");
    f.child<QPushButton>("PrintButton")->click();
    // Still the one message from the failed attempt: printing that succeeds says nothing.
    QCOMPARE(f.prompter.messages().size(), 1);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(pdf::info(good, "Pages"), "1");
}

void TestPrint::screenshots()
{
    // The dialog and a printed page to look at; written only when KTXQZ_SCREENSHOTS names a
    // folder.
    const QString folder = qEnvironmentVariable("KTXQZ_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("set KTXQZ_SCREENSHOTS to a folder to write the pictures");
    QDir().mkpath(folder);
    PrintWindow p;
    TMain& w = p.open(folder + "/print.pdf");
    p.dialogs.onShow = [&](TPrintForm& form) {
        form.show();
        form.leftMarginEdit()->setFocus();
        // A failed grab is only a warning, so the PDF page is still written.
        if (!QTest::qWaitForWindowExposed(&form) || !form.grab().save(folder + "/print-form.png"))
            qWarning("could not grab the print dialog");
        form.findChild<QPushButton*>("PrintButton")->click();
        return form.result();
    };
    w.PrintSettingsClick();
}

// The test class has Q_OBJECT in a .cpp file, so the moc output has to be included here, after the
// class.
QTEST_MAIN(TestPrint)
#include "tst_print.moc"
