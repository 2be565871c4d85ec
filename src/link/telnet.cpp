/*
 * Builds the telnet commands the client sends and takes apart the byte stream the server returns.
 * Values pass through escape() on the way out, and Decoder::feed() undoes that doubling on the way
 * in. The decoder works a byte at a time and keeps its position in members, so input may be split
 * anywhere, even just after an IAC.
 */
#include "link/telnet.h"

namespace ktxqz::telnet {

QByteArray escape(QByteArrayView data)
{
    QByteArray out;
    out.reserve(data.size());
    for (char c : data) {
        out += c;
        if (static_cast<std::uint8_t>(c) == kIac)
            out += c;
    }
    return out;
}

QByteArray optionCommand(std::uint8_t verb, std::uint8_t option)
{
    QByteArray out;
    out += char(kIac);
    out += char(verb);
    out += char(option);
    return out;
}

// Only the value is escaped: the framing IACs must stay single, and the command goes out as given.
QByteArray comPortCommand(std::uint8_t command, QByteArrayView value)
{
    QByteArray out;
    out += char(kIac);
    out += char(kSb);
    out += char(kComPortOption);
    out += char(command);
    out += escape(value);
    out += char(kIac);
    out += char(kSe);
    return out;
}

// For example, 9600 is 0x2580 and becomes the bytes 0, 0, 37, 128.
QByteArray baudRateValue(quint32 baud)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((baud >> shift) & 0xFF);
    return out;
}

void Decoder::feed(QByteArrayView bytes, QByteArray& data, std::vector<Event>& events)
{
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (m_state) {
        case State::Data:
            if (b == kIac)
                m_state = State::Iac;
            else
                data += c;
            break;
        case State::Iac:
            if (b == kIac) {
                data += c;
                m_state = State::Data;
            } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                // Kept in a member because the option byte may arrive only in the next call.
                m_verb = b;
                m_state = State::Option;
            } else if (b == kSb) {
                m_sub.clear();
                m_state = State::Sub;
            } else {
                m_state = State::Data; // NOP, GA and the like carry nothing for the line
            }
            break;
        case State::Option:
            events.push_back({Event::Kind::Option, m_verb, b, {}});
            m_state = State::Data;
            break;
        case State::Sub:
            // Bytes past the limit are dropped but the state stays, so the tail of a long
            // subnegotiation never ends up in the line's data.
            if (b == kIac)
                m_state = State::SubIac;
            else if (m_sub.size() < kMaxSubnegotiation)
                m_sub += c;
            break;
        // The first collected byte becomes the event's option and the rest its payload: 255 250 44
        // 101 0 0 37 128 255 240 gives option 44 with payload 101 0 0 37 128. With nothing
        // collected there is no event.
        case State::SubIac:
            if (b == kIac) {
                if (m_sub.size() < kMaxSubnegotiation)
                    m_sub += c;
                m_state = State::Sub;
                break;
            }
            // IAC SE ends it; anything else after IAC ends a malformed one the same way.
            if (!m_sub.isEmpty())
                events.push_back({Event::Kind::Subnegotiation, 0,
                                  static_cast<std::uint8_t>(m_sub.at(0)), m_sub.mid(1)});
            m_sub.clear();
            m_state = State::Data;
            break;
        }
    }
}

} // namespace ktxqz::telnet
