// The client's side of the RFC 2217 negotiation as a state object, with no connection of its
// own: the line (network_line.h) sends request(), feeds it the telnet events its decoder finds
// in what the server sends (telnet.h) and sends what it answers, and calls advance() after
// each read or wait, which says what to send next and whether the negotiation is done or
// failed. Time comes in as milliseconds on the caller's steady clock, so every rule runs in a
// test without a socket.
//
// The negotiation: binary transmission both ways, no go-ahead, and COM-PORT-OPTION offered.
// Once the server accepts COM-PORT-OPTION the line settings go out in one request, with a
// PURGE-DATA of both of the server's buffers after them. A server answers the settings in the
// order asked, so the answer to the last one (no flow control) says no other answer is coming;
// a server that stops answering (ser2net leaves DTR and RTS unanswered on a line without them)
// is done kSettingsSettleTime plus the round trip after its last answer. The speed, the data
// bits, the parity and the stop bits must come back as asked; DTR, RTS and the flow control
// are taken as the server answers them. Every other option the server offers or asks for is
// declined, once.
#pragma once

#include "link/serial_line.h"
#include "link/telnet.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

namespace ktxqz {

// How long the negotiation waits for acknowledgements of the line settings, after the last one
// that came, when the last setting sent has not been answered (a server that answers nothing,
// or not in order), plus the round trip.
inline constexpr int kSettingsSettleTime = 300;

// One line setting asked of the server, and what came of it.
struct NegotiatedSetting {
    std::uint8_t command = 0; // SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE, SET-CONTROL
    QByteArray asked;         // the value asked for
    bool strict = true;       // only the value asked for will do
    QLatin1String name;       // "the speed of 9600 bit/s", as the refusal names it
    bool sent = false;
    std::optional<QByteArray> answer; // the value the server answered (its last answer)
    bool refused = false;             // strict, and answered with another value
};

class Rfc2217Negotiation {
public:
    enum class Phase {
        NotStarted,
        Offered,      // the request is out; waiting for the server's word on COM-PORT-OPTION
        SettingsSent, // the line settings and the purge are out; waiting for their answers
        Done,
        Failed,
    };
    enum class ComPortAnswer { None, Accepted, Refused };
    static constexpr std::size_t kSettingCount = 7;

    Rfc2217Negotiation();

    // What opens the negotiation, sent at `now`; `roundTrip` is the one measured so far (the
    // TCP connect), in ms.
    QByteArray start(qint64 now, int roundTrip);
    // Takes what the server said at `now`; returns what to answer (options declined, once
    // each). Events that come after the negotiation ended are still recorded.
    QByteArray feed(const std::vector<telnet::Event>& events, qint64 now);
    // Moves on at `now`, after the events of a read or a wait that ran out: adds to `send` what
    // is to go out (the line settings and the purge, once COM-PORT-OPTION is accepted).
    Phase advance(qint64 now, QByteArray& send);

    Phase phase() const { return m_phase; }
    // Until when advance() waits for more answers to the settings; none before they are sent
    // or once the negotiation ended.
    std::optional<qint64> settleDeadline() const;
    // Why the negotiation failed.
    QString failure() const { return m_failure; }
    // The last setting the server answered with another value, and what it answered; empty
    // when none.
    QString refusal() const { return m_refusal; }

    const std::array<NegotiatedSetting, kSettingCount>& settings() const { return m_settings; }
    ComPortAnswer comPortAnswer() const { return m_comPort; }
    bool binaryRefused() const { return m_binaryRefused; }
    // What the server answered about DTR and RTS (NotAnswered until it does).
    ServerControl serverControl() const;
    // The largest round trip seen: the connect's, the option's answer, the speed's answer.
    int roundTrip() const { return m_roundTrip; }

private:
    void answerOption(const telnet::Event& event, QByteArray& reply);
    void noteAnswer(const telnet::Event& event, qint64 now);
    NegotiatedSetting* settingAnswered(std::uint8_t command, const QByteArray& value);
    Phase failWith(const QString& why);
    void sendSettings(qint64 now, QByteArray& send);

    std::array<NegotiatedSetting, kSettingCount> m_settings;
    Phase m_phase = Phase::NotStarted;
    ComPortAnswer m_comPort = ComPortAnswer::None;
    bool m_binaryRefused = false;
    int m_answers = 0;           // answers to settings, repeated ones too
    bool m_lastAnswered = false; // the last setting came back as asked: no more answers come
    QString m_refusal;
    QString m_failure;
    int m_roundTrip = 0;
    qint64 m_startedAt = 0;
    qint64 m_settingsSentAt = 0;
    bool m_timingAnswers = false; // the first answer to the settings times the round trip
    qint64 m_settleAt = 0;
    std::bitset<512> m_declined; // options already declined: WILL first, then DO
};

} // namespace ktxqz
