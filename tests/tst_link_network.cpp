// The serial line over TCP: the telnet layer and the port names on their own, then the four
// transactions byte for byte over socket:// and rfc2217:// against the simulator's TCP bridge
// and against ser2net bridging the simulator's terminal (also through 200 ms of added round
// trip), bytes 0xFF both ways, why an open fails, servers that flood or drip (the open stays
// bounded and keeps little), stale bytes ahead of the first reply, and socket:// learning its
// round trip from the first exchange.
#include "keypad_fixture.h"
#include "link/line_factory.h"
#include "link/network_address.h"
#include "link/network_line.h"
#include "link/telnet.h"
#include "link/transactions.h"
#include "network_fixture.h"
#include "ports/open_failure.h"
#include "timing_bounds.h"

#include <QElapsedTimer>
#include <QTest>

using namespace ktxqz;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ktxqz::sim::BridgeMode)
Q_DECLARE_METATYPE(ktxqz::NetworkFailure)
Q_DECLARE_METATYPE(nettest::Server::Serve)
Q_DECLARE_METATYPE(nettest::StaleBytes)

namespace {

QByteArray digits(int n)
{
    return QByteArray::number(n).rightJustified(3, '0');
}

} // namespace

class TestLinkNetwork : public QObject {
    Q_OBJECT

private slots:
    void telnetDecoder_data();
    void telnetDecoder();
    void telnetEncoding();
    void portNames_data();
    void portNames();
    void factoryChoosesTheLine();
    void transactions_data();
    void transactions();
    void roundTripAddedToReplyWaits();
    void hangUpEndsTheTransaction_data();
    void hangUpEndsTheTransaction();
    void everyByteBothWays_data();
    void everyByteBothWays();
    void openFailures_data();
    void openFailures();
    void silentServerIsNoAnswer();
    void unacknowledgedSettingsAccepted_data();
    void unacknowledgedSettingsAccepted();
    void hostileServersEndTheOpen_data();
    void hostileServersEndTheOpen();
    void optionsDeclinedOnce();
    void staleBytesNeverTakenForAReply_data();
    void staleBytesNeverTakenForAReply();
    void socketRoundTripFromTheFirstExchange();
};

void TestLinkNetwork::telnetDecoder_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("commands"); // verb and option, or 0xFA, option and payload
    QTest::newRow("plain") << QByteArrayList{"abc"} << QByteArray("abc") << QByteArray();
    QTest::newRow("doubled IAC is one data byte") << QByteArrayList{"a\xff\xff"
                                                                    "b"}
                                                  << QByteArray("a\xff"
                                                                "b")
                                                  << QByteArray();
    QTest::newRow("command cut across reads")
        << QByteArrayList{"x\xff", "\xfd", "\x2cy"} << QByteArray("xy") << QByteArray("\xfd\x2c");
    QTest::newRow("subnegotiation with a doubled IAC")
        << QByteArrayList{"\xff\xfa\x2c\x65\xff\xff\xff\xf0z"} << QByteArray("z")
        << QByteArray("\xfa\x2c\x65\xff");
    QTest::newRow("NOP carries nothing") << QByteArrayList{"a\xff\xf1"
                                                           "b"}
                                         << QByteArray("ab") << QByteArray();
}

void TestLinkNetwork::telnetDecoder()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, commands);
    telnet::Decoder decoder;
    QByteArray gotData;
    std::vector<telnet::Event> events;
    for (const QByteArray& chunk : chunks)
        decoder.feed(chunk, gotData, events);
    QByteArray gotCommands;
    for (const telnet::Event& e : events) {
        if (e.kind == telnet::Event::Kind::Option)
            gotCommands += char(e.verb);
        else
            gotCommands += char(telnet::kSb);
        gotCommands += char(e.option);
        gotCommands += e.payload;
    }
    QCOMPARE(gotData, data);
    QCOMPARE(gotCommands, commands);
}

void TestLinkNetwork::telnetEncoding()
{
    QCOMPARE(telnet::escape("a\xff"
                            "b\xff"),
             QByteArray("a\xff\xff"
                        "b\xff\xff"));
    QCOMPARE(telnet::comPortCommand(telnet::kSetBaudRate, telnet::baudRateValue(9600)),
             QByteArray("\xff\xfa\x2c\x01\x00\x00\x25\x80\xff\xf0", 10));
    // A value byte 0xFF is doubled inside the subnegotiation too.
    QCOMPARE(telnet::comPortCommand(telnet::kSetBaudRate, telnet::baudRateValue(255)),
             QByteArray("\xff\xfa\x2c\x01\x00\x00\x00\xff\xff\xff\xf0", 11));
}

void TestLinkNetwork::portNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("rfc2217");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("rfc2217") << "rfc2217://door-12:4001" << true << true << "door-12" << 4001;
    QTest::newRow("socket, IPv4") << "socket://10.0.0.7:4000" << true << false << "10.0.0.7"
                                  << 4000;
    QTest::newRow("IPv6 in brackets") << "socket://[::1]:23" << true << false << "::1" << 23;
    QTest::newRow("scheme in capitals")
        << "RFC2217://door-12:4001" << true << true << "door-12" << 4001;
    QTest::newRow("no port") << "socket://door-12" << false << false << "" << 0;
    QTest::newRow("port 0") << "socket://door-12:0" << false << false << "" << 0;
    QTest::newRow("port too big") << "socket://door-12:70000" << false << false << "" << 0;
    QTest::newRow("no host") << "rfc2217://:4001" << false << true << "" << 0;
    QTest::newRow("user") << "socket://me@door-12:4001" << false << false << "" << 0;
    QTest::newRow("path") << "socket://door-12:4001/x" << false << false << "" << 0;
}

void TestLinkNetwork::portNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QFETCH(bool, rfc2217);
    QFETCH(QString, host);
    QFETCH(int, port);
    QVERIFY(isNetworkPortName(name));
    QString error;
    const auto address = parseNetworkPort(name, &error);
    QCOMPARE(address.has_value(), valid);
    if (!valid) {
        QVERIFY(!error.isEmpty());
        // The line says so as it opens, without touching the network.
        NetworkLine line(name);
        QVERIFY(!line.open());
        QCOMPARE(line.openFailure().networkFailure, NetworkFailure::Other);
        return;
    }
    QCOMPARE(address->scheme == NetworkScheme::Rfc2217, rfc2217);
    QCOMPARE(address->host, host);
    QCOMPARE(int(address->port), port);
    QCOMPARE(parseNetworkPort(networkPortName(*address))->host, host);
}

void TestLinkNetwork::factoryChoosesTheLine()
{
    QVERIFY(dynamic_cast<NetworkLine*>(makeSerialLine(QStringLiteral("socket://h:1")).get()));
    QVERIFY(dynamic_cast<NetworkLine*>(makeSerialLine(QStringLiteral("Rfc2217://h:1")).get()));
    QVERIFY(!dynamic_cast<NetworkLine*>(makeSerialLine(QStringLiteral("/dev/ttyUSB0")).get()));
    QVERIFY(!dynamic_cast<NetworkLine*>(makeSerialLine(QStringLiteral("socket.txt")).get()));
    QCOMPARE(makeSerialLine(QStringLiteral("COM3"))->portName(), QStringLiteral("COM3"));
}

void TestLinkNetwork::transactions_data()
{
    QTest::addColumn<sim::BridgeMode>("mode");
    QTest::addColumn<int>("roundTrip");
    QTest::addColumn<bool>("ser2net"); // Debian's ser2net bridges the simulator's terminal
    QTest::newRow("socket://") << sim::BridgeMode::Raw << 0 << false;
    QTest::newRow("rfc2217://") << sim::BridgeMode::Rfc2217 << 0 << false;
    QTest::newRow("socket://, 200 ms round trip") << sim::BridgeMode::Raw << 200 << false;
    QTest::newRow("rfc2217://, 200 ms round trip") << sim::BridgeMode::Rfc2217 << 200 << false;
    QTest::newRow("ser2net socket://") << sim::BridgeMode::Raw << 0 << true;
    QTest::newRow("ser2net rfc2217://") << sim::BridgeMode::Rfc2217 << 0 << true;
    QTest::newRow("ser2net rfc2217://, 200 ms round trip")
        << sim::BridgeMode::Rfc2217 << 200 << true;
}

void TestLinkNetwork::transactions()
{
    QFETCH(sim::BridgeMode, mode);
    QFETCH(int, roundTrip);
    QFETCH(bool, ser2net);
    if (ser2net && nettest::Ser2net::program().isEmpty())
        QSKIP("ser2net is not installed (scripts/setup installs it)");
    nettest::NetworkKeypad keypad;
    sim::SimulatorOptions options;
    options.memory = keypadPattern();
    options.series = '2';
    QVERIFY(keypad.start(mode, options, ser2net));
    std::unique_ptr<nettest::DelayProxy> proxy;
    QString name = keypad.portName();
    if (roundTrip > 0) {
        proxy = std::make_unique<nettest::DelayProxy>(keypad.port(),
                                                      std::chrono::milliseconds(roundTrip));
        QVERIFY(proxy->ok());
        name = (mode == sim::BridgeMode::Raw ? QStringLiteral("socket://127.0.0.1:%1")
                                             : QStringLiteral("rfc2217://127.0.0.1:%1"))
                   .arg(proxy->port());
    }
    NetworkLine line(name);
    TransactionProgress quiet;

    // Get: every location byte for byte, as over a local port.
    const KeypadRead read = getSettings(line, quiet);
    QCOMPARE(read.result, TransactionResult(LinkError::None));
    QVERIFY(!line.connected());
    if (mode == sim::BridgeMode::Rfc2217) // measured in the negotiation, so the proxy's time
        QVERIFY2(line.roundTrip() >= roundTrip * 3 / 4,
                 qPrintable(QString::number(line.roundTrip())));
    const QList<int> present = presentLocations();
    auto exchanges = keypad.simulator->exchanges();
    QCOMPARE(int(exchanges.size()), present.size() + 1);
    QCOMPARE(exchanges[0].request, framedText("@@@getrev\r"));
    QCOMPARE(exchanges[1].request, framedText("@@@readmem" + digits(present[0]) + "\r"));
    for (int i : present)
        QCOMPARE(read.bytes[std::size_t(i)], keypadPattern()[std::size_t(i)]);

    // Send: the keypad ends up with the window's values.
    QCOMPARE(sendSettings(line, quiet, windowPattern(), true), TransactionResult(LinkError::None));
    for (int i : present)
        QCOMPARE(keypad.simulator->memory()[std::size_t(i)], windowPattern()[std::size_t(i)]);

    // Series and reset.
    const TransactionResult series = getSeriesAndRevision(line);
    QCOMPARE(series, TransactionResult(LinkError::None));
    QCOMPARE(seriesText(series.series(), series.revision()), QStringLiteral("2a"));
    QCOMPARE(resetKeypad(line, quiet), TransactionResult(LinkError::None));
    QCOMPARE(keypad.simulator->memory(), DefaultImage);
    QCOMPARE(keypad.simulator->exchanges().back().request, framedText("@@@initmems\r"));
    if (!ser2net)
        QCOMPARE(keypad.bridge->connections(), 4); // one connection per transaction
}

void TestLinkNetwork::roundTripAddedToReplyWaits()
{
    // A keypad that answers getrev after 500 ms, behind 400 ms of round trip: its reply comes
    // 900 ms after the request, past the wire's wait of 650 ms (50 ms a byte for 3 bytes plus
    // 500 ms) but within that wait plus the round trip measured as the line opened.
    nettest::NetworkKeypad keypad;
    sim::SimulatorOptions options;
    options.faults.push_back(*sim::parseFault(QStringLiteral("late@1:500")));
    QVERIFY(keypad.start(sim::BridgeMode::Rfc2217, options));
    nettest::DelayProxy proxy(keypad.port(), 400ms);
    QVERIFY(proxy.ok());
    NetworkLine line(QStringLiteral("rfc2217://127.0.0.1:%1").arg(proxy.port()));
    QVERIFY2(line.open(), qPrintable(line.errorString()));
    QCOMPARE_GE(line.roundTrip(), 400);
    QCOMPARE_LT(line.roundTrip(), kMaxAddedRoundTrip);
    QElapsedTimer timer;
    timer.start();
    const GetrevReply reply = exchangeGetrev(line);
    QCOMPARE(reply.code, LinkError::None);
    QCOMPARE(reply.series, '1');
    QCOMPARE_GE(timer.elapsed(), 850); // the reply came after the wire's wait had passed
    line.close();
}

void TestLinkNetwork::hangUpEndsTheTransaction_data()
{
    QTest::addColumn<sim::BridgeMode>("mode");
    QTest::newRow("socket://") << sim::BridgeMode::Raw;
    QTest::newRow("rfc2217://") << sim::BridgeMode::Rfc2217;
}

void TestLinkNetwork::hangUpEndsTheTransaction()
{
    // The keypad's line hangs up in the middle of a reply: the server closes the connection,
    // and the get ends at once as a failed read rather than at its deadline.
    QFETCH(sim::BridgeMode, mode);
    nettest::NetworkKeypad keypad;
    sim::SimulatorOptions options;
    options.faults.push_back(*sim::parseFault(QStringLiteral("hangup@26")));
    QVERIFY(keypad.start(mode, options));
    NetworkLine line(keypad.portName());
    TransactionProgress quiet;
    QElapsedTimer timer;
    timer.start();
    const TransactionResult result = getSettings(line, quiet).result;
    const qint64 afterHangUp = timer.elapsed();
    QVERIFY(!result.succeeded());
    QCOMPARE(result.done(), 24);
    QVERIFY(!line.connected());
    // Ended by the hang-up: well below the read's deadline of 50 ms a byte plus 500 ms.
    QCOMPARE_LT(afterHangUp, upperBound(400, kReadTotalConstant));
    // With a reason of its own, not that of a keypad that does not answer.
    QVERIFY2(line.dropReason().startsWith(QStringLiteral("127.0.0.1 closed the connection on TCP "
                                                         "port %1 during the exchange")
                                              .arg(keypad.port())),
             qPrintable(line.dropReason()));
}

void TestLinkNetwork::everyByteBothWays_data()
{
    QTest::addColumn<sim::BridgeMode>("mode");
    QTest::newRow("socket://") << sim::BridgeMode::Raw;
    QTest::newRow("rfc2217://") << sim::BridgeMode::Rfc2217;
}

void TestLinkNetwork::everyByteBothWays()
{
    QFETCH(sim::BridgeMode, mode);
    sim::PseudoTerminal terminal(false, QString());
    QString error;
    QVERIFY2(terminal.open(&error), qPrintable(error));
    sim::TcpBridge bridge(mode, terminal.path());
    QVERIFY2(bridge.listen(QStringLiteral("127.0.0.1:0"), &error), qPrintable(error));
    bridge.start();
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    all += "\xff\xff\xff";

    NetworkLine line(bridge.portName());
    QVERIFY2(line.open(), qPrintable(line.errorString()));
    QCOMPARE(line.write(all.constData(), int(all.size())), int(all.size()));
    QByteArray arrived;
    char buffer[512];
    while (arrived.size() < all.size()) {
        const int n = terminal.read(buffer, sizeof buffer);
        QVERIFY(n > 0);
        arrived += QByteArray(buffer, n);
    }
    QCOMPARE(arrived, all);

    QVERIFY(terminal.writeAll(all));
    QByteArray back(all.size(), '\0');
    // Ended by the count: every byte came back as it was sent.
    QCOMPARE(line.read(back.data(), int(back.size())), int(all.size()));
    QCOMPARE(back, all);
    line.close();
    bridge.stop();
}

void TestLinkNetwork::openFailures_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<nettest::Server::Serve>("serve"); // none: nothing listens
    QTest::addColumn<NetworkFailure>("failure");
    QTest::addColumn<QString>("reason");
    const nettest::Server::Serve none;
    QTest::newRow("name not found")
        << "socket"
        << "nowhere.invalid" << none << NetworkFailure::NameNotFound
        << "The host name nowhere.invalid is not known. Check the name, or give the server's IP "
           "address.";
    QTest::newRow("refused") << "rfc2217"
                             << "127.0.0.1" << none << NetworkFailure::Refused
                             << "127.0.0.1 refused the connection on TCP port %1: nothing listens "
                                "there. Check the port number and that the serial device server "
                                "runs.";
    QTest::newRow("closed by the server")
        << "rfc2217"
        << "127.0.0.1" << nettest::Server::Serve([](int, int) {}) << NetworkFailure::Closed
        << "127.0.0.1 closed the connection on TCP port %1. Check that the serial device behind "
           "the server is plugged in and that the server can open it.";
    QTest::newRow("closed with the server's words")
        << "socket"
        << "127.0.0.1"
        << nettest::sayingAndClosing("Device open failure: Value or file not found\r\n")
        << NetworkFailure::Closed
        << "127.0.0.1 closed the connection on TCP port %1 (it said: Device open failure: Value "
           "or file not found). Check that the serial device behind the server is plugged in "
           "and that the server can open it.";
    QTest::newRow("busy on the server")
        << "socket"
        << "127.0.0.1" << nettest::sayingAndClosing("Port already in use\r\n")
        << NetworkFailure::Busy
        << "The serial port behind 127.0.0.1 on TCP port %1 is busy on the server: another "
           "client is connected to it (it said: Port already in use). End that client and try "
           "again; with ser2net, kickolduser: true in the connection's options lets a new "
           "connection take the port over.";
    QTest::newRow("speed refused")
        << "rfc2217"
        << "127.0.0.1" << nettest::partlyAcknowledging(7, 4800) << NetworkFailure::SettingsRefused
        << "127.0.0.1 on TCP port %1 did not accept the line settings (the server did not accept "
           "the speed of 9600 bit/s (it answered 4800 bit/s)). Set the server's port for 9600 "
           "bit/s, 8 data bits, no parity, 1 stop bit, or reach it with socket:// once it is set.";
}

void TestLinkNetwork::openFailures()
{
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(nettest::Server::Serve, serve);
    QFETCH(NetworkFailure, failure);
    QFETCH(QString, reason);
    std::unique_ptr<nettest::Server> server;
    quint16 port = 4001;
    if (serve) {
        server = std::make_unique<nettest::Server>(serve);
        QVERIFY(server->ok());
        port = server->port();
    } else if (host == u"127.0.0.1") {
        port = nettest::closedPort();
    }
    const auto line = makeSerialLine(QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!line->open());
    QVERIFY(!line->connected());
    // Ended by the failure itself, well before the open's bound.
    QCOMPARE_LT(timer.elapsed(), upperBound(2000, kNetworkOpenTimeout));
    QCOMPARE(line->openFailure().networkFailure, failure);
    QCOMPARE(openFailureReason(diagnoseOpenFailure(*line, {})),
             reason.contains(u"%1") ? reason.arg(port) : reason);
}

void TestLinkNetwork::silentServerIsNoAnswer()
{
    nettest::Server server(nettest::stayQuiet);
    QVERIFY(server.ok());
    NetworkLine line(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port()));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!line.open());
    // Ended by the open's bound of 5 s.
    QCOMPARE_GE(timer.elapsed(), kNetworkOpenTimeout - 10);
    QCOMPARE_LT(timer.elapsed(), upperBound(kNetworkOpenTimeout + 500));
    QCOMPARE(line.openFailure().networkFailure, NetworkFailure::NoAnswer);
    QCOMPARE(openFailureReason(diagnoseOpenFailure(line, {})),
             QStringLiteral("No answer from 127.0.0.1 on TCP port %1 within 5 s. Check the "
                            "address, the network and any firewall between.")
                 .arg(server.port()));
}

void TestLinkNetwork::unacknowledgedSettingsAccepted_data()
{
    QTest::addColumn<int>("acknowledged");
    QTest::addColumn<bool>("noModemLines");
    QTest::addColumn<bool>("settles"); // ended by the settle time, not by the last answer
    QTest::newRow("all answered") << 7 << false << false;
    QTest::newRow("DTR and RTS unanswered") << 7 << true << false;
    QTest::newRow("answers stop after the stop bits") << 4 << false << true;
    QTest::newRow("nothing answered") << 0 << false << true;
}

void TestLinkNetwork::unacknowledgedSettingsAccepted()
{
    QFETCH(int, acknowledged);
    QFETCH(bool, noModemLines);
    QFETCH(bool, settles);
    nettest::Server server(nettest::partlyAcknowledging(acknowledged, 0, noModemLines));
    QVERIFY(server.ok());
    NetworkLine line(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port()));
    QElapsedTimer timer;
    timer.start();
    QVERIFY2(line.open(), qPrintable(line.errorString()));
    // Ended by the answer to the last setting, or else by the settle time after the last
    // answer, far below the open's bound.
    if (settles) {
        QCOMPARE_GE(timer.elapsed(), kSettingsSettleTime);
        QCOMPARE_LT(timer.elapsed(), upperBound(kSettingsSettleTime + 300, kNetworkOpenTimeout));
    } else {
        QCOMPARE_LT(timer.elapsed(), upperBound(150, kSettingsSettleTime));
    }
    line.close();
}

void TestLinkNetwork::hostileServersEndTheOpen_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<nettest::Server::Serve>("serve");
    QTest::addColumn<NetworkFailure>("failure");
    QTest::addColumn<bool>("byBound"); // ended by the open's bound rather than at once
    const QByteArray willEcho = telnet::optionCommand(telnet::kWill, 1).repeated(1000);
    QTest::newRow("endless option requests")
        << "rfc2217" << nettest::flooding(willEcho) << NetworkFailure::NoAnswer << true;
    QTest::newRow("endless data, rfc2217") << "rfc2217" << nettest::flooding(QByteArray(4096, 'x'))
                                           << NetworkFailure::EarlyData << false;
    QTest::newRow("endless data, socket") << "socket" << nettest::flooding(QByteArray(4096, 'x'))
                                          << NetworkFailure::EarlyData << false;
    QTest::newRow("data that never pauses")
        << "socket" << nettest::dripping("F", 5) << NetworkFailure::EarlyData << true;
}

void TestLinkNetwork::hostileServersEndTheOpen()
{
    // However fast or slow a server sends, the open ends within its bound, keeps no more than
    // a few KiB of what came, and says why.
    QFETCH(QString, scheme);
    QFETCH(nettest::Server::Serve, serve);
    QFETCH(NetworkFailure, failure);
    QFETCH(bool, byBound);
    nettest::Server server(serve);
    QVERIFY(server.ok());
    NetworkLine line(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(server.port()));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!line.open());
    QCOMPARE(line.openFailure().networkFailure, failure);
    if (byBound)
        QCOMPARE_GE(timer.elapsed(), kNetworkOpenTimeout - 10);
    else // ended by the cap on what may come first, well before the bound
        QCOMPARE_LT(timer.elapsed(), upperBound(500, kNetworkOpenTimeout));
    QCOMPARE_LT(timer.elapsed(), upperBound(kNetworkOpenTimeout + 500, 2 * kNetworkOpenTimeout));
    if (failure == NetworkFailure::EarlyData)
        QCOMPARE(line.errorString(), QStringLiteral("the server sent data before the line was "
                                                    "set up"));
}

void TestLinkNetwork::optionsDeclinedOnce()
{
    // A server that offers and asks for the same options a thousand times over gets one
    // answer to each, in one write, and the line opens.
    const QByteArray offers = telnet::optionCommand(telnet::kWill, 1).repeated(1000) +
                              telnet::optionCommand(telnet::kDo, 24).repeated(1000);
    nettest::Server server([offers](int client, int wake) {
        if (nettest::sendAll(client, offers))
            nettest::partlyAcknowledging(7)(client, wake);
    });
    QVERIFY(server.ok());
    nettest::DelayProxy proxy(server.port(), 0ms); // keeps what the line sent
    QVERIFY(proxy.ok());
    NetworkLine line(QStringLiteral("rfc2217://127.0.0.1:%1").arg(proxy.port()));
    QVERIFY2(line.open(), qPrintable(line.errorString()));
    line.close();
    const QByteArray sent = proxy.sent();
    QCOMPARE(sent.count(telnet::optionCommand(telnet::kDont, 1)), 1);
    QCOMPARE(sent.count(telnet::optionCommand(telnet::kWont, 24)), 1);
}

void TestLinkNetwork::staleBytesNeverTakenForAReply_data()
{
    QTest::addColumn<sim::BridgeMode>("mode");
    QTest::addColumn<nettest::StaleBytes>("stale");
    // The getrev request: ten bytes.
    for (const auto& [mode, name] : {std::pair{sim::BridgeMode::Raw, "socket://"},
                                     std::pair{sim::BridgeMode::Rfc2217, "rfc2217://"}}) {
        QTest::addRow("%s, waiting at the server", name) << mode << nettest::StaleBytes{"F", 0, 0};
        QTest::addRow("%s, coming 20 ms after the connect", name)
            << mode << nettest::StaleBytes{"F", 20, 0};
        QTest::addRow("%s, just ahead of the reply", name)
            << mode << nettest::StaleBytes{"F", 0, 10};
        QTest::addRow("%s, two stray bytes ahead of the reply", name)
            << mode << nettest::StaleBytes{"\x05\x12", 0, 10};
    }
}

void TestLinkNetwork::staleBytesNeverTakenForAReply()
{
    // A late reply to a session that ended (an "F" the keypad sent after its client was
    // killed) waits at the server or comes later: the getrev still finds the keypad's reply.
    QFETCH(sim::BridgeMode, mode);
    QFETCH(nettest::StaleBytes, stale);
    nettest::NetworkKeypad keypad;
    sim::SimulatorOptions options;
    options.series = '2';
    QVERIFY(keypad.start(mode, options));
    nettest::DelayProxy proxy(keypad.port(), 0ms, stale);
    QVERIFY(proxy.ok());
    NetworkLine line(QStringLiteral("%1://127.0.0.1:%2")
                         .arg(mode == sim::BridgeMode::Raw ? "socket" : "rfc2217")
                         .arg(proxy.port()));
    QVERIFY2(line.open(), qPrintable(line.errorString()));
    const GetrevReply reply = exchangeGetrev(line);
    QCOMPARE(reply.code, LinkError::None);
    QCOMPARE(reply.series, '2');
    QCOMPARE(reply.revision, 'a');
    line.close();
    if (mode == sim::BridgeMode::Rfc2217) // the server was asked to purge its buffers
        QVERIFY(proxy.sent().contains(
            telnet::comPortCommand(telnet::kPurgeData, QByteArray(1, char(telnet::kPurgeBoth)))));
}

void TestLinkNetwork::socketRoundTripFromTheFirstExchange()
{
    // Behind a proxy that takes the connect at once, socket:// learns the round trip from its
    // first exchange: the getrev waits for it, and the waits after it count it.
    nettest::NetworkKeypad keypad;
    QVERIFY(keypad.start(sim::BridgeMode::Raw));
    nettest::DelayProxy proxy(keypad.port(), 800ms);
    QVERIFY(proxy.ok());
    NetworkLine line(QStringLiteral("socket://127.0.0.1:%1").arg(proxy.port()));
    QVERIFY2(line.open(), qPrintable(line.errorString()));
    QCOMPARE_LT(line.roundTrip(), 400); // the connect measured only the near end
    QCOMPARE(exchangeGetrev(line).code, LinkError::None);
    QCOMPARE_GE(line.roundTrip(), 700);
    QCOMPARE(exchangeGetrev(line).code, LinkError::None);
    line.close();
}

QTEST_GUILESS_MAIN(TestLinkNetwork)
#include "tst_link_network.moc"
