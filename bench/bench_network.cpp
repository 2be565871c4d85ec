// Times a whole get and a whole send (undocumented panel hidden) over rfc2217:// to Debian's
// ser2net on loopback, bridging the keypad simulator's pseudo-terminal (paced at 9600 bit/s),
// as configured by default and with its character delay off ("nodelay"), directly and through
// 50, 100 and 200 ms of added round trip, each as a ratio to the same
// transaction over the simulator's pseudo-terminal itself, and as a ratio to that local time
// plus one round trip per exchange (the least any client needs; the goal is 1.05 or less).
//
//   bench_network [runs]     (default 3; the median of the runs is reported)
//
// No target to meet: the figures show what a network costs. Exits 1 when a transaction fails
// or ser2net is missing.
#include "link/line_factory.h"
#include "link/network_address.h"
#include "link/network_line.h"
#include "link/transactions.h"
#include "model/tables.h"
#include "network_fixture.h"
#include "sim/keypad_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace ktxqz;

namespace {

// The median time of `runs` transactions on `port`, in ms; negative when one failed.
// `exchanges`: how many requests the last one sent, as `keypad` counted them.
double medianTime(const QString& port, bool send, int runs, const sim::KeypadSimulator& keypad,
                  int* exchanges)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const std::unique_ptr<SerialLine> line = makeSerialLine(port);
        TransactionProgress quiet;
        const auto before = keypad.exchanges().size();
        QElapsedTimer timer;
        timer.start();
        const TransactionResult result = send ? sendSettings(*line, quiet, DefaultImage, false)
                                              : getSettings(*line, quiet).result;
        if (!result.succeeded())
            return -1;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        *exchanges = int(keypad.exchanges().size() - before);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Three simulators: one reached on its own terminal, two through ser2net (which holds its
    // terminal for a while after each connection, reading what comes): one as Debian sets it
    // up, one with its character delay (`chardelay`) off.
    sim::SimulatorOptions options;
    options.pace = true;
    sim::KeypadSimulator simulator(options);
    sim::KeypadSimulator bridged(options);
    sim::KeypadSimulator quick(options);
    QString error;
    if (!simulator.start(&error) || !bridged.start(&error) || !quick.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    nettest::Ser2net server;
    nettest::Ser2net quickServer;
    if (!server.start(sim::BridgeMode::Rfc2217, bridged.portPath()) ||
        !quickServer.start(sim::BridgeMode::Rfc2217, quick.portPath(),
                           QStringLiteral("      chardelay: false\n"))) {
        std::fprintf(stderr, "ser2net did not start (scripts/setup installs it)\n");
        return 1;
    }
    struct Path {
        std::string name;
        QString port;
        int roundTrip; // added, in ms
        const sim::KeypadSimulator* keypad;
    };
    std::vector<Path> paths = {{"pseudo-terminal", simulator.portPath(), 0, &simulator}};
    std::vector<std::unique_ptr<nettest::DelayProxy>> proxies;
    for (const auto& [name, to, keypad] : {std::tuple{"", server.port(), &bridged},
                                           std::tuple{" nodelay", quickServer.port(), &quick}}) {
        for (const int roundTrip : {0, 50, 100, 200}) {
            quint16 port = to;
            if (roundTrip > 0) {
                proxies.push_back(std::make_unique<nettest::DelayProxy>(
                    to, std::chrono::milliseconds(roundTrip)));
                port = proxies.back()->port();
            }
            paths.push_back({"ser2net" + std::string(name) + " +" + std::to_string(roundTrip),
                             QStringLiteral("rfc2217://127.0.0.1:%1").arg(port), roundTrip,
                             keypad});
        }
    }
    std::printf("%-6s %-20s %10s %9s %8s %18s\n", "", "", "median ms", "exchanges", "ratio",
                "ratio to local+RTs");
    for (const bool send : {false, true}) {
        double local = 0;
        for (const Path& path : paths) {
            int exchanges = 0;
            const double ms = medianTime(path.port, send, runs, *path.keypad, &exchanges);
            if (ms < 0) {
                std::fprintf(stderr, "the %s over %s failed\n", send ? "send" : "get",
                             path.name.c_str());
                return 1;
            }
            if (local == 0)
                local = ms;
            std::printf("%-6s %-20s %10.1f %9d %8.2f %18.2f\n", send ? "send" : "get",
                        path.name.c_str(), ms, exchanges, ms / local,
                        ms / (local + double(exchanges) * path.roundTrip));
        }
    }
    // The round trip the line measured in its negotiation, for the record.
    for (const Path& path : paths) {
        NetworkLine line(path.port);
        if (isNetworkPortName(path.port) && line.open())
            std::printf("round trip measured on %s: %d ms\n", path.name.c_str(), line.roundTrip());
    }
    return 0;
}
