#include "app/port_combo_box.h"

#include "link/network_address.h"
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

int PortComboBox::textRoom() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the text a pixel in from each side of the field.
    return style()
               ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
               .width() -
           2;
}

QString PortComboBox::shownText() const
{
    const QString boxText = currentData(BoxTextRole).toString();
    if (!boxText.isEmpty())
        return boxText;
    QString name = currentText();
    const int room = textRoom();
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(name) <= room)
        return name;
    if (isNetworkPortName(name)) {
        // The kind and the whole name are in the tool tip and the list; the box shows the
        // host, and the TCP port where there is room.
        name = name.mid(name.indexOf(QStringLiteral("://")) + 3);
        return metrics.elidedText(name, Qt::ElideRight, room);
    }
    // A path or a system name: its end tells one port from the next. The device folder goes
    // first, as the system's own names leave it out (/dev/pts/12 as "pts/12").
    if (name.startsWith(QStringLiteral("/dev/")))
        name = name.mid(5);
    return metrics.elidedText(name, Qt::ElideLeft, room);
}

void PortComboBox::paintEvent(QPaintEvent* event)
{
    const QString shown = shownText();
    if (shown == currentText()) {
        QComboBox::paintEvent(event);
        return;
    }
    // As QComboBox paints itself, with the text cut to show its telling part.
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
