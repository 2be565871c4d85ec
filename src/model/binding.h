// What a control's name says about the field it shows. Controls are bound to memory by their
// names alone: "MemList005t1" is a list at location 005 translated by table 1, "MemEdit020_023"
// an edit over 020 to 023, "MemEdit040_047h" a hexadecimal edit over 040 to 047.
#pragma once

#include <QString>
#include <optional>

namespace ktxqz {

struct ControlBinding {
    enum class Kind { List, Edit };
    Kind kind = Kind::Edit;
    int first = 0;
    int last = 0;
    bool hexadecimal = false; // edits only
    int translation = 0;      // lists only: 0 for a plain list, else the table number 1 to 5

    bool isEdit() const { return kind == Kind::Edit; }
    bool isList() const { return kind == Kind::List; }
    bool isRange() const { return last != first; }
};

// The binding of a control called `name`, or nothing when the name does not bind it.
std::optional<ControlBinding> bindingOf(const QString& name);

// The key of a control in files and reports: "000", or "020-023" for a range.
QString locationKey(const ControlBinding& binding);

// Three decimal digits with leading zeros.
QString locationText(int location);

} // namespace ktxqz
