// ktx-qz-sim: a QZ keypad on a pseudo-terminal, for trying ktx-qz without hardware.
// Prints the pseudo-terminal's path on the first line of its output (and, with --tcp or
// --rfc2217, the network port names on the lines after it), then answers until it is interrupted
// (Ctrl+C) or a hang-up fault ends the line.
#include "ktxqz/version.h"
#include "sim/keypad_rack.h"
#include "sim/keypad_simulator.h"
#include "sim/tcp_bridge.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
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

// The control file's text, or empty when there is none (every keypad plugged in).
QByteArray controlText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// Serves `count` keypads until an end signal: each on its own terminal, and with a control file
// each unplugged while the file lists its number and plugged in again once it does not.
int serveMany(const SimulatorOptions& options, int count, const QString& control,
              const sigset_t& endSignals)
{
    std::vector<SimulatorOptions> keypads;
    for (int number = 1; number <= count; ++number)
        keypads.push_back(numberedOptions(options, number));
    KeypadRack rack(std::move(keypads));
    QByteArray controlSeen = control.isEmpty() ? QByteArray() : controlText(control);
    QString error;
    if (!rack.applyControl(controlSeen, &error)) {
        std::fprintf(stderr, "ktx-qz-sim: %s\n", qPrintable(error));
        return 1;
    }
    for (int i = 0; i < count; ++i)
        std::printf("%s\n", qPrintable(rack.portName(i)));
    std::fflush(stdout);
    std::fprintf(stderr,
                 "ktx-qz-sim: %d QZ keypads, series %c revision %c%s.%s\n"
                 "ktx-qz-sim: Ctrl+C ends them.\n",
                 count, options.series, options.revision,
                 options.pace ? ", paced at 9600 bit/s" : "",
                 control.isEmpty() ? "" : " The numbers listed in the control file are unplugged.");
    // The control file is looked at ten times a second; an end signal ends the wait at once.
    const timespec tick{0, 100 * 1000 * 1000};
    for (;;) {
        if (sigtimedwait(&endSignals, nullptr, &tick) >= 0)
            return 0;
        if (control.isEmpty())
            continue;
        const QByteArray text = controlText(control);
        if (text == controlSeen)
            continue;
        controlSeen = text;
        if (!rack.applyControl(text, &error))
            std::fprintf(stderr, "ktx-qz-sim: %s\n", qPrintable(error));
    }
}

// The signals that end the simulator, blocked on the calling thread (and so on every thread
// it starts after) to be taken by sigwait.
sigset_t blockEndSignals()
{
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&endSignals, s);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    return endSignals;
}

void describeOptions(QCommandLineParser& parser)
{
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
                        "change back; factory defaults when FILE does not exist yet. An edit "
                        "of FILE while it runs holds from the next request on."),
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
        {QStringLiteral("count"),
         QStringLiteral("Serve N keypads at once, each on its own pseudo-terminal; prints one "
                        "port a line (the link when --link is given). --link, --memory and "
                        "--log name each keypad's own: \"%n\" in them is its number (from 1), "
                        "else the number is appended."),
         QStringLiteral("N")},
        {QStringLiteral("control"),
         QStringLiteral("With --count: the keypads whose numbers FILE lists are unplugged (the "
                        "terminal closed, the link removed) until FILE no longer lists them; "
                        "then each is plugged in as a new keypad (its memory kept only through "
                        "--memory). FILE is read ten times a second."),
         QStringLiteral("FILE")},
    });
}

// The keypad's options as the command line gives them; nothing, with the reason said, when one
// is not valid.
std::optional<SimulatorOptions> simulatorOptions(const QCommandLineParser& parser)
{
    SimulatorOptions options;
    options.pace = parser.isSet(QStringLiteral("pace"));
    options.memoryFile = parser.value(QStringLiteral("memory"));
    options.logFile = parser.value(QStringLiteral("log"));
    options.linkPath = parser.value(QStringLiteral("link"));
    if (!characterOption(parser, QStringLiteral("series"), options.series) ||
        !characterOption(parser, QStringLiteral("revision"), options.revision))
        return std::nullopt;
    for (const QString& text : parser.values(QStringLiteral("fault"))) {
        QString error;
        const auto fault = parseFault(text, &error);
        if (!fault) {
            std::fprintf(stderr, "ktx-qz-sim: %s\n", qPrintable(error));
            return std::nullopt;
        }
        options.faults.push_back(*fault);
    }
    return options;
}

// --count or --control: many keypads, each on its own terminal.
int serveManyAsked(const QCommandLineParser& parser, const SimulatorOptions& options,
                   const sigset_t& endSignals)
{
    bool ok = false;
    const int count = parser.isSet(QStringLiteral("count"))
                          ? parser.value(QStringLiteral("count")).toInt(&ok)
                          : (ok = true, 1);
    if (!ok || count < 1 || count > 64) {
        std::fprintf(stderr, "ktx-qz-sim: --count takes a number from 1 to 64\n");
        return 1;
    }
    // The TCP bridge offers one keypad's line; with many keypads it would be unclear which.
    if (parser.isSet(QStringLiteral("tcp")) || parser.isSet(QStringLiteral("rfc2217"))) {
        std::fprintf(stderr, "ktx-qz-sim: --tcp and --rfc2217 serve one keypad: they do "
                             "not go with --count or --control\n");
        return 1;
    }
    return serveMany(options, count, parser.value(QStringLiteral("control")), endSignals);
}

// The TCP bridges --tcp and --rfc2217 ask for to the terminal at `path`, listening; false, with
// the reason said, when one cannot listen.
bool openBridges(const QCommandLineParser& parser, const QString& path,
                 std::vector<std::unique_ptr<TcpBridge>>& bridges)
{
    QString error;
    for (const auto& [option, mode] : {std::pair{QStringLiteral("tcp"), BridgeMode::Raw},
                                       std::pair{QStringLiteral("rfc2217"), BridgeMode::Rfc2217}}) {
        if (!parser.isSet(option))
            continue;
        bridges.push_back(std::make_unique<TcpBridge>(mode, path));
        if (!bridges.back()->listen(parser.value(option), &error)) {
            std::fprintf(stderr, "ktx-qz-sim: %s\n", qPrintable(error));
            return false;
        }
    }
    return true;
}

// Serves one keypad, and the TCP bridges to it, until an end signal or a hang-up fault.
int serveOne(const QCommandLineParser& parser, const SimulatorOptions& options,
             const sigset_t& endSignals)
{
    KeypadSimulator simulator(options);
    QString error;
    if (!simulator.open(&error)) {
        std::fprintf(stderr, "ktx-qz-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::vector<std::unique_ptr<TcpBridge>> bridges;
    if (!openBridges(parser, simulator.portPath(), bridges))
        return 1;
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

} // namespace

int main(int argc, char* argv[])
{
    // Blocked before any other thread starts, so that none of those takes them.
    const sigset_t endSignals = blockEndSignals();

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ktx-qz-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KTXQZ_VERSION));
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(app);

    const std::optional<SimulatorOptions> options = simulatorOptions(parser);
    if (!options)
        return 1;
    if (parser.isSet(QStringLiteral("count")) || parser.isSet(QStringLiteral("control")))
        return serveManyAsked(parser, *options, endSignals);
    return serveOne(parser, *options, endSignals);
}
