/*
 * Builds named widgets and assembles them into box layouts. One set of makers puts widgets at
 * fixed positions under a given parent; the other leaves position, and often the parent, to a
 * layout. Rows and columns are lists of FormItem, each of which adds itself to the box in turn, so
 * list order is screen order.
 */
#include "widgets/form_parts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace ktxqz {

QFont formFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Pixels rather than points, so the text keeps its size against fixed pixel layouts whatever
    // the screen's resolution.
    font.setPixelSize(pixelSize);
    if (bold)
        font.setBold(true);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QPoint at)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(at);
    // The label keeps this size; a longer caption set later needs another adjustSize.
    label->adjustSize();
    return label;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect place,
                  Qt::Alignment alignment)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAlignment(alignment);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect place)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    return button;
}

QPushButton* makeButton(const char* name, const QString& caption, const QString& accessibleName,
                        QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(accessibleName);
    // A push button in a QDialog is auto-default unless told otherwise, and would take Enter while
    // it has the focus.
    button->setAutoDefault(false);
    return button;
}

QRadioButton* makeRadioButton(const char* name, const QString& caption,
                              const QString& accessibleName, QWidget* parent)
{
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(accessibleName);
    return button;
}

QLineEdit* makeLineEdit(const char* name, const QString& accessibleName, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(accessibleName);
    return edit;
}

QListWidget* makeList(const char* name, const QString& accessibleName, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setAccessibleName(accessibleName);
    return list;
}

QLabel* makeBuddyLabel(const QString& caption, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    // The mnemonic is the letter after an ampersand in the caption, so "&Name" answers to Alt+N.
    label->setBuddy(buddy);
    return label;
}

void FormItem::addTo(QBoxLayout& box) const
{
    // An item with neither widget nor layout is a stretch, so a null widget pointer adds empty
    // space instead of failing. Stretch and alignment are not passed on for a layout.
    if (m_widget)
        box.addWidget(m_widget, m_stretch, m_alignment);
    else if (m_layout)
        box.addLayout(m_layout);
    else
        box.addStretch(m_stretch);
}

QHBoxLayout* makeRow(std::initializer_list<FormItem> items)
{
    // Has no parent until it is added to another layout or set on a widget, which then owns it.
    auto* row = new QHBoxLayout;
    for (const FormItem& item : items)
        item.addTo(*row);
    return row;
}

QVBoxLayout* makeColumn(std::initializer_list<FormItem> items, QWidget* parent)
{
    // A parent given here must not have a layout yet, as Qt does not replace an existing one.
    auto* column = new QVBoxLayout(parent);
    for (const FormItem& item : items)
        item.addTo(*column);
    return column;
}

QWidget* makeColumnPart(std::initializer_list<FormItem> items)
{
    auto* part = new QWidget;
    // Installed on part at once, so the widgets added below become children of part.
    auto* column = new QVBoxLayout(part);
    // Without this the style's default margins would set the part in from its neighbours in the
    // larger form.
    column->setContentsMargins(0, 0, 0, 0);
    for (const FormItem& item : items)
        item.addTo(*column);
    return part;
}

} // namespace ktxqz
