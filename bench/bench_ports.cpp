// The ports layer's costs: reading the port list (which the window does every two seconds while
// it is open) and asking one port for the keypad, on a keypad and on a silent port (simulators
// on pseudo-terminals). Targets: the list in under 20 ms (1 % of the poll interval), a keypad
// found in under 50 ms, a silent port given up within its read deadline of 650 ms plus 100 ms.
// Exits with 1 when a target is missed.
#include "ports/port_probe.h"
#include "ports/port_records.h"
#include "sim/keypad_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace ktxqz;

namespace {

double bestOf(int runs, const std::function<void()>& work)
{
    double best = 1e12;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    bool met = true;
    const auto report = [&](const char* what, double ms, double target) {
        const bool ok = ms <= target;
        met = met && ok;
        std::printf("%-40s %9.2f ms   target %6.0f ms  %s\n", what, ms, target,
                    ok ? "met" : "MISSED");
    };

    int listed = 0;
    const double list = bestOf(20, [&] { listed = int(availablePorts().size()); });
    std::printf("ports the system lists here: %d\n", listed);
    report("read the port list (best of 20)", list, 20);

    sim::KeypadSimulator keypad;
    sim::SimulatorOptions silentOptions;
    silentOptions.faults.push_back(*sim::parseFault(QStringLiteral("silent@1")));
    for (int i = 2; i <= 6; ++i)
        silentOptions.faults.push_back(*sim::parseFault(QStringLiteral("silent@%1").arg(i)));
    sim::KeypadSimulator silent(silentOptions);
    if (!keypad.start() || !silent.start()) {
        std::fprintf(stderr, "bench_ports: cannot start the simulators\n");
        return 2;
    }
    const QList<PortRecord> keypadPort = extraPortRecords({keypad.portPath()});
    const QList<PortRecord> silentPort = extraPortRecords({silent.portPath()});
    bool found = true;
    const double ask = bestOf(5, [&] {
        found = found && probePort(keypadPort.first(), keypadPort).outcome == ProbeOutcome::Keypad;
    });
    report("ask a keypad (best of 5)", ask, 50);
    bool quiet = true;
    const double wait = bestOf(3, [&] {
        quiet = quiet && probePort(silentPort.first(), silentPort).outcome == ProbeOutcome::Silent;
    });
    report("give up on a silent port (best of 3)", wait, 750);
    if (!found || !quiet) {
        std::fprintf(stderr, "bench_ports: a port did not answer as expected\n");
        return 2;
    }
    return met ? 0 : 1;
}
