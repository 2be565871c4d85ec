// The keypad's characters are 7-bit ASCII with odd parity, on a line set to 8 data bits and
// no parity: the tool makes the parity bit itself in bit 7 of every byte it sends, and clears
// it, unchecked, on every byte it receives. Every byte to and from the keypad passes through
// SendWithParity and ReceiveStripped.
#pragma once

#include <cstdint>

namespace ktxqz {

class SerialLine;

// The byte on the wire for a character: its low seven bits, and bit 7 set when those hold an
// even number of ones, so that the eight bits hold an odd number. Its own bit 7 is ignored, so
// framing a framed byte again changes nothing.
constexpr std::uint8_t withOddParity(std::uint8_t byte)
{
    const std::uint8_t low = byte & 0x7F;
    int ones = 0;
    for (std::uint8_t bits = low; bits != 0; bits &= bits - 1)
        ++ones;
    return ones % 2 == 0 ? std::uint8_t(low | 0x80) : low;
}

// A received byte as a 7-bit character; the parity bit is dropped without being checked.
constexpr std::uint8_t stripParity(std::uint8_t byte)
{
    return byte & 0x7F;
}

// Frames the first `count` bytes of `buffer` in place and writes them with one write; returns
// what the write returns. The buffer is left framed.
int SendWithParity(SerialLine& line, char* buffer, int count);

// Reads with one read of `count` bytes, clears bit 7 of each byte received and returns how
// many came. Bytes of the buffer beyond those received are left as they were.
int ReceiveStripped(SerialLine& line, char* buffer, int count);

} // namespace ktxqz
