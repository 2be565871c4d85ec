#include "link/rfc2217_negotiation.h"

#include <algorithm>

namespace ktxqz {

namespace {

// One line setting of the negotiation, in the order sent. DTR and RTS go before the flow
// control because servers on a line without them (ser2net on a pseudo-terminal) leave them
// unanswered, and the answer to the last one says that no other answer is coming.
struct Setting {
    std::uint8_t command;
    std::uint8_t value; // SET-BAUDRATE takes kBaudRate instead
    bool strict;
    const char* name;
};

// Where DTR and RTS stand in kSettings.
constexpr std::size_t kDtrSetting = 4;
constexpr std::size_t kRtsSetting = 5;

constexpr std::array<Setting, Rfc2217Negotiation::kSettingCount> kSettings = {{
    {telnet::kSetBaudRate, 0, true, "the speed of 9600 bit/s"},
    {telnet::kSetDataSize, 8, true, "8 data bits"},
    {telnet::kSetParity, telnet::kParityNone, true, "no parity"},
    {telnet::kSetStopSize, telnet::kStopOne, true, "1 stop bit"},
    {telnet::kSetControl, telnet::kControlDtrOff, false, "DTR off"},
    {telnet::kSetControl, telnet::kControlRtsOff, false, "RTS off"},
    {telnet::kSetControl, telnet::kControlNoFlow, false, "no flow control"},
}};

QByteArray settingValue(const Setting& setting)
{
    if (setting.command == telnet::kSetBaudRate)
        return telnet::baudRateValue(kBaudRate);
    return QByteArray(1, char(setting.value));
}

// The SET-CONTROL request a SET-CONTROL answer belongs to: the server answers with the state
// the line now has (DTR on or off, RTS on or off, the outbound flow control); 0 for the rest.
std::uint8_t controlRequestOf(std::uint8_t answer)
{
    using namespace telnet;
    switch (answer) {
    case kControlDtrOn:
    case kControlDtrOff:
        return kControlDtrOff;
    case kControlRtsOn:
    case kControlRtsOff:
        return kControlRtsOff;
    case kControlNoFlow:
    case kControlXonXoff:
    case kControlHardwareFlow:
        return kControlNoFlow;
    default:
        return 0;
    }
}

// "4800 bit/s" for a speed, "value 7" for the rest.
QString answered(const NegotiatedSetting& setting, const QByteArray& value)
{
    if (setting.command == telnet::kSetBaudRate && value.size() == 4)
        return QStringLiteral("%1 bit/s")
            .arg(quint32(quint8(value[0])) << 24 | quint32(quint8(value[1])) << 16 |
                 quint32(quint8(value[2])) << 8 | quint32(quint8(value[3])));
    return QStringLiteral("value %1").arg(value.isEmpty() ? -1 : int(quint8(value[0])));
}

ControlAnswer controlAnswer(const NegotiatedSetting& setting, std::uint8_t on)
{
    if (!setting.answer)
        return ControlAnswer::NotAnswered;
    return setting.answer->at(0) == char(on) ? ControlAnswer::On : ControlAnswer::Off;
}

} // namespace

Rfc2217Negotiation::Rfc2217Negotiation()
{
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        NegotiatedSetting& setting = m_settings[i];
        setting.command = kSettings[i].command;
        setting.asked = settingValue(kSettings[i]);
        setting.strict = kSettings[i].strict;
        setting.name = QLatin1String(kSettings[i].name);
    }
}

QByteArray Rfc2217Negotiation::start(qint64 now, int roundTrip)
{
    using namespace telnet;
    m_phase = Phase::Offered;
    m_startedAt = now;
    m_roundTrip = roundTrip;
    return optionCommand(kWill, kBinary) + optionCommand(kDo, kBinary) +
           optionCommand(kWill, kSuppressGoAhead) + optionCommand(kDo, kSuppressGoAhead) +
           optionCommand(kWill, kComPortOption);
}

QByteArray Rfc2217Negotiation::feed(const std::vector<telnet::Event>& events, qint64 now)
{
    QByteArray reply;
    for (const telnet::Event& event : events) {
        if (event.kind == telnet::Event::Kind::Option)
            answerOption(event, reply);
        else
            noteAnswer(event, now);
    }
    return reply;
}

Rfc2217Negotiation::Phase Rfc2217Negotiation::advance(qint64 now, QByteArray& send)
{
    if (m_phase != Phase::Offered && m_phase != Phase::SettingsSent)
        return m_phase;
    if (m_binaryRefused)
        return failWith(QStringLiteral("the server refused binary transmission"));
    if (!m_refusal.isEmpty())
        return failWith(m_refusal);
    if (m_phase == Phase::Offered && m_comPort != ComPortAnswer::None) {
        if (m_comPort == ComPortAnswer::Refused)
            return failWith(QStringLiteral("the server does not take line settings (no "
                                           "COM-PORT-OPTION)"));
        m_roundTrip = std::max(m_roundTrip, static_cast<int>(now - m_startedAt));
        sendSettings(now, send);
    }
    if (m_phase != Phase::SettingsSent)
        return m_phase;
    if (m_answers >= 1 && m_timingAnswers) {
        // The first answer: a round trip of the settings themselves.
        m_roundTrip = std::max(m_roundTrip, static_cast<int>(now - m_settingsSentAt));
        m_timingAnswers = false;
    }
    // Done by the answer to the last setting once each setting that must hold its value has
    // been answered (a server that answers out of order may still refuse one), or by an
    // answer to each; else the rest is not coming once the settle time is over: a server that
    // does not answer DTR and RTS, or none.
    const bool strictAnswered =
        std::all_of(m_settings.begin(), m_settings.end(),
                    [](const NegotiatedSetting& s) { return !s.strict || s.answer.has_value(); });
    if ((m_lastAnswered && strictAnswered) || m_answers >= int(kSettingCount) || now >= m_settleAt)
        m_phase = Phase::Done;
    return m_phase;
}

void Rfc2217Negotiation::sendSettings(qint64 now, QByteArray& send)
{
    using namespace telnet;
    for (NegotiatedSetting& setting : m_settings) {
        send += comPortCommand(setting.command, setting.asked);
        setting.sent = true;
    }
    // What the server still holds from the keypad (or for it) belongs to no one now; the server
    // purges after the settings, in order, and the line is quiet from here.
    send += comPortCommand(kPurgeData, QByteArray(1, char(kPurgeBoth)));
    m_phase = Phase::SettingsSent;
    m_settingsSentAt = now;
    m_timingAnswers = true;
    m_settleAt = now + kSettingsSettleTime + m_roundTrip;
}

std::optional<qint64> Rfc2217Negotiation::settleDeadline() const
{
    if (m_phase != Phase::SettingsSent)
        return std::nullopt;
    return m_settleAt;
}

Rfc2217Negotiation::Phase Rfc2217Negotiation::failWith(const QString& why)
{
    m_failure = why;
    m_phase = Phase::Failed;
    return m_phase;
}

void Rfc2217Negotiation::answerOption(const telnet::Event& event, QByteArray& reply)
{
    using namespace telnet;
    if (event.option == kComPortOption && (event.verb == kDo || event.verb == kDont)) {
        m_comPort = event.verb == kDo ? ComPortAnswer::Accepted : ComPortAnswer::Refused;
        return;
    }
    if (event.option == kBinary) {
        if (event.verb == kWont || event.verb == kDont)
            m_binaryRefused = true;
        return;
    }
    if (event.option == kSuppressGoAhead)
        return;
    // Anything else the server offers or asks for is declined, once: a server that asks again
    // and again gets no more answers.
    if (event.verb != kDo && event.verb != kWill)
        return;
    const std::size_t bit = event.option + (event.verb == kDo ? 256U : 0U);
    if (m_declined.test(bit))
        return;
    m_declined.set(bit);
    reply += optionCommand(event.verb == kDo ? kWont : kDont, event.option);
}

void Rfc2217Negotiation::noteAnswer(const telnet::Event& event, qint64 now)
{
    using namespace telnet;
    if (event.option != kComPortOption || event.payload.isEmpty())
        return;
    const auto command = static_cast<std::uint8_t>(event.payload.at(0));
    if (command <= kServerReply || command > kServerReply + kSetControl)
        return; // notifications of the line and modem state, and the server's signature
    ++m_answers;
    m_settleAt = now + kSettingsSettleTime + m_roundTrip;
    const auto asked = static_cast<std::uint8_t>(command - kServerReply);
    const QByteArray value = event.payload.mid(1);
    const NegotiatedSetting& last = m_settings.back();
    if (asked == last.command && value == last.asked)
        m_lastAnswered = true;
    NegotiatedSetting* setting = settingAnswered(asked, value);
    if (!setting)
        return;
    setting->answer = value;
    if (!setting->strict || value == setting->asked)
        return;
    setting->refused = true;
    m_refusal = QStringLiteral("the server did not accept %1 (it answered %2)")
                    .arg(setting->name, answered(*setting, value));
}

NegotiatedSetting* Rfc2217Negotiation::settingAnswered(std::uint8_t command,
                                                       const QByteArray& value)
{
    // One request per command but SET-CONTROL's, whose answer says which state it is about.
    std::uint8_t request = 0;
    if (command == telnet::kSetControl) {
        if (value.size() != 1)
            return nullptr;
        request = controlRequestOf(static_cast<std::uint8_t>(value[0]));
    }
    for (NegotiatedSetting& setting : m_settings) {
        if (setting.command == command &&
            (command != telnet::kSetControl || setting.asked.at(0) == char(request)))
            return &setting;
    }
    return nullptr;
}

ServerControl Rfc2217Negotiation::serverControl() const
{
    return {controlAnswer(m_settings[kDtrSetting], telnet::kControlDtrOn),
            controlAnswer(m_settings[kRtsSetting], telnet::kControlRtsOn)};
}

} // namespace ktxqz
