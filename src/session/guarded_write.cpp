/*
 * Drives one keypad write from the first read to the closing log entry, passing a single
 * WriteOutcome through every stage. Each transaction overwrites its step and result, while the
 * bytes of the backup read, the locations and the counts stay for later stages: an exact restore
 * is given the backup read, and the revision the write reports picks the locations that are
 * counted and compared. A stage that gives up leaves its status there and ends the sequence. The
 * audit log gets a started entry before the write transaction and a closing one with the same id,
 * so giving up earlier logs nothing. The free functions turn an outcome into what the keypad now
 * holds, as a state, bytes or words.
 */
#include "session/guarded_write.h"

#include "history/compare.h"
#include "link/link_error.h"
#include "link/serial_line.h"
#include "model/digest.h"
#include "model/fields.h"
#include "model/settings_model.h"

#include <QScopeGuard>

namespace ktxqz {

namespace {

BackupReason reasonFor(WriteAction action)
{
    switch (action) {
    case WriteAction::Send:
        return BackupReason::Send;
    case WriteAction::Reset:
        return BackupReason::Reset;
    case WriteAction::Restore:
        return BackupReason::Restore;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when an action is added without a case.
    return BackupReason::Read;
}

// The locations an exact restore writes to a keypad of `revision`.
LocationSet restoreLocations(const KeypadBackup& backup, char revision)
{
    // Takes the intersection: a location the backup recorded but this revision lacks is dropped,
    // and one the backup did not record is left alone. The size of this set later becomes the
    // number of locations due.
    LocationSet set;
    for (int i = 0; i < kMemorySize; ++i)
        set.set(std::size_t(i),
                backup.locations.test(std::size_t(i)) && IsLocationPresent(i, revision));
    return set;
}

// The backup a restore of exact bytes writes; null for every other write.
const KeypadBackup* restoredExactly(const WriteRequest& request)
{
    // The pointer goes into the request itself, so it is good only while the request lives
    // unchanged. A Restore without exact bytes gives null too, and from there on takes the same
    // path as a send.
    return request.action == WriteAction::Restore && request.exact ? &*request.exact : nullptr;
}

} // namespace

QString writeActionName(WriteAction action)
{
    switch (action) {
    case WriteAction::Send:
        return QStringLiteral("send");
    case WriteAction::Reset:
        return QStringLiteral("reset");
    case WriteAction::Restore:
        return QStringLiteral("restore");
    }
    return {};
}

// Rebuilds the keypad's bytes without asking it again. With locations 0, 2 and 5 due and 2
// written, bytes 0 and 2 come from the outcome's image and byte 5 stays as in `unread`. A location
// still in flight also keeps its old byte here, although the keypad may have taken the new one.
Image keypadImage(const WriteOutcome& outcome, const Image& unread)
{
    if (outcome.after)
        return *outcome.after;
    // The first `written` locations of those due, in ascending order as a write goes.
    Image now = unread;
    int written = outcome.written;
    for (int i = 0; i < kMemorySize && written > 0; ++i)
        if (outcome.locations.test(std::size_t(i))) {
            now[std::size_t(i)] = outcome.image[std::size_t(i)];
            --written;
        }
    return now;
}

// The order of the tests matters. A read-back outranks any count, and at the backup step the
// counts say nothing yet because no write has begun. The test for a positive due keeps an empty
// write, 0 of 0, from passing as New. With 34 due, 9 written gives Mixed, and so does 0 written
// with a request in flight.
KeypadHolds keypadHolds(const WriteOutcome& outcome)
{
    if (outcome.after)
        return KeypadHolds::ReadBack;
    if (outcome.step == WriteStep::Backup || !outcome.result.started())
        return KeypadHolds::Old;
    if (outcome.due > 0 && outcome.written >= outcome.due)
        return KeypadHolds::New;
    return outcome.written > 0 || outcome.inFlight ? KeypadHolds::Mixed : KeypadHolds::Old;
}

QString keypadHoldsText(const WriteOutcome& outcome)
{
    switch (keypadHolds(outcome)) {
    case KeypadHolds::Old:
        return QStringLiteral("its old values");
    case KeypadHolds::New:
        return QStringLiteral("the new values");
    case KeypadHolds::ReadBack:
        // ReadBack alone does not mean success: an empty list of differences is what tells a
        // matching read-back from a mismatch.
        return outcome.differing.isEmpty()
                   ? QStringLiteral("the new values (read back and compared)")
                   : QStringLiteral("what the read-back found");
    case KeypadHolds::Mixed:
        break;
    }
    // With nothing in flight the count is exact, so the text says "written". Otherwise it says
    // "confirmed", since one more location may have changed.
    if (!outcome.inFlight)
        return QStringLiteral("a mix of old and new values (%1 of %2 locations written)")
            .arg(outcome.written)
            .arg(outcome.due);
    return QStringLiteral("a mix of old and new values (%1 of %2 locations confirmed; %3)")
        .arg(outcome.written)
        .arg(outcome.due)
        .arg(outcome.written == 0 ? QStringLiteral("the first location may have been written")
                                  : QStringLiteral("the next location may also have been written"));
}

std::optional<Image> WriteObserver::imageToSend(const WriteRequest& request)
{
    // An empty image is passed on as it is, and startWrite then gives up as NotStarted instead of
    // writing zeros.
    return request.image;
}

// The line and the observer are held by reference and must outlive this object. The history and
// the log path are its own.
GuardedWrite::GuardedWrite(SerialLine& line, WriteObserver& observer, History history,
                           QString auditLog)
    : m_line(line), m_observer(observer), m_history(std::move(history)),
      m_auditLog(std::move(auditLog))
{
}

// Shared by the backup and the read-back. It sets a status only on failure, so after a good read
// the status is still whatever the caller passed in.
std::optional<Image> GuardedWrite::readKeypad(WriteStep step, WriteOutcome& outcome)
{
    outcome.step = step;
    KeypadRead read;
    {
        // The inner block fixes the lifetime: `progress` must still exist when concluded() is
        // called, and is gone before the status is worked out. It is dereferenced at once, so an
        // observer has to return a real object.
        const std::unique_ptr<TransactionProgress> progress = m_observer.stepProgress(step);
        read = getSettings(m_line, *progress);
        outcome.result = read.result;
        if (read.result.started())
            m_observer.concluded(step, read.result.code());
    }
    const TransactionResult& result = outcome.result;
    // The series and revision are taken only from a keypad that answered, so a failed read does
    // not replace values known from an earlier step.
    if (result.answered()) {
        outcome.series = seriesText(result.series(), result.revision());
        outcome.revision = result.revision();
    }
    // An interruption is tested before the general failure, because it would otherwise be reported
    // as a broken link. A read that succeeded with nothing due still counts as a failure here: the
    // revision has no locations, so there are no bytes to keep.
    if (!result.started())
        outcome.status = WriteOutcome::Status::NotStarted;
    else if (result.code() == LinkError::Interrupted)
        outcome.status = WriteOutcome::Status::Interrupted;
    else if (!result.succeeded())
        outcome.status = WriteOutcome::Status::LinkFailed;
    else if (result.due() == 0)
        outcome.status = WriteOutcome::Status::NoLocations;
    else
        return read.bytes;
    return std::nullopt;
}

void GuardedWrite::append(const AuditEntry& entry, WriteOutcome& outcome)
{
    // A log that cannot be written does not stop the write. The first reason is kept, so a failure
    // on the started entry is not replaced by one on the closing entry.
    if (const auto why = appendAuditEntry(entry, m_auditLog); why && outcome.auditError.isEmpty())
        outcome.auditError = why->reason;
}

WriteOutcome GuardedWrite::run(const WriteRequest& request)
{
    WriteOutcome outcome;
    // Without a backup `before` stays empty: the log then gets no list of changes, and an exact
    // restore is not checked against the keypad's series and revision.
    if (request.backup && !backUp(request, outcome))
        return outcome;
    // Stays all zero for a reset and for an exact restore, since neither of them sends from it.
    Image image{};
    // No entry means that no started entry was logged, so returning without a closing one leaves
    // the log consistent. From here on every path goes through logResult.
    std::optional<AuditEntry> entry = startWrite(request, outcome, image);
    if (!entry)
        return outcome;
    QString error;
    // A reset is not read back, whatever `verify` says. The else branch is also entered when
    // write() failed, but then the status is no longer Done, so its test applies only to a write
    // that succeeded and was not read back.
    if (write(request, image, outcome, *entry, &error) && request.verify &&
        request.action != WriteAction::Reset)
        readBack(request, outcome, &error);
    else if (outcome.status == WriteOutcome::Status::Done && m_observer.stopRequested())
        // Interrupted during the last exchange: everything was written all the same.
        outcome.status = WriteOutcome::Status::Interrupted;
    logResult(*entry, outcome, request, error);
    return outcome;
}

bool GuardedWrite::backUp(const WriteRequest& request, WriteOutcome& outcome)
{
    // A complete read, kept before anything is written.
    outcome.before = readKeypad(WriteStep::Backup, outcome);
    if (!outcome.before)
        return false;
    // Copied now because outcome.result is replaced by the write's own result later.
    const char series = outcome.result.series();
    const char revision = outcome.result.revision();
    KeypadBackup backup =
        backupOfRead(*outcome.before, series, revision, request.port, reasonFor(request.action));
    backup.door = request.door;
    // Saving comes before the check for a stop, so a user who stops here still has the backup and
    // its path in the outcome.
    const auto saved = m_history.save(backup, &outcome.backupError);
    if (!saved) {
        outcome.status = WriteOutcome::Status::BackupNotKept;
        return false;
    }
    outcome.backupPath = *saved;
    m_observer.backupKept(*saved);
    if (m_observer.stopRequested()) {
        outcome.status = WriteOutcome::Status::Interrupted;
        return false;
    }
    // A backup of another keypad is said before its bytes go out, never after.
    const KeypadBackup* exact = restoredExactly(request);
    // The observer is asked only when series or revision differ: a backup from "1b" against a
    // keypad reporting "1a" asks, one from "1a" does not. Declining leaves the backup kept and the
    // keypad unwritten.
    if (exact && (exact->series != series || exact->revision != revision) &&
        !m_observer.acceptOtherKeypad(*exact, series, revision)) {
        outcome.status = WriteOutcome::Status::OtherKeypad;
        return false;
    }
    return true;
}

// Settles what will be sent and opens the log. The returned entry has no result yet; write() and
// logResult complete it.
std::optional<AuditEntry> GuardedWrite::startWrite(const WriteRequest& request,
                                                   WriteOutcome& outcome, Image& image)
{
    // Set before the image is asked for, so a refusal is reported at the write step, while
    // outcome.result still belongs to the backup read, if there was one.
    outcome.step = WriteStep::Write;
    // The image is taken once the value still being typed in the window has been stored (or
    // refused), before anything is logged: a write refused there never started.
    if (request.action != WriteAction::Reset && !restoredExactly(request)) {
        const std::optional<Image> toSend = m_observer.imageToSend(request);
        if (!toSend) {
            outcome.status = WriteOutcome::Status::NotStarted;
            return std::nullopt;
        }
        image = *toSend;
    }
    AuditEntry entry;
    entry.id = newWriteId();
    entry.program = request.program;
    entry.port = request.port;
    entry.station = request.station;
    entry.door = request.door;
    entry.action = writeActionName(request.action);
    entry.file = request.file;
    entry.backup = outcome.backupPath;
    entry.series = outcome.series;
    entry.identity = request.identity;
    // Only the copy is marked Started. Both share the id made above, which is what ties the
    // closing entry to this one.
    AuditEntry started = entry;
    started.result = AuditEntry::Result::Started;
    append(started, outcome);
    return entry;
}

// Picks the transaction: a reset sends no image, an exact restore sends the backup's own bytes and
// locations, and everything else, including a restore of values only, goes through sendSettings.
// The backup read is handed to the restore so that bytes already in place can be skipped; it is
// empty when no backup was made.
TransactionResult GuardedWrite::transact(const WriteRequest& request, const Image& image,
                                         const WriteOutcome& outcome)
{
    const std::unique_ptr<TransactionProgress> progress = m_observer.stepProgress(WriteStep::Write);
    TransactionResult result = TransactionResult::notStarted();
    if (request.action == WriteAction::Reset)
        result = resetKeypad(m_line, *progress);
    else if (const KeypadBackup* exact = restoredExactly(request))
        result = writeImage(m_line, *progress, exact->bytes, exact->locations, outcome.before);
    else
        result = sendSettings(m_line, *progress, image, request.undocumented);
    if (result.started())
        m_observer.concluded(WriteStep::Write, result.code());
    return result;
}

bool GuardedWrite::write(const WriteRequest& request, const Image& image, WriteOutcome& outcome,
                         AuditEntry& entry, QString* error)
{
    outcome.result = transact(request, image, outcome);
    const bool reset = request.action == WriteAction::Reset;
    if (outcome.result.answered()) {
        // The write's own getrev exchange says which revision it wrote by.
        outcome.revision = outcome.result.revision();
        outcome.series = seriesText(outcome.result.series(), outcome.result.revision());
    }
    // Has to follow the update of the revision, which selects the locations. It also has to
    // precede the returns below, so that a failed or interrupted write still carries its counts.
    tally(request, image, outcome);
    entry.series = outcome.series;
    if (!outcome.result.started()) {
        outcome.status = WriteOutcome::Status::NotStarted;
        *error = QStringLiteral("nothing was written");
        return false;
    }
    // The write's own connection: what a device server made of DTR and RTS.
    const ServerControl control = m_line.serverControl();
    entry.serverDtr = controlAnswerName(control.dtr);
    entry.serverRts = controlAnswerName(control.rts);
    // Tested before the general failure, as in readKeypad. `error` stays empty because an
    // interruption is logged by its counts, not by a message.
    if (outcome.result.code() == LinkError::Interrupted) {
        outcome.status = WriteOutcome::Status::Interrupted;
        return false;
    }
    if (!outcome.result.succeeded()) {
        outcome.status = WriteOutcome::Status::LinkFailed;
        *error = linkErrorText(outcome.result.code(), m_line.portName());
        return false;
    }
    // Both counts must be zero. A transaction with nothing due of its own still passes when the
    // tally found locations, as they are then taken as holding their bytes.
    if (!reset && outcome.result.due() == 0 && outcome.due == 0) {
        outcome.status = WriteOutcome::Status::NoLocations;
        *error = QStringLiteral("the keypad reported a revision that has no locations");
        return false;
    }
    return true;
}

// Records what the write was meant to put where and how far it came. If 34 locations were due and
// the link failed after 9, this leaves written 9, due 34 and inFlight set; an interruption at the
// same point leaves inFlight clear.
void GuardedWrite::tally(const WriteRequest& request, const Image& image,
                         WriteOutcome& outcome) const
{
    const bool reset = request.action == WriteAction::Reset;
    if (const KeypadBackup* exact = restoredExactly(request)) {
        outcome.image = exact->bytes;
        outcome.locations = restoreLocations(*exact, outcome.revision);
    } else if (reset) {
        // A reset sends no bytes, so the defaults stand in as its image; keypadImage needs them to
        // tell what changed.
        outcome.image = DefaultImage;
        for (int i = 0; i < kMemorySize; ++i)
            outcome.locations.set(std::size_t(i), IsLocationPresent(i, outcome.revision));
    } else {
        outcome.image = image;
        outcome.locations = sendLocations(outcome.revision, request.undocumented);
    }
    const TransactionResult& result = outcome.result;
    // Counted from the set rather than taken from the transaction, so due matches the locations
    // that readBack compares.
    outcome.due = int(outcome.locations.count());
    // A restore skips locations that already held their byte: they count as written.
    outcome.written = result.succeeded() ? outcome.due : reset ? 0 : result.done();
    // A failure after the keypad said its revision ended a setmem whose request may have
    // reached it (a reply lost, a line dropped between request and reply). An interruption
    // comes between two exchanges only, and a port that never opened sent nothing.
    outcome.inFlight = !reset && result.started() && !result.succeeded() &&
                       result.code() != LinkError::Interrupted &&
                       result.code() != LinkError::OpenFailed && result.due() > 0 &&
                       outcome.written < outcome.due;
}

void GuardedWrite::readBack(const WriteRequest& request, WriteOutcome& outcome, QString* error)
{
    // A stop between write and read-back leaves the write's counts and result alone; only the step
    // and status change.
    if (m_observer.stopRequested()) {
        outcome.step = WriteStep::ReadBack;
        outcome.status = WriteOutcome::Status::Interrupted;
        return;
    }
    // The read works on a copy, because readKeypad would otherwise overwrite the series, revision
    // and status that the write left. Only the step and result are copied back below.
    WriteOutcome read = outcome;
    std::optional<Image> after = readKeypad(WriteStep::ReadBack, read);
    // A network line that dropped is read once more: nothing more is written.
    if (!after && request.reconnectReadBack && read.status == WriteOutcome::Status::LinkFailed &&
        !m_line.dropReason().isEmpty() && !m_observer.stopRequested()) {
        // The reason is taken before the line is used again for the second read. That read starts
        // from a fresh copy, so nothing of the failed attempt carries over.
        outcome.reconnectedAfter = m_line.dropReason();
        read = outcome;
        after = readKeypad(WriteStep::ReadBack, read);
    }
    outcome.step = read.step;
    outcome.result = read.result;
    if (!after) {
        // Anything but an interruption becomes LinkFailed, even a read that never started:
        // NotStarted would wrongly say that nothing had been written.
        outcome.status = read.status == WriteOutcome::Status::Interrupted
                             ? WriteOutcome::Status::Interrupted
                             : WriteOutcome::Status::LinkFailed;
        *error = QStringLiteral("written, but the read-back failed: ") +
                 linkErrorText(read.result.code(), m_line.portName());
        return;
    }
    outcome.after = after;
    outcome.compared = int(outcome.locations.count());
    // Only locations the write covered are compared; a difference elsewhere is no mismatch. With
    // an empty list the status stays Done.
    outcome.differing = differingLocations(outcome.image, *outcome.after, outcome.locations);
    if (!outcome.differing.isEmpty())
        outcome.status = WriteOutcome::Status::Mismatch;
}

void GuardedWrite::logResult(AuditEntry entry, WriteOutcome& outcome, const WriteRequest& request,
                             const QString& error)
{
    entry.time = QDateTime::currentDateTime();
    // An empty identity stays empty: the hashes are added only when the caller supplied something
    // to tell the keypad apart.
    if (!entry.identity.isEmpty()) {
        if (!outcome.backupPath.isEmpty())
            entry.identity.insert(QStringLiteral("backup_sha256"),
                                  QString::fromLatin1(fileSha256(outcome.backupPath)));
        if (outcome.after)
            entry.identity.insert(QStringLiteral("readback_sha256"),
                                  QString::fromLatin1(imageSha256(*outcome.after)));
    }
    using Status = WriteOutcome::Status;
    switch (outcome.status) {
    case Status::Done:
        entry.result = AuditEntry::Result::Ok;
        break;
    case Status::Mismatch:
        entry.result = AuditEntry::Result::VerifyFailed;
        // The read-back can be dereferenced because Mismatch is set only after it has been stored.
        for (int i : outcome.differing)
            entry.differing << VerifyDifference{i, outcome.image[std::size_t(i)],
                                                (*outcome.after)[std::size_t(i)]};
        break;
    case Status::Interrupted:
        entry.result = AuditEntry::Result::Interrupted;
        entry.written = outcome.written;
        entry.due = outcome.due;
        break;
    default:
        entry.result = AuditEntry::Result::Failed;
        // Zero stands for a transaction that never started, which has no link code to report.
        entry.errorCode = outcome.result.started() ? int(outcome.result.code()) : 0;
        entry.errorMessage = error;
        // Counts are logged only for a failure of the write itself. When the read-back failed,
        // outcome.result belongs to that read and the write had finished.
        if (outcome.step == WriteStep::Write && outcome.result.due() > 0) {
            entry.written = outcome.written;
            entry.due = outcome.due;
            entry.inFlight = outcome.inFlight;
        }
        break;
    }
    // What changed: from the backup to what the read-back found or, without it, to what was
    // written as far as the write came.
    if (outcome.before && outcome.result.started()) {
        // Without a read-back, only confirmed locations can show up as changed: after 9 of 34, at
        // most 9 differ from the backup.
        const Image now = keypadImage(outcome, *outcome.before);
        const bool allLocations = request.action != WriteAction::Send || request.undocumented;
        entry.changes = imageDifferences(*outcome.before, now, outcome.revision, allLocations);
    }
    append(entry, outcome);
}

std::optional<QString> keepRead(const Image& read, char series, char revision, const QString& port,
                                QString* error, const History& history, const QString& door)
{
    // Marked as a plain read, which sets it apart from the backups that backUp makes for a write.
    KeypadBackup backup = backupOfRead(read, series, revision, port, BackupReason::Read);
    backup.door = door;
    return history.save(backup, error);
}

} // namespace ktxqz
