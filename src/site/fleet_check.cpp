/*
 * Turns a list of door labels into one verdict per door, and those verdicts into an exit status
 * and journal entries. checkDoors first reads each door's record and groups the doors by port;
 * each port's worker thread then makes one line and runs checkOne on its doors, which reads the
 * keypad and hands the bytes to judgeDoor. The workers share the pre-sized lists of doors and
 * checks but write to different indexes, so only the progress count takes a lock. The caller
 * blocks until the last thread has ended.
 */
#include "site/fleet_check.h"

#include "history/history.h"
#include "link/serial_line.h"
#include "model/fields.h"

#include <QElapsedTimer>
#include <QThread>
#include <memory>
#include <mutex>
#include <vector>

namespace ktxqz {

namespace {

QString unreachableReason(LinkError code)
{
    switch (code) {
    case LinkError::OpenFailed:
        return QStringLiteral("the port could not be opened");
    case LinkError::SendFailed:
        return QStringLiteral("a request could not be sent");
    case LinkError::ReadFailed:
        return QStringLiteral("the keypad did not answer, or not as a keypad does");
    default:
        return QStringLiteral("the read was stopped");
    }
}

// A read that stops between two exchanges when the check is stopped.
class StoppableRead final : public TransactionProgress {
public:
    // Keeps a reference, not a copy, so the function must outlive the read. An empty function
    // never asks for a stop.
    explicit StoppableRead(const std::function<bool()>& stop) : m_stop(stop) {}
    bool stopRequested() override { return m_stop && m_stop(); }

private:
    const std::function<bool()>& m_stop;
};

DoorCheck notChecked(const DoorRecord& door)
{
    DoorCheck check;
    check.door = door.label;
    check.port = door.port;
    check.state = DoorState::NotChecked;
    check.reason = QStringLiteral("the check was stopped before the keypad was read");
    return check;
}

// Reads the door's keypad on `line` and judges it.
DoorCheck checkOne(const DoorRecord& door, SerialLine& line,
                   const std::optional<JournalEntry>& recorded, const std::function<bool()>& stop)
{
    QElapsedTimer timer;
    timer.start();
    StoppableRead progress(stop);
    const KeypadRead read = getSettings(line, progress);
    // Tested first, or an interrupted read would fall into the branches below, which report the
    // keypad as unreachable or judge it.
    if (read.result == LinkError::Interrupted)
        return notChecked(door);
    DoorCheck check;
    // A read may succeed with nothing due. With no location to compare, judgeDoor would find no
    // difference and report the door in sync, so this case counts as unreachable.
    if (!read.result.succeeded() || read.result.due() == 0) {
        check.door = door.label;
        check.port = door.port;
        check.state = DoorState::Unreachable;
        check.reason = read.result.succeeded()
                           ? QStringLiteral("the keypad reports a revision with no locations")
                           : unreachableReason(read.result.code());
    } else {
        check = judgeDoor(door, read, recorded);
    }
    check.milliseconds = timer.elapsed();
    return check;
}

// The checks of the doors on one port, one after another, on a thread of their own.
struct PortWorker {
    // Spelled as in the record of the first door that used it; later doors join the worker when
    // samePort matches.
    QString port;
    QList<int> doors; // indexes into the doors and their checks
    std::unique_ptr<QThread> thread;
};

} // namespace

QString doorStateText(DoorState state)
{
    switch (state) {
    case DoorState::InSync:
        return QStringLiteral("in sync");
    case DoorState::Drifted:
        return QStringLiteral("drifted");
    case DoorState::ChangedOutside:
        return QStringLiteral("changed outside ktx-qz");
    case DoorState::Unreachable:
        return QStringLiteral("unreachable");
    case DoorState::NotChecked:
        return QStringLiteral("not checked");
    case DoorState::NoIntendedRecord:
        break;
    }
    return QStringLiteral("no intended record");
}

// checkJournalEntry stores these strings as an entry's result, so changing one makes new journal
// lines differ from those already written.
QString doorStateKey(DoorState state)
{
    switch (state) {
    case DoorState::InSync:
        return QStringLiteral("in_sync");
    case DoorState::Drifted:
        return QStringLiteral("drifted");
    case DoorState::ChangedOutside:
        return QStringLiteral("changed_outside");
    case DoorState::Unreachable:
        return QStringLiteral("unreachable");
    case DoorState::NotChecked:
        return QStringLiteral("not_checked");
    case DoorState::NoIntendedRecord:
        break;
    }
    return QStringLiteral("no_intended_record");
}

std::optional<JournalEntry> lastRecordedState(const QList<JournalEntry>& entries,
                                              const QString& door)
{
    // Walking from the back finds the newest entry only because the list is oldest first, as
    // readJournals sorts it. The action skipped here must stay the one checkJournalEntry writes;
    // otherwise one check would become the baseline of the next, and an outside change would be
    // reported only once.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        if (it->door == door && it->state && it->action != u"check")
            return *it;
    return std::nullopt;
}

// Holds each compared keypad byte against two references: the intended image for drift and the
// recorded state for outside changes. With image 5, recorded 5 and keypad 7 the location lands in
// both lists; with recorded 7 it lands in drift alone.
DoorCheck judgeDoor(const DoorRecord& door, const KeypadRead& read,
                    const std::optional<JournalEntry>& recorded)
{
    DoorCheck check;
    check.door = door.label;
    check.port = door.port;
    check.series = QString(QLatin1Char(read.result.series())) + QLatin1Char(read.result.revision());
    check.keypad = read.bytes;
    // Every location the keypad's revision has, 100 to 103 included: none changes by itself.
    check.compared = sendLocations(read.result.revision(), true) & read.locations;
    for (int i = 0; i < kMemorySize; ++i) {
        if (!check.compared.test(std::size_t(i)))
            continue;
        const int keypad = read.bytes[std::size_t(i)];
        if (door.image[std::size_t(i)] != keypad)
            check.drift.append({i, door.image[std::size_t(i)], keypad});
        // Bytes outside the entry's stateLocations are not known values and must not count as
        // changes. An entry passed in must have a state wherever it has locations, which
        // lastRecordedState ensures by skipping entries without one.
        if (recorded && recorded->stateLocations.test(std::size_t(i)) &&
            (*recorded->state)[std::size_t(i)] != keypad)
            check.outside.append({i, (*recorded->state)[std::size_t(i)], keypad});
    }
    if (recorded) {
        check.recordedAt = recorded->time;
        check.recordedBy = recorded->station;
    }
    // An outside change outranks drift and even agreement with the record: image 7, recorded 5 and
    // keypad 7 give ChangedOutside with an empty drift list.
    check.state = !check.outside.isEmpty() ? DoorState::ChangedOutside
                  : !check.drift.isEmpty() ? DoorState::Drifted
                                           : DoorState::InSync;
    return check;
}

// The tests run in order of rank and the first match decides, so one unreachable and one drifted
// door give 3. An empty list gives 0.
int fleetCheckStatus(const QList<DoorCheck>& checks)
{
    const auto any = [&](auto predicate) {
        return std::any_of(checks.cbegin(), checks.cend(), predicate);
    };
    if (any([](const DoorCheck& c) { return c.state == DoorState::NotChecked; }))
        return 130;
    if (any([](const DoorCheck& c) { return c.state == DoorState::Unreachable; }))
        return 3;
    if (any([](const DoorCheck& c) {
            return c.state == DoorState::Drifted || c.state == DoorState::ChangedOutside;
        }))
        return 4;
    if (any([](const DoorCheck& c) { return c.state == DoorState::NoIntendedRecord; }))
        return 2;
    return 0;
}

QList<DoorCheck> checkDoors(const SiteFolder& site, QStringList labels,
                            const QList<JournalEntry>& journal, const LineMaker& makeLine,
                            const CheckWatch& watch)
{
    if (labels.isEmpty())
        labels = doorLabels(site);
    QList<DoorCheck> checks(labels.size());
    std::vector<DoorRecord> doors(std::size_t(labels.size()));
    std::vector<PortWorker> workers;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        DoorCheck& check = checks[i];
        check.door = labels.at(i);
        // A door that fails here keeps the default state NoIntendedRecord and gets no worker.
        const std::optional<DoorRecord> door = readDoor(site, labels.at(i), &check.reason);
        if (!door)
            continue;
        doors[std::size_t(i)] = *door;
        check.port = door->port;
        if (door->port.isEmpty()) {
            check.reason = QStringLiteral("the door's record names no port");
            continue;
        }
        auto worker = std::find_if(workers.begin(), workers.end(), [&](const PortWorker& w) {
            return samePort(w.port, door->port);
        });
        if (worker == workers.end())
            worker = workers.insert(workers.end(), PortWorker{door->port, {}, nullptr});
        worker->doors.append(int(i));
    }
    // The doors without a record or port are done at once.
    int done = int(labels.size());
    // With four labels, one of them without a record, the count starts at 1 and the first callback
    // reports 2 of 4. When no door gets a worker, the callback is not called at all.
    for (const PortWorker& worker : workers)
        done -= int(worker.doors.size());
    std::mutex doneLock;
    const auto doorDone = [&] {
        // Held during the callback as well as the increment, so the reported numbers rise one by
        // one; a slow callback holds up the other workers.
        const std::lock_guard lock(doneLock);
        ++done;
        if (watch.doorDone)
            watch.doorDone(done, int(labels.size()));
    };
    // Threads start only once the list of workers is complete, because each one refers to its
    // element and a later insert could move it.
    for (PortWorker& worker : workers) {
        worker.thread.reset(QThread::create([&] {
            // Made and destroyed on the worker's own thread, and reused for each of its doors in
            // turn.
            const std::unique_ptr<SerialLine> line = makeLine(worker.port);
            for (int i : worker.doors) {
                const DoorRecord& door = doors[std::size_t(i)];
                // Stop is asked again before each door, so after a stop the remaining doors are
                // marked without touching the line and still count as done.
                checks[i] =
                    watch.stop && watch.stop()
                        ? notChecked(door)
                        : checkOne(door, *line, lastRecordedState(journal, door.label), watch.stop);
                doorDone();
            }
        }));
        worker.thread->start();
    }
    // The threads use this function's locals by reference, so it must not return before they have
    // ended.
    for (PortWorker& worker : workers)
        worker.thread->wait();
    return checks;
}

JournalEntry checkJournalEntry(const DoorCheck& check)
{
    JournalEntry entry;
    entry.action = QStringLiteral("check");
    entry.door = check.door;
    entry.port = check.port;
    entry.series = check.series;
    entry.result = doorStateKey(check.state);
    entry.error = check.reason;
    entry.changes = check.drift;
    // Without a read the entry carries no state, rather than one full of zeros.
    if (check.keypad) {
        entry.state = check.keypad;
        entry.stateLocations = check.compared;
    }
    return entry;
}

} // namespace ktxqz
