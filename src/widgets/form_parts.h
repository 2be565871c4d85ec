// The face and the small makers the window, the print dialog and the about box build their
// forms with, so that every form draws its fixed layout with the same font and named widgets;
// and the makers of the dialogs that layouts place, which name their widgets for assistive
// tools and give rows and columns as the list of their parts.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <initializer_list>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace ktxqz {

// The forms' face: an Arial-metric sans serif at the small size the layouts were drawn for.
QFont formFont(int pixelSize = 11, bool bold = false);

// A label named `name` at `at`, as wide and high as its caption.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QPoint at);
// A label named `name` in `place`, its text aligned by `alignment`.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect place,
                  Qt::Alignment alignment);

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect place);

// Widgets a layout places, named `name`, read by assistive tools as `accessibleName`. Without a
// parent each takes the one its layout gives it.

// A button beside the form's default one: it never takes Enter for itself.
QPushButton* makeButton(const char* name, const QString& caption, const QString& accessibleName,
                        QWidget* parent = nullptr);
QRadioButton* makeRadioButton(const char* name, const QString& caption,
                              const QString& accessibleName, QWidget* parent = nullptr);
QLineEdit* makeLineEdit(const char* name, const QString& accessibleName, QWidget* parent = nullptr);
QListWidget* makeList(const char* name, const QString& accessibleName, QWidget* parent = nullptr);
// A field's caption, whose mnemonic gives `buddy` the focus.
QLabel* makeBuddyLabel(const QString& caption, QWidget* buddy, QWidget* parent = nullptr);

// One part of a row or a column: a widget (with its stretch and alignment), a layout, or a
// stretch.
class FormItem {
public:
    FormItem(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {})
        : m_widget(widget), m_stretch(stretch), m_alignment(alignment)
    {
    }
    FormItem(QLayout* layout) : m_layout(layout) {}
    static FormItem stretch(int amount = 1)
    {
        FormItem item;
        item.m_stretch = amount;
        return item;
    }

    void addTo(QBoxLayout& box) const;

private:
    FormItem() = default;

    QWidget* m_widget = nullptr;
    QLayout* m_layout = nullptr;
    int m_stretch = 0;
    Qt::Alignment m_alignment;
};

// `items` side by side, left to right.
QHBoxLayout* makeRow(std::initializer_list<FormItem> items);
// `items` one below the other; with a parent, its layout.
QVBoxLayout* makeColumn(std::initializer_list<FormItem> items, QWidget* parent = nullptr);
// A widget holding `items` in a column without margins of its own: a part of a larger form.
QWidget* makeColumnPart(std::initializer_list<FormItem> items);

} // namespace ktxqz
