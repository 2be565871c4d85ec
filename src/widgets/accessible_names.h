// Names and descriptions a screen reader reads for the forms' controls. Qt names a list on Linux
// by the item it shows ("Green LED") rather than by the setting it sets; once the names here are
// installed, a list is named as any other control (its accessible name, else its label's text),
// and the item it shows stays its value.
#pragma once

#include <QString>

class QWidget;

namespace ktxqz {

// Gives `control` the accessible name `name` and, when not empty, the accessible description
// `description`; `toolTip`, when not empty, is what the mouse shows over it.
void nameControl(QWidget* control, const QString& name, const QString& description = {},
                 const QString& toolTip = {});

// Makes lists read by their name. Qt keeps the first interface it made for a widget, so this
// comes before the first list is made: the window and each form call it first thing, and
// nameControl calls it too. It is safe to call any number of times.
void installAccessibleNames();

} // namespace ktxqz
