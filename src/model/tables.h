// The keypad's memory map: 120 byte locations, the factory defaults, the permitted ranges,
// the revision that introduced each location, and the bytes that translated list items store.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

namespace ktxqz {

inline constexpr int kMemorySize = 120;
using Image = std::array<std::uint8_t, kMemorySize>;
// A set of memory locations, such as those a backup records.
using LocationSet = std::bitset<kMemorySize>;

// The text the keypad is known by, in the link's messages, the settings file header and the
// printed title.
inline constexpr char DeviceName[] = "QZ keypad";

namespace detail {

struct Entry {
    int first;
    int last;
    std::uint8_t value;
};

// Factory defaults of the used locations; every other location holds 255.
inline constexpr Entry kDefaults[] = {
    {0, 0, 1},    {1, 1, 2},    {2, 2, 4},   {3, 3, 1},      {4, 4, 2},
    {6, 6, 10},   {7, 7, 0},    {20, 22, 0}, {23, 23, 1},    {24, 24, 8},
    {25, 25, 16}, {26, 27, 12}, {28, 28, 2}, {101, 101, 62}, {103, 103, 1},
};

// Smallest permitted byte of the edit locations; list and unmapped locations are never read.
inline constexpr Entry kMinimums[] = {
    {25, 25, 8},
    {33, 33, 8},
    {35, 36, 1},
    {103, 103, 1},
};

// Largest permitted byte of the edit locations below 255.
inline constexpr Entry kMaximums[] = {
    {24, 24, 32},
    {25, 27, 64},
};

// The 38 locations every keypad revision from 'a' on has.
inline constexpr Entry kPresent[] = {
    {0, 8, 'a'}, {20, 29, 'a'}, {32, 36, 'a'}, {40, 47, 'a'}, {60, 61, 'a'}, {100, 103, 'a'},
};

template <typename T>
constexpr std::array<T, kMemorySize> fill(T background, std::span<const Entry> entries)
{
    std::array<T, kMemorySize> table{};
    for (auto& v : table)
        v = background;
    for (const Entry& e : entries)
        for (int i = e.first; i <= e.last; ++i)
            table[static_cast<std::size_t>(i)] = static_cast<T>(e.value);
    return table;
}

} // namespace detail

inline constexpr Image DefaultImage = detail::fill<std::uint8_t>(255, detail::kDefaults);
inline constexpr std::array<std::uint8_t, kMemorySize> MinimumTable =
    detail::fill<std::uint8_t>(0, detail::kMinimums);
inline constexpr std::array<std::uint64_t, kMemorySize> MaximumTable =
    detail::fill<std::uint64_t>(255, detail::kMaximums);
// Lowest keypad revision letter that has the location; 0 where no revision has it.
inline constexpr std::array<char, kMemorySize> RevisionTable =
    detail::fill<char>(0, detail::kPresent);

inline constexpr std::uint8_t kTranslation1[] = {0, 101, 202};
inline constexpr std::uint8_t kTranslation2[] = {0, 101, 151, 202};
inline constexpr std::uint8_t kTranslation3[] = {0, 101, 121, 202, 212};
inline constexpr std::uint8_t kTranslation4[] = {0, 101};
inline constexpr std::uint8_t kTranslation5[] = {0, 101, 232};

// TranslationTable(1) to TranslationTable(5); an empty span for any other number.
constexpr std::span<const std::uint8_t> TranslationTable(int table)
{
    switch (table) {
    case 1:
        return kTranslation1;
    case 2:
        return kTranslation2;
    case 3:
        return kTranslation3;
    case 4:
        return kTranslation4;
    case 5:
        return kTranslation5;
    default:
        return {};
    }
}

} // namespace ktxqz
