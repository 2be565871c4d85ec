// The drift check of a site's doors: each door's keypad read now (never from a record of an
// earlier read), compared with the door's intended configuration and with the state the
// journal last recorded for it. Only the locations the keypad's revision has (100 to 103
// included) are compared, and nothing the keypad holds changes by itself, so an unchanged keypad is
// never reported drifted.
#pragma once

#include "link/transactions.h"
#include "site/door_record.h"
#include "site/journal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace ktxqz {

class SerialLine;

enum class DoorState {
    InSync,           // the keypad holds the intended configuration
    Drifted,          // it does not: `drift` says where
    ChangedOutside,   // it differs from what the journal last recorded, and no entry says why
    Unreachable,      // the keypad could not be read: `reason` says why
    NoIntendedRecord, // the door has no record (or no port) to check against
    NotChecked,       // the check was stopped before this door's keypad had been read
};
// "in sync", "drifted", "changed outside ktx-qz", "unreachable", "no intended record", "not
// checked".
QString doorStateText(DoorState state);
// "in_sync", "drifted", "changed_outside", "unreachable", "no_intended_record", "not_checked".
QString doorStateKey(DoorState state);

struct DoorCheck {
    QString door;
    QString port;
    DoorState state = DoorState::NoIntendedRecord;
    QString reason;                // Unreachable, NoIntendedRecord: why
    QString series;                // "1a" as the keypad said it
    QList<LocationChange> drift;   // intended → keypad
    QList<LocationChange> outside; // ChangedOutside: last recorded → keypad
    QDateTime recordedAt;          // the journal entry the keypad was compared with
    QString recordedBy;            // and its station
    std::optional<Image> keypad;   // what was read
    LocationSet compared;
    qint64 milliseconds = 0; // how long the read took
};

// The newest entry of `door` that recorded what its keypad held after a get, verify, send,
// reset or restore. A check's own entries never count: a check sees, it explains nothing.
std::optional<JournalEntry> lastRecordedState(const QList<JournalEntry>& entries,
                                              const QString& door);

// Judges a door from a read of its keypad that succeeded.
DoorCheck judgeDoor(const DoorRecord& door, const KeypadRead& read,
                    const std::optional<JournalEntry>& recorded);

// The exit status of a check: 130 when it was stopped before every door was read (as a shell
// reports Ctrl-C), else 3 when a door is unreachable, else 4 when one has drifted or changed
// outside the tool, else 2 when one has no intended record, else 0.
int fleetCheckStatus(const QList<DoorCheck>& checks);

using LineMaker = std::function<std::unique_ptr<SerialLine>(const QString& port)>;

// What a check tells whoever runs it while it runs, and asks of them. Both are called from the
// port workers' threads; `doorDone` one call at a time.
struct CheckWatch {
    // A door's check has ended: `done` of `total` doors so far.
    std::function<void(int done, int total)> doorDone;
    // True stops the check: the read in hand ends after the exchange in flight, no other door
    // is read, and the doors not read are NotChecked.
    std::function<bool()> stop;
};

// Checks the doors `labels` (every door with a record when empty), one worker per port; doors on
// one port are read one after another. Each check in `labels`' order.
QList<DoorCheck> checkDoors(const SiteFolder& site, QStringList labels,
                            const QList<JournalEntry>& journal, const LineMaker& makeLine,
                            const CheckWatch& watch = {});

// The journal's entry for a check: the state read, the drift as its changes.
JournalEntry checkJournalEntry(const DoorCheck& check);

} // namespace ktxqz
