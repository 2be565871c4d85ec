// The one guarded write to a keypad, which the window's Send, Reset and Restore Backup and the
// command-line tool's send, reset and restore all run: read the keypad and keep that read as a
// backup, enter the write in the audit log as started, write, read the keypad back and compare
// bytes, and enter the result. The callers only word the messages.
//
// Nothing here knows about widgets or threads: a GuardedWrite works on the line and observer it
// is given, on the thread that calls run(), so one can run per port at once.
#pragma once

#include "history/audit_log.h"
#include "history/backup_file.h"
#include "history/history.h"
#include "link/transactions.h"
#include "model/tables.h"

#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

namespace ktxqz {

class SerialLine;

enum class WriteAction { Send, Reset, Restore };
// "send", "reset", "restore": the audit log's name of the action.
QString writeActionName(WriteAction action);

// The steps of a guarded write, in order.
enum class WriteStep { Backup, Write, ReadBack };

// What the caller shows while a guarded write runs.
struct WriteRequest;

class WriteObserver {
public:
    virtual ~WriteObserver() = default;
    // What the transaction of `step` shows its progress in and asks whether to stop; it lives
    // until that transaction has been concluded.
    virtual std::unique_ptr<TransactionProgress> stepProgress(WriteStep step) = 0;
    // Called when the transaction of `step` has ended and the port has closed, while its
    // progress still stands: the window shows a failure's message here.
    virtual void concluded(WriteStep step, LinkError code) = 0;
    // The image a send writes (and a restore of a backup that records only values), asked just
    // before the write step, nothing yet logged: by default the request's. The window stores the
    // value being typed first and gives its MemoryImage. No image gives the write up, not
    // started.
    virtual std::optional<Image> imageToSend(const WriteRequest& request);
    // Asked between two steps: true ends the write there, as an interruption.
    virtual bool stopRequested() { return false; }
    // The backup was kept in `path`, and the write goes on.
    virtual void backupKept(const QString& path) { Q_UNUSED(path); }
    // A restore of exact bytes found a keypad of another series or revision than `backup`'s,
    // before anything was written: true writes the locations both have all the same, false
    // writes nothing (OtherKeypad). A caller that does not say refuses.
    virtual bool acceptOtherKeypad(const KeypadBackup& backup, char series, char revision)
    {
        Q_UNUSED(backup);
        Q_UNUSED(series);
        Q_UNUSED(revision);
        return false;
    }
};

struct WriteRequest {
    WriteAction action = WriteAction::Send;
    QString port;    // as the caller names it, for the backup and the audit log
    QString program; // "ktx-qz" or "ktx-qz-cli"
    QString file;    // the settings file sent or the backup restored
    // With a site folder: the station's name and the door written (empty when none was
    // named), kept in the backup and the audit log.
    QString station;
    QString door;
    bool backup = true;
    bool verify = true;        // send, restore: read back and compare
    bool undocumented = false; // send: locations 100 and above too
    // A restore of a backup with exact bytes writes those bytes. Otherwise a send (and the
    // restore of a backup of an older version, which records only values) writes an image.
    std::optional<KeypadBackup> exact;
    // The image a send (or such a restore of values) writes, unless the observer gives another
    // (the window's, once the value being typed has been stored).
    std::optional<Image> image;
    // A line whose far end closed the connection during the read-back (a network keypad) is
    // opened once more and read back again: nothing more is written, and that read decides.
    bool reconnectReadBack = false;
    // What tells the keypad apart in the audit log (a production run's row, adapter,
    // operator...); the write adds the SHA-256 of the backup file and of the read-back.
    QJsonObject identity;
};

struct WriteOutcome {
    enum class Status {
        Done,          // written and, when asked, read back holding what was written
        NotStarted,    // given up before any exchange (the view said why)
        LinkFailed,    // the transaction of `step` failed: `result` has its code
        BackupNotKept, // read, but the backup could not be saved: nothing was written
        NoLocations,   // the keypad reported a revision that has no locations
        Interrupted,   // stopped between two exchanges of `step`
        Mismatch,      // written, but the read-back found `differing` locations otherwise
        OtherKeypad,   // a restore of another series or revision that the observer declined:
                       // read and backed up, nothing written
    };
    Status status = Status::Done;
    WriteStep step = WriteStep::Backup;
    TransactionResult result = TransactionResult::notStarted(); // of `step`

    QString backupPath;          // the backup taken; empty without one
    QString backupError;         // BackupNotKept: why
    std::optional<Image> before; // the keypad as the backup read it
    QString series;              // "1a" as the keypad reported it; empty when it never did
    char revision = 0;           // the revision the write went by
    Image image{};               // what was written, at `locations`
    LocationSet locations;       // the locations the write was to write
    int written = 0;             // of them, confirmed by the keypad (a reset counts as all)
    int due = 0;
    // The write failed with a request sent and not answered: the keypad may have taken it, so
    // the location after the `written` ones may hold its new value too. No one can know.
    bool inFlight = false;
    std::optional<Image> after; // the read-back
    QList<int> differing;       // Mismatch: where `after` differs from `image`
    int compared = 0;           // how many locations the read-back compared
    QString auditError;         // the audit log could not be written: why (the write went on)
    QString reconnectedAfter;   // the read-back was read again after this drop of the line
};

// What the keypad holds after a guarded write, as far as anyone can know: the one answer the
// command-line tool, the window, the production run's summary and report and the audit log
// give. Once a request has gone out, it is never Old.
enum class KeypadHolds {
    Old,      // nothing was sent to it
    New,      // every location due was confirmed
    Mixed,    // some were confirmed, or one was sent and not confirmed (WriteOutcome::inFlight)
    ReadBack, // what the read-back found
};
KeypadHolds keypadHolds(const WriteOutcome& outcome);
// The same as bytes: the read-back's, or else `unread` (what the keypad held before, as far as
// the caller knows it) with the locations the keypad confirmed written.
Image keypadImage(const WriteOutcome& outcome, const Image& unread);
// The same in words: "its old values", "the new values", "the new values (read back and
// compared)", "what the read-back found", "a mix of old and new values (9 of 34 locations
// written)" or, with a request in flight, "... (9 of 34 locations confirmed; the next location
// may also have been written)".
QString keypadHoldsText(const WriteOutcome& outcome);

class GuardedWrite {
public:
    GuardedWrite(SerialLine& line, WriteObserver& observer, History history = History(),
                 QString auditLog = auditLogPath());

    WriteOutcome run(const WriteRequest& request);

private:
    // The steps of run(), in order; each false ends the write there, its outcome said.
    bool backUp(const WriteRequest& request, WriteOutcome& outcome);
    std::optional<AuditEntry> startWrite(const WriteRequest& request, WriteOutcome& outcome,
                                         Image& image);
    bool write(const WriteRequest& request, const Image& image, WriteOutcome& outcome,
               AuditEntry& entry, QString* error);
    void readBack(const WriteRequest& request, WriteOutcome& outcome, QString* error);

    TransactionResult transact(const WriteRequest& request, const Image& image,
                               const WriteOutcome& outcome);
    void tally(const WriteRequest& request, const Image& image, WriteOutcome& outcome) const;
    // A complete read of the keypad for `step`: its bytes, or nothing with the outcome said.
    std::optional<Image> readKeypad(WriteStep step, WriteOutcome& outcome);
    void logResult(AuditEntry entry, WriteOutcome& outcome, const WriteRequest& request,
                   const QString& error);
    void append(const AuditEntry& entry, WriteOutcome& outcome);

    SerialLine& m_line;
    WriteObserver& m_observer;
    History m_history;
    QString m_auditLog;
};

// Keeps a plain read (a Get) in the history, with the door it was read for when one was
// named: the file's path, or nothing with why in `error`.
std::optional<QString> keepRead(const Image& read, char series, char revision, const QString& port,
                                QString* error = nullptr, const History& history = History(),
                                const QString& door = QString());

} // namespace ktxqz
