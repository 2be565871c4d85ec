// Windows: a named pipe or device is opened as a shell's ">" does; there is no FIFO node to
// wait on, so the interruption check is not needed.
#include "files/direct_open.h"

#include <cerrno>

namespace ktxqz::detail {

DirectOpen openForDirectWrite(const QByteArray& name, bool /*fifo*/,
                              const std::function<bool()>& /*interrupted*/)
{
    DirectOpen result;
    result.stream = std::fopen(name.constData(), "wb");
    if (!result.stream)
        result.error = errno;
    return result;
}

} // namespace ktxqz::detail
