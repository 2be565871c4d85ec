// What a control's name says about the field it shows, resolved once into one record per
// control. Controls are bound to memory by their names alone: "MemList005t1" is a list at
// location 005 translated by table 1, "MemEdit020_023" an edit over 020 to 023,
// "MemEdit040_047h" a hexadecimal edit over 040 to 047. bindingOf is the only reader of that
// grammar; everything else reads a control's ControlRecord.
#pragma once

#include "model/fields.h"
#include "model/memory_map.h"

#include <QString>
#include <optional>
#include <span>

namespace ktxqz {

struct ControlBinding {
    enum class Kind { List, Edit };
    Kind kind = Kind::Edit;
    Field field = *Field::at(0);
    bool hexadecimal = false; // edits only
    int translation = 0;      // lists only: 0 for a plain list, else the table number 1 to 5

    bool isEdit() const { return kind == Kind::Edit; }
    bool isList() const { return kind == Kind::List; }
    bool isRange() const { return field.isRange(); }
};

// The binding of a control called `name`, or nothing when the name does not bind it.
std::optional<ControlBinding> bindingOf(const QString& name);

// Three decimal digits with leading zeros.
QString locationText(int location);

// The key of a field in files and reports: "000", or "020-023" for a range.
QString locationKey(Field field);

// Everything the tool knows of one memory control apart from its value, in the manner of a
// parameter's metadata: its table row, its binding, and what follows from them.
struct ControlRecord {
    const ControlSpec* design = nullptr; // name, caption and items as the window shows them
    ControlBinding binding;
    QString name;    // "MemEdit020_023"
    QString key;     // "020-023"
    QString caption; // the label without its location: "Site Code"
    std::uint64_t minimum = 0;
    std::uint64_t maximum = 0;
    std::uint64_t defaultValue = 0; // the field's value in DefaultImage

    Field field() const { return binding.field; }
    bool isEdit() const { return binding.isEdit(); }
    bool isList() const { return binding.isList(); }
    bool hexadecimal() const { return binding.hexadecimal; }
    int translation() const { return binding.translation; }
    // What the control shows when it is made: an edit's default text, a list's default item.
    QString designedText() const;
    int designedItemIndex() const;
};

// The records of kMemoryControls in the table's order, resolved on first use.
std::span<const ControlRecord> controlRecords();
// The record of the control called `name` (exactly), or null.
const ControlRecord* findControlRecord(const QString& name);

} // namespace ktxqz
