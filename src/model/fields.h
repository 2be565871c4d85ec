// Calculations over fields: the run of locations one control shows, read big-endian as one
// unsigned 64-bit value.
#pragma once

#include "model/tables.h"

#include <cstdint>
#include <optional>

namespace ktxqz {

// The first and last location of a field. Made only by `of`, which refuses a run that leaves
// the memory or is longer than the eight bytes a value holds, so every field indexes the
// location tables safely.
class Field {
public:
    static constexpr int kLongest = 8;

    static constexpr std::optional<Field> of(int first, int last)
    {
        if (first < 0 || last < first || last >= kMemorySize || last - first >= kLongest)
            return std::nullopt;
        return Field(first, last);
    }
    // The field of one location.
    static constexpr std::optional<Field> at(int location) { return of(location, location); }

    constexpr int first() const { return m_first; }
    constexpr int last() const { return m_last; }
    constexpr bool isRange() const { return m_last != m_first; }
    constexpr bool contains(int location) const
    {
        return location >= m_first && location <= m_last;
    }
    friend constexpr bool operator==(Field, Field) = default;

private:
    constexpr Field(int first, int last) : m_first(first), m_last(last) {}

    int m_first;
    int m_last;
};

std::uint64_t FieldValue(const Image& image, Field field);
std::uint64_t FieldMinimum(Field field);
std::uint64_t FieldMaximum(Field field);
// The factory default: the field's value in DefaultImage.
std::uint64_t FieldDefault(Field field);
// Writes value into every byte of the field, the last location receiving the low byte.
void StoreFieldValue(Image& image, Field field, std::uint64_t value);

// The byte that item `item` of a list translated by `table` stores.
std::uint8_t ByteForItem(int table, int item);
// The item that shows `byte`: the index of a matching entry 1 to count - 1, otherwise 0.
// May name an item the list does not have.
int ItemForByte(int table, std::uint8_t byte);

// True when the keypad of revision `revision` has location i.
bool IsLocationPresent(int location, char revision);

// The first of the undocumented locations (100 to 103). A send writes them only when asked to,
// and writes each behind a guard write to GuardLocation, which the keypad needs before it
// takes a value there.
inline constexpr int kUndocumentedFrom = 100;

// True when a send writes location `location` to a keypad of revision `revision`: every
// location the keypad has, those of kUndocumentedFrom and above only when `undocumented`. What
// a read-back compares after a send is the same set.
bool sendWritesLocation(int location, char revision, bool undocumented);
// Those locations as a set.
LocationSet sendLocations(char revision, bool undocumented);

// The setmem exchanges writing `location` takes: one, and from kUndocumentedFrom on the guard
// write before it.
constexpr int writeExchanges(int location)
{
    return location < kUndocumentedFrom ? 1 : 2;
}

// How far the progress bar counts for a keypad of revision `revision`: a get counts the
// locations it reads, a send the exchanges it makes (guard writes included).
int getProgressMaximum(char revision);
int sendProgressMaximum(char revision, bool undocumented);

} // namespace ktxqz
