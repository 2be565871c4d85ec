/*
 * Builds the print dialog's widgets in code and turns its entries into one printout. The
 * constructor makes the widgets, then takes the orientation from the printer held by PrintSetup.
 * Pressing Print copies the orientation to that printer, checks the printer and both margins, and
 * paints; the dialog closes as accepted only if all of this succeeds. While a margin is edited,
 * its last good text, caret and selection are kept in one snapshot, from which a bad change is
 * undone. Printer and snapshot belong to PrintSetup, so they outlast the form.
 */
#include "print/tprintform.h"

#include "model/message_text.h"
#include "print/print_setup.h"
#include "report/margins.h"
#include "report/report.h"
#include "widgets/entry_guard.h"
#include "widgets/form_parts.h"
#include "widgets/prompter.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace ktxqz {

namespace {

// With the positions in buildForm this leaves 8 pixels right of the group box (8 + 161 = 169) and
// 8 below the lower buttons (184 + 25 = 209).
constexpr int kClientWidth = 177;
constexpr int kClientHeight = 217;
constexpr int kMarginMaxLength = 5;
// Each new form starts both margins from this text; values typed in an earlier form are not
// carried over.
constexpr char kInitialMargin[] = "10";

QLineEdit* makeMarginEdit(QWidget* parent, const char* name, QRect place)
{
    auto* edit = new QLineEdit(QString::fromLatin1(kInitialMargin), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(place);
    edit->setMaxLength(kMarginMaxLength);
    edit->setMouseTracking(true); // the guard follows the caret on every mouse move
    return edit;
}

QString pdfAdvice()
{
    return QStringLiteral("To keep the settings as a PDF file instead, press Select Printer, "
                          "choose \"Print to File (PDF)\" and a file name, and press Print.");
}

// Why `printer` cannot take a printout at all, or an empty text when it can try.
QString unusablePrinter(const QPrinter& printer)
{
    // QPrinter falls back to PDF output when there is no default printer, so PDF format without a
    // file name means that no destination was chosen. A PDF file picked in the setup dialog has a
    // name and passes.
    if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
        const QString what = QPrinterInfo::availablePrinterNames().isEmpty()
                                 ? QStringLiteral("No printer is installed, so the settings "
                                                  "cannot be printed.")
                                 : QStringLiteral("No printer is chosen.");
        return what + QStringLiteral("\n\n") + pdfAdvice();
    }
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.isValid())
        return QStringLiteral("The printer \"%1\" is not available.").arg(printer.printerName()) +
               QStringLiteral("\n\n") + pdfAdvice();
    return {};
}

// Used once painting could not begin or did not end well. A PDF failure asks for another file
// name; a printer failure suggests PDF as the way out.
QString failedPrinter(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QStringLiteral("The PDF file \"%1\" could not be written.\n\nPress Select Printer "
                              "to choose another file name.")
            .arg(visibleText(printer.outputFileName()));
    return QStringLiteral("The printer \"%1\" could not print the settings.")
               .arg(printer.printerName()) +
           QStringLiteral("\n\n") + pdfAdvice();
}

} // namespace

// The form keeps references, so all four objects must outlive it. buildForm must run before
// FormCreate, which checks one of the radio buttons made there.
TPrintForm::TPrintForm(PrintSetup& setup, QFont& reportFont, BoundControls& controls,
                       Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_setup(setup), m_reportFont(reportFont), m_controls(controls),
      m_prompter(prompter)
{
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral("Print Settings"));
    setFont(formFont());
    setFixedSize(kClientWidth, kClientHeight);
    buildForm();
    FormCreate();
}

void TPrintForm::buildForm()
{
    auto* pageSetup = new QGroupBox(QStringLiteral("Page Setup"), this);
    pageSetup->setObjectName(QStringLiteral("PageSetupBox"));
    pageSetup->setGeometry(8, 0, 161, 145);

    // The edits come before their labels because setBuddy needs them. Positions are relative to
    // the group box, their parent.
    m_leftMarginEdit = makeMarginEdit(pageSetup, "LeftMarginEdit", {16, 32, 41, 21});
    m_topMarginEdit = makeMarginEdit(pageSetup, "TopMarginEdit", {88, 32, 41, 21});
    makeLabel(pageSetup, "LeftMarginLabel", QStringLiteral("&Left Margin"), {16, 16})
        ->setBuddy(m_leftMarginEdit);
    makeLabel(pageSetup, "TopMarginLabel", QStringLiteral("&Top Margin"), {88, 16})
        ->setBuddy(m_topMarginEdit);
    makeLabel(pageSetup, "mmLabel1", QStringLiteral("mm"), {58, 36});
    makeLabel(pageSetup, "mmLabel2", QStringLiteral("mm"), {130, 36});
    // Keys that move the focus, work the dialog's buttons or delete type nothing into the
    // edit, so the key filter never sees them.
    m_marginGuard = std::make_unique<EntryGuard>(
        EntryGuard::Handlers{
            .enter = [this](QObject* edit) { MarginEditEnter(marginEditFor(edit)); },
            .keyUpDown = [this](QObject* edit) { MarginEditKeyUpDown(marginEditFor(edit)); },
            .keyPress = [this](QObject*, QChar typed) { return MarginEditKeyPress(typed); },
            .mouseUpDown = [this](QObject* edit) { MarginEditMouseUpDown(marginEditFor(edit)); },
            .mouseMove = [this](QObject* edit) { MarginEditMouseMove(marginEditFor(edit)); }},
        QList<int>{Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Enter,
                   Qt::Key_Escape},
        nullptr);
    // Connected after the initial text is set, so that text does not run the change handler before
    // any snapshot exists.
    for (QLineEdit* edit : {m_leftMarginEdit, m_topMarginEdit}) {
        m_marginGuard->watch(edit);
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { MarginEditChange(edit); });
    }

    auto* orientation = new QGroupBox(QStringLiteral("Paper &Orientation"), pageSetup);
    orientation->setObjectName(QStringLiteral("OrientationRadioGroup"));
    orientation->setGeometry(16, 64, 129, 73);
    m_orientation = new QButtonGroup(this);
    const char* names[] = {"PortraitRadioButton", "LandscapeRadioButton"};
    const QString captions[] = {QStringLiteral("Portrait"), QStringLiteral("Landscape")};
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(captions[i], orientation);
        item->setObjectName(QString::fromLatin1(names[i]));
        item->setGeometry(8, 20 + 24 * i, 113, 17);
        // The button's id is the orientation index: 0 sits at y = 20, 1 at y = 20 + 24 = 44.
        m_orientation->addButton(item, i);
    }

    m_printButton = makeButton(this, "PrintButton", QStringLiteral("&Print"), {8, 152, 75, 25});
    // Return in a margin edit presses this button.
    m_printButton->setDefault(true);
    m_selectPrinterButton = makeButton(this, "SelectPrinterButton",
                                       QStringLiteral("Select P&rinter"), {8, 184, 75, 25});
    m_cancelButton = makeButton(this, "CancelButton", QStringLiteral("&Cancel"), {96, 184, 75, 25});
    m_fontButton = makeButton(this, "FontButton", QStringLiteral("&Font"), {96, 152, 75, 25});
    connect(m_printButton, &QPushButton::clicked, this, &TPrintForm::PrintButtonClick);
    connect(m_selectPrinterButton, &QPushButton::clicked, this,
            &TPrintForm::SelectPrinterButtonClick);
    // Cancelling does not take back a printer or font already chosen here: both are changed at
    // once. The radio buttons, in contrast, reach the printer only through Print.
    connect(m_cancelButton, &QPushButton::clicked, this, &TPrintForm::reject);
    connect(m_fontButton, &QPushButton::clicked, this, &TPrintForm::FontButtonClick);

    QWidget* order[] = {m_leftMarginEdit,         m_topMarginEdit, m_orientation->button(0),
                        m_orientation->button(1), m_printButton,   m_selectPrinterButton,
                        m_cancelButton,           m_fontButton};
    // Each call links a widget to the one before it, so the loop starts at 1.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TPrintForm::FormCreate()
{
    // Asking for the printer creates it if this is its first use; later forms find the orientation
    // left by the last print attempt or setup.
    const bool landscape = m_setup.printer().pageLayout().orientation() == QPageLayout::Landscape;
    setOrientationIndex(landscape ? 1 : 0);
}

int TPrintForm::orientationIndex() const
{
    // Gives -1 while no button is checked, which printReport treats as portrait.
    return m_orientation->checkedId();
}

void TPrintForm::setOrientationIndex(int index)
{
    // An index without a button is ignored and the current choice stays. Checking one button
    // clears the other, as the group is exclusive.
    if (QAbstractButton* item = m_orientation->button(index))
        item->setChecked(true);
}

void TPrintForm::PrintButtonClick()
{
    // After a failure the form stays open, so the user can correct the entry or choose another
    // printer.
    if (printReport())
        accept();
}

bool TPrintForm::printReport()
{
    QPrinter& printer = m_setup.printer();
    // Must precede the page geometry and the start of painting, which both depend on it. The
    // shared printer keeps this orientation even if a check below fails.
    printer.setPageOrientation(orientationIndex() == 1 ? QPageLayout::Landscape
                                                       : QPageLayout::Portrait);
    if (const QString problem = unusablePrinter(printer); !problem.isEmpty()) {
        showFailure(problem);
        return false;
    }
    const QString left = m_leftMarginEdit->text();
    const QString top = m_topMarginEdit->text();
    // Entering an edit stores its text unjudged, and an undo puts stored text back unjudged, so
    // both are checked again before a job is started.
    if (!isMarginText(left) || !isMarginText(top)) {
        showFailure(
            QStringLiteral("The margins must be numbers of millimetres, such as 10 or 12.5."));
        return false;
    }

    // The printer is shared by all printouts, so title and copy count are set anew for each job,
    // whatever it held before.
    printer.setDocName(reportTitle());
    printer.setCopyCount(1);
    const PageGeometry page = pageGeometryOf(printer);
    QPainter painter;
    if (!painter.begin(&printer)) {
        showFailure(failedPrinter(printer));
        return false;
    }
    paintReport(painter, page, left, top, m_reportFont, reportLines(m_controls));
    // Output may be completed only when painting ends, so a failure can first show here. The
    // printer's state is tested too, because a job can fail or be aborted although end returns
    // true.
    const bool ended = painter.end();
    if (!ended || printer.printerState() == QPrinter::Error ||
        printer.printerState() == QPrinter::Aborted) {
        showFailure(failedPrinter(printer));
        return false;
    }
    return true;
}

void TPrintForm::showFailure(const QString& text)
{
    m_prompter.showMessage(windowTitle(), text, Prompter::Icon::Error);
}

void TPrintForm::SelectPrinterButtonClick()
{
    QPrinter& printer = m_setup.printer();
    if (m_setup.dialogs().setupPrinter(printer, this))
        // The orientation chosen there is the one the radio group offers and prints with.
        setOrientationIndex(printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
}

void TPrintForm::FontButtonClick()
{
    if (const auto font = m_setup.dialogs().chooseFont(m_reportFont, this))
        m_reportFont = *font;
}

// Turns the guard's plain object into one of the two edits, or null for another. The handlers use
// the result unchecked, so the guard must watch no other widget.
QLineEdit* TPrintForm::marginEditFor(const QObject* object) const
{
    if (object == m_leftMarginEdit)
        return m_leftMarginEdit;
    if (object == m_topMarginEdit)
        return m_topMarginEdit;
    return nullptr;
}

void TPrintForm::refreshCaret(const QLineEdit* edit)
{
    EditSnapshot& snapshot = m_setup.marginSnapshot();
    // With a selection the caret may stand at either end, so its start is stored instead. With
    // "2." selected in "12.5" this gives position 1 and length 2.
    snapshot.caretPosition =
        edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    snapshot.selectionLength = static_cast<int>(edit->selectedText().size());
}

void TPrintForm::MarginEditEnter(QLineEdit* edit)
{
    // The snapshot serves both edits, so it must be refilled on entry; otherwise an undo in one
    // could put back the other's text.
    m_setup.marginSnapshot().text = edit->text();
    refreshCaret(edit);
}

bool TPrintForm::MarginEditKeyPress(QChar typed) const
{
    // Judges a single character, not the resulting text: a second decimal separator passes here
    // and is left to MarginEditChange.
    return isMarginKey(typed);
}

// Also catches changes that bypass the key filter, such as a paste from the context menu. An
// accepted text becomes the new snapshot, the state to which the next bad change returns.
void TPrintForm::MarginEditChange(QLineEdit* edit)
{
    EditSnapshot& snapshot = m_setup.marginSnapshot();
    if (isMarginText(edit->text())) {
        snapshot.text = edit->text();
        refreshCaret(edit);
        return;
    }
    // Undo the change without judging the text put back.
    const QSignalBlocker noChangeHandler(edit);
    // setText moves the caret to the end, so the text goes back first, then the caret, then the
    // selection. A stored position 1 and length 2 select "2." in "12.5" again.
    edit->setText(snapshot.text);
    edit->deselect();
    edit->setCursorPosition(snapshot.caretPosition);
    if (snapshot.selectionLength > 0)
        edit->setSelection(edit->cursorPosition(), snapshot.selectionLength);
}

} // namespace ktxqz
