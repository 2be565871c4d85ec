/*
 * Shows messages, questions, tables and file choices as modal Qt dialogs, each run to its end
 * before the method returns. owner() picks the window a dialog belongs to at the moment it opens.
 * A FocusReturn made first in each method outlives the dialog, so the keyboard is given back after
 * it has closed. The text, file and folder questions answer with an optional, where nothing means
 * cancelled. Dialogs that choose a file take their filter through setUpFileDialog.
 */
#include "app/qt_prompter.h"

#include "model/message_text.h"
#include "widgets/focus_return.h"
#include "widgets/table_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace ktxqz {

namespace {

QMessageBox::Icon boxIcon(Prompter::Icon icon)
{
    // There is no default label, so a compiler can warn when an icon is added without a case; the
    // return after the switch serves only values outside those listed.
    switch (icon) {
    case Prompter::Icon::Error:
        return QMessageBox::Critical;
    case Prompter::Icon::Warning:
        return QMessageBox::Warning;
    case Prompter::Icon::Question:
        return QMessageBox::Question;
    case Prompter::Icon::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QWidget* QtPrompter::owner() const
{
    // A dialog of the window that asks (Program Many saving its report) owns what it opens, so
    // the keyboard goes back to it, not to the main window, when the box closes.
    QWidget* active = QApplication::activeWindow();
    // Only the window or a dialog directly under it counts; with another window active, or none,
    // the box goes to m_parent. As a QPointer that reads null once the window is destroyed, and
    // the box then has no parent.
    return active && m_parent && (active == m_parent || active->parentWidget() == m_parent.data())
               ? active
               : m_parent.data();
}

void QtPrompter::showMessage(const QString& caption, const QString& text, Icon icon)
{
    const FocusReturn focusReturn;
    QMessageBox box(boxIcon(icon), caption, messageBoxText(text), QMessageBox::Ok, owner());
    box.exec();
}

bool QtPrompter::askYesNo(const QString& caption, const QString& text, Icon icon)
{
    const FocusReturn focusReturn;
    QMessageBox box(boxIcon(icon), caption, messageBoxText(text),
                    QMessageBox::Yes | QMessageBox::No, owner());
    // Enter answers Yes. Escape or closing the box gives No, which Qt takes as the escape button,
    // so beginJournal then leaves the existing report alone.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void setUpFileDialog(QFileDialog& dialog, const QString& filter)
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    // The case flag takes effect when the name filter is set, so it goes first.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setNameFilter(filter);
}

std::optional<QString> QtPrompter::openFileName(const QString& filter)
{
    // Empty folder and title leave the dialog its own starting folder and caption.
    return openFileNameIn(filter, QString(), QString());
}

std::optional<QString> QtPrompter::openFileNameIn(const QString& filter, const QString& folder,
                                                  const QString& title)
{
    const FocusReturn focusReturn;
    QFileDialog dialog(owner());
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    setUpFileDialog(dialog, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A mistyped name is not accepted: the file has to exist when it is chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Accepting with no file counts as a cancel, which also keeps first() off an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtPrompter::folderName(const QString& caption, const QString& initial)
{
    const FocusReturn focusReturn;
    QFileDialog dialog(owner(), caption, initial);
    dialog.setFileMode(QFileDialog::Directory);
    // Qt heeds this option only in the Directory file mode set above.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void QtPrompter::showTable(const QString& caption, const QString& text, const QStringList& headers,
                           const QList<QStringList>& rows)
{
    const FocusReturn focusReturn;
    TableDialog dialog(owner(), caption, text, headers, rows);
    dialog.exec();
}

void QtPrompter::showFilteredTable(const QString& caption, const QString& text,
                                   const QStringList& headers, const QList<QStringList>& rows,
                                   const TableFilter& filter)
{
    const FocusReturn focusReturn;
    TableDialog dialog(owner(), caption, text, headers, rows);
    // Set before exec, which returns only once the dialog has closed.
    dialog.setFilter(filter);
    dialog.exec();
}

std::optional<QString> QtPrompter::saveFileName(const QString& filter, const QString& initial)
{
    const FocusReturn focusReturn;
    QFileDialog dialog(owner());
    setUpFileDialog(dialog, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The caller asks about overwriting, after it has added the extension.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!initial.isEmpty())
        dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtPrompter::askText(const QString& caption, const QString& text,
                                           const QString& initial)
{
    const FocusReturn focusReturn;
    bool accepted = false;
    const QString answer =
        QInputDialog::getText(owner(), caption, text, QLineEdit::Normal, initial, &accepted);
    // getText gives an empty string on a cancel too, so only the flag tells the two apart;
    // operatorName relies on this to take the login name for an empty answer.
    if (!accepted)
        return std::nullopt;
    return answer;
}

} // namespace ktxqz
