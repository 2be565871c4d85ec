// The soak of a production run: cycle after cycle, several simulated keypads with random
// faults (silent, garbage, forget, hang-up) plugged in in random order, each given values of
// its own. After each cycle every keypad is checked against the run's own account: every
// keypad has a finished row, a row that says pass names a keypad holding exactly its values,
// no keypad holds values meant for another, and every failure says its step and why. The test
// runs a short one; bench_program the long one.
#pragma once

#include "model/fields.h"
#include "model/tables.h"
#include "production/program_run.h"
#include "sim/keypad_simulator.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

struct SoakFigures {
    int keypads = 0;
    int passed = 0;
    int failed = 0;
    int faulted = 0;          // keypads given a fault
    int misassigned = 0;      // keypads holding values meant for another keypad
    int unverifiedPasses = 0; // rows that say pass for a keypad not holding its values
    int unaccounted = 0;      // keypads without a finished row, failures without step or reason
    qint64 milliseconds = 0;
};

inline SoakFigures runSoak(int cycles, int keypads, unsigned seed, bool pace = false)
{
    using namespace ktxqz;
    std::mt19937 random(seed);
    static constexpr const char* kFaults[] = {"silent", "garbage", "forget", "hangup"};
    SoakFigures figures;
    QElapsedTimer clock;
    clock.start();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        std::vector<std::unique_ptr<sim::KeypadSimulator>> simulators;
        std::vector<production::KeypadJob> jobs;
        for (int i = 0; i < keypads; ++i) {
            sim::SimulatorOptions options;
            options.pace = pace;
            if (random() % 2 == 0) {
                // A request from the backup's first read to the read-back's last.
                const QString text = QStringLiteral("%1@%2")
                                         .arg(QLatin1String(kFaults[random() % 4]))
                                         .arg(2 + int(random() % 110));
                options.faults.push_back(*sim::parseFault(text));
                ++figures.faulted;
            }
            auto simulator = std::make_unique<sim::KeypadSimulator>(options);
            if (!simulator->start())
                return figures;
            production::KeypadJob job;
            job.port = simulator->portPath();
            job.label = QStringLiteral("keypad %1.%2").arg(cycle).arg(i);
            job.image = DefaultImage;
            // Values no two keypads of the cycle share, none of them the factory default.
            job.image[7] = std::uint8_t(1 + i);
            job.image[6] = std::uint8_t(50 + cycle % 50);
            simulators.push_back(std::move(simulator));
            jobs.push_back(job);
        }
        // Plugged in in random order, a little apart.
        std::vector<int> order(static_cast<std::size_t>(keypads));
        for (int i = 0; i < keypads; ++i)
            order[std::size_t(i)] = i;
        std::shuffle(order.begin(), order.end(), random);
        production::ProgramRun run({});
        for (int i : order) {
            run.add(jobs[std::size_t(i)]);
            QThread::msleep(random() % 20);
        }
        while (!run.allFinished())
            run.waitForChange(1000);

        const QList<production::KeypadStatus> statuses = run.statuses();
        figures.keypads += keypads;
        figures.unaccounted += keypads - int(statuses.size());
        for (int i = 0; i < keypads; ++i) {
            const Image held = simulators[std::size_t(i)]->memory();
            const QString port = simulators[std::size_t(i)]->portPath();
            // Which job's values the keypad holds, by the mark only its job carries.
            for (int j = 0; j < keypads; ++j)
                if (j != i && held[7] == jobs[std::size_t(j)].image[7])
                    ++figures.misassigned;
            const auto row = std::find_if(statuses.begin(), statuses.end(),
                                          [&](const auto& s) { return s.job.port == port; });
            if (row == statuses.end() || !row->finished()) {
                ++figures.unaccounted;
                continue;
            }
            if (row->state == production::KeypadState::Passed) {
                ++figures.passed;
                bool holds = true;
                for (int l = 0; l < kUndocumentedFrom; ++l)
                    if (IsLocationPresent(l, 'a') &&
                        held[std::size_t(l)] != row->job.image[std::size_t(l)])
                        holds = false;
                if (!holds || row->job.image != jobs[std::size_t(i)].image)
                    ++figures.unverifiedPasses;
            } else {
                ++figures.failed;
                // Its step is always named (a WriteStep); the reason must be too.
                if (row->error.isEmpty())
                    ++figures.unaccounted;
            }
        }
    }
    figures.milliseconds = clock.elapsed();
    return figures;
}
