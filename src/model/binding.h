// What a control's name says about the field it shows, resolved once into one record per
// control. Controls are bound to memory by their names alone: "MemList005t1" is a list at
// location 005 translated by table 1, "MemEdit020_023" an edit over 020 to 023,
// "MemEdit040_047h" a hexadecimal edit over 040 to 047. parseControlName is the only reader of
// that grammar, and it reads the names of the window's table when the tool is compiled;
// everything else reads a control's ControlRecord.
#pragma once

#include "model/fields.h"
#include "model/memory_map.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace ktxqz {

struct ControlBinding {
    enum class Kind { List, Edit };
    Kind kind = Kind::Edit;
    Field field = *Field::at(0);
    bool hexadecimal = false; // edits only
    int translation = 0;      // lists only: 0 for a plain list, else the table number 1 to 5

    constexpr bool isEdit() const { return kind == Kind::Edit; }
    constexpr bool isList() const { return kind == Kind::List; }
    constexpr bool isRange() const { return field.isRange(); }
    friend constexpr bool operator==(const ControlBinding&, const ControlBinding&) = default;
};

namespace detail {

// A character of a name as a UTF-16 code unit, whatever the name's character type.
template <typename Char> constexpr char16_t codeUnit(Char c)
{
    return static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c));
}

// True when `name` begins with `prefix` (lower-case ASCII) in either letter case. Compared
// character by character: no copy of the name and no Unicode case folding.
template <typename Char>
constexpr bool hasPrefix(std::basic_string_view<Char> name, std::string_view prefix)
{
    if (name.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = codeUnit(name[i]);
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
        if (c != codeUnit(prefix[i]))
            return false;
    }
    return true;
}

// The number written by three decimal digits at `from`, or -1 when they are not there.
template <typename Char>
constexpr int threeDigits(std::basic_string_view<Char> name, std::size_t from)
{
    if (name.size() < from + 3)
        return -1;
    int value = 0;
    for (std::size_t i = from; i < from + 3; ++i) {
        const char16_t c = codeUnit(name[i]);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace detail

// The binding a control called `name` has, or nothing when the name does not bind it: a prefix
// "MemList" or "MemEdit" in either letter case and three digits of the first location; an edit
// may add "_" and three digits of the last location, and is hexadecimal when its name ends in
// "h"; a list whose name ends in "t" and a digit 1 to 5 is translated by that table.
template <typename Char>
constexpr std::optional<ControlBinding> parseControlName(std::basic_string_view<Char> name)
{
    ControlBinding b;
    if (detail::hasPrefix(name, "memlist"))
        b.kind = ControlBinding::Kind::List;
    else if (detail::hasPrefix(name, "memedit"))
        b.kind = ControlBinding::Kind::Edit;
    else
        return std::nullopt;

    const int first = detail::threeDigits(name, 7);
    if (first < 0 || first >= kMemorySize)
        return std::nullopt;
    b.field = *Field::at(first);

    if (b.isEdit()) {
        if (name.size() > 10 && detail::codeUnit(name[10]) == u'_') {
            const int last = detail::threeDigits(name, 11);
            const auto field = last >= 0 ? Field::of(first, last) : std::nullopt;
            if (!field)
                return std::nullopt;
            b.field = *field;
        }
        b.hexadecimal = !name.empty() && detail::codeUnit(name.back()) == u'h';
    } else if (name.size() >= 2 && detail::codeUnit(name[name.size() - 2]) == u't') {
        const char16_t digit = detail::codeUnit(name.back());
        if (digit < u'1' || digit > u'5')
            return std::nullopt;
        b.translation = digit - u'0';
    }
    return b;
}

// The binding of a control called `name`, or nothing when the name does not bind it.
std::optional<ControlBinding> bindingOf(const QString& name);

// Every row of the window's table binds its control; a row that did not would be a fault of the
// table, and stops the build.
constexpr bool everyControlNameBinds()
{
    for (const ControlSpec& design : kMemoryControls)
        if (!parseControlName(std::string_view(design.name)))
            return false;
    return true;
}
static_assert(everyControlNameBinds(), "a name in kMemoryControls does not bind its control");

// The bindings of kMemoryControls in the table's order, read from the names at compile time.
inline constexpr std::array<ControlBinding, kMemoryControls.size()> kControlBindings = [] {
    std::array<ControlBinding, kMemoryControls.size()> bindings{};
    for (std::size_t i = 0; i < kMemoryControls.size(); ++i)
        bindings[i] = *parseControlName(std::string_view(kMemoryControls[i].name));
    return bindings;
}();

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
    // What a screen reader says after the caption, and the control's tooltip: where the setting
    // lives and what it takes. "location 006, 0 to 255", "locations 040-047, hexadecimal, 0 to
    // FFFFFFFFFFFFFFFF", "location 005, 3 choices".
    QString description() const;

    // The value of the field in an image, as the controls and files show it, without any
    // control. The window's controls, the writer of settings files, the history and the
    // comparisons all turn an image into text through these.

    // The text an edit shows for the field's value in `image`: decimal, or upper-case
    // hexadecimal when the edit is.
    QString editText(const Image& image) const;
    // The byte a list shows: the one at the field's location.
    std::uint8_t byteIn(const Image& image) const;
    // The item that stands for `byte`: the byte itself in a plain list; in a translated list the
    // matching entry of its table, item 0 when none matches. May name an item the list does not
    // have.
    int itemFor(std::uint8_t byte) const;
    // The item a list of `itemCount` items selects for `byte`: itemFor(byte) when the list has
    // that item; otherwise the last item of a plain list, and none (-1) in a translated one.
    int selectedItem(std::uint8_t byte, int itemCount) const;
    // How many items the list offers: its designed items, and on MemList060t5 "Custom Preamble"
    // once the undocumented settings are shown.
    int itemCount(bool undocumented) const;
    // An item's own text, or empty when the list has no such item ("Custom Preamble" counts).
    QString itemText(int index) const;
    // The field's value in `image` as a person reads it in a comparison: the edit's text, or the
    // text of the item that stands for the byte, or the byte's number when no item does.
    QString shownText(const Image& image) const;
    // The value as a settings file records it for controls that show `image`: the edit's text,
    // or the number of the item the list selects (-1 for none), the undocumented item offered
    // when `undocumented`.
    QString fileText(const Image& image, bool undocumented) const;
};

// The records of kMemoryControls in the table's order, resolved on first use.
std::span<const ControlRecord> controlRecords();
// The record of the control called `name` (exactly), or null.
const ControlRecord* findControlRecord(const QString& name);

} // namespace ktxqz
