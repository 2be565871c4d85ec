// File > Print Settings: the modal dialog where the user sets the left and top margins in
// millimetres, may choose another printer, paper orientation or font, and prints the report.
// The report itself is painted by report.h; this class only connects the widgets to it.
#pragma once

#include "widgets/entry_guard.h"

#include <QDialog>
#include <memory>

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace ktxqz {

class BoundControls;
class PrintSetup;
class Prompter;

class TPrintForm final : public QDialog {
    Q_OBJECT

public:
    // `reportFont` is the main window's report font: the Font button changes it for the run.
    TPrintForm(PrintSetup& setup, QFont& reportFont, BoundControls& controls, Prompter& prompter,
               QWidget* parent = nullptr);

    QLineEdit* leftMarginEdit() const { return m_leftMarginEdit; }
    QLineEdit* topMarginEdit() const { return m_topMarginEdit; }
    // The orientation radio group: 0 portrait, 1 landscape.
    int orientationIndex() const;
    void setOrientationIndex(int index);

public slots:
    void PrintButtonClick();
    void SelectPrinterButtonClick();
    void FontButtonClick();

public:
    // The margin guard, shared by both margin edits with one snapshot: only digits, a decimal
    // separator and backspace are typed, and a change that leaves no number of millimetres is
    // undone with its caret and selection.
    void MarginEditEnter(QLineEdit* edit);
    bool MarginEditKeyPress(QChar typed) const;
    void MarginEditChange(QLineEdit* edit);
    void MarginEditKeyUpDown(QLineEdit* edit) { refreshCaret(edit); }
    void MarginEditMouseUpDown(QLineEdit* edit) { refreshCaret(edit); }
    void MarginEditMouseMove(QLineEdit* edit) { refreshCaret(edit); }

private:
    void buildForm();
    void FormCreate();
    QLineEdit* marginEditFor(const QObject* object) const;
    void refreshCaret(const QLineEdit* edit);
    bool printReport();
    void showFailure(const QString& text);

    PrintSetup& m_setup;
    QFont& m_reportFont;
    BoundControls& m_controls;
    Prompter& m_prompter;

    QLineEdit* m_leftMarginEdit = nullptr;
    QLineEdit* m_topMarginEdit = nullptr;
    QButtonGroup* m_orientation = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_selectPrinterButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_fontButton = nullptr;
    // The margin edits' entry guard; it goes before the edits it watches.
    std::unique_ptr<EntryGuard> m_marginGuard;
};

} // namespace ktxqz
