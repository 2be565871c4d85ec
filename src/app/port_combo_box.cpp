#include "app/port_combo_box.h"

#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace ktxqz {

namespace {

class LabelDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString label = index.data(PortComboBox::LabelRole).toString();
        if (!label.isEmpty())
            option->text = label;
    }
};

} // namespace

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new LabelDelegate(this));
}

void PortComboBox::addPort(const QString& name, const QString& label, bool gone)
{
    addItem(name);
    const int index = count() - 1;
    setItemData(index, label, LabelRole);
    setItemData(index, label, Qt::ToolTipRole);
    if (gone)
        setItemData(index, greyedText(palette()), Qt::ForegroundRole);
    fitListWidth();
}

void PortComboBox::fitListWidth()
{
    // The list may be wider than the box; the box keeps its designed size.
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, view()->sizeHintForIndex(model()->index(i, modelColumn())).width());
    view()->setMinimumWidth(widest + 2 * view()->frameWidth() + fontMetrics().averageCharWidth());
}

void PortComboBox::paintEvent(QPaintEvent* event)
{
    const QString shown = currentData(BoxTextRole).toString();
    if (shown.isEmpty()) {
        QComboBox::paintEvent(event);
        return;
    }
    // As QComboBox paints itself, with the item's box text.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = shown;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void PortComboBox::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

void PortComboBox::hidePopup()
{
    QComboBox::hidePopup();
    emit popupHidden();
}

} // namespace ktxqz
