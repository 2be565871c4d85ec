// What the tests of network ports share: a keypad simulator offered over TCP by the
// simulator's own bridge (socket:// or rfc2217://), a proxy that adds round trip to a
// connection, and a scripted server that misbehaves as a test asks. POSIX, on threads of their
// own, each ended by its object.
#pragma once

#include "link/telnet.h"
#include "sim/keypad_simulator.h"
#include "sim/tcp_bridge.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace nettest {

// A listening socket on 127.0.0.1 with a free port; -1 on failure.
inline int listenOnLoopback(quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A TCP port on 127.0.0.1 where nothing listens (taken and given back).
inline quint16 closedPort()
{
    quint16 port = 0;
    const int fd = listenOnLoopback(port);
    ::close(fd);
    return port;
}

inline bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Runs `serve` for each connection to a port of its own, one after the other, on a thread,
// until the object goes. `serve` gets the client's socket and a wake descriptor to poll too.
class Server {
public:
    using Serve = std::function<void(int client, int wake)>;
    explicit Server(Serve serve) : m_serve(std::move(serve))
    {
        m_listener = listenOnLoopback(m_port);
        if (m_listener < 0 || ::pipe(m_wake) != 0)
            return;
        m_thread = std::thread([this] {
            for (;;) {
                pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                    return;
                const int client = ::accept(m_listener, nullptr, nullptr);
                if (client < 0)
                    continue;
                const int on = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                ++m_accepted;
                m_serve(client, m_wake[0]);
                ::close(client);
            }
        });
    }
    ~Server()
    {
        if (m_wake[1] >= 0) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
        }
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_listener, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool ok() const { return m_thread.joinable(); }
    quint16 port() const { return m_port; }
    int accepted() const { return m_accepted; }

private:
    Serve m_serve;
    int m_listener = -1;
    quint16 m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

// Waits until `fd` has something or `wake` fires; false on wake, end or after `ms`.
inline bool waitFor(int fd, int wake, int ms)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    return ::poll(fds, 2, ms) > 0 && !fds[1].revents && fds[0].revents;
}

// Holds the connection, reading what comes and saying nothing, until the client goes.
inline void stayQuiet(int client, int wake)
{
    char buffer[256];
    while (waitFor(client, wake, -1) && ::recv(client, buffer, sizeof buffer, 0) > 0) {
    }
}

// An RFC 2217 server that accepts the options, then answers the first `acknowledge` settings
// with the value asked for, except the speed, which it answers with `speed` when not 0. With
// `noModemLines` it leaves DTR and RTS unanswered (and uncounted), as ser2net on a
// pseudo-terminal does.
inline Server::Serve partlyAcknowledging(int acknowledge, quint32 speed = 0,
                                         bool noModemLines = false)
{
    return [acknowledge, speed, noModemLines](int client, int wake) {
        using namespace ktxqz::telnet;
        Decoder decoder;
        int answered = 0;
        char buffer[256];
        while (waitFor(client, wake, -1)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            QByteArray data;
            std::vector<Event> events;
            decoder.feed(QByteArrayView(buffer, n), data, events);
            QByteArray reply;
            for (const Event& e : events) {
                if (e.kind == Event::Kind::Option && e.verb == kWill)
                    reply += optionCommand(kDo, e.option);
                else if (e.kind == Event::Kind::Option && e.verb == kDo)
                    reply += optionCommand(e.option == kComPortOption ? kWont : kWill, e.option);
                else if (e.kind == Event::Kind::Subnegotiation) {
                    const auto command = quint8(e.payload.at(0));
                    const auto value = e.payload.size() > 1 ? quint8(e.payload.at(1)) : quint8(0);
                    if (noModemLines && command == kSetControl &&
                        (value == kControlDtrOff || value == kControlRtsOff))
                        continue;
                    if (answered++ >= acknowledge)
                        continue;
                    reply +=
                        comPortCommand(command + kServerReply, command == kSetBaudRate && speed != 0
                                                                   ? baudRateValue(speed)
                                                                   : e.payload.mid(1));
                }
            }
            if (!sendAll(client, reply))
                return;
        }
    };
}

// Bytes a proxy slips in ahead of the server's to the client, as a late reply to a session
// that ended would come: `afterMs` after the connection opens, or (`beforeReplyTo` > 0) just
// ahead of the first bytes the server sends after a request of that many bytes.
// `cutAfter` > 0: the proxy drops the connection once the client has sent that many requests
// of `cutSize` bytes (a readmem 14, a setmem 16), over all connections, the last not passed on.
struct StaleBytes {
    QByteArray bytes;
    int afterMs = 0;
    int beforeReplyTo = 0;
    int cutAfter = 0;
    int cutSize = 14;
};

// Passes a connection on to `upstreamPort` on 127.0.0.1, holding what goes each way for half
// of `roundTrip`, so that the connection takes that much longer for every exchange; with
// `stale`, slips those bytes in on each connection. Keeps what clients sent.
class DelayProxy {
public:
    using Clock = std::chrono::steady_clock;
    DelayProxy(quint16 upstreamPort, std::chrono::milliseconds roundTrip, StaleBytes stale = {})
        : m_server([this, upstreamPort, half = roundTrip / 2, stale](int client, int wake) {
              relay(client, upstreamPort, half, stale, wake);
          })
    {
    }
    bool ok() const { return m_server.ok(); }
    quint16 port() const { return m_server.port(); }
    // Everything clients sent, in order.
    QByteArray sent() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }

private:
    struct Held {
        Clock::time_point due;
        QByteArray bytes;
    };

    void relay(int client, quint16 upstreamPort, std::chrono::milliseconds half,
               const StaleBytes& stale, int wake)
    {
        const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(upstreamPort);
        if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(upstream);
            return;
        }
        const int on = 1;
        ::setsockopt(upstream, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::deque<Held> toUpstream;
        std::deque<Held> toClient;
        const bool timed = !stale.bytes.isEmpty() && stale.beforeReplyTo == 0;
        if (timed)
            toClient.push_back(
                {Clock::now() + std::chrono::milliseconds(stale.afterMs), stale.bytes});
        bool staleDue = false; // the request has gone: the stale bytes go ahead of its reply
        bool staleSent = timed || stale.bytes.isEmpty();
        bool open = true;
        while (open || !toUpstream.empty() || !toClient.empty()) {
            const auto now = Clock::now();
            for (auto* queue : {&toUpstream, &toClient}) {
                while (!queue->empty() && queue->front().due <= now) {
                    sendAll(queue == &toUpstream ? upstream : client, queue->front().bytes);
                    queue->pop_front();
                }
            }
            int timeout = open ? -1 : 0;
            for (auto* queue : {&toUpstream, &toClient})
                if (!queue->empty()) {
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                        queue->front().due - Clock::now());
                    const int ms = int(std::max<long long>(left.count(), 0));
                    timeout = timeout < 0 ? ms : std::min(timeout, ms);
                }
            pollfd fds[3] = {{client, short(open ? POLLIN : 0), 0},
                             {upstream, short(open ? POLLIN : 0), 0},
                             {wake, POLLIN, 0}};
            if (::poll(fds, 3, timeout) < 0 || fds[2].revents)
                break;
            char buffer[4096];
            for (int i = 0; i < 2 && open; ++i) {
                if (!fds[i].revents)
                    continue;
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    open = false; // what is held still goes, then both close
                    break;
                }
                if (i == 0) {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    m_sent += QByteArray(buffer, int(n));
                    if (!staleSent && n == stale.beforeReplyTo)
                        staleDue = true;
                    if (n == stale.cutSize && ++m_requests == stale.cutAfter) {
                        ::close(upstream);
                        return; // the connection drops with this request unsent
                    }
                } else if (staleDue && !staleSent) {
                    toClient.push_back({Clock::now() + half, stale.bytes});
                    staleSent = true;
                }
                (i == 0 ? toUpstream : toClient).push_back({Clock::now() + half, {buffer, int(n)}});
            }
        }
        ::close(upstream);
    }

    mutable std::mutex m_mutex;
    QByteArray m_sent;
    int m_requests = 0; // over every connection, for the cut
    Server m_server;    // last: its thread ends before the rest goes
};

// Sends `bytes` over and over as fast as the connection takes them, until the client goes.
// It reads nothing the client sends, as a server that is stuck or hostile.
inline void flooding(const QByteArray& bytes, int client, int wake)
{
    for (;;) {
        pollfd fds[2] = {{client, POLLOUT, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, 2000) <= 0 || fds[1].revents || (fds[0].revents & (POLLHUP | POLLERR)))
            return;
        if (::send(client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT) <
                0 &&
            errno != EAGAIN)
            return;
    }
}

inline Server::Serve flooding(QByteArray bytes)
{
    return [bytes](int client, int wake) { flooding(bytes, client, wake); };
}

// Sends `bytes` once a `everyMs`, until the client goes.
inline Server::Serve dripping(QByteArray bytes, int everyMs)
{
    return [bytes, everyMs](int client, int wake) {
        char buffer[256];
        for (;;) {
            if (waitFor(client, wake, everyMs) && ::recv(client, buffer, sizeof buffer, 0) <= 0)
                return;
            pollfd w{wake, POLLIN, 0};
            if (::poll(&w, 1, 0) > 0 || !sendAll(client, bytes))
                return;
        }
    };
}

// Writes `words` and closes the connection, as ser2net does when its port is taken or its
// device will not open.
// `afterMs`: says them that long after the connection came (a slow server).
inline Server::Serve sayingAndClosing(QByteArray words, int afterMs = 0)
{
    return [words, afterMs](int client, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        sendAll(client, words);
    };
}

// Debian's ser2net serving a pseudo-terminal on a free port of 127.0.0.1, with RFC 2217 or
// raw, from a configuration of the test's own; ended with its process.
class Ser2net {
public:
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("ser2net")); }

    // `options`: more lines under the connection's options ("      chardelay: false\n").
    bool start(ktxqz::sim::BridgeMode mode, const QString& terminal, const QString& options = {})
    {
        if (program().isEmpty() || !m_dir.isValid())
            return false;
        m_port = closedPort();
        const QString accepter = mode == ktxqz::sim::BridgeMode::Rfc2217
                                     ? QStringLiteral("telnet(rfc2217),tcp")
                                     : QStringLiteral("tcp");
        QFile config(m_dir.filePath(QStringLiteral("ser2net.yaml")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("connection: &keypad\n"
                                    "    accepter: %1,127.0.0.1,%2\n"
                                    "    connector: serialdev,%3,9600n81,local\n"
                                    "    options:\n"
                                    "      kickolduser: true\n")
                         .arg(accepter)
                         .arg(m_port)
                         .arg(terminal)
                         .toUtf8() +
                     options.toUtf8());
        config.close();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(program(), {QStringLiteral("-n"), QStringLiteral("-u"),
                                    QStringLiteral("-c"), config.fileName()});
        if (!m_process.waitForStarted(5000))
            return false;
        // Ready once it takes a connection; ended by that or by a bound of 5 s.
        const QDeadlineTimer ready(5000);
        while (!ready.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), m_port);
            if (probe.waitForConnected(500)) {
                probe.abort();
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    ~Ser2net()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    quint16 port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// A keypad simulator offered over TCP by the simulator's bridge, or by ser2net.
struct NetworkKeypad {
    std::unique_ptr<ktxqz::sim::KeypadSimulator> simulator;
    std::unique_ptr<ktxqz::sim::TcpBridge> bridge;
    std::unique_ptr<Ser2net> server;
    ktxqz::sim::BridgeMode mode = ktxqz::sim::BridgeMode::Raw;

    bool start(ktxqz::sim::BridgeMode how, ktxqz::sim::SimulatorOptions options = {},
               bool throughSer2net = false)
    {
        mode = how;
        simulator = std::make_unique<ktxqz::sim::KeypadSimulator>(std::move(options));
        QString error;
        if (!simulator->start(&error))
            return false;
        if (throughSer2net) {
            server = std::make_unique<Ser2net>();
            return server->start(mode, simulator->portPath());
        }
        bridge = std::make_unique<ktxqz::sim::TcpBridge>(mode, simulator->portPath());
        if (!bridge->listen(QStringLiteral("127.0.0.1:0"), &error))
            return false;
        bridge->start();
        return true;
    }
    ~NetworkKeypad()
    {
        if (bridge)
            bridge->stop();
    }
    quint16 port() const { return server ? server->port() : bridge->port(); }
    QString portName() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(mode == ktxqz::sim::BridgeMode::Raw ? QStringLiteral("socket")
                                                     : QStringLiteral("rfc2217"))
            .arg(port());
    }
};

} // namespace nettest
