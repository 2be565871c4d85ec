/*
 * Gives controls their accessible texts and tool tips, and makes a list that cannot be edited
 * report its own name, with the current item as its value. nameControl first registers a factory
 * with Qt, which calls it when an interface for an object is needed. The factory answers with
 * NamedListAccessible for such lists and with null for everything else, leaving those to Qt.
 */
#include "widgets/accessible_names.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QStringList>

namespace ktxqz {

namespace {

// A list read by its own accessible name, with the item it shows as its value. It offers the
// same actions as Qt's own list (drop down, press) and the drop-down's view as its one child.
class NamedListAccessible final : public QAccessibleWidget {
public:
    explicit NamedListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox)
    {
    }

    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return list()->currentText();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    // Must agree with child(): the view is index 0, and anything else is no child of the list.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == list()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override
    {
        // Both actions toggle the drop-down, so a second press closes it.
        if (name == showMenuAction() || name == pressAction()) {
            if (list()->view()->isVisible())
                list()->hidePopup();
            else
                list()->showPopup();
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* namedListFactory(const QString& className, QObject* object)
{
    // Qt tries the class name of the object and then those of its base classes, so subclasses of
    // QComboBox get here too.
    if (className != QLatin1String("QComboBox"))
        return nullptr;
    auto* list = qobject_cast<QComboBox*>(object);
    if (!list || list->isEditable())
        return nullptr; // Qt's own interface
    // Qt's accessibility cache takes ownership of the interface.
    return new NamedListAccessible(list);
}

} // namespace

void installAccessibleNames()
{
    // The initialiser runs on the first call only, however many controls are named.
    static const bool installed = [] {
        QAccessible::installFactory(namedListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void nameControl(QWidget* control, const QString& name, const QString& description,
                 const QString& toolTip)
{
    // Comes first because Qt caches an interface once it is made; a list asked about earlier would
    // keep Qt's own.
    installAccessibleNames();
    control->setAccessibleName(name);
    if (!description.isEmpty())
        control->setAccessibleDescription(description);
    if (!toolTip.isEmpty())
        control->setToolTip(toolTip);
}

} // namespace ktxqz
