// Times a whole get and a whole send (undocumented panel hidden) against the keypad simulator
// through the real serial code: instantly, for the host time each exchange costs, and paced at
// 9600 bit/s, as a ratio to the time the characters take on the wire.
//
//   bench_link [instant-runs] [paced-runs]     (defaults 50 and 5)
//
// Targets: host time at most 0.5 ms per exchange; paced time at most 1.03 x the wire time.
#include "link/serial_port_line.h"
#include "link/transactions.h"
#include "model/tables.h"
#include "sim/keypad_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ktxqz;

namespace {

struct Run {
    double milliseconds = 0;
    int exchanges = 0;
    int characters = 0;
};

// One transaction against a fresh simulator; false when it did not succeed.
bool runOnce(bool send, bool pace, Run& run)
{
    sim::SimulatorOptions options;
    options.pace = pace;
    sim::KeypadSimulator simulator(options);
    QString error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return false;
    }
    SerialPortLine line(simulator.portPath());
    TransactionProgress quiet;
    QElapsedTimer timer;
    timer.start();
    const TransactionResult result =
        send ? sendSettings(line, quiet, DefaultImage, false) : getSettings(line, quiet).result;
    run.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    const auto exchanges = simulator.exchanges();
    run.exchanges = int(exchanges.size());
    run.characters = 0;
    for (const auto& e : exchanges)
        run.characters += int(e.request.size() + e.reply.size());
    return result.succeeded();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    double best = 0;
    double middle = 0;
    int exchanges = 0;
    int characters = 0;
};

bool measure(bool send, bool pace, int runs, Figures& figures)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        Run run;
        if (!runOnce(send, pace, run)) {
            std::fprintf(stderr, "the %s failed\n", send ? "send" : "get");
            return false;
        }
        times.push_back(run.milliseconds);
        figures.exchanges = run.exchanges;
        figures.characters = run.characters;
    }
    figures.best = *std::min_element(times.begin(), times.end());
    figures.middle = median(times);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int instantRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int pacedRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    constexpr double kHostTarget = 0.5; // ms per exchange
    constexpr double kRatioTarget = 1.03;
    constexpr double kCharacterMs = 10.0 * 1000.0 / 9600.0;
    bool met = true;

    std::printf("%-6s %-8s %9s %9s %9s %12s %8s\n", "", "", "exchanges", "best ms", "median ms",
                "ms/exchange", "target");
    for (bool send : {false, true}) {
        Figures f;
        if (!measure(send, false, instantRuns, f))
            return 2;
        const double perExchange = f.middle / f.exchanges;
        const bool ok = perExchange <= kHostTarget;
        met = met && ok;
        std::printf("%-6s %-8s %9d %9.2f %9.2f %12.3f %8s\n", send ? "send" : "get", "instant",
                    f.exchanges, f.best, f.middle, perExchange, ok ? "met" : "MISSED");
    }
    std::printf("\n%-6s %-8s %9s %9s %9s %9s %9s %8s\n", "", "", "chars", "wire ms", "best ms",
                "median ms", "ratio", "target");
    for (bool send : {false, true}) {
        Figures f;
        if (!measure(send, true, pacedRuns, f))
            return 2;
        const double wire = f.characters * kCharacterMs;
        const double ratio = f.middle / wire;
        const bool ok = ratio <= kRatioTarget;
        met = met && ok;
        std::printf("%-6s %-8s %9d %9.1f %9.1f %9.1f %9.4f %8s\n", send ? "send" : "get", "paced",
                    f.characters, wire, f.best, f.middle, ratio, ok ? "met" : "MISSED");
    }
    return met ? 0 : 1;
}
