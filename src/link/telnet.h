// The telnet layer of an RFC 2217 connection: the option verbs, the COM-PORT-OPTION commands,
// the escaping of IAC (0xFF) in data, and a decoder that splits what the server sends into the
// line's data and the server's commands. Pure functions and one small state machine, so every
// rule is tested without a socket.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <vector>

namespace ktxqz::telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPortOption = 44;

// COM-PORT-OPTION commands from the client; the server answers each with the command plus
// kServerReply and the value it now uses.
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kPurgeData = 12;
inline constexpr std::uint8_t kServerReply = 100;

inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kStopOne = 1;
inline constexpr std::uint8_t kControlNoFlow = 1;
inline constexpr std::uint8_t kControlXonXoff = 2;
inline constexpr std::uint8_t kControlHardwareFlow = 3;
inline constexpr std::uint8_t kControlDtrOn = 8;
inline constexpr std::uint8_t kControlDtrOff = 9;
inline constexpr std::uint8_t kControlRtsOn = 11;
inline constexpr std::uint8_t kControlRtsOff = 12;
inline constexpr std::uint8_t kPurgeBoth = 3; // the server's receive and transmit buffers

// A subnegotiation longer than this is cut; COM-PORT-OPTION's are at most six bytes.
inline constexpr int kMaxSubnegotiation = 64;

// `data` with every IAC doubled, as it goes over the connection.
QByteArray escape(QByteArrayView data);
// IAC `verb` `option`.
QByteArray optionCommand(std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION `command` `value` IAC SE, the value's IAC bytes doubled.
QByteArray comPortCommand(std::uint8_t command, QByteArrayView value);
// The four bytes of a baud rate, most significant first.
QByteArray baudRateValue(quint32 baud);

struct Event {
    enum class Kind { Option, Subnegotiation };
    Kind kind = Kind::Option;
    std::uint8_t verb = 0;   // Option: WILL, WONT, DO or DONT
    std::uint8_t option = 0; // the option
    QByteArray payload;      // Subnegotiation: what followed the option, unescaped
};

// Splits the server's bytes into data and commands. Keeps its state between calls, so a
// command cut across two reads is decoded whole.
class Decoder {
public:
    // Appends the data in `bytes` to `data` and the commands to `events`.
    void feed(QByteArrayView bytes, QByteArray& data, std::vector<Event>& events);
    void reset() { *this = Decoder(); }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    QByteArray m_sub;
};

} // namespace ktxqz::telnet
