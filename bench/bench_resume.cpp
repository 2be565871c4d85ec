// A production run that is killed and resumed until done: ktx-qz-cli program --watch on 8 bays
// of simulated keypads (paced at 9600 bit/s) plugged in and out, a values CSV of 200 rows, the tool
// killed (SIGKILL) at 50 random moments and resumed each time; separately, keypads pulled out
// mid-write. Then every keypad is held against the rows (each row on exactly one keypad, verified,
// none twice, none skipped), the report against the audit log, and report verify against the report
// and 100 altered copies. Last, resume's own cost: settling a row in hand (one read of one paced
// keypad) as a ratio to a get.
//
//   bench_resume [bays] [rows] [kills] [unplugs-mid-write] [seed]   (defaults 8 200 50 0 1)
//
// Exits 1 when a goal is missed.
#include "link/line_factory.h"
#include "link/transaction_progress.h"
#include "link/transactions.h"
#include "production/run_journal.h"
#include "resume_soak.h"
#include "sim/keypad_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace ktxqz;

namespace {

constexpr double kSettleTarget = 1.1;

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// A get of a paced keypad and the settling read of a row in hand on it, each timed `runs`
// times; their medians in milliseconds.
std::pair<qint64, qint64> settleCost(int runs)
{
    sim::SimulatorOptions options;
    options.pace = true;
    sim::KeypadSimulator keypad(options);
    if (!keypad.start())
        return {-1, -1};
    Image row = DefaultImage;
    row[6] = 30;
    std::vector<qint64> gets;
    std::vector<qint64> settles;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const auto line = makeSerialLine(keypad.portPath());
        TransactionProgress progress;
        if (!getSettings(*line, progress).result.succeeded())
            return {-1, -1};
        gets.push_back(clock.elapsed());
        clock.restart();
        production::readAndSettle(keypad.portPath(), row, DefaultImage, false);
        settles.push_back(clock.elapsed());
    }
    return {median(gets), median(settles)};
}

int argument(int argc, char** argv, int index, int fallback)
{
    return argc > index ? std::atoi(argv[index]) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    // The tool's history and audit log in a home of the bench's own.
    qputenv("HOME", QFile::encodeName(folder.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("home/data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("home/config"))));
    ResumeSoakOptions options;
    options.cli = QStringLiteral(KTXQZ_CLI_PATH);
    options.folder = folder.path();
    options.auditLog = folder.filePath(QStringLiteral("home/data/Vantrel/KTX-QZ/audit.jsonl"));
    options.bays = argument(argc, argv, 1, 8);
    options.rows = argument(argc, argv, 2, 200);
    options.kills = argument(argc, argv, 3, 50);
    options.unplugsMidWrite = argument(argc, argv, 4, 0);
    options.seed = unsigned(argument(argc, argv, 5, 1));
    options.pace = true;
    const ResumeSoakFigures f = ResumeSoak(options).run();
    if (!f.refused.isEmpty())
        std::printf("the tool refused a run: %s\n", qPrintable(f.refused));
    std::printf("soak: %d bays, %d rows, %d runs (%d killed), %d keypads plugged in, %d pulled "
                "out mid-write, %.1f s%s\n",
                options.bays, options.rows, f.runs, f.kills, f.keypads, f.unplugsMidWrite,
                double(f.milliseconds) / 1000.0, f.timedOut ? " (TIMED OUT)" : "");
    std::printf("rows on exactly one keypad: %d of %d; written twice: %d; skipped: %d; keypads "
                "pulled out mid-write holding part of a row: %d, the whole row (unverified, "
                "reported failed): %d\n",
                f.rowsOnOne, options.rows, f.writtenTwice, f.skipped, f.partial, f.pulledWhole);
    std::printf("report: rows passed twice %d, report and audit log disagreeing on %d rows, %d "
                "rows settled by a read on resume; report verify %s, %d of %d altered copies "
                "failed it\n",
                f.passedTwice, f.auditMismatches, f.settled, f.verifyPasses ? "passes" : "FAILS",
                f.alteredCaught, f.altered);
    const auto [get, settle] = settleCost(5);
    const double ratio = get > 0 ? double(settle) / double(get) : 99.0;
    std::printf("settling a row in hand: %lld ms, a get %lld ms: %.3f (goal: at most %.1f)\n",
                static_cast<long long>(settle), static_cast<long long>(get), ratio, kSettleTarget);
    const bool met = !f.timedOut && f.refused.isEmpty() && f.rowsOnOne == options.rows &&
                     f.writtenTwice == 0 && f.skipped == 0 && f.passedTwice == 0 &&
                     f.auditMismatches == 0 && f.verifyPasses && f.alteredCaught == f.altered &&
                     ratio <= kSettleTarget;
    return met ? 0 : 1;
}
