// A small dialog that shows rows of text under column headers (such as the settings where the
// window and a keypad differ) with a button that copies them as text, and a Close button.
#pragma once

#include "widgets/prompter.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace ktxqz {

// The rows stay in the order given. The dialog is as large as its text, headers and rows need,
// but never larger than the available area of its screen (the table scrolls within), and
// stands centred over its owner and wholly on that screen. Tab leads from the table to the
// buttons; Enter and Return press Close, the default button, and Esc closes too; Ctrl+C in the
// table copies the selected rows.
class TableDialog final : public QDialog {
    Q_OBJECT

public:
    TableDialog(QWidget* owner, const QString& caption, const QString& text,
                const QStringList& headers, const QList<QStringList>& rows);

    // Puts the box of `filter` above the table: its first item shows every row, each other
    // item (every value of the column, sorted) only the rows that hold it.
    void setFilter(const TableFilter& filter);
    QComboBox* filterBox() const { return m_filter; }

    // What Copy puts on the clipboard: the text, then the headers and each row shown, columns
    // separated by tabs, one line each.
    QString tableText() const;
    // What Ctrl+C in the table puts there: the selected rows, in the table's order, as above.
    QString selectedRowsText() const;
    QTableWidget* table() const { return m_table; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToScreen(const QWidget* owner);

    QString m_text;
    QStringList m_headers;
    QList<QStringList> m_rows;
    QTableWidget* m_table = nullptr;
    QComboBox* m_filter = nullptr;
    int m_filterColumn = 0;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace ktxqz
