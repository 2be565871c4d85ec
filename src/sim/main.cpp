// ktx-qz-sim: a QZ keypad on a pseudo-terminal, for trying ktx-qz without hardware.
// Prints the pseudo-terminal's path on the first line of its output (and, with --tcp or
// --rfc2217, the network port names on the lines after it), then answers until it is interrupted
// (Ctrl+C) or a hang-up fault ends the line.
#include "ktxqz/version.h"
#include "sim/keypad_simulator.h"
#include "sim/tcp_bridge.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

using namespace ktxqz::sim;

namespace {

bool characterOption(const QCommandLineParser& parser, const QString& name, char& out)
{
    if (!parser.isSet(name))
        return true;
    const QString value = parser.value(name);
    if (value.size() != 1 || value[0].unicode() > 127) {
        std::fprintf(stderr, "ktx-qz-sim: --%s takes one ASCII character\n", qPrintable(name));
        return false;
    }
    out = static_cast<char>(value[0].unicode());
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // The signals that end the simulator are taken by sigwait below, on this thread; block
    // them before any other thread starts so none of those takes them.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&endSignals, s);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ktx-qz-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KTXQZ_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A QZ keypad on a pseudo-terminal. Prints the terminal's path; point "
                       "ktx-qz at it with --port PATH.\n\nFaults (--fault KIND@REQUEST[:ARG], "
                       "requests counted from 1 since start):\n") +
        faultHelp());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("memory"),
         QStringLiteral("Load the keypad's memory from FILE (lines \"LLL VVV\") and write every "
                        "change back; factory defaults when FILE does not exist yet."),
         QStringLiteral("FILE")},
        {QStringLiteral("series"), QStringLiteral("Series character (1)."), QStringLiteral("C")},
        {QStringLiteral("revision"), QStringLiteral("Revision character (a)."),
         QStringLiteral("C")},
        {QStringLiteral("pace"),
         QStringLiteral("Take the wire time of 9600 bit/s for every character, both ways.")},
        {QStringLiteral("log"), QStringLiteral("Record every exchange in FILE."),
         QStringLiteral("FILE")},
        {QStringLiteral("fault"), QStringLiteral("Misbehave at a chosen request (repeatable)."),
         QStringLiteral("KIND@N[:ARG]")},
        {QStringLiteral("link"),
         QStringLiteral("Also make PATH a symbolic link to the pseudo-terminal."),
         QStringLiteral("PATH")},
        {QStringLiteral("tcp"),
         QStringLiteral("Also offer the line over TCP as raw bytes (socket://), on PORT of HOST "
                        "(127.0.0.1 when left out; port 0 takes a free one)."),
         QStringLiteral("[HOST:]PORT")},
        {QStringLiteral("rfc2217"),
         QStringLiteral("Also offer the line over TCP with RFC 2217 (rfc2217://), on PORT of "
                        "HOST (127.0.0.1 when left out; port 0 takes a free one)."),
         QStringLiteral("[HOST:]PORT")},
    });
    parser.process(app);

    SimulatorOptions options;
    options.pace = parser.isSet(QStringLiteral("pace"));
    options.memoryFile = parser.value(QStringLiteral("memory"));
    options.logFile = parser.value(QStringLiteral("log"));
    options.linkPath = parser.value(QStringLiteral("link"));
    if (!characterOption(parser, QStringLiteral("series"), options.series) ||
        !characterOption(parser, QStringLiteral("revision"), options.revision))
        return 1;
    for (const QString& text : parser.values(QStringLiteral("fault"))) {
        QString error;
        const auto fault = parseFault(text, &error);
        if (!fault) {
            std::fprintf(stderr, "ktx-qz-sim: %s\n", qPrintable(error));
            return 1;
        }
        options.faults.push_back(*fault);
    }

    KeypadSimulator simulator(options);
    QString error;
    if (!simulator.open(&error)) {
        std::fprintf(stderr, "ktx-qz-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::vector<std::unique_ptr<TcpBridge>> bridges;
    for (const auto& [option, mode] : {std::pair{QStringLiteral("tcp"), BridgeMode::Raw},
                                       std::pair{QStringLiteral("rfc2217"), BridgeMode::Rfc2217}}) {
        if (!parser.isSet(option))
            continue;
        bridges.push_back(std::make_unique<TcpBridge>(mode, simulator.portPath()));
        if (!bridges.back()->listen(parser.value(option), &error)) {
            std::fprintf(stderr, "ktx-qz-sim: %s\n", qPrintable(error));
            return 1;
        }
    }
    std::printf("%s\n", qPrintable(simulator.portPath()));
    for (const auto& bridge : bridges)
        std::printf("%s\n", qPrintable(bridge->portName()));
    std::fflush(stdout);
    for (const auto& bridge : bridges) {
        std::fprintf(stderr, "ktx-qz-sim: also on %s\n", qPrintable(bridge->portName()));
        bridge->start();
    }
    std::fprintf(stderr,
                 "ktx-qz-sim: QZ keypad, series %c revision %c, on %s%s. Try: ktx-qz --port %s\n"
                 "ktx-qz-sim: Ctrl+C ends it.\n",
                 options.series, options.revision, qPrintable(simulator.portPath()),
                 options.pace ? ", paced at 9600 bit/s" : "",
                 qPrintable(options.linkPath.isEmpty() ? simulator.portPath() : options.linkPath));

    const pthread_t mainThread = pthread_self();
    std::thread answering([&] {
        simulator.run();
        pthread_kill(mainThread, SIGUSR1); // the line has ended by itself
    });
    int received = 0;
    sigwait(&endSignals, &received);
    for (const auto& bridge : bridges)
        bridge->stop();
    simulator.stop();
    answering.join();
    if (simulator.hungUp())
        std::fprintf(stderr, "ktx-qz-sim: hung up after request %d\n", simulator.requestCount());
    return 0;
}
