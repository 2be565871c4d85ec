#include "sim/pseudo_terminal.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace ktxqz::sim {

namespace {

using namespace std::chrono_literals;

constexpr auto kSpin = 250us; // the last stretch of a pacing wait, spun rather than slept

void setCloseOnExec(int fd)
{
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

PseudoTerminal::PseudoTerminal(bool paced, QString linkPath)
    : m_paced(paced), m_linkPath(std::move(linkPath))
{
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open(QString* error)
{
    const auto fail = [&](const char* what) {
        if (error)
            *error = systemError(what);
        close();
        return false;
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail("posix_openpt");
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail("grantpt");
    const char* name = ::ptsname(m_master);
    if (!name)
        return fail("ptsname");
    m_path = QString::fromLocal8Bit(name);
    // Holding the far end open keeps the line alive between the tool's transactions, so what
    // is sent while the tool's port is closed waits for its next open, as on a real line.
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        return fail("open");
    termios settings{};
    if (::tcgetattr(m_slave, &settings) != 0)
        return fail("tcgetattr");
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    if (::tcsetattr(m_slave, TCSANOW, &settings) != 0)
        return fail("tcsetattr");
    if (::pipe(m_wake) != 0)
        return fail("pipe");
    for (int fd : {m_master, m_slave, m_wake[0], m_wake[1]})
        setCloseOnExec(fd);
    setNonBlocking(m_master);
    setNonBlocking(m_wake[0]);
    setNonBlocking(m_wake[1]);

    if (!m_linkPath.isEmpty()) {
        const QByteArray link = QFile::encodeName(m_linkPath);
        ::unlink(link.constData());
        if (::symlink(name, link.constData()) != 0)
            return fail("symlink");
    }
    m_inboundFree = m_outboundFree = Clock::now();
    return true;
}

void PseudoTerminal::close()
{
    for (int* fd : {&m_master, &m_slave, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    if (!m_linkPath.isEmpty())
        ::unlink(QFile::encodeName(m_linkPath).constData());
}

int PseudoTerminal::read(char* buffer, int size)
{
    while (m_master >= 0) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        if (fds[1].revents & POLLIN)
            return 0;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = ::read(m_master, buffer, static_cast<size_t>(size));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return n > 0 ? static_cast<int>(n) : 0;
    }
    return 0;
}

void PseudoTerminal::characterArrived(Clock::time_point now)
{
    if (m_paced)
        m_inboundFree = std::max(now, m_inboundFree) + kCharacterTime;
}

PseudoTerminal::Clock::time_point PseudoTerminal::requestEnd() const
{
    return m_paced ? m_inboundFree : Clock::now();
}

bool PseudoTerminal::sleepUntil(Clock::time_point when)
{
    // Long waits (a late reply) watch for wake(); the wire-time pacing, a few milliseconds at
    // a time, sleeps to the exact moment.
    for (;;) {
        const auto left = when - Clock::now();
        if (left <= 0ns)
            return true;
        if (left > 50ms) {
            pollfd wake{m_wake[0], POLLIN, 0};
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(left - 20ms);
            if (::poll(&wake, 1, static_cast<int>(wait.count())) > 0)
                return false;
            continue;
        }
        // Waking from a sleep takes a tenth of a millisecond or more here, which would add up
        // over a transaction; so sleep to just short of the moment and spin the rest.
        if (left > kSpin)
            std::this_thread::sleep_until(when - kSpin);
        while (Clock::now() < when) {
        }
        return true;
    }
}

bool PseudoTerminal::writeAll(const QByteArray& bytes)
{
    return writeAll(bytes.constData(), int(bytes.size()));
}

bool PseudoTerminal::writeAll(const char* data, int count)
{
    while (count > 0) {
        const ssize_t n = ::write(m_master, data, static_cast<size_t>(count));
        if (n > 0) {
            data += n;
            count -= static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd fds[2] = {{m_master, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, 1000) <= 0 || (fds[1].revents & POLLIN))
            return false; // nobody reads the line, or wake() was called
    }
    return true;
}

bool PseudoTerminal::send(const QByteArray& bytes, Clock::time_point start,
                          std::chrono::milliseconds gap)
{
    if (!m_paced && gap == 0ms)
        return sleepUntil(start) && writeAll(bytes);
    // Each character is written when it would have come in full off the wire, counted from
    // the planned start rather than from when the thread woke, so no lateness adds up.
    Clock::time_point at = std::max(start, m_outboundFree);
    for (int i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            at += gap;
        if (m_paced)
            at += kCharacterTime;
        if (!sleepUntil(at) || !writeAll(bytes.constData() + i, 1))
            return false;
        m_outboundFree = at;
    }
    return true;
}

void PseudoTerminal::stall()
{
    ::tcflow(m_slave, TCOOFF);
}

void PseudoTerminal::hangUp()
{
    ::close(m_master);
    m_master = -1;
    ::close(m_slave);
    m_slave = -1;
}

void PseudoTerminal::wake()
{
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(m_wake[1], &byte, 1);
    }
}

void PseudoTerminal::wakePrecisely()
{
#ifdef __linux__
    // Wake from the pacing sleeps within microseconds, not the default 50.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

} // namespace ktxqz::sim
