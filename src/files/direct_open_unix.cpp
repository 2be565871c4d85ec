// POSIX: a FIFO is opened without blocking (ENXIO while it has no reader) and tried again until
// a reader comes or the caller gives the wait up; then it is written with blocking writes.
#include "files/direct_open.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace ktxqz::detail {

namespace {

constexpr auto kReaderPoll = std::chrono::milliseconds(50);

DirectOpen failed(int code)
{
    DirectOpen result;
    result.error = code;
    return result;
}

} // namespace

DirectOpen openForDirectWrite(const QByteArray& name, bool fifo,
                              const std::function<bool()>& interrupted)
{
    if (!fifo) {
        DirectOpen result;
        result.stream = std::fopen(name.constData(), "wb");
        if (!result.stream)
            result.error = errno;
        return result;
    }
    int fd = -1;
    for (;;) {
        fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != ENXIO) // ENXIO: no reader has the FIFO open yet
            return failed(errno);
        if (interrupted && interrupted()) {
            DirectOpen result;
            result.interrupted = true;
            return result;
        }
        std::this_thread::sleep_for(kReaderPoll);
    }
    // From here on the writes wait for the reader as a shell's would.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        const int code = errno;
        ::close(fd);
        return failed(code);
    }
    DirectOpen result;
    result.stream = ::fdopen(fd, "wb");
    if (!result.stream) {
        result.error = errno;
        ::close(fd);
    }
    return result;
}

} // namespace ktxqz::detail
