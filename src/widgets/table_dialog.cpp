#include "widgets/table_dialog.h"

#include "widgets/dialog_placement.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ktxqz {

TableDialog::TableDialog(QWidget* owner, const QString& caption, const QString& text,
                         const QStringList& headers, const QList<QStringList>& rows)
    : QDialog(owner), m_text(text), m_headers(headers), m_rows(rows)
{
    setObjectName(QStringLiteral("TableDialog"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);

    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("TableText"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);

    m_table = new QTableWidget(int(rows.size()), int(headers.size()), this);
    m_table->setObjectName(QStringLiteral("Table"));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < headers.size(); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* copy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("CopyButton"));
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(tableText()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // As wide and tall as the rows need, up to about a screenful; beyond that it scrolls.
    m_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_table->setMaximumSize(900, 500);
    label->setMaximumWidth(qMax(m_table->sizeHint().width(), 360));
    if (owner)
        centreOverOwner(this, owner);
}

QString TableDialog::tableText() const
{
    QString out = m_text + u'\n' + m_headers.join(u'\t') + u'\n';
    for (const QStringList& row : m_rows)
        out += row.join(u'\t') + u'\n';
    return out;
}

} // namespace ktxqz
