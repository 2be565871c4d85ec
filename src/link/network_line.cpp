#include "link/network_line.h"

#include "link/line_timing.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QScopeGuard>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace ktxqz {

namespace {

// The addresses of `host` within `deadline`: a literal address at once, a name through the
// system's resolver on a thread of its own, so that a resolver that hangs cannot hold the
// caller past the deadline (the thread ends by itself when the resolver gives up).
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    QHostInfo info;
};

std::optional<QList<QHostAddress>> lookUp(const QString& host, const QDeadlineTimer& deadline,
                                          bool* notFound)
{
    QHostAddress literal;
    if (literal.setAddress(host))
        return QList<QHostAddress>{literal};
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, host] {
        QHostInfo info = QHostInfo::fromName(host);
        const std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->info = std::move(info);
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    if (!lookup->done.wait_for(lock, std::chrono::milliseconds(remainingMilliseconds(deadline)),
                               [&] { return lookup->finished; }))
        return std::nullopt;
    *notFound = lookup->info.error() != QHostInfo::NoError || lookup->info.addresses().isEmpty();
    return lookup->info.addresses();
}

// The first line of text in what the server sent before it closed ("Port already in use"),
// printable characters only; empty when it sent no text.
QString serverWords(const QByteArray& early)
{
    QString text;
    for (const char c : early) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F)
            text += QLatin1Char(c);
        else if (!text.trimmed().isEmpty())
            break;
        else
            text.clear();
    }
    return text.trimmed().left(120);
}

// Whether the server's words say its serial port is taken ("Port already in use").
bool saysBusy(const QString& words)
{
    return words.contains(QLatin1String("in use"), Qt::CaseInsensitive) ||
           words.contains(QLatin1String("busy"), Qt::CaseInsensitive);
}

} // namespace

QString controlAnswerName(ControlAnswer answer)
{
    switch (answer) {
    case ControlAnswer::NoServer:
        break;
    case ControlAnswer::NotAsked:
        return QStringLiteral("not asked");
    case ControlAnswer::NotAnswered:
        return QStringLiteral("not answered");
    case ControlAnswer::Off:
        return QStringLiteral("off");
    case ControlAnswer::On:
        return QStringLiteral("on");
    }
    return {};
}

NetworkLine::NetworkLine(const QString& portName) : m_portName(portName) {}

NetworkLine::~NetworkLine()
{
    close();
}

bool NetworkLine::fail(NetworkFailure why, const QString& text)
{
    m_openFailure.networkFailure = why;
    m_errorString = text;
    if (m_socket)
        m_socket->abort();
    m_socket.reset();
    return false;
}

bool NetworkLine::open()
{
    if (connected())
        return true;
    m_failed = false;
    m_errorString.clear();
    m_openFailure = LineOpenError();
    m_openFailure.network = true;
    m_opened = false;
    m_dropReason.clear();
    m_inbound.clear();
    m_early.clear();
    m_afterOpen.clear();
    m_earlyCount = 0;
    m_exchange = Exchange::None;
    m_exchangeTimer.invalidate();
    m_decoder.reset();
    m_clock.start();
    m_negotiation.reset();
    m_serverControl = ServerControl();
    m_roundTrip = 0;
    QString why;
    const std::optional<NetworkAddress> address = parseNetworkPort(m_portName, &why);
    if (!address)
        return fail(NetworkFailure::Other, why);
    m_scheme = address->scheme;
    if (m_scheme == NetworkScheme::Rfc2217)
        m_negotiation.emplace();
    else
        m_serverControl = {ControlAnswer::NotAsked, ControlAnswer::NotAsked};
    m_openFailure.host = address->host;
    m_openFailure.port = address->port;
    const QDeadlineTimer deadline(kNetworkOpenTimeout, Qt::PreciseTimer);
    if (!connectSocket(*address, deadline))
        return false;
    if (m_scheme == NetworkScheme::Rfc2217) {
        if (!negotiate(deadline))
            return false;
    } else {
        m_quietFrom.start();
    }
    if (!settle(deadline))
        return false;
    if (m_scheme == NetworkScheme::Raw)
        m_exchange = Exchange::NotAsked;
    m_opened = true;
    return true;
}

bool NetworkLine::keepEarly()
{
    m_earlyCount += m_inbound.size();
    if (m_early.size() < 256)
        m_early += m_inbound.left(256 - m_early.size());
    m_inbound.clear();
    return m_earlyCount <= kMaxEarlyData;
}

bool NetworkLine::failEarlyData()
{
    return fail(NetworkFailure::EarlyData,
                QStringLiteral("the server sent data before the line was set up"));
}

bool NetworkLine::failClosed()
{
    const QString words = serverWords(m_early);
    m_openFailure.detail = words;
    if (saysBusy(words))
        return fail(NetworkFailure::Busy, QStringLiteral("the server's port is busy"));
    return fail(NetworkFailure::Closed, QStringLiteral("the server closed the connection"));
}

bool NetworkLine::settle(const QDeadlineTimer& deadline)
{
    // Quiet since the purge went out (or, without one, since the connection was made): the
    // wait for the settings' answers counts.
    const int quiet = kQuietTime + std::min(m_roundTrip, kMaxAddedRoundTrip);
    QDeadlineTimer quietUntil(std::max<qint64>(0, quiet - m_quietFrom.elapsed()), Qt::PreciseTimer);
    // What has come already is taken first, so a quiet time that is over by now still sees it.
    for (;;) {
        if (!pump(quietUntil.deadlineNSecs() < deadline.deadlineNSecs() ? quietUntil : deadline))
            return failClosed();
        if (!m_inbound.isEmpty()) {
            quietUntil = QDeadlineTimer(quiet, Qt::PreciseTimer);
            if (!keepEarly())
                return failEarlyData();
        }
        if (quietUntil.hasExpired())
            return true;
        // Data that never stops within the open's bound, however slowly it comes.
        if (deadline.hasExpired())
            return failEarlyData();
    }
}

bool NetworkLine::connectSocket(const NetworkAddress& address, const QDeadlineTimer& deadline)
{
    bool notFound = false;
    const std::optional<QList<QHostAddress>> addresses = lookUp(address.host, deadline, &notFound);
    if (!addresses)
        return fail(NetworkFailure::NoAnswer, QStringLiteral("the host name was not looked up "
                                                             "in time"));
    if (notFound)
        return fail(NetworkFailure::NameNotFound, QStringLiteral("host not found"));
    // Each address in turn (a name may have an IPv6 and an IPv4 one, and the server listen on
    // one of them); the last failure is the one reported.
    NetworkFailure failure = NetworkFailure::NoAnswer;
    QString text = QStringLiteral("no connection in time");
    for (const QHostAddress& host : *addresses) {
        if (remainingMilliseconds(deadline) == 0)
            break;
        m_socket = std::make_unique<QTcpSocket>();
        QElapsedTimer connecting;
        connecting.start();
        m_socket->connectToHost(host, address.port);
        if (m_socket->waitForConnected(waitArgument(remainingMilliseconds(deadline)))) {
            // Requests go out at once (no Nagle delay), a dead peer is found by keepalive, and
            // what waits unread stays bounded.
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
            m_socket->setReadBufferSize(kMaxInbound);
            m_roundTrip = static_cast<int>(connecting.elapsed());
            return true;
        }
        switch (m_socket->error()) {
        case QAbstractSocket::ConnectionRefusedError:
            failure = NetworkFailure::Refused;
            break;
        case QAbstractSocket::SocketTimeoutError:
            failure = NetworkFailure::NoAnswer;
            break;
        case QAbstractSocket::RemoteHostClosedError:
            failure = NetworkFailure::Closed;
            break;
        case QAbstractSocket::HostNotFoundError:
            failure = NetworkFailure::NameNotFound;
            break;
        default:
            failure = m_socket->state() == QAbstractSocket::ConnectedState
                          ? NetworkFailure::Other
                          : (m_socket->error() == QAbstractSocket::UnknownSocketError
                                 ? NetworkFailure::NoAnswer
                                 : NetworkFailure::Other);
            break;
        }
        text = m_socket->errorString();
        m_socket->abort();
        m_socket.reset();
    }
    return fail(failure, text);
}

bool NetworkLine::sendRaw(const QByteArray& bytes)
{
    if (!m_socket || m_socket->write(bytes) != bytes.size())
        return false;
    m_socket->flush();
    return true;
}

bool NetworkLine::negotiate(const QDeadlineTimer& deadline)
{
    using Phase = Rfc2217Negotiation::Phase;
    if (!sendRaw(m_negotiation->start(m_clock.elapsed(), m_roundTrip)))
        return failClosed();
    for (;;) {
        QByteArray settings;
        const Phase phase = m_negotiation->advance(m_clock.elapsed(), settings);
        if (phase == Phase::Failed) {
            m_openFailure.detail = m_negotiation->refusal();
            return fail(NetworkFailure::SettingsRefused, m_negotiation->failure());
        }
        if (!settings.isEmpty()) {
            if (!sendRaw(settings))
                return failClosed();
            m_quietFrom.start(); // the purge went out with the settings
        }
        m_roundTrip = m_negotiation->roundTrip();
        if (phase == Phase::Done)
            return true;
        QDeadlineTimer until = deadline;
        if (const std::optional<qint64> settle = m_negotiation->settleDeadline()) {
            const QDeadlineTimer settleTimer(std::max<qint64>(0, *settle - m_clock.elapsed()),
                                             Qt::PreciseTimer);
            if (settleTimer.deadlineNSecs() < deadline.deadlineNSecs())
                until = settleTimer;
        }
        if (deadline.hasExpired())
            return fail(NetworkFailure::NoAnswer,
                        QStringLiteral("the server did not answer the negotiation in time"));
        if (!pump(until))
            return failClosed();
        if (!m_inbound.isEmpty() && phase == Phase::SettingsSent)
            m_quietFrom.start(); // data after the purge: the quiet starts again
        if (!keepEarly())
            return failEarlyData();
    }
}

bool NetworkLine::pump(const QDeadlineTimer& until)
{
    if (!m_socket)
        return false;
    // Enough is held already: the reader takes it first.
    if (m_inbound.size() >= kMaxInbound)
        return true;
    if (m_socket->bytesAvailable() == 0 &&
        !m_socket->waitForReadyRead(waitArgument(remainingMilliseconds(until)))) {
        const bool quiet = m_socket->error() == QAbstractSocket::SocketTimeoutError &&
                           m_socket->state() == QAbstractSocket::ConnectedState;
        if (!quiet && m_socket->bytesAvailable() == 0) {
            lost();
            return false;
        }
    }
    const QByteArray bytes = m_socket->read(kPumpBytes);
    if (m_opened && m_afterOpen.size() < 256)
        m_afterOpen += bytes.left(256 - m_afterOpen.size());
    if (!bytes.isEmpty() && m_exchangeTimer.isValid()) {
        m_roundTrip = std::max(m_roundTrip, static_cast<int>(m_exchangeTimer.elapsed()));
        m_exchangeTimer.invalidate();
    }
    if (m_scheme == NetworkScheme::Raw) {
        m_inbound += bytes;
        return true;
    }
    std::vector<telnet::Event> events;
    m_decoder.feed(bytes, m_inbound, events);
    const QByteArray answers = m_negotiation->feed(events, m_clock.elapsed());
    if (!answers.isEmpty())
        sendRaw(answers);
    return true;
}

void NetworkLine::noteBusyWords()
{
    // A server slower to say its port is busy than the quiet wait before the first request
    // says it during the exchange, where its words pass for a garbled reply: they still name
    // the cause.
    const QString words = serverWords(m_afterOpen);
    if (m_opened && m_dropReason.isEmpty() && saysBusy(words))
        m_dropReason =
            QStringLiteral("%1 closed the connection on TCP port %2 during the exchange: the "
                           "serial port is busy on the server (it said: %3); end the other "
                           "client, or with ser2net set kickolduser: true")
                .arg(m_openFailure.host)
                .arg(m_openFailure.port)
                .arg(words);
}

void NetworkLine::lost()
{
    m_failed = true;
    m_errorString = m_socket ? m_socket->errorString() : QString();
    noteBusyWords();
    if (m_opened && m_dropReason.isEmpty())
        m_dropReason =
            QStringLiteral("%1 closed the connection on TCP port %2 during the exchange: the "
                           "device behind the server may have been unplugged, or the server "
                           "restarted or gave its port to another client")
                .arg(m_openFailure.host)
                .arg(m_openFailure.port);
}

void NetworkLine::close()
{
    if (m_socket) {
        if (m_socket->bytesAvailable() > 0)
            pump(QDeadlineTimer(0)); // what came last, for noteBusyWords()
        noteBusyWords();
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->abort();
        m_socket.reset();
    }
    m_opened = false;
    m_inbound.clear();
}

ServerControl NetworkLine::serverControl() const
{
    return m_negotiation ? m_negotiation->serverControl() : m_serverControl;
}

bool NetworkLine::connected() const
{
    return m_socket != nullptr;
}

int NetworkLine::read(char* buffer, int count)
{
    if (!m_socket || count <= 0)
        return 0;
    // The first exchange on socket:// waits as for the longest round trip: the connect's may
    // have measured only the near end of a tunnel.
    const bool first = m_exchange == Exchange::Asked;
    const int added = first ? kMaxAddedRoundTrip : std::min(m_roundTrip, kMaxAddedRoundTrip);
    const QDeadlineTimer total(qint64(kReadTotalMultiplier) * count + m_readTotalConstant + added,
                               Qt::PreciseTimer);
    const auto firstDone = qScopeGuard([this, first] {
        if (first)
            m_exchange = Exchange::None;
    });
    return readWithKeypadTiming(
        buffer, count, total,
        [this](char* into, int most) {
            const int n = static_cast<int>(std::min<qsizetype>(m_inbound.size(), most));
            std::copy_n(m_inbound.constData(), n, into);
            m_inbound.remove(0, n);
            return qint64(n);
        },
        [this](qint64 milliseconds) {
            return pump(QDeadlineTimer(milliseconds, Qt::PreciseTimer));
        },
        [this] { return m_failed; });
}

int NetworkLine::write(const char* buffer, int count)
{
    if (!m_socket || count <= 0 || m_failed)
        return 0;
    const QDeadlineTimer deadline(qint64(kWriteTotalMultiplier) * count + kWriteTotalConstant,
                                  Qt::PreciseTimer);
    const QByteArrayView data(buffer, count);
    const QByteArray bytes =
        m_scheme == NetworkScheme::Rfc2217 ? telnet::escape(data) : data.toByteArray();
    if (m_socket->write(bytes) != bytes.size()) {
        lost();
        return 0;
    }
    while (m_socket->bytesToWrite() > 0) {
        const qint64 left = remainingMilliseconds(deadline);
        if (left == 0)
            break;
        if (!m_socket->waitForBytesWritten(waitArgument(left)) &&
            m_socket->state() != QAbstractSocket::ConnectedState) {
            lost();
            break;
        }
    }
    if (m_exchange == Exchange::NotAsked && m_socket->bytesToWrite() == 0) {
        m_exchange = Exchange::Asked;
        m_exchangeTimer.start();
    }
    // Bytes still queued count as not written; a part of an escaped pair counts as nothing.
    return m_socket->bytesToWrite() == 0 ? count : 0;
}

int NetworkLine::bytesWaiting()
{
    if (!m_socket || m_failed)
        return 0;
    if (m_inbound.isEmpty())
        pump(QDeadlineTimer(0));
    return static_cast<int>(std::min<qsizetype>(m_inbound.size(), 1 << 30));
}

} // namespace ktxqz
