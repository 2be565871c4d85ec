// The drift check of a site's doors against simulated keypads, each with its memory file:
//   - false drifts: checks of 8 unchanged keypads (no door may be reported anything but in sync);
//   - single-byte changes: each of the 38 locations on each of 8 keypads changed, one at a time,
//     through the keypad's memory file (outside the tool), each to be found and reported as
//     changed outside ktx-qz at exactly that location;
//   - concurrency: two stations appending 1,000 journal entries each into one folder at once,
//     then two git clones that each add entries merged (needs git);
//   - speed: a check of 8 doors at once against one get, on keypads paced at 9600 bit/s.
//
//   bench_site [checks] [timing-runs]     (defaults 1000 and 3)
//
// Targets: 0 false drifts, 304 of 304 changes found as changed outside ktx-qz, 0 entries lost
// or damaged, a merge without a conflict, 8 doors in at most 1.2 x one get. Exits 1 when one
// is missed.
#include "link/line_factory.h"
#include "model/fields.h"
#include "sim/keypad_memory.h"
#include "sim/keypad_simulator.h"
#include "site/fleet_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace ktxqz;

namespace {

constexpr int kDoors = 8;
constexpr double kRatioTarget = 1.2;

LineMaker lines()
{
    return [](const QString& port) { return makeSerialLine(port); };
}

Image intendedImage(int door)
{
    Image image = DefaultImage;
    image[6] = std::uint8_t(10 + door);
    return image;
}

// Eight doors with their keypads holding what was intended, and the journal's record of the
// send that put it there.
struct Site {
    QTemporaryDir dir;
    SiteFolder folder{dir.filePath(QStringLiteral("site"))};
    std::vector<std::unique_ptr<sim::KeypadSimulator>> keypads;
    QStringList memoryFiles;

    bool open(bool paced)
    {
        Journal journal(folder, QStringLiteral("bench"));
        for (int i = 0; i < kDoors; ++i) {
            sim::SimulatorOptions options;
            options.pace = paced;
            options.memory = intendedImage(i);
            options.memoryFile = dir.filePath(QStringLiteral("memory-%1.txt").arg(i));
            memoryFiles << options.memoryFile;
            keypads.push_back(std::make_unique<sim::KeypadSimulator>(options));
            if (!keypads.back()->start())
                return false;
            DoorRecord door{QString::number(i + 1), keypads.back()->portPath(), intendedImage(i)};
            JournalEntry sent;
            sent.action = QStringLiteral("send");
            sent.door = door.label;
            sent.state = door.image;
            sent.stateLocations = sendLocations('a', true);
            if (saveDoor(folder, door) || journal.append(sent))
                return false;
        }
        return true;
    }
};

// `checks` checks of the unchanged doors: how many doors were reported other than in sync.
int falseDrifts(Site& site, int checks)
{
    const QList<JournalEntry> journal = readJournals(site.folder);
    int wrong = 0;
    for (int run = 0; run < checks; ++run)
        for (const DoorCheck& check : checkDoors(site.folder, {}, journal, lines()))
            wrong += check.state != DoorState::InSync;
    return wrong;
}

// Each location of each keypad changed through its memory file: how many were found as changed
// outside ktx-qz at exactly that location.
int singleByteChanges(Site& site, int& tried)
{
    const QList<JournalEntry> journal = readJournals(site.folder);
    int found = 0;
    tried = 0;
    for (int door = 0; door < kDoors; ++door)
        for (int location = 0; location < kMemorySize; ++location) {
            if (!IsLocationPresent(location, 'a'))
                continue;
            ++tried;
            Image changed = intendedImage(door);
            changed[std::size_t(location)] ^= 0x01;
            sim::writeMemoryFile(site.memoryFiles.at(door), changed);
            const QList<DoorCheck> checks =
                checkDoors(site.folder, {QString::number(door + 1)}, journal, lines());
            const DoorCheck& check = checks.first();
            const LocationChange expected{location, intendedImage(door)[std::size_t(location)],
                                          changed[std::size_t(location)]};
            found += check.state == DoorState::ChangedOutside &&
                     check.outside == QList<LocationChange>{expected} &&
                     check.drift == QList<LocationChange>{expected};
            sim::writeMemoryFile(site.memoryFiles.at(door), intendedImage(door));
        }
    return found;
}

// Two stations appending `count` entries each at once: entries lost or damaged.
int concurrentStations(int count, qint64& took)
{
    QTemporaryDir dir;
    const SiteFolder site(dir.path());
    std::vector<std::unique_ptr<QThread>> stations;
    QElapsedTimer clock;
    clock.start();
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        stations.emplace_back(QThread::create([site, name, count] {
            Journal journal(site, name);
            for (int i = 0; i < count; ++i) {
                JournalEntry entry;
                entry.action = QStringLiteral("get");
                entry.port = QString::number(i);
                journal.append(entry);
            }
        }));
        stations.back()->start();
    }
    for (auto& station : stations)
        station->wait();
    took = clock.elapsed();
    int skipped = 0;
    const qsizetype read = readJournals(site, &skipped).size();
    return int(2 * count - read) + skipped;
}

int git(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"),
                  QStringList{"-c", "user.name=bench", "-c", "user.email=bench@example.org"} +
                      arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
               ? process.exitCode()
               : -1;
}

// Two clones of one site, each adding `count` entries in two runs, merged: the entries the
// merged site reads, or -1 when git failed or the merge conflicted.
int mergedClones(int count)
{
    QTemporaryDir dir;
    const QString origin = dir.filePath(QStringLiteral("origin"));
    QDir().mkpath(origin);
    if (git(origin, {"init", "-q"}) != 0 ||
        saveDoor(SiteFolder(origin), DoorRecord{QStringLiteral("1"), {}, DefaultImage}) ||
        git(origin, {"add", "."}) != 0 || git(origin, {"commit", "-qm", "doors"}) != 0)
        return -1;
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        if (git(dir.path(), {"clone", "-q", origin, name}) != 0)
            return -1;
        for (int run = 0; run < 2; ++run) {
            Journal journal(SiteFolder(dir.filePath(name)), name);
            for (int i = 0; i < count / 2; ++i) {
                JournalEntry entry;
                entry.action = QStringLiteral("send");
                entry.door = QStringLiteral("1");
                journal.append(entry);
            }
        }
        if (git(dir.filePath(name), {"add", "."}) != 0 ||
            git(dir.filePath(name), {"commit", "-qm", name}) != 0)
            return -1;
    }
    if (git(dir.filePath("b"), {"pull", "-q", "--no-rebase", "--no-edit", dir.filePath("a")}) != 0)
        return -1;
    return int(readJournals(SiteFolder(dir.filePath("b"))).size());
}

// The best of `runs`: one get of one paced keypad, and a check of 8 paced doors at once.
bool timing(int runs, qint64& oneGet, qint64& eightDoors)
{
    Site site;
    if (!site.open(true))
        return false;
    const QList<JournalEntry> journal = readJournals(site.folder);
    oneGet = eightDoors = -1;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const auto line = makeSerialLine(site.keypads.front()->portPath());
        TransactionProgress progress;
        if (!getSettings(*line, progress).result.succeeded())
            return false;
        const qint64 get = clock.elapsed();
        clock.restart();
        const QList<DoorCheck> checks = checkDoors(site.folder, {}, journal, lines());
        const qint64 check = clock.elapsed();
        if (std::any_of(checks.cbegin(), checks.cend(),
                        [](const DoorCheck& c) { return c.state != DoorState::InSync; }))
            return false;
        oneGet = oneGet < 0 ? get : std::min(oneGet, get);
        eightDoors = eightDoors < 0 ? check : std::min(eightDoors, check);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int checks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    bool met = true;

    Site site;
    if (!site.open(false)) {
        std::fprintf(stderr, "bench_site: the simulated keypads could not be set up\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    const int wrong = falseDrifts(site, checks);
    std::printf("false drifts: %d in %d checks of %d unchanged doors (%lld ms)\n", wrong, checks,
                kDoors, static_cast<long long>(clock.elapsed()));
    met = met && wrong == 0;
    int tried = 0;
    clock.restart();
    const int found = singleByteChanges(site, tried);
    std::printf("single-byte changes found as changed outside ktx-qz: %d of %d (%lld ms)\n", found,
                tried, static_cast<long long>(clock.elapsed()));
    met = met && found == tried;

    qint64 took = 0;
    const int lost = concurrentStations(1000, took);
    std::printf("two stations x 1000 entries at once: %d lost or damaged (%lld ms)\n", lost,
                static_cast<long long>(took));
    met = met && lost == 0;
    const int merged = mergedClones(1000);
    std::printf("two git clones x 1000 entries merged: %s\n",
                merged < 0 ? "git failed or the merge conflicted"
                           : qPrintable(QStringLiteral("%1 entries read").arg(merged)));
    met = met && merged == 2000;

    qint64 oneGet = 0, eightDoors = 0;
    if (!timing(runs, oneGet, eightDoors)) {
        std::fprintf(stderr, "bench_site: the paced keypads could not be read\n");
        return 1;
    }
    const double ratio = double(eightDoors) / double(oneGet);
    std::printf("one get %lld ms, check of %d doors %lld ms: %.2f x (target %.1f x)\n",
                static_cast<long long>(oneGet), kDoors, static_cast<long long>(eightDoors), ratio,
                kRatioTarget);
    met = met && ratio <= kRatioTarget;
    return met ? 0 : 1;
}
