#include "widgets/table_dialog.h"

#include "widgets/accessible_names.h"
#include "widgets/dialog_placement.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace ktxqz {

namespace {

// Below this width a wrapped heading reads badly; the dialog is no narrower where it can be.
constexpr int kNarrowest = 360;

// A table whose size hint is all of its columns and rows, so the dialog can be sized to them;
// where the screen has less room the layout gives it less, and it scrolls.
class WholeTable final : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

    // Measured once the columns have their widths, before the last one stretches.
    void measure()
    {
        const int frame = 2 * frameWidth();
        m_whole = {horizontalHeader()->length() + frame,
                   horizontalHeader()->sizeHint().height() + verticalHeader()->length() + frame};
    }
    QSize sizeHint() const override { return m_whole; }

private:
    QSize m_whole;
};

QString rowText(const QStringList& row)
{
    return row.join(u'\t') + u'\n';
}

} // namespace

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

    auto* table = new WholeTable(int(rows.size()), int(headers.size()), this);
    m_table = table;
    m_table->setObjectName(QStringLiteral("Table"));
    // Read as what it lists, with the dialog's text as its description.
    nameControl(m_table, caption, text);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    // Tab leaves the table for the buttons rather than walking its cells.
    m_table->setTabKeyNavigation(false);
    m_table->installEventFilter(this);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < headers.size(); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
    layout->addWidget(m_table, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_copy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    m_copy->setObjectName(QStringLiteral("CopyButton"));
    m_close = buttons->addButton(QDialogButtonBox::Close);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    // Enter and Return press Close wherever the focus is; Copy takes a click or Space.
    m_copy->setAutoDefault(false);
    m_close->setDefault(true);
    connect(m_copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(tableText()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setTabOrder(m_table, m_copy);
    setTabOrder(m_copy, m_close);
    m_table->setFocus();

    // The columns as wide as their widest text and the rows as high as theirs, measured in the
    // fonts the dialog shows.
    ensurePolished();
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    table->measure();
    m_table->horizontalHeader()->setStretchLastSection(true);
    fitToScreen(owner);
    if (owner)
        centreOverOwner(this, owner, Placement::OnScreen);
}

void TableDialog::fitToScreen(const QWidget* owner)
{
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window system puts a frame around the dialog like the owner's (none without one).
    const QSize frame =
        owner ? owner->window()->frameGeometry().size() - owner->window()->geometry().size()
              : QSize();
    const QSize room = screen->availableGeometry().size() - frame;

    QLayout* box = layout();
    box->activate();
    const QMargins margins = box->contentsMargins();
    const int minimumWidth = box->minimumSize().width();
    int width = std::max(
        {m_table->sizeHint().width() + margins.left() + margins.right(), kNarrowest, minimumWidth});
    width = std::min(width, room.width());
    int height =
        box->hasHeightForWidth() ? box->totalHeightForWidth(width) : box->totalSizeHint().height();
    if (height > room.height()) {
        // The rows scroll: room for the scroll bar beside them, so no column is cut off.
        height = room.height();
        width = std::min(width + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                      m_table->verticalScrollBar()),
                         room.width());
    }
    resize(width, height);
}

void TableDialog::setFilter(const TableFilter& filter)
{
    m_filterColumn = filter.column;
    QStringList values;
    for (const QStringList& row : m_rows)
        values << row.value(filter.column);
    values.removeDuplicates();
    std::sort(values.begin(), values.end());
    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("TableFilter"));
    m_filter->addItem(filter.all);
    m_filter->addItems(values);
    auto* label = new QLabel(filter.label, this);
    label->setBuddy(m_filter);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_filter, 1);
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, row);
    connect(m_filter, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString value = m_filter->itemText(index);
        for (int r = 0; r < m_rows.size(); ++r)
            m_table->setRowHidden(r, index > 0 && m_rows[r].value(m_filterColumn) != value);
    });
    setTabOrder(m_filter, m_table);
    m_filter->setFocus();
    fitToScreen(parentWidget());
}

QString TableDialog::tableText() const
{
    QString out = m_text + u'\n' + rowText(m_headers);
    for (int r = 0; r < m_rows.size(); ++r)
        if (!m_table->isRowHidden(r))
            out += rowText(m_rows[r]);
    return out;
}

QString TableDialog::selectedRowsText() const
{
    QList<int> selected;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        selected << index.row();
    std::sort(selected.begin(), selected.end());
    QString out;
    for (int row : selected)
        out += rowText(m_rows.value(row));
    return out;
}

bool TableDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The table's own Ctrl+C copies one cell; here it copies whole selected rows.
    if (watched == m_table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        const QString text = selectedRowsText();
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ktxqz
