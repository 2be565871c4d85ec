#include "session/guarded_write.h"

#include "history/compare.h"
#include "link/link_error.h"
#include "link/serial_line.h"
#include "model/fields.h"
#include "model/settings_model.h"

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
    return BackupReason::Read;
}

// The locations an exact restore writes to a keypad of `revision`.
LocationSet restoreLocations(const KeypadBackup& backup, char revision)
{
    LocationSet set;
    for (int i = 0; i < kMemorySize; ++i)
        set.set(std::size_t(i),
                backup.locations.test(std::size_t(i)) && IsLocationPresent(i, revision));
    return set;
}

// `before` with the first `written` locations of `locations` (in ascending order, as a write
// goes) taken from `image`: what the keypad holds after a write that stopped there.
Image partlyWritten(const Image& before, const Image& image, const LocationSet& locations,
                    int written)
{
    Image mixed = before;
    for (int i = 0; i < kMemorySize && written > 0; ++i)
        if (locations.test(std::size_t(i))) {
            mixed[std::size_t(i)] = image[std::size_t(i)];
            --written;
        }
    return mixed;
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
        return outcome.differing.isEmpty()
                   ? QStringLiteral("the new values (read back and compared)")
                   : QStringLiteral("what the read-back found");
    case KeypadHolds::Mixed:
        break;
    }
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

GuardedWrite::GuardedWrite(SerialLine& line, SettingsModel& model, WriteObserver& observer,
                           History history, QString auditLog)
    : m_line(line), m_model(model), m_observer(observer), m_history(std::move(history)),
      m_auditLog(std::move(auditLog))
{
}

bool GuardedWrite::readKeypad(WriteStep step, WriteOutcome& outcome)
{
    outcome.step = step;
    {
        const std::unique_ptr<TransactionView> view = m_observer.stepView(step);
        outcome.result = getSettings(m_line, m_model, *view,
                                     [&](LinkError code) { m_observer.concluded(step, code); });
    }
    const TransactionResult& read = outcome.result;
    if (read.answered()) {
        outcome.series = m_model.seriesText();
        outcome.revision = m_model.RevisionChar();
    }
    if (!read.started())
        outcome.status = WriteOutcome::Status::NotStarted;
    else if (read.code() == LinkError::Interrupted)
        outcome.status = WriteOutcome::Status::Interrupted;
    else if (!read.succeeded())
        outcome.status = WriteOutcome::Status::LinkFailed;
    else if (read.due() == 0)
        outcome.status = WriteOutcome::Status::NoLocations;
    else
        return true;
    return false;
}

void GuardedWrite::append(const AuditEntry& entry, WriteOutcome& outcome)
{
    if (const auto why = appendAuditEntry(entry, m_auditLog); why && outcome.auditError.isEmpty())
        outcome.auditError = why->reason;
}

WriteOutcome GuardedWrite::run(const WriteRequest& request)
{
    WriteOutcome outcome;
    const bool restoringExact = request.action == WriteAction::Restore && request.exact;

    // 1. The backup: a complete read, kept before anything is written.
    if (request.backup) {
        if (!readKeypad(WriteStep::Backup, outcome))
            return outcome;
        outcome.before = m_model.ReadBuffer();
        outcome.series = m_model.seriesText();
        outcome.revision = m_model.RevisionChar();
        const auto saved = m_history.save(backupOfRead(m_model.ReadBuffer(), m_model.SeriesChar(),
                                                       m_model.RevisionChar(), request.port,
                                                       reasonFor(request.action)),
                                          &outcome.backupError);
        if (!saved) {
            outcome.status = WriteOutcome::Status::BackupNotKept;
            return outcome;
        }
        outcome.backupPath = *saved;
        m_observer.backupKept(*saved);
        if (m_observer.stopRequested()) {
            outcome.status = WriteOutcome::Status::Interrupted;
            return outcome;
        }
        // A backup of another keypad is said before its bytes go out, never after.
        if (restoringExact && (request.exact->series != m_model.SeriesChar() ||
                               request.exact->revision != m_model.RevisionChar()))
            if (!m_observer.acceptOtherKeypad(*request.exact, m_model.SeriesChar(),
                                              m_model.RevisionChar())) {
                outcome.status = WriteOutcome::Status::OtherKeypad;
                return outcome;
            }
    }

    // 2. The write, entered in the log before its first exchange.
    outcome.step = WriteStep::Write;
    const std::unique_ptr<TransactionView> writeView = m_observer.stepView(WriteStep::Write);
    // A value still being typed in the window is stored (or refused) before anything is
    // logged: a write refused there never started.
    if (request.action == WriteAction::Send ||
        (request.action == WriteAction::Restore && !restoringExact))
        if (!writeView->focusButton(KeypadButton::Send)) {
            outcome.status = WriteOutcome::Status::NotStarted;
            return outcome;
        }
    AuditEntry entry;
    entry.id = newWriteId();
    entry.program = request.program;
    entry.port = request.port;
    entry.action = writeActionName(request.action);
    entry.file = request.file;
    entry.backup = outcome.backupPath;
    entry.series = outcome.series;
    AuditEntry started = entry;
    started.result = AuditEntry::Result::Started;
    append(started, outcome);

    const Conclusion conclude = [&](LinkError code) {
        m_observer.concluded(WriteStep::Write, code);
    };
    switch (request.action) {
    case WriteAction::Reset:
        outcome.result = resetKeypad(m_line, *writeView, conclude);
        break;
    case WriteAction::Restore:
        if (restoringExact) {
            outcome.result = writeImage(m_line, m_model, *writeView, request.exact->bytes,
                                        request.exact->locations, outcome.before, conclude);
            break;
        }
        [[fallthrough]];
    case WriteAction::Send:
        outcome.result = sendSettings(m_line, m_model, *writeView, request.undocumented, conclude);
        break;
    }
    if (outcome.result.started() && request.action != WriteAction::Reset) {
        // The write's own getrev exchange says which revision it wrote by.
        outcome.revision = m_model.RevisionChar();
        outcome.series = outcome.result.answered() ? m_model.seriesText() : outcome.series;
    }
    if (restoringExact) {
        outcome.image = request.exact->bytes;
        outcome.locations = restoreLocations(*request.exact, outcome.revision);
    } else if (request.action == WriteAction::Reset) {
        outcome.image = DefaultImage;
        for (int i = 0; i < kMemorySize; ++i)
            outcome.locations.set(std::size_t(i), IsLocationPresent(i, outcome.revision));
    } else {
        outcome.image = m_model.MemoryImage();
        outcome.locations = sendLocations(outcome.revision, request.undocumented);
    }
    outcome.due = int(outcome.locations.count());
    if (request.action == WriteAction::Reset)
        outcome.written = outcome.result.succeeded() ? outcome.due : 0;
    else
        // A restore skips locations that already held their byte: they count as written.
        outcome.written = outcome.result.succeeded() ? outcome.due : outcome.result.done();
    // A failure after the keypad said its revision ended a setmem whose request may have
    // reached it (a reply lost, a line dropped between request and reply). An interruption
    // comes between two exchanges only, and a port that never opened sent nothing.
    outcome.inFlight = request.action != WriteAction::Reset && outcome.result.started() &&
                       !outcome.result.succeeded() &&
                       outcome.result.code() != LinkError::Interrupted &&
                       outcome.result.code() != LinkError::OpenFailed && outcome.result.due() > 0 &&
                       outcome.written < outcome.due;

    entry.series = outcome.series;
    if (outcome.result.started()) {
        // The write's own connection: what a device server made of DTR and RTS.
        const ServerControl control = m_line.serverControl();
        entry.serverDtr = controlAnswerName(control.dtr);
        entry.serverRts = controlAnswerName(control.rts);
    }
    if (!outcome.result.started()) {
        outcome.status = WriteOutcome::Status::NotStarted;
        logResult(entry, outcome, request, QStringLiteral("nothing was written"));
        return outcome;
    }
    if (outcome.result.code() == LinkError::Interrupted) {
        outcome.status = WriteOutcome::Status::Interrupted;
        logResult(entry, outcome, request, {});
        return outcome;
    }
    if (!outcome.result.succeeded()) {
        outcome.status = WriteOutcome::Status::LinkFailed;
        logResult(entry, outcome, request, linkErrorText(outcome.result.code(), m_line.portName()));
        return outcome;
    }
    if (request.action != WriteAction::Reset && outcome.result.due() == 0 && outcome.due == 0) {
        outcome.status = WriteOutcome::Status::NoLocations;
        logResult(entry, outcome, request,
                  QStringLiteral("the keypad reported a revision that has no locations"));
        return outcome;
    }

    // 3. The read-back, compared byte for byte with what was written.
    const bool readBack = request.verify && request.action != WriteAction::Reset;
    if (!readBack && m_observer.stopRequested()) {
        // Interrupted during the last exchange: everything was written all the same.
        outcome.status = WriteOutcome::Status::Interrupted;
        logResult(entry, outcome, request, {});
        return outcome;
    }
    if (readBack) {
        if (m_observer.stopRequested()) {
            outcome.step = WriteStep::ReadBack;
            outcome.status = WriteOutcome::Status::Interrupted;
            logResult(entry, outcome, request, {});
            return outcome;
        }
        WriteOutcome read = outcome;
        bool readOk = readKeypad(WriteStep::ReadBack, read);
        if (!readOk && request.reconnectReadBack &&
            read.status == WriteOutcome::Status::LinkFailed && !m_line.dropReason().isEmpty() &&
            !m_observer.stopRequested()) {
            outcome.reconnectedAfter = m_line.dropReason();
            read = outcome;
            readOk = readKeypad(WriteStep::ReadBack, read);
        }
        if (!readOk) {
            outcome.step = read.step;
            outcome.result = read.result;
            outcome.status = read.status == WriteOutcome::Status::Interrupted
                                 ? WriteOutcome::Status::Interrupted
                                 : WriteOutcome::Status::LinkFailed;
            logResult(entry, outcome, request,
                      QStringLiteral("written, but the read-back failed: ") +
                          linkErrorText(read.result.code(), m_line.portName()));
            return outcome;
        }
        outcome.step = WriteStep::ReadBack;
        outcome.result = read.result;
        outcome.after = m_model.ReadBuffer();
        for (int i = 0; i < kMemorySize; ++i) {
            if (!outcome.locations.test(std::size_t(i)))
                continue;
            ++outcome.compared;
            if ((*outcome.after)[std::size_t(i)] != outcome.image[std::size_t(i)])
                outcome.differing << i;
        }
        if (!outcome.differing.isEmpty())
            outcome.status = WriteOutcome::Status::Mismatch;
    }
    logResult(entry, outcome, request, {});
    return outcome;
}

void GuardedWrite::logResult(AuditEntry entry, WriteOutcome& outcome, const WriteRequest& request,
                             const QString& error)
{
    entry.time = QDateTime::currentDateTime();
    using Status = WriteOutcome::Status;
    switch (outcome.status) {
    case Status::Done:
        entry.result = AuditEntry::Result::Ok;
        break;
    case Status::Mismatch:
        entry.result = AuditEntry::Result::VerifyFailed;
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
        entry.errorCode = outcome.result.started() ? int(outcome.result.code()) : 0;
        entry.errorMessage = error;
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
        const Image now = outcome.after ? *outcome.after
                                        : partlyWritten(*outcome.before, outcome.image,
                                                        outcome.locations, outcome.written);
        const bool allLocations = request.action != WriteAction::Send || request.undocumented;
        entry.changes = imageDifferences(*outcome.before, now, outcome.revision, allLocations);
    }
    append(entry, outcome);
}

std::optional<QString> keepRead(const Image& read, char series, char revision, const QString& port,
                                QString* error, const History& history)
{
    return history.save(backupOfRead(read, series, revision, port, BackupReason::Read), error);
}

} // namespace ktxqz
