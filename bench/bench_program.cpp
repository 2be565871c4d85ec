// A production run against paced simulated keypads (9600 bit/s wire time): 1, 2, 4 and 8
// keypads programmed at once (backup, send, read-back each), as a ratio to one keypad's send
// (the same three steps through one guarded write); then a long soak of runs with random
// faults and plug order, checked keypad by keypad.
//
//   bench_program [runs] [soak-cycles] [soak-keypads]     (defaults 3, 50 and 4)
//
// Target: 8 keypads in at most 1.2 x the time of one send. Exits 1 when it is missed or when
// the soak finds a keypad misassigned, a pass not verified or a keypad not accounted for.
#include "link/line_factory.h"
#include "production/program_run.h"
#include "production_soak.h"
#include "session/guarded_write.h"
#include "sim/keypad_simulator.h"
#include "version/application_identity.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace ktxqz;

namespace {

constexpr double kRatioTarget = 1.2;

class QuietObserver final : public WriteObserver {
public:
    std::unique_ptr<TransactionProgress> stepProgress(WriteStep) override
    {
        return std::make_unique<TransactionProgress>();
    }
    void concluded(WriteStep, LinkError) override {}
};

Image programmedImage()
{
    Image image = DefaultImage;
    image[6] = 77;
    image[7] = 5;
    return image;
}

// One keypad's send: backup, send, read-back, as ktx-qz-cli send runs it. -1 on failure.
qint64 oneSend()
{
    sim::SimulatorOptions options;
    options.pace = true;
    sim::KeypadSimulator keypad(options);
    if (!keypad.start())
        return -1;
    const auto line = makeSerialLine(keypad.portPath());
    QuietObserver observer;
    GuardedWrite write(*line, observer);
    WriteRequest request;
    request.port = keypad.portPath();
    request.image = programmedImage();
    QElapsedTimer clock;
    clock.start();
    const WriteOutcome outcome = write.run(request);
    const qint64 took = clock.elapsed();
    return outcome.status == WriteOutcome::Status::Done ? took : -1;
}

// `count` keypads at once: the time, and how many keypads did not pass (each said).
qint64 manyAtOnce(int count, int& failures)
{
    std::vector<std::unique_ptr<sim::KeypadSimulator>> keypads;
    sim::SimulatorOptions options;
    options.pace = true;
    for (int i = 0; i < count; ++i) {
        keypads.push_back(std::make_unique<sim::KeypadSimulator>(options));
        if (!keypads.back()->start())
            return -1;
    }
    QElapsedTimer clock;
    clock.start();
    production::ProgramRun run({});
    for (const auto& keypad : keypads) {
        production::KeypadJob job;
        job.port = keypad->portPath();
        job.image = programmedImage();
        run.add(job);
    }
    while (!run.allFinished())
        run.waitForChange(1000);
    const qint64 took = clock.elapsed();
    for (const production::KeypadStatus& status : run.statuses())
        if (status.state != production::KeypadState::Passed) {
            ++failures;
            std::printf("  %s: failed at %s: %s\n", qPrintable(status.job.port),
                        qPrintable(production::stepText(status.step)), qPrintable(status.error));
        }
    return took;
}

qint64 median(std::vector<qint64> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? -1 : times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    // The backups and the audit log of thousands of writes go to a folder of the bench's own.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QCoreApplication app(argc, argv);
    applyApplicationIdentity();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int cycles = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;
    const int soakKeypads = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;
    bool ok = true;

    std::vector<qint64> sends;
    for (int i = 0; i < runs; ++i)
        if (const qint64 t = oneSend(); t >= 0)
            sends.push_back(t);
    const qint64 one = median(sends);
    if (one < 0) {
        std::printf("one send failed\n");
        return 1;
    }
    std::printf("%-10s %10s %8s %9s %8s\n", "keypads", "median ms", "ratio", "failures", "target");
    std::printf("%-10s %10lld %8s %9d %8s\n", "one send", static_cast<long long>(one), "1.000",
                runs - int(sends.size()), "");
    for (int count : {1, 2, 4, 8}) {
        std::vector<qint64> times;
        int failures = 0;
        for (int i = 0; i < runs; ++i)
            times.push_back(manyAtOnce(count, failures));
        const qint64 took = median(times);
        const double ratio = double(took) / double(one);
        const bool met = count != 8 || ratio <= kRatioTarget;
        ok = ok && met;
        std::printf("%-10d %10lld %8.3f %9d %8s\n", count, static_cast<long long>(took), ratio,
                    failures, count == 8 ? (met ? "met" : "MISSED") : "");
    }

    if (cycles > 0) {
        const SoakFigures soak = runSoak(cycles, soakKeypads, 7u);
        std::printf("\nsoak: %d cycles x %d keypads in %.1f s: %d passed, %d failed (%d given a "
                    "fault); misassigned %d, passes not verified %d, not accounted for %d\n",
                    cycles, soakKeypads, double(soak.milliseconds) / 1000.0, soak.passed,
                    soak.failed, soak.faulted, soak.misassigned, soak.unverifiedPasses,
                    soak.unaccounted);
        ok = ok && soak.misassigned == 0 && soak.unverifiedPasses == 0 && soak.unaccounted == 0 &&
             soak.passed + soak.failed == cycles * soakKeypads;
    }
    return ok ? 0 : 1;
}
