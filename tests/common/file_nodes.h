// Nodes that are not regular files, made by the test in its own temporary folder (the tests run
// as root): character devices with the numbers of the null and zero devices, FIFOs with a
// reader or an endless writer on the far end, and a listening socket. POSIX, as tests may be.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace nodes {

enum class Kind { Regular, Directory, CharacterDevice, Fifo, Socket, Missing };

inline Kind kindOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Kind::Missing;
    if (S_ISCHR(info.st_mode))
        return Kind::CharacterDevice;
    if (S_ISFIFO(info.st_mode))
        return Kind::Fifo;
    if (S_ISSOCK(info.st_mode))
        return Kind::Socket;
    if (S_ISDIR(info.st_mode))
        return Kind::Directory;
    return Kind::Regular;
}

// A character device that works as the null device (1, 3) or the zero device (1, 5).
inline bool makeNullDevice(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}
inline bool makeZeroDevice(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
}
inline bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0;
}

// A bound Unix socket at `path`; its descriptor is closed with the object, the node stays.
class Socket {
public:
    explicit Socket(const QString& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (m_fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    bool isBound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// Reads everything written into a FIFO until the writer closes it.
class FifoReader {
public:
    explicit FifoReader(const QString& path)
        : m_thread([this, name = QFile::encodeName(path)] {
              const int fd = ::open(name.constData(), O_RDONLY);
              if (fd < 0)
                  return;
              char block[4096];
              ssize_t count;
              while ((count = ::read(fd, block, sizeof block)) > 0)
                  m_bytes.append(block, count);
              ::close(fd);
          })
    {
    }
    ~FifoReader()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Waits for the writer to close the FIFO.
    QByteArray bytes()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    std::thread m_thread;
};

// Writes `head` into a FIFO and then zeros without end, until the reader goes away or the object
// is destroyed. Nothing in it blocks: it opens the FIFO and writes without blocking and waits
// for a reader, or for room in a full pipe, in polls of 10 ms with its stop flag checked
// between them. So the destructor always ends, whatever the reader did last (a writer blocked
// in open() or write() could be kept there for ever by any other reader of the FIFO).
class EndlessFifoWriter {
public:
    EndlessFifoWriter(const QString& path, const QByteArray& head)
    {
        std::signal(SIGPIPE, SIG_IGN); // a reader that stops must not end the test
        m_thread = std::thread([this, head, name = QFile::encodeName(path)] {
            const int fd = openWhenRead(name);
            if (fd < 0)
                return;
            const QByteArray zeros(64 * 1024, '\0');
            bool ok = writeAll(fd, head);
            while (ok)
                ok = writeAll(fd, zeros);
            ::close(fd);
        });
    }
    ~EndlessFifoWriter()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    EndlessFifoWriter(const EndlessFifoWriter&) = delete;
    EndlessFifoWriter& operator=(const EndlessFifoWriter&) = delete;

private:
    static constexpr int kPollMs = 10;

    // The FIFO open for writing once a reader has it open (ENXIO until then); -1 when stopped
    // first or the open fails for another reason.
    int openWhenRead(const QByteArray& name) const
    {
        while (!m_stop) {
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0 || (errno != ENXIO && errno != EINTR))
                return fd;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
        return -1;
    }

    // All of `data`, unless the reader goes away (EPIPE) or the writer is stopped first.
    bool writeAll(int fd, const QByteArray& data) const
    {
        const char* from = data.constData();
        std::size_t left = std::size_t(data.size());
        while (left > 0) {
            if (m_stop)
                return false;
            const ssize_t count = ::write(fd, from, left);
            if (count > 0) {
                from += count;
                left -= std::size_t(count);
                continue;
            }
            if (count < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            pollfd room{fd, POLLOUT, 0};
            ::poll(&room, 1, kPollMs);
        }
        return true;
    }

    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// Writes a regular file under a name given as raw bytes (one that need not be valid in the
// platform's file-name encoding, which Qt cannot open or list); true when all was written.
inline bool writeRawFile(const QByteArray& name, const QByteArray& content)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    const bool written =
        ::write(fd, content.constData(), std::size_t(content.size())) == ssize_t(content.size());
    return ::close(fd) == 0 && written;
}

} // namespace nodes
