// The modal steps of printing: the print dialog itself, the printer setup dialog and the font
// dialog. The window answers with real dialogs; tests answer directly, without any.
#pragma once

#include <QFont>
#include <optional>

class QPrinter;
class QWidget;

namespace ktxqz {

class TPrintForm;

class PrintDialogs {
public:
    virtual ~PrintDialogs() = default;

    // Shows the print dialog modally and returns its result (QDialog::Accepted or Rejected).
    virtual int runPrintForm(TPrintForm& form) = 0;
    // The printer setup dialog on `printer`: printer, paper and orientation, or a PDF file.
    // True when the user accepted; the printer is changed only then.
    virtual bool setupPrinter(QPrinter& printer, QWidget* parent) = 0;
    // The font dialog starting at `font`: the chosen font, or nothing when cancelled.
    virtual std::optional<QFont> chooseFont(const QFont& font, QWidget* parent) = 0;
};

// The real dialogs, modal to their parent.
class QtPrintDialogs final : public PrintDialogs {
public:
    int runPrintForm(TPrintForm& form) override;
    bool setupPrinter(QPrinter& printer, QWidget* parent) override;
    std::optional<QFont> chooseFont(const QFont& font, QWidget* parent) override;
};

} // namespace ktxqz
