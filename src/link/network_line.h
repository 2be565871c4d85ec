// The serial line over TCP to a serial device server (network_address.h): rfc2217:// with the
// telnet negotiation and IAC escaping of RFC 2217, socket:// as raw bytes. Blocking on the
// calling thread like SerialPortLine, with no event loop needed. The line keeps the connection
// (connect, reads and writes, the quiet wait, why it dropped); what to say in the negotiation,
// and what the server's answers come to, is Rfc2217Negotiation's (rfc2217_negotiation.h).
//
// Timing over a network: the keypad's waits (serial_line.h) are defined for the wire. The
// connection's round trip, measured as it opens (rfc2217://: from a request of the negotiation
// to the server's answer; socket://: the TCP connect), is added to the total deadline of every
// read, counted at most kMaxAddedRoundTrip, so a reply that spends time on the network still
// comes in time and the longest wait stays bounded. On socket:// the connect may end at a
// tunnel or proxy on the near side, so the first exchange waits with kMaxAddedRoundTrip added
// and its own round trip counts from then on when it is the larger. The 50 ms silence that
// ends a reply once a byte has come is the wire's and stays as it is.
//
// A clean line for the first request: once connected (on rfc2217:// with the server asked to
// purge its buffers after the line settings, in the same request), the open reads and
// discards until the line has been quiet for kQuietTime plus the round trip, counted from the
// purge (or the connection), so that a late reply to a session that ended does not pass for
// an answer and the wait for the settings' answers is part of the quiet time. Nothing from the
// keypad is kept before the line is open: more than kMaxEarlyData bytes then, or data that never
// stops, fails the open. Every pump reads at most kPumpBytes, so a flooding server cannot hold the
// open past its bound, and each telnet option the tool does not use is declined once.
#pragma once

#include "link/network_address.h"
#include "link/rfc2217_negotiation.h"
#include "link/serial_line.h"
#include "link/telnet.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <memory>
#include <optional>

namespace ktxqz {

// The whole open (name lookup, connect, negotiation) ends within this many ms.
inline constexpr int kNetworkOpenTimeout = 5000;
// The most round trip added to a read's deadline.
inline constexpr int kMaxAddedRoundTrip = 2000;
// How long the line must be quiet, beyond the round trip, before the first request.
inline constexpr int kQuietTime = 60;
// The most data the server may send before the line is open.
inline constexpr int kMaxEarlyData = 4096;
// The most bytes one pump takes from the connection, and the most data held unread.
inline constexpr int kPumpBytes = 4096;
inline constexpr int kMaxInbound = 65536;

class NetworkLine final : public SerialLine {
public:
    explicit NetworkLine(const QString& portName = QString());
    ~NetworkLine() override;
    NetworkLine(const NetworkLine&) = delete;
    NetworkLine& operator=(const NetworkLine&) = delete;

    bool open() override;
    void close() override;
    bool connected() const override;

    int read(char* buffer, int count) override;
    int write(const char* buffer, int count) override;
    int bytesWaiting() override;

    QString portName() const override { return m_portName; }
    void setPortName(const QString& name) override { m_portName = name; }
    int readTotalConstant() const override { return m_readTotalConstant; }
    void setReadTotalConstant(int milliseconds) override { m_readTotalConstant = milliseconds; }
    QString errorString() const override { return m_errorString; }
    LineOpenError openFailure() const override { return m_openFailure; }
    QString dropReason() const override { return m_dropReason; }
    bool mayCarryStaleBytes() const override { return true; }
    ServerControl serverControl() const override;

    // The round trip measured by the last open, in ms (before the cap on what reads add).
    int roundTrip() const { return m_roundTrip; }

private:
    bool fail(NetworkFailure why, const QString& text);
    bool connectSocket(const NetworkAddress& address, const QDeadlineTimer& deadline);
    bool negotiate(const QDeadlineTimer& deadline);
    // Discards what comes until the line is quiet (see above), within `deadline`.
    bool settle(const QDeadlineTimer& deadline);
    // The failure for a server that closed the connection while the line was opened.
    bool failClosed();
    bool failEarlyData();
    // Moves what came into the early bytes; false once there are more than kMaxEarlyData.
    bool keepEarly();
    // The connection failed under a read or write.
    void lost();
    // Words of the server after the open that say its port is busy become the drop reason.
    void noteBusyWords();
    // Waits until `until` at most for bytes from the server and decodes up to kPumpBytes of
    // them; false when the connection has failed. On rfc2217:// the negotiation takes the
    // server's commands, and what it answers goes out in one write.
    bool pump(const QDeadlineTimer& until);
    bool sendRaw(const QByteArray& bytes);

    std::unique_ptr<QTcpSocket> m_socket;
    QString m_portName;
    QString m_errorString;
    LineOpenError m_openFailure;
    NetworkScheme m_scheme = NetworkScheme::Raw;
    int m_readTotalConstant = kReadTotalConstant;
    int m_roundTrip = 0;
    bool m_failed = false;
    QString m_dropReason;
    QByteArray m_inbound;   // data from the server not read yet
    QByteArray m_early;     // the start of what came before the line was open
    QByteArray m_afterOpen; // the start of what came after (words of a server that closes)
    qint64 m_earlyCount = 0;
    bool m_opened = false;
    // socket://: the first exchange is timed from its request to the first byte back.
    enum class Exchange { None, NotAsked, Asked };
    Exchange m_exchange = Exchange::None;
    QElapsedTimer m_exchangeTimer;
    QElapsedTimer m_quietFrom; // since when no data came (see settle())
    telnet::Decoder m_decoder;
    QElapsedTimer m_clock; // the negotiation's time, from the start of the open

    // rfc2217://: the negotiation, from the open on; the other lines answer serverControl()
    // from m_serverControl.
    std::optional<Rfc2217Negotiation> m_negotiation;
    ServerControl m_serverControl;
};

} // namespace ktxqz
