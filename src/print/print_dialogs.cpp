#include "print/print_dialogs.h"

#include "print/tprintform.h"

#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace ktxqz {

int QtPrintDialogs::runPrintForm(TPrintForm& form)
{
    return form.exec();
}

bool QtPrintDialogs::setupPrinter(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Select Printer"));
    // Printer, paper, orientation and "Print to File (PDF)"; the report is one page, so no
    // page ranges.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // This dialog only chooses; printing starts from the print dialog's own Print button.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QFont> QtPrintDialogs::chooseFont(const QFont& font, QWidget* parent)
{
    // The dialog lists real families only: a family the system substitutes (Arial where only
    // a metric twin is installed) is offered as the family that actually prints.
    QFont initial = font;
    initial.setFamily(QFontInfo(font).family());
    QFontDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFont();
}

} // namespace ktxqz
