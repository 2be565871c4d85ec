// The RFC 2217 negotiation on its own, without a socket: rows of what a server says and when,
// fed through the telnet decoder as a line would, each checking what the negotiation says to
// send, when it ends and how, what became of each setting, and what the server said of DTR
// and RTS.
#include "link/rfc2217_negotiation.h"
#include "link/telnet.h"

#include <QTest>

using namespace ktxqz;
using Phase = Rfc2217Negotiation::Phase;

namespace {

// What the server says at a time, in ms from the negotiation's request.
struct Turn {
    qint64 at = 0;
    QByteArray bytes;
};
using Turns = QList<Turn>;

// The TCP connect's round trip, the first the negotiation knows.
constexpr int kConnectRoundTrip = 5;

QByteArray option(std::uint8_t verb, std::uint8_t which)
{
    return telnet::optionCommand(verb, which);
}

// Yes to binary both ways, to no go-ahead both ways, and to COM-PORT-OPTION.
QByteArray accepting()
{
    using namespace telnet;
    return option(kDo, kBinary) + option(kWill, kBinary) + option(kDo, kSuppressGoAhead) +
           option(kWill, kSuppressGoAhead) + option(kDo, kComPortOption);
}

QByteArray answer(std::uint8_t command, QByteArray value)
{
    return telnet::comPortCommand(telnet::kServerReply + command, value);
}

QByteArray byte(std::uint8_t value)
{
    return QByteArray(1, char(value));
}

QByteArray speed(quint32 baud)
{
    return answer(telnet::kSetBaudRate, telnet::baudRateValue(baud));
}
QByteArray dataBits(std::uint8_t bits)
{
    return answer(telnet::kSetDataSize, byte(bits));
}
QByteArray parityNone()
{
    return answer(telnet::kSetParity, byte(telnet::kParityNone));
}
QByteArray stopOne()
{
    return answer(telnet::kSetStopSize, byte(telnet::kStopOne));
}
QByteArray control(std::uint8_t state)
{
    return answer(telnet::kSetControl, byte(state));
}
QByteArray purged()
{
    return answer(telnet::kPurgeData, byte(telnet::kPurgeBoth));
}

// The answers of a server that takes every setting, DTR and RTS off.
QByteArray allTaken()
{
    using namespace telnet;
    return speed(9600) + dataBits(8) + parityNone() + stopOne() + control(kControlDtrOff) +
           control(kControlRtsOff) + control(kControlNoFlow) + purged();
}

// The line settings and the purge, in one request, as they go on the wire.
QByteArray settingsRequest()
{
    using namespace telnet;
    return comPortCommand(kSetBaudRate, QByteArray("\x00\x00\x25\x80", 4)) +
           comPortCommand(kSetDataSize, byte(8)) + comPortCommand(kSetParity, byte(1)) +
           comPortCommand(kSetStopSize, byte(1)) + comPortCommand(kSetControl, byte(9)) +
           comPortCommand(kSetControl, byte(12)) + comPortCommand(kSetControl, byte(1)) +
           comPortCommand(kPurgeData, byte(3));
}

// Each setting in the order sent: '.' not sent, '-' not answered, '=' answered as asked,
// '~' answered otherwise and taken, '!' refused.
QString records(const Rfc2217Negotiation& negotiation)
{
    QString out;
    for (const NegotiatedSetting& setting : negotiation.settings()) {
        if (!setting.sent)
            out += u'.';
        else if (setting.refused)
            out += u'!';
        else if (!setting.answer)
            out += u'-';
        else
            out += *setting.answer == setting.asked ? u'=' : u'~';
    }
    return out;
}

bool ended(Phase phase)
{
    return phase == Phase::Done || phase == Phase::Failed;
}

} // namespace

Q_DECLARE_METATYPE(Turns)
Q_DECLARE_METATYPE(ktxqz::Rfc2217Negotiation::Phase)
Q_DECLARE_METATYPE(ktxqz::ControlAnswer)

class TestLinkNegotiation : public QObject {
    Q_OBJECT

private slots:
    void opensWithTheOptions();
    void serverAnswers_data();
    void serverAnswers();
};

void TestLinkNegotiation::opensWithTheOptions()
{
    using namespace telnet;
    Rfc2217Negotiation negotiation;
    QCOMPARE(negotiation.serverControl().dtr, ControlAnswer::NotAnswered);
    QCOMPARE(negotiation.serverControl().rts, ControlAnswer::NotAnswered);
    QCOMPARE(negotiation.start(0, kConnectRoundTrip),
             option(kWill, kBinary) + option(kDo, kBinary) + option(kWill, kSuppressGoAhead) +
                 option(kDo, kSuppressGoAhead) + option(kWill, kComPortOption));
    QCOMPARE(negotiation.phase(), Phase::Offered);
    QVERIFY(!negotiation.settleDeadline());
    QCOMPARE(records(negotiation), QStringLiteral("......."));
}

void TestLinkNegotiation::serverAnswers_data()
{
    using namespace telnet;
    QTest::addColumn<Turns>("turns");
    QTest::addColumn<QByteArray>("sent"); // after the opening request
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<qint64>("endedAt"); // -1: still waiting (the line's bound ends it)
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("records");
    QTest::addColumn<ControlAnswer>("dtr");
    QTest::addColumn<ControlAnswer>("rts");
    QTest::addColumn<int>("roundTrip");
    const auto notAnswered = ControlAnswer::NotAnswered;
    const auto off = ControlAnswer::Off;
    const auto on = ControlAnswer::On;
    const QString none;

    // The round trip: 10 ms to the option's answer, 20 ms to the first answer to the settings.
    QTest::newRow("all settings acknowledged")
        << Turns{{10, accepting()}, {30, allTaken()}} << settingsRequest() << Phase::Done
        << qint64(30) << none << "=======" << off << off << 20;
    QTest::newRow("DTR and RTS unanswered, as ser2net on a pseudo-terminal")
        << Turns{{10, accepting()},
                 {30, speed(9600) + dataBits(8) + parityNone() + stopOne() +
                          control(kControlNoFlow) + purged()}}
        << settingsRequest() << Phase::Done << qint64(30) << none << "====--=" << notAnswered
        << notAnswered << 20;
    // Settled 300 ms plus the round trip known then (10 ms) after the last answer.
    QTest::newRow("answers stop after the stop bits")
        << Turns{{10, accepting()}, {30, speed(9600) + dataBits(8) + parityNone() + stopOne()}}
        << settingsRequest() << Phase::Done << qint64(30 + kSettingsSettleTime + 10) << none
        << "====---" << notAnswered << notAnswered << 20;
    QTest::newRow("nothing answered") << Turns{{10, accepting()}} << settingsRequest()
                                      << Phase::Done << qint64(10 + kSettingsSettleTime + 10)
                                      << none << "-------" << notAnswered << notAnswered << 10;
    QTest::newRow("speed answered 4800")
        << Turns{{10, accepting()},
                 {30, speed(4800) + dataBits(8) + parityNone() + stopOne() +
                          control(kControlDtrOff) + control(kControlRtsOff) +
                          control(kControlNoFlow)}}
        << settingsRequest() << Phase::Failed << qint64(30)
        << "the server did not accept the speed of 9600 bit/s (it answered 4800 bit/s)"
        << "!======" << off << off << 10;
    QTest::newRow("data bits answered 7")
        << Turns{{10, accepting()}, {30, speed(9600) + dataBits(7)}} << settingsRequest()
        << Phase::Failed << qint64(30)
        << "the server did not accept 8 data bits (it answered value 7)"
        << "=!-----" << notAnswered << notAnswered << 10;
    QTest::newRow("COM-PORT-OPTION refused (DONT)")
        << Turns{{10,
                  option(kDo, kBinary) + option(kWill, kBinary) + option(kDont, kComPortOption)}}
        << QByteArray() << Phase::Failed << qint64(10)
        << "the server does not take line settings (no COM-PORT-OPTION)"
        << "......." << notAnswered << notAnswered << kConnectRoundTrip;
    QTest::newRow("BINARY refused")
        << Turns{{10, option(kWont, kBinary) + option(kDo, kComPortOption)}} << QByteArray()
        << Phase::Failed << qint64(10) << "the server refused binary transmission"
        << "......." << notAnswered << notAnswered << kConnectRoundTrip;
    QTest::newRow("answers out of order, the last one last")
        << Turns{{10, accepting()},
                 {30, control(kControlRtsOff) + speed(9600) + control(kControlDtrOff)},
                 {50, stopOne() + dataBits(8) + parityNone() + control(kControlNoFlow)}}
        << settingsRequest() << Phase::Done << qint64(50) << none << "=======" << off << off << 20;
    // The answer to the last setting ends the negotiation once the settings that must hold
    // their value are answered too: out of order, one of them may still be refused.
    QTest::newRow("the last setting answered first")
        << Turns{{10, accepting()},
                 {30, control(kControlNoFlow)},
                 {50, speed(9600) + dataBits(8) + parityNone() + stopOne() +
                          control(kControlDtrOff) + control(kControlRtsOff)}}
        << settingsRequest() << Phase::Done << qint64(50) << none << "=======" << off << off << 20;
    QTest::newRow("the speed refused after the last answer")
        << Turns{{10, accepting()},
                 {30, control(kControlNoFlow)},
                 {50, speed(4800) + dataBits(8) + parityNone() + stopOne()}}
        << settingsRequest() << Phase::Failed << qint64(50)
        << "the server did not accept the speed of 9600 bit/s (it answered 4800 bit/s)"
        << "!===--=" << notAnswered << notAnswered << 20;
    QTest::newRow("WILL 7 over and over, declined once")
        << Turns{{5, option(kWill, 7).repeated(500)},
                 {6, option(kWill, 7).repeated(500) + option(kDo, 24).repeated(3)},
                 {10, option(kWill, 7) + accepting()},
                 {30, option(kWill, 7) + allTaken()}}
        << option(kDont, 7) + option(kWont, 24) + settingsRequest() << Phase::Done << qint64(30)
        << none << "=======" << off << off << 20;
    QTest::newRow("WILL 7 and nothing else")
        << Turns{{5, option(kWill, 7).repeated(1000)}, {4000, option(kWill, 7).repeated(1000)}}
        << option(kDont, 7) << Phase::Offered << qint64(-1) << none << "......." << notAnswered
        << notAnswered << kConnectRoundTrip;
    QTest::newRow("DTR answered on")
        << Turns{{10, accepting()},
                 {30, speed(9600) + dataBits(8) + parityNone() + stopOne() +
                          control(kControlDtrOn) + control(kControlRtsOff) +
                          control(kControlNoFlow)}}
        << settingsRequest() << Phase::Done << qint64(30) << none << "====~==" << on << off << 20;
}

void TestLinkNegotiation::serverAnswers()
{
    QFETCH(Turns, turns);
    QFETCH(QByteArray, sent);
    QFETCH(Phase, phase);
    QFETCH(qint64, endedAt);
    QFETCH(QString, failure);
    QFETCH(QString, records);
    QFETCH(ControlAnswer, dtr);
    QFETCH(ControlAnswer, rts);
    QFETCH(int, roundTrip);

    // As the line runs it: after every read, or a wait that ran out at the settle deadline,
    // the negotiation moves on; once it is done the line still feeds it what comes.
    Rfc2217Negotiation negotiation;
    telnet::Decoder decoder;
    negotiation.start(0, kConnectRoundTrip);
    QByteArray out;
    qint64 ended = -1;
    const auto advance = [&](qint64 now) {
        if (ended < 0 && ::ended(negotiation.advance(now, out)))
            ended = now;
    };
    advance(0);
    for (const Turn& turn : turns) {
        if (const std::optional<qint64> settle = negotiation.settleDeadline();
            settle && *settle <= turn.at)
            advance(*settle);
        if (negotiation.phase() == Phase::Failed)
            break; // the line closes the connection
        QByteArray data;
        std::vector<telnet::Event> events;
        decoder.feed(turn.bytes, data, events);
        QVERIFY(data.isEmpty());
        out += negotiation.feed(events, turn.at);
        advance(turn.at);
    }
    if (const std::optional<qint64> settle = negotiation.settleDeadline())
        advance(*settle);

    QCOMPARE(out.toHex(' '), sent.toHex(' '));
    QCOMPARE(negotiation.phase(), phase);
    QCOMPARE(ended, endedAt);
    QCOMPARE(negotiation.failure(), failure);
    QCOMPARE(negotiation.refusal(), records.contains(u'!') ? failure : QString());
    QCOMPARE(::records(negotiation), records);
    QCOMPARE(negotiation.serverControl().dtr, dtr);
    QCOMPARE(negotiation.serverControl().rts, rts);
    QCOMPARE(negotiation.roundTrip(), roundTrip);
}

QTEST_GUILESS_MAIN(TestLinkNegotiation)
#include "tst_link_negotiation.moc"
