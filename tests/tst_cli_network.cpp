// ktx-qz-cli over network ports: get, send with backup and verify, verify, diff, series and
// reset over socket:// and rfc2217:// against the simulator's TCP bridge and against ser2net,
// each giving the same bytes as over the simulator's pseudo-terminal; ktx-qz-sim's own --tcp and
// --rfc2217; why a network port would not open, with exit status 3; network ports in
// KTXQZ_PORTS found by --port auto; a production run mixing local and network ports; the
// fault matrix of servers and links that fail; and a production run's one reconnect.
#include "cli_fixture.h"
#include "keypad_fixture.h"
#include "network_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace ktxqz;

Q_DECLARE_METATYPE(ktxqz::sim::BridgeMode)

class TestCliNetwork : public QObject, private CliFolders {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCommand_data();
    void everyCommand();
    void simulatorOffersTcp_data();
    void simulatorOffersTcp();
    void openFailureExitsWith3();
    void foundThroughKtxqzPorts();
    void programMixesLocalAndNetworkPorts_data();
    void programMixesLocalAndNetworkPorts();
    void faultMatrix_data();
    void faultMatrix();
    void programReconnectsWithoutWritingAgain_data();
    void programReconnectsWithoutWritingAgain();
};

namespace {

// The rows of a JSON-lines report that end a keypad (pass or fail); the run's journal rows
// (run, start, writing) are left out.
QList<QJsonObject> endRows(const QString& report)
{
    QFile file(report);
    QList<QJsonObject> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    for (const QByteArray& line : file.readAll().trimmed().split('\n')) {
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        const QString result = row.value("result").toString();
        if (result == u"pass" || result == u"fail")
            rows << row;
    }
    return rows;
}

// The cells of the fault matrix: what the server (or the link to it) does.
enum class Cell {
    Refuses,
    Silent,
    DropsMidGet,
    DropsMidSend,
    DropsMidVerify,
    StaleOnConnect,
    SettingsRefused,
    Busy,
    SlowBusy,
    DeviceGone,
    EndlessOptions,
    EndlessData,
};

} // namespace

Q_DECLARE_METATYPE(Cell)

void TestCliNetwork::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
}

void TestCliNetwork::everyCommand_data()
{
    QTest::addColumn<sim::BridgeMode>("mode");
    QTest::addColumn<bool>("ser2net"); // Debian's ser2net bridges the simulator's terminal
    // What the audit entry keeps of the server's answer about DTR and RTS: the simulator's
    // bridge answers every setting; ser2net on a pseudo-terminal leaves both unanswered.
    QTest::addColumn<QString>("control");
    QTest::newRow("socket://") << sim::BridgeMode::Raw << false << "not asked";
    QTest::newRow("rfc2217://") << sim::BridgeMode::Rfc2217 << false << "off";
    QTest::newRow("ser2net socket://") << sim::BridgeMode::Raw << true << "not asked";
    QTest::newRow("ser2net rfc2217://") << sim::BridgeMode::Rfc2217 << true << "not answered";
}

void TestCliNetwork::everyCommand()
{
    QFETCH(sim::BridgeMode, mode);
    QFETCH(bool, ser2net);
    QFETCH(QString, control);
    if (ser2net && nettest::Ser2net::program().isEmpty())
        QSKIP("ser2net is not installed (scripts/setup installs it)");
    const Image pattern = programmedPattern();
    sim::SimulatorOptions options;
    options.memory = pattern;
    nettest::NetworkKeypad first;
    nettest::NetworkKeypad second;
    QVERIFY(first.start(mode, options, ser2net));
    QVERIFY(second.start(mode, {}, ser2net));
    const QString from = first.portName();
    const QString to = second.portName();

    // get over the network writes the bytes a get over the keypad's own line writes.
    const QString file = path("net.ktx_qz");
    const CliRun get = runCli({"get", "--port", from, "--undocumented", "-o", file});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.err, "Read 38 locations from the QZ keypad on " + from + " into " + file + ".\n");
    const CliRun local =
        runCli({"get", "--port", first.simulator->portPath(), "--undocumented", "--quiet"});
    QCOMPARE(local.exitCode, 0);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), local.out);

    // send with backup and read-back: the second keypad holds the first one's settings.
    const CliRun send = runCli({"send", "--port", to, "--undocumented", "--verify", file});
    QCOMPARE(send.exitCode, 0);
    QVERIFY2(send.err.contains("(38 locations compared)"), qPrintable(send.err));
    QCOMPARE(second.simulator->exchanges().size(), std::size_t(39 + 43 + 39));
    for (int i : presentLocations())
        QCOMPARE(second.simulator->memory()[std::size_t(i)], pattern[std::size_t(i)]);
    QCOMPARE(lastAuditEntry().value("port").toString(), to);
    const QJsonObject answered = lastAuditEntry().value("server_control").toObject();
    QCOMPARE(answered.value("dtr").toString(), control);
    QCOMPARE(answered.value("rts").toString(), control);

    QCOMPARE(runCli({"verify", "--port", to, "--undocumented", file}).exitCode, 0);
    const CliRun diff = runCli({"diff", file, "keypad", "--port", to, "--undocumented"});
    QCOMPARE(diff.exitCode, 0);
    const CliRun series = runCli({"series", "--json", "--port", to});
    QCOMPARE(series.exitCode, 0);
    QVERIFY2(series.out.contains("\"series\":\"1\""), series.out.constData());

    const CliRun reset = runCli({"reset", "--port", to, "--no-backup"});
    QCOMPARE(reset.exitCode, 0);
    QCOMPARE(second.simulator->memory(), DefaultImage);
    QCOMPARE(second.simulator->exchanges().back().request, framedText("@@@initmems\r"));
}

void TestCliNetwork::simulatorOffersTcp_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("--tcp") << "--tcp"
                           << "socket://";
    QTest::newRow("--rfc2217") << "--rfc2217"
                               << "rfc2217://";
}

void TestCliNetwork::simulatorOffersTcp()
{
    QFETCH(QString, option);
    QFETCH(QString, scheme);
    QProcess simulator;
    simulator.start(QStringLiteral(KTXQZ_SIM_PATH), {option, QStringLiteral("0"), "--series", "4"});
    QVERIFY(simulator.waitForStarted());
    const auto guard = qScopeGuard([&] {
        simulator.terminate();
        simulator.waitForFinished(5000);
    });
    QString lines;
    // Ended by the second line (the network name) or the bound.
    while (lines.count(u'\n') < 2 && simulator.waitForReadyRead(5000))
        lines += QString::fromLocal8Bit(simulator.readAllStandardOutput());
    const QStringList names = lines.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(names.size(), 2);
    QVERIFY(names[0].startsWith(u"/dev/"));
    QVERIFY2(names[1].startsWith(scheme + "127.0.0.1:"), qPrintable(names[1]));
    const CliRun series = runCli({"series", "--port", names[1]});
    QCOMPARE(series.exitCode, 0);
    QVERIFY2(series.out.startsWith("4a"), series.out.constData());
}

void TestCliNetwork::openFailureExitsWith3()
{
    const quint16 port = nettest::closedPort();
    const QString name = QStringLiteral("rfc2217://127.0.0.1:%1").arg(port);
    const CliRun get = runCli({"get", "--port", name, "--quiet"});
    QCOMPARE(get.exitCode, 3);
    QVERIFY2(get.err.contains(
                 QStringLiteral("127.0.0.1 refused the connection on TCP port %1").arg(port)),
             qPrintable(get.err));
    // Another program on this computer cannot hold a port on the network.
    QVERIFY2(!get.err.contains("Port may be in use"), qPrintable(get.err));
    // A name with a line break in it is shown escaped, as file names are.
    const CliRun odd = runCli({"series", "--port", "socket://bad\nhost.invalid:4001"});
    QCOMPARE(odd.exitCode, 3);
    QVERIFY2(!odd.err.contains(u'\n' + QStringLiteral("host")), qPrintable(odd.err));
}

void TestCliNetwork::foundThroughKtxqzPorts()
{
    nettest::NetworkKeypad keypad;
    sim::SimulatorOptions options;
    options.series = '7';
    QVERIFY(keypad.start(sim::BridgeMode::Rfc2217, options));
    // A port where nothing listens first, then the keypad; colons inside the names are theirs.
    const QString nothing = QStringLiteral("socket://127.0.0.1:%1").arg(nettest::closedPort());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KTXQZ_PORTS"), nothing + u':' + keypad.portName());
    const CliRun list = runCli({"ports"}, {}, environment);
    QCOMPARE(list.exitCode, 0);
    QVERIFY2(list.out.contains((keypad.portName() + QStringLiteral(" \u2014 network\n")).toUtf8()),
             list.out.constData());
    const CliRun series = runCli({"series", "--port", "auto"}, {}, environment);
    QCOMPARE(series.exitCode, 0);
    QVERIFY2(series.out.startsWith("7a"), series.out.constData());
    QVERIFY2(series.err.contains(nothing + QStringLiteral(": would not open")),
             qPrintable(series.err));
}

void TestCliNetwork::programMixesLocalAndNetworkPorts_data()
{
    QTest::addColumn<bool>("ser2net");
    QTest::newRow("simulator's bridges") << false;
    QTest::newRow("ser2net") << true;
}

void TestCliNetwork::programMixesLocalAndNetworkPorts()
{
    QFETCH(bool, ser2net);
    if (ser2net && nettest::Ser2net::program().isEmpty())
        QSKIP("ser2net is not installed (scripts/setup installs it)");
    // One production run over a local port, a socket:// and an rfc2217:// port: each keypad gets
    // its own row, is backed up, written and read back, and its report row names its port.
    sim::KeypadSimulator local;
    QString error;
    QVERIFY2(local.start(&error), qPrintable(error));
    nettest::NetworkKeypad raw;
    nettest::NetworkKeypad telnet;
    QVERIFY(raw.start(sim::BridgeMode::Raw, {}, ser2net));
    QVERIFY(telnet.start(sim::BridgeMode::Rfc2217, {}, ser2net));
    const QStringList ports{local.portPath(), raw.portName(), telnet.portName()};
    const QString file = write("program.ktx_qz", settingsFile("Memory006 = 30\n"));
    const QString values = write("doors.csv", "label,007\nDoor 1,11\nDoor 2,12\nDoor 3,13\n");
    const QString report = path("network-report.jsonl");
    QFile::remove(report);
    const CliRun run = runCli(
        {"program", "--ports", ports.join(u','), "--values", values, "--report", report, file});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    QVERIFY2(run.out.contains("Passed 3, failed 0 of 3 keypads."), run.out.constData());
    const sim::KeypadSimulator* keypads[] = {&local, raw.simulator.get(), telnet.simulator.get()};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(int(keypads[i]->memory()[6]), 30);
        QCOMPARE(int(keypads[i]->memory()[7]), 11 + i);
    }
    QStringList passed;
    const QList<QJsonObject> rows = endRows(report);
    QCOMPARE(rows.size(), 3);
    for (const QJsonObject& row : rows) {
        QCOMPARE(row.value("result").toString(), QStringLiteral("pass"));
        const int door = int(ports.indexOf(row.value("port").toString()));
        QVERIFY2(door >= 0, qPrintable(row.value("port").toString()));
        QCOMPARE(row.value("label").toString(), QStringLiteral("Door %1").arg(door + 1));
        passed << row.value("port").toString();
    }
    passed.sort();
    QStringList expected = ports;
    expected.sort();
    QCOMPARE(passed, expected);
}

void TestCliNetwork::faultMatrix_data()
{
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("roundTrip");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // in standard error; %1 the TCP port
    QTest::addColumn<int>("deadline");    // the deadline that ends the run; 0: none checked
    QTest::addColumn<int>("repeat");
    const QString during = "127.0.0.1 closed the connection on TCP port %1 during the exchange";
    struct Row {
        const char* name;
        Cell cell;
        const char* scheme;
        int exitCode;
        QString message;
        int deadline;
        int repeat;
    };
    const Row rows[] = {
        {"server refuses", Cell::Refuses, "rfc2217", 3,
         "127.0.0.1 refused the connection on TCP port %1", 5000, 2},
        {"accepts, then silent", Cell::Silent, "rfc2217", 3,
         "No answer from 127.0.0.1 on TCP port %1 within 5 s", 5000, 1},
        {"drops mid-get", Cell::DropsMidGet, "socket", 3, during, 5000, 2},
        {"drops mid-send", Cell::DropsMidSend, "rfc2217", 3, during, 0, 1},
        {"drops mid-verify", Cell::DropsMidVerify, "socket", 3, during, 0, 1},
        {"stale bytes on connect", Cell::StaleOnConnect, "socket", 0, "", 5000, 2},
        {"settings not accepted", Cell::SettingsRefused, "rfc2217", 3,
         "did not accept the line settings", 5000, 2},
        {"port busy on the server", Cell::Busy, "socket", 3, "is busy on the server", 5000, 2},
        // Said after the quiet wait, so during the first exchange.
        {"port busy, said late", Cell::SlowBusy, "socket", 3, "is busy on the server", 5000, 1},
        {"device vanished behind the server", Cell::DeviceGone, "rfc2217", 3,
         "127.0.0.1 closed the connection on TCP port %1 (it said: Device open failure", 5000, 2},
        {"endless option requests", Cell::EndlessOptions, "rfc2217", 3,
         "No answer from 127.0.0.1 on TCP port %1 within 5 s", 5000, 1},
        {"endless data", Cell::EndlessData, "rfc2217", 3,
         "the server sent data before the line was set up", 5000, 2},
    };
    for (const int roundTrip : {0, 100}) {
        for (const Row& row : rows) {
            if (row.cell == Cell::Refuses && roundTrip > 0)
                continue; // a proxy would take the connection itself
            QTest::addRow("%s, %d ms", row.name, roundTrip)
                << row.cell << QString::fromLatin1(row.scheme) << roundTrip << row.exitCode
                << row.message << row.deadline << row.repeat;
        }
    }
}

void TestCliNetwork::faultMatrix()
{
    // Each way a server or its link fails, with and without a round trip: the run ends within
    // twice the deadline that ends it, with its own message and the link's exit status; a send
    // the link dropped claims nothing, and a rerun leaves the keypad as intended.
    QFETCH(Cell, cell);
    QFETCH(QString, scheme);
    QFETCH(int, roundTrip);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, deadline);
    QFETCH(int, repeat);
    // bench/fault_matrix asks for more repetitions of every cell.
    repeat = std::max(repeat, qEnvironmentVariableIntValue("KTXQZ_MATRIX_REPEAT"));
    const QString file = write("matrix.ktx_qz", settingsFile("Memory006 = 30\nMemory007 = 31\n"));
    for (int run = 0; run < repeat; ++run) {
        const sim::BridgeMode mode =
            scheme == u"socket" ? sim::BridgeMode::Raw : sim::BridgeMode::Rfc2217;
        nettest::NetworkKeypad keypad;
        std::unique_ptr<nettest::Server> server;
        quint16 port = 0;
        nettest::StaleBytes tamper;
        switch (cell) {
        case Cell::Refuses:
            port = nettest::closedPort();
            break;
        case Cell::Silent:
            server = std::make_unique<nettest::Server>(nettest::stayQuiet);
            break;
        case Cell::DropsMidGet:
            tamper.cutAfter = 3;
            break;
        case Cell::DropsMidSend:
            tamper.cutAfter = 1;
            tamper.cutSize = 16;
            break;
        case Cell::DropsMidVerify:
            tamper.cutAfter = 38 + 3; // the backup's readmems, then three of the read-back's
            break;
        case Cell::StaleOnConnect:
            tamper.bytes = "F";
            break;
        case Cell::SettingsRefused:
            server = std::make_unique<nettest::Server>(nettest::partlyAcknowledging(7, 4800));
            break;
        case Cell::Busy:
            server = std::make_unique<nettest::Server>(
                nettest::sayingAndClosing("Port already in use\r\n"));
            break;
        case Cell::SlowBusy:
            server = std::make_unique<nettest::Server>(
                nettest::sayingAndClosing("Port already in use\r\n", 400));
            break;
        case Cell::DeviceGone:
            server = std::make_unique<nettest::Server>(
                nettest::sayingAndClosing("Device open failure: Value or file not found\r\n"));
            break;
        case Cell::EndlessOptions:
            server = std::make_unique<nettest::Server>(
                nettest::flooding(telnet::optionCommand(telnet::kWill, 1).repeated(1000)));
            break;
        case Cell::EndlessData:
            server = std::make_unique<nettest::Server>(nettest::flooding(QByteArray(4096, 'x')));
            break;
        }
        const bool send = cell == Cell::DropsMidSend || cell == Cell::DropsMidVerify;
        const bool simulated = cell == Cell::DropsMidGet || send || cell == Cell::StaleOnConnect;
        if (simulated) {
            sim::SimulatorOptions options;
            options.memory = programmedPattern();
            QVERIFY(keypad.start(mode, options));
            port = keypad.port();
        } else if (server) {
            QVERIFY(server->ok());
            port = server->port();
        }
        std::unique_ptr<nettest::DelayProxy> proxy;
        if (cell != Cell::Refuses && (roundTrip > 0 || simulated)) {
            proxy = std::make_unique<nettest::DelayProxy>(
                port, std::chrono::milliseconds(roundTrip), tamper);
            QVERIFY(proxy->ok());
            port = proxy->port();
        }
        const QString name = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port);
        QElapsedTimer timer;
        timer.start();
        const CliRun result =
            send ? runCli({"send", "--port", name, "--verify", file})
                 : runCli({"get", "--port", name, "--quiet", "-o", path("matrix-got.ktx_qz")});
        const qint64 took = timer.elapsed();
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.err + result.out));
        if (!message.isEmpty())
            QVERIFY2(result.err.contains(message.contains(u"%1") ? message.arg(port) : message),
                     qPrintable(result.err));
        // Another program on this computer is never the cause over a network.
        QVERIFY2(!result.err.contains("Port may be in use"), qPrintable(result.err));
        if (deadline > 0)
            QCOMPARE_LT(took, 2 * deadline);
        if (send) {
            // The dropped send claims no location written as verified; a rerun finishes it.
            QVERIFY2(!result.out.contains("Verified"), result.out.constData());
            const CliRun again = runCli({"send", "--port", keypad.portName(), file});
            QVERIFY2(again.exitCode == 0, qPrintable(again.err + again.out));
            QCOMPARE(int(keypad.simulator->memory()[6]), 30);
            QCOMPARE(int(keypad.simulator->memory()[7]), 31);
        }
    }
}

void TestCliNetwork::programReconnectsWithoutWritingAgain_data()
{
    QTest::addColumn<int>("cutSize");  // the request the connection drops at: readmem, setmem
    QTest::addColumn<int>("cutAfter"); // how many of them went first (38 readmems a backup)
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("note"); // how the report's row says it reconnected
    QTest::newRow("dropped in the backup") << 14 << 3 << true << "";
    QTest::newRow("dropped in the send") << 16 << 3 << false << "";
    QTest::newRow("dropped in the read-back") << 14 << 38 + 3 << true << " (read back again)";
}

void TestCliNetwork::programReconnectsWithoutWritingAgain()
{
    // A production run whose network keypad's connection drops before anything is written
    // connects once more and starts again with the getrev and the backup; one that drops in
    // the read-back connects once more and reads back again; one that drops while writing is
    // reported as interrupted and left as it is, never finished by a retry.
    QFETCH(int, cutSize);
    QFETCH(int, cutAfter);
    QFETCH(bool, passes);
    QFETCH(QString, note);
    nettest::NetworkKeypad keypad;
    sim::SimulatorOptions options;
    options.memory = programmedPattern();
    QVERIFY(keypad.start(sim::BridgeMode::Raw, options));
    nettest::StaleBytes cut;
    cut.cutAfter = cutAfter;
    cut.cutSize = cutSize;
    nettest::DelayProxy proxy(keypad.port(), std::chrono::milliseconds(0), cut);
    QVERIFY(proxy.ok());
    const QString port = QStringLiteral("socket://127.0.0.1:%1").arg(proxy.port());
    const QString file = write("reconnect.ktx_qz", settingsFile("Memory006 = 30\n"));
    const QString report = path("reconnect-report.jsonl");
    QFile::remove(report);
    const CliRun run = runCli({"program", "--ports", port, "--report", report, file});
    const Image before = programmedPattern();
    if (passes) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        QCOMPARE(int(keypad.simulator->memory()[6]), 30);
        const QList<QJsonObject> rows = endRows(report);
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows.first();
        QCOMPARE(row.value("result").toString(), QStringLiteral("pass"));
        const QString error = row.value("error").toString();
        QVERIFY2(error.startsWith("reconnected once after: 127.0.0.1 closed the connection"),
                 qPrintable(error));
        QVERIFY2(error.endsWith("client" + note), qPrintable(error));
        // Written once: the backup read, one write and the read-backs, no second send.
        int setmems = 0;
        for (const auto& exchange : keypad.simulator->exchanges())
            setmems += exchange.request.size() == 16;
        QCOMPARE_LE(setmems, 38);
        return;
    }
    QCOMPARE(run.exitCode, 3);
    QVERIFY2((run.err + run.out).contains("interrupted: 127.0.0.1 closed the connection"),
             qPrintable(run.err + run.out));
    // Two setmems went, the third was cut and nothing was written after it.
    const auto memory = keypad.simulator->memory();
    int changed = 0;
    for (std::size_t i = 0; i < memory.size(); ++i)
        changed += memory[i] != before[i];
    QCOMPARE_LE(changed, 2);
}

QTEST_GUILESS_MAIN(TestCliNetwork)
#include "tst_cli_network.moc"
