// ktx-qz-cli over network ports: get, send with backup and verify, verify, diff, series and
// reset over socket:// and rfc2217:// against the simulator's TCP bridge and against ser2net,
// each giving the same bytes as over the simulator's pseudo-terminal; ktx-qz-sim's own --tcp and
// --rfc2217; why a network port would not open, with exit status 3; network ports in
// KTXQZ_PORTS found by --port auto; and a production run mixing local and network ports.
#include "cli_fixture.h"
#include "keypad_fixture.h"
#include "network_fixture.h"

#include <QDir>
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
};

void TestCliNetwork::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
}

void TestCliNetwork::everyCommand_data()
{
    QTest::addColumn<sim::BridgeMode>("mode");
    QTest::addColumn<bool>("ser2net"); // Debian's ser2net bridges the simulator's terminal
    QTest::newRow("socket://") << sim::BridgeMode::Raw << false;
    QTest::newRow("rfc2217://") << sim::BridgeMode::Rfc2217 << false;
    QTest::newRow("ser2net socket://") << sim::BridgeMode::Raw << true;
    QTest::newRow("ser2net rfc2217://") << sim::BridgeMode::Rfc2217 << true;
}

void TestCliNetwork::everyCommand()
{
    QFETCH(sim::BridgeMode, mode);
    QFETCH(bool, ser2net);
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
    QFile rows(report);
    QVERIFY(rows.open(QIODevice::ReadOnly));
    QStringList passed;
    for (const QByteArray& line : rows.readAll().trimmed().split('\n')) {
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        QCOMPARE(row.value("result").toString(), QStringLiteral("pass"));
        const int door = int(ports.indexOf(row.value("port").toString()));
        QVERIFY2(door >= 0, line.constData());
        QCOMPARE(row.value("label").toString(), QStringLiteral("Door %1").arg(door + 1));
        passed << row.value("port").toString();
    }
    passed.sort();
    QStringList expected = ports;
    expected.sort();
    QCOMPARE(passed, expected);
}

QTEST_GUILESS_MAIN(TestCliNetwork)
#include "tst_cli_network.moc"
