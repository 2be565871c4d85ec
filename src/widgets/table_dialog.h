// A small dialog that shows rows of text under column headers (such as the settings where the
// window and a keypad differ) with a button that copies them as text, and a Close button.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QTableWidget;

namespace ktxqz {

class TableDialog final : public QDialog {
    Q_OBJECT

public:
    TableDialog(QWidget* owner, const QString& caption, const QString& text,
                const QStringList& headers, const QList<QStringList>& rows);

    // What Copy puts on the clipboard: the text, then the headers and each row, columns
    // separated by tabs, one line each.
    QString tableText() const;
    QTableWidget* table() const { return m_table; }

private:
    QString m_text;
    QStringList m_headers;
    QList<QStringList> m_rows;
    QTableWidget* m_table = nullptr;
};

} // namespace ktxqz
