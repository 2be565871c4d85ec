/*
 * Carries bytes between one TCP client at a time and a pseudo-terminal, either untouched or with
 * the telnet layer taken off and put back on. listen() has to succeed before run() or start(),
 * since it makes both the listening socket and the wake pipe that the loops poll. run() accepts a
 * client and hands it to serveClient(), which opens the terminal afresh and returns when either
 * side ends. stop() writes a byte into the wake pipe and nothing here reads it out, so the pipe
 * stays readable and ends serveClient() first and then run().
 */
#include "sim/tcp_bridge.h"

#include "link/telnet.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ktxqz::sim {

namespace {

// send() may take just part of the bytes, so the loop goes on from what has gone out. MSG_NOSIGNAL
// makes a client that has gone show up as a false return rather than a SIGPIPE, which by default
// ends the process.
bool sendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // The terminal is opened non-blocking, so a full one gives EAGAIN. Waiting up to 100 ms
        // for room before the next try keeps this loop from spinning.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, 100);
            continue;
        }
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// The server's side of the telnet negotiation: what to send back for the client's commands.
QByteArray answerCommands(const std::vector<telnet::Event>& events)
{
    using namespace telnet;
    QByteArray answer;
    for (const Event& event : events) {
        if (event.kind == Event::Kind::Subnegotiation) {
            // The acknowledgement is the client's command code plus kServerReply, followed by the
            // same value bytes. Codes from kServerReply up, empty payloads and other options get
            // no answer.
            if (event.option == kComPortOption && !event.payload.isEmpty() &&
                quint8(event.payload.at(0)) < kServerReply)
                answer += comPortCommand(quint8(event.payload.at(0)) + kServerReply,
                                         event.payload.mid(1));
            continue;
        }
        const bool ours = event.option == kBinary || event.option == kSuppressGoAhead ||
                          event.option == kComPortOption;
        // WILL is answered with DO or DONT, and DO with WILL or WONT; other verbs get no answer.
        // COM-PORT-OPTION is accepted when the client offers it but refused when the client asks
        // the bridge to perform it, because in RFC 2217 the client is the side that offers.
        if (event.verb == kWill)
            answer += optionCommand(ours ? kDo : kDont, event.option);
        else if (event.verb == kDo)
            answer +=
                optionCommand(ours && event.option != kComPortOption ? kWill : kWont, event.option);
    }
    return answer;
}

// One client: its bytes to the terminal and back until either end closes or `wake` is read.
void serveClient(int client, const QString& terminalPath, BridgeMode mode, int wake)
{
    const int terminal =
        ::open(terminalPath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // Without a terminal the client is simply dropped: run() closes its socket and goes back to
    // waiting.
    if (terminal < 0)
        return;
    // One decoder lasts for the whole connection, because TCP can split a telnet command between
    // two reads.
    telnet::Decoder decoder;
    char buffer[4096];
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {terminal, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents)
            break;
        // Hang-ups and errors are let in as well as data: recv() then returns 0 or less, and the
        // connection ends.
        if (fds[0].revents) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            QByteArray data;
            if (mode == BridgeMode::Raw) {
                data = QByteArray(buffer, n);
            } else {
                std::vector<telnet::Event> events;
                decoder.feed(QByteArrayView(buffer, n), data, events);
                // A chunk may hold nothing but commands or nothing but data. Both write helpers
                // return true for empty input, so neither case ends the connection.
                if (!sendAll(client, answerCommands(events)))
                    break;
            }
            if (!writeAll(terminal, data))
                break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n > 0) {
                const QByteArray data(buffer, n);
                if (!sendAll(client, mode == BridgeMode::Raw ? data : telnet::escape(data)))
                    break;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                break; // the line hung up: the client's connection ends with it
            }
        }
    }
    ::close(terminal);
}

} // namespace

bool parseListenAddress(const QString& text, QString& host, quint16& port)
{
    // The last colon splits the text, so "[::1]:4001" gives "[::1]" and 4001, and the brackets
    // then come off. With no colon the index is -1 and mid(0) takes the whole text as the port.
    // ":4001" fails for its empty host. `host` is overwritten even on failure, `port` only on
    // success.
    const qsizetype colon = text.lastIndexOf(u':');
    host = colon < 0 ? QStringLiteral("127.0.0.1") : text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint value = text.mid(colon + 1).toUInt(&ok);
    if (!ok || value > 65535 || host.isEmpty())
        return false;
    port = quint16(value);
    return true;
}

TcpBridge::TcpBridge(BridgeMode mode, QString terminalPath)
    : m_mode(mode), m_terminalPath(std::move(terminalPath))
{
}

TcpBridge::~TcpBridge()
{
    // The bridge's own thread polls these descriptors, so it has to be joined before they are
    // closed. stop() does not wait for a run() on a caller's thread; that one must have returned
    // before the bridge is destroyed.
    stop();
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool TcpBridge::listen(const QString& address, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!parseListenAddress(address, m_host, m_port))
        return fail(QStringLiteral("give the address to listen on as [HOST:]PORT"));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray service = QByteArray::number(m_port);
    if (::getaddrinfo(m_host.toLocal8Bit().constData(), service.constData(), &hints, &found) != 0 ||
        !found)
        return fail(QStringLiteral("cannot listen on %1: host not found").arg(m_host));
    m_listener = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (m_listener >= 0)
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool bound = m_listener >= 0 &&
                       ::bind(m_listener, found->ai_addr, found->ai_addrlen) == 0 &&
                       ::listen(m_listener, 4) == 0;
    ::freeaddrinfo(found);
    if (!bound)
        return fail(QStringLiteral("cannot listen on %1: %2")
                        .arg(address, QString::fromLocal8Bit(strerror(errno))));
    // Port 0 lets the system choose, so the real number is read back from the socket; port() and
    // portName() depend on it.
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&local), &length);
    m_port = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        return fail(QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    return true;
}

QString TcpBridge::portName() const
{
    // Puts back the brackets that parsing took off, so host "::1" and port 4001 become
    // "[::1]:4001" and the port stays distinct from the address.
    const QString host = m_host.contains(u':') ? u'[' + m_host + u']' : m_host;
    return QStringLiteral("%1://%2:%3")
        .arg(m_mode == BridgeMode::Raw ? QStringLiteral("socket") : QStringLiteral("rfc2217"), host)
        .arg(m_port);
}

void TcpBridge::run()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Sends small pieces at once instead of letting TCP hold them back to join them, which
        // would add delay to short exchanges.
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ++m_connections;
        serveClient(client, m_terminalPath, m_mode, m_wake[0]);
        ::close(client);
        // A connection that came while this one was served waits in the backlog and is served
        // next; the tool opens one at a time.
        pollfd wake{m_wake[0], POLLIN, 0};
        if (::poll(&wake, 1, 0) > 0)
            return;
    }
}

void TcpBridge::start()
{
    m_thread = std::thread([this] { run(); });
}

void TcpBridge::stop()
{
    // The byte stays in the pipe, so a stop() that comes before the thread reaches its first poll
    // still takes effect, and a run() begun after stop() returns at once. The pipe is missing when
    // listen() did not get as far as making it.
    if (m_wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace ktxqz::sim
