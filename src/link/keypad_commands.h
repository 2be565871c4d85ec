// The keypad's four commands. Every request begins "@@@" and ends with a carriage return;
// numbers go as exactly three decimal digits. Replies have fixed lengths.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace ktxqz {

// The guard write that goes before each write to a location of 100 and above: a setmem of
// GuardValue at GuardLocation, a location outside the keypad's memory (000 to 119). Both are
// written on the line as three digits.
inline constexpr int GuardLocation = 250;
inline constexpr int GuardValue = 165;
static_assert(GuardLocation >= 120 && GuardLocation <= 999, "outside the memory, three digits");
static_assert(GuardValue >= 0 && GuardValue <= 255, "one byte, three digits");

template <std::size_t N> using Request = std::array<char, N>;

inline constexpr Request<10> kGetrevRequest = {'@', '@', '@', 'g', 'e', 't', 'r', 'e', 'v', '\r'};
inline constexpr Request<12> kInitmemsRequest = {'@', '@', '@', 'i', 'n', 'i',
                                                 't', 'm', 'e', 'm', 's', '\r'};
// Templates whose digits are overwritten before each request.
inline constexpr Request<14> kReadmemTemplate = {'@', '@', '@', 'r', 'e', 'a', 'd',
                                                 'm', 'e', 'm', '0', '0', '0', '\r'};
inline constexpr Request<16> kSetmemTemplate = {'@', '@', '@', 's', 'e', 't', 'm', 'e',
                                                'm', '0', '0', '0', '0', '0', '0', '\r'};
inline constexpr int kReadmemLocationAt = 10;
inline constexpr int kSetmemLocationAt = 9;
inline constexpr int kSetmemValueAt = 12;

inline constexpr int kGetrevReplyLength = 3;  // series, revision, carriage return
inline constexpr int kReadmemReplyLength = 3; // three decimal characters
inline constexpr int kAckReplyLength = 1;     // "F", to setmem and initmems
inline constexpr char kAck = 'F';

// Writes `number` (0 to 999) as three ASCII digits at `at`.
constexpr void putDigits(char* buffer, int at, int number)
{
    buffer[at] = static_cast<char>('0' + number / 100 % 10);
    buffer[at + 1] = static_cast<char>('0' + number / 10 % 10);
    buffer[at + 2] = static_cast<char>('0' + number % 10);
}

// The byte a readmem reply stands for: three ASCII digits whose value is at most 255. Anything
// else (a stray byte that shifted the reply, a letter, 256 or more) is no value: a read that
// took it would put a wrong byte into the settings without a word.
constexpr std::optional<std::uint8_t> readmemValue(char c0, char c1, char c2)
{
    for (char c : {c0, c1, c2})
        if (c < '0' || c > '9')
            return std::nullopt;
    const int value = 100 * (c0 - '0') + 10 * (c1 - '0') + (c2 - '0');
    if (value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

} // namespace ktxqz
