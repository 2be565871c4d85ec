/*
 * Applies the parity rule in place, in the caller's own buffer, around a single write or read of
 * the line.
 */
#include "link/framing.h"

#include "link/serial_line.h"

namespace ktxqz {

int SendWithParity(SerialLine& line, char* buffer, int count)
{
    for (int i = 0; i < count; ++i)
        buffer[i] = static_cast<char>(withOddParity(static_cast<std::uint8_t>(buffer[i])));
    return line.write(buffer, count);
}

int ReceiveStripped(SerialLine& line, char* buffer, int count)
{
    const int received = line.read(buffer, count);
    // A negative result from the read skips this loop and is returned unchanged.
    for (int i = 0; i < received; ++i)
        buffer[i] = static_cast<char>(stripParity(static_cast<std::uint8_t>(buffer[i])));
    return received;
}

} // namespace ktxqz
