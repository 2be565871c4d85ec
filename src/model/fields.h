// Calculations over fields: the run of locations one control shows, read big-endian as one
// unsigned 64-bit value.
#pragma once

#include "model/tables.h"

#include <cstdint>

namespace ktxqz {

std::uint64_t FieldValue(const Image& image, int first, int last);
std::uint64_t FieldMinimum(int first, int last);
std::uint64_t FieldMaximum(int first, int last);
// Writes value into every byte of the field, the last location receiving the low byte.
void StoreFieldValue(Image& image, int first, int last, std::uint64_t value);

// The byte that item `item` of a list translated by `table` stores.
std::uint8_t ByteForItem(int table, int item);
// The item that shows `byte`: the index of a matching entry 1 to count - 1, otherwise 0.
// May name an item the list does not have.
int ItemForByte(int table, std::uint8_t byte);

// True when the keypad of revision `revision` has location i.
bool IsLocationPresent(int location, char revision);

} // namespace ktxqz
