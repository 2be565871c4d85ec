/*
 * Converts between the bytes of an image and the values, list items and location sets worked out
 * from them. One big-endian reader serves the image and the minimum, maximum and default tables,
 * so a value and its bounds compare directly. The send set and the send's progress count share one
 * test of which locations are written, which keeps them in step.
 */
#include "model/fields.h"

namespace ktxqz {

namespace {

template <typename Table> std::uint64_t combine(const Table& table, Field field)
{
    std::uint64_t value = 0;
    // Bytes 1 and 2 give 1 * 256 + 2 = 258. A field's limit of eight bytes keeps this within 64
    // bits.
    for (int i = field.first(); i <= field.last(); ++i)
        value = value * 256u + static_cast<std::uint64_t>(table[static_cast<std::size_t>(i)]);
    return value;
}

} // namespace

std::uint64_t FieldValue(const Image& image, Field field)
{
    return combine(image, field);
}

std::uint64_t FieldMinimum(Field field)
{
    return combine(MinimumTable, field);
}

std::uint64_t FieldMaximum(Field field)
{
    return combine(MaximumTable, field);
}

std::uint64_t FieldDefault(Field field)
{
    return combine(DefaultImage, field);
}

void StoreFieldValue(Image& image, Field field, std::uint64_t value)
{
    // Runs backwards to peel off the low byte first: 258 in two locations stores 2, then 1 before
    // it. Whatever exceeds the field's width is dropped.
    for (int i = field.last(); i >= field.first(); --i) {
        image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value % 256u);
        value /= 256u;
    }
}

std::uint8_t ByteForItem(int table, int item)
{
    const auto entries = TranslationTable(table);
    return entries[static_cast<std::size_t>(item)];
}

int ItemForByte(int table, std::uint8_t byte)
{
    const auto entries = TranslationTable(table);
    // Entry 0 is skipped because 0 is also the answer for no match. Among equal entries the lowest
    // index wins.
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i] == byte)
            return static_cast<int>(i);
    return 0;
}

bool IsLocationPresent(int location, char revision)
{
    const char introduced = RevisionTable[static_cast<std::size_t>(location)];
    // A zero entry means no revision has the location; otherwise the revision character must be at
    // or after the one in the table.
    return introduced != 0 &&
           static_cast<unsigned char>(introduced) <= static_cast<unsigned char>(revision);
}

bool sendWritesLocation(int location, char revision, bool undocumented)
{
    return IsLocationPresent(location, revision) && (location < kUndocumentedFrom || undocumented);
}

LocationSet sendLocations(char revision, bool undocumented)
{
    LocationSet set;
    for (int i = 0; i < kMemorySize; ++i)
        set.set(std::size_t(i), sendWritesLocation(i, revision, undocumented));
    return set;
}

int getProgressMaximum(char revision)
{
    int count = 0;
    for (int i = 0; i < kMemorySize; ++i)
        count += IsLocationPresent(i, revision) ? 1 : 0;
    return count;
}

int sendProgressMaximum(char revision, bool undocumented)
{
    int count = 0;
    for (int i = 0; i < kMemorySize; ++i) {
        if (sendWritesLocation(i, revision, undocumented))
            count += writeExchanges(i);
    }
    return count;
}

} // namespace ktxqz
