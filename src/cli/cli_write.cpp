/*
 * Carries out the send, reset and restore commands: each builds a WriteRequest and a Settings, and
 * guardedWrite() runs them against the keypad and turns the outcome into messages and an exit
 * status. A restore first settles which backup to use, by file name, by door or by asking the
 * keypad its series, and then writes either the exact bytes or the values of a settings file.
 * While the write runs it reports back through CliWriteObserver. Its WriteOutcome goes to the
 * journal and then to writeStatus(), which branches on the step the write had reached. Helpers
 * that load or choose a file let the command go on by returning zero.
 */
#include "cli/cli_write.h"

#include "cli/cli_progress.h"
#include "cli/cli_site.h"
#include "files/file_access.h"
#include "history/audit_log.h"
#include "history/backup_file.h"
#include "history/compare.h"
#include "history/history.h"
#include "link/line_factory.h"
#include "model/message_text.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace ktxqz::cli {

namespace {

// The text a failed reset prints.
QString resetFailedText()
{
    // The text has no line end; writeStepStatus() adds it when printing.
    return QStringLiteral("Could not reset ") + QString::fromLatin1(DeviceName) + u'.';
}

// What a send that stopped early left on the keypad: "Interrupted: 9 of 34 locations
// written; the keypad now holds a mix of old and new values."
QString sendInterruptedText(const WriteOutcome& outcome)
{
    // Two sources are read here: the transaction's own result tells whether the keypad got as far
    // as answering, while the counts in the sentence come from the outcome.
    const TransactionResult& result = outcome.result;
    // With nothing due and no success the exchange stopped before there was anything to count, so
    // "0 of 0 locations written" is replaced by a plain sentence.
    if (result.due() == 0 && !result.succeeded())
        return QStringLiteral("Interrupted before the keypad answered; nothing was written, the "
                              "keypad still holds its old values.");
    QString state;
    // ReadBack shares the wording of Mixed: on this path the send was interrupted, so the cautious
    // description is given for both.
    switch (keypadHolds(outcome)) {
    case KeypadHolds::Old:
        state = QStringLiteral("still holds its old values");
        break;
    case KeypadHolds::New:
        state = QStringLiteral("now holds the new values");
        break;
    case KeypadHolds::Mixed:
    case KeypadHolds::ReadBack:
        state = QStringLiteral("now holds a mix of old and new values");
        break;
    }
    // The arguments fill the placeholders in turn, so written must come before due: 12 and 40 read
    // "12 of 40 locations written".
    return QStringLiteral("Interrupted: %1 of %2 locations written; the keypad %3.")
        .arg(outcome.written)
        .arg(outcome.due)
        .arg(state);
}

// What a guarded write shows on the terminal: a progress bar a step, each headed by what
// the step does, and the interruption check between exchanges.
class CliWriteObserver final : public WriteObserver {
public:
    // The callbacks are copied in and moved to the members. `interrupted` may be empty, as
    // stopRequested() tests it first; `kept` and `other` are called untested, and an empty
    // std::function would throw there, so both must be given.
    CliWriteObserver(std::function<std::unique_ptr<TransactionProgress>(const QString&)> makeView,
                     std::function<bool()> interrupted, std::function<void(const QString&)> kept,
                     std::function<bool(const KeypadBackup&, char, char)> other, WriteAction action)
        : m_makeView(std::move(makeView)), m_interrupted(std::move(interrupted)),
          m_kept(std::move(kept)), m_other(std::move(other)), m_action(action)
    {
    }
    // The answer decides whether a backup whose keypad does not match the one on the line may be
    // written; the rule itself is in the lambda guardedWrite() passes.
    bool acceptOtherKeypad(const KeypadBackup& backup, char series, char revision) override
    {
        return m_other(backup, series, revision);
    }
    std::unique_ptr<TransactionProgress> stepProgress(WriteStep step) override
    {
        // The action matters for the Write step alone: a reset is headed "Resetting", while a send
        // and a restore both say "Sending". ReadBack leaves the switch and is served by the return
        // after it, so each path hands back a view.
        switch (step) {
        case WriteStep::Backup:
            return m_makeView(QStringLiteral("Backing up"));
        case WriteStep::Write:
            return m_makeView(m_action == WriteAction::Reset ? QStringLiteral("Resetting")
                                                             : QStringLiteral("Sending"));
        case WriteStep::ReadBack:
            break;
        }
        return m_makeView(QStringLiteral("Reading back"));
    }
    // Nothing is shown as a step ends: writeStatus() reports success and failure once, from the
    // finished outcome, so a message here would say it twice.
    void concluded(WriteStep, LinkError) override {}
    bool stopRequested() override { return m_interrupted && m_interrupted(); }
    void backupKept(const QString& path) override { m_kept(path); }

private:
    std::function<std::unique_ptr<TransactionProgress>(const QString&)> m_makeView;
    std::function<bool()> m_interrupted;
    std::function<void(const QString&)> m_kept;
    std::function<bool(const KeypadBackup&, char, char)> m_other;
    WriteAction m_action;
};

} // namespace

// Loads the file before the request is built or the port is touched, so a file that cannot be
// loaded ends the command with load()'s status and the keypad is left alone.
int WriteCommands::send()
{
    const QString file = m_options.files.value(0);
    Settings settings(m_options.undocumented);
    if (const int status = load(file, settings))
        return status;
    WriteRequest request = writeRequest(WriteAction::Send);
    request.file = file;
    return guardedWrite(request, settings, nameOf(file));
}

// No file is loaded and `shown` is empty, which is fine because the reset branches of
// writeStatus() and writeStepStatus() return before any message that names a file.
int WriteCommands::reset()
{
    // There are no window values to reset instead, so a failure is simply reported.
    Settings settings(m_options.undocumented);
    return guardedWrite(writeRequest(WriteAction::Reset), settings, QString());
}

// Works in three stages: pick the file, read it as a backup, then write it by the route its kind
// allows. Each stage that fails returns before guardedWrite(), so the keypad has not been written
// by then.
int WriteCommands::restore()
{
    // The backup is chosen before this restore backs the keypad up in turn.
    QString file = m_options.files.value(0);
    if (file == u"-" && !m_options.last) {
        // A backup is a file of the history, chosen by its name; what standard input holds
        // cannot be read twice, checked and kept.
        error(QStringLiteral("a backup is restored from its file, not from standard input: name "
                             "the file (ktx-qz-cli history lists them); nothing was written"));
        return ExitFile;
    }
    // Either chooser replaces `file` on success and returns ExitSuccess, which must be zero for
    // the test below to let the restore go on. With a door given the history alone decides;
    // otherwise the keypad is asked.
    if (m_options.last) {
        if (const int status = m_options.door.isEmpty() ? chooseLast(file) : chooseLastOfDoor(file))
            return status;
    }
    // Read after the choice, so that a file named by the user and one found by --last pass the
    // same checks.
    const BackupFile backup = readBackupFile(file);
    WriteRequest request = writeRequest(WriteAction::Restore);
    request.file = file;
    switch (backup.kind) {
    case BackupFile::Kind::Refused:
        // Leaving the switch here sends the file through load() below, which gives its usual
        // report if the file cannot be loaded. If it does load, the second test for Refused still
        // turns it away.
        if (fileKindOf(file) == FileKind::Regular && backup.problem.contains(u"settings file")) {
            // A settings file of the user's own is no backup; say so as for any file.
            break;
        }
        error(QStringLiteral("%1 cannot be restored: %2; nothing was written")
                  .arg(nameOf(file), backup.problem));
        return ExitFile;
    case BackupFile::Kind::Exact: {
        // The exact backup travels in request.exact. The Settings made next is loaded with
        // nothing; it is there because guardedWrite() takes an image from one for every request.
        request.exact = backup.backup;
        Settings settings(m_options.undocumented);
        return guardedWrite(request, settings, nameOf(file));
    }
    case BackupFile::Kind::SettingsOnly:
        break;
    }
    // A backup of an older version: a settings file, restored as its values are sent. It
    // records "Custom Preamble" at 060 when the keypad held it: that is put back whether or
    // not --undocumented is given (which still decides about 100 and above).
    Settings settings(true);
    if (const int status = load(file, settings))
        return status;
    // Reached by the regular file let through above once load() has accepted it: being a good
    // settings file does not make it a backup, so it ends with the backup reader's problem.
    if (backup.kind == BackupFile::Kind::Refused) {
        error(QStringLiteral("%1 cannot be restored: %2; nothing was written")
                  .arg(nameOf(file), backup.problem));
        return ExitFile;
    }
    note(QStringLiteral("%1 is a backup of an older version: it restores the values it shows, "
                        "not the exact bytes the keypad held.")
             .arg(nameOf(file)));
    return guardedWrite(request, settings, nameOf(file));
}

// Searches the histories that doorHistories() gives for the newest exact backup of the door and
// puts its path in `file`. The keypad is not asked, so whether the backup suits the one on the
// port is left to guardedWrite().
int WriteCommands::chooseLastOfDoor(QString& file)
{
    // The door names the keypad, whichever station and port wrote it last.
    std::optional<HistoryEntry> newest;
    for (const History& history : doorHistories(m_options))
        for (const HistoryEntry& entry : history.entries()) {
            const KeypadBackup& backup = entry.file.backup;
            // The kind is tested first, so the backup's fields count only for an exact one.
            // Backups made by a plain read are passed over, as --last undoes a write. The
            // comparison is strict: of two backups with the same time, the one met first stays.
            if (entry.file.kind == BackupFile::Kind::Exact && backup.door == m_options.door &&
                backup.reason != BackupReason::Read &&
                (!newest || backup.time > newest->file.backup.time))
                newest = entry;
        }
    if (!newest) {
        error(QStringLiteral("there is no backup of door %1 taken before a write in %2; nothing "
                             "was written")
                  .arg(m_options.door,
                       visibleText(m_options.site.isEmpty() ? backupsFolder() : m_options.site)));
        return ExitFile;
    }
    file = newest->path;
    note(QStringLiteral("Restoring %1, taken %2 before a %3 of door %4.")
             .arg(visibleText(file), auditTimeText(newest->file.backup.time),
                  backupReasonName(newest->file.backup.reason), m_options.door));
    return ExitSuccess;
}

// Puts in `file` the last backup of the keypad on m_port. The two checks of the history come
// before the line is opened, so an empty or wholly damaged history is reported without talking to
// the keypad.
int WriteCommands::chooseLast(QString& file)
{
    const History history = historyFor(m_options);
    const QList<HistoryEntry> entries = history.entries();
    if (entries.isEmpty()) {
        error(QStringLiteral("there is no backup in %1 to restore")
                  .arg(visibleText(history.folder())));
        return ExitFile;
    }
    // Holds only when every entry is refused. One readable entry among damaged ones passes, and
    // refuseChoice() then deals with a damaged file that turns out to be the newest. The list is
    // not empty here, which matters because all_of is true for an empty one.
    if (std::all_of(entries.cbegin(), entries.cend(), [](const HistoryEntry& entry) {
            return entry.file.kind == BackupFile::Kind::Refused;
        })) {
        error(QStringLiteral("there is no backup in %1 that can be restored: %2 there %3 "
                             "damaged (see ktx-qz-cli history); nothing was written")
                  .arg(visibleText(history.folder()),
                       entries.size() == 1 ? QStringLiteral("the one file")
                                           : QStringLiteral("all %1 files").arg(entries.size()),
                       entries.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")));
        return ExitFile;
    }
    // Which keypad is there decides which backup is its last: ask it (the request that
    // changes nothing).
    const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(m_port);
    // This line belongs to the question alone. Its owner goes out of scope when the method
    // returns, before guardedWrite() makes another line for the same port.
    SerialLine& line = *lineOwner;
    // Must come before the question, so that an interrupt during the exchange is noticed by the
    // test after it.
    catchInterrupts();
    const TransactionResult asked = getSeriesAndRevision(line);
    // interruptSeen() covers an interrupt that the transaction's result does not show: even with a
    // good answer in hand, the restore stops here.
    if (asked == LinkError::Interrupted || interruptSeen())
        return interrupted(QStringLiteral("Interrupted before the keypad answered; nothing "
                                          "was written."));
    if (!asked.succeeded())
        return linkFailure(asked, line);
    const LastBackupChoice choice =
        chooseLastBackup(entries, asked.series(), asked.revision(), m_port);
    // A choice is made only when there is one clear backup; otherwise `file` is left as it was and
    // refuseChoice() explains why.
    if (choice.chosen) {
        file = choice.chosen->path;
        return ExitSuccess;
    }
    const QString here =
        QStringLiteral("keypad %1 on %2")
            .arg(visibleText(seriesText(asked.series(), asked.revision())), visibleText(m_port));
    return refuseChoice(choice, here);
}

// Explains why no backup was chosen and returns ExitFile on each path. The order of the cases
// matters: a damaged newest backup is reported first, then a history with nothing suitable, and
// last a newest backup that is of another keypad.
int WriteCommands::refuseChoice(const LastBackupChoice& choice, const QString& here)
{
    // Prints the candidates in the order they are held, one a line, after the message that
    // introduces them. With no candidates it prints nothing, so it can be called without a test.
    const auto listCandidates = [&] {
        for (const HistoryEntry& candidate : choice.candidates)
            write(m_console.err,
                  QStringLiteral("  %1 (%2, before a %3)\n")
                      .arg(visibleText(candidate.path), auditTimeText(candidate.file.backup.time),
                           backupReasonName(candidate.file.backup.reason)));
    };
    if (!choice.damaged.isEmpty()) {
        // The newest backup of this keypad may be the last write's own: restoring an older one
        // in its place would take the keypad back further than asked, without a word.
        const HistoryEntry& newest = choice.damaged.first();
        QString text = QStringLiteral("the newest backup of the %1, %2, cannot be read: %3; "
                                      "nothing was written. Name the backup to restore")
                           .arg(here, visibleText(newest.path), newest.file.problem);
        text += choice.candidates.isEmpty()
                    ? QStringLiteral("; there is no older backup of the %1").arg(here)
                    : QStringLiteral("; older backups of the %1, newest first:").arg(here);
        error(text);
        listCandidates();
        return ExitFile;
    }
    // There is no other keypad's backup to name either. olderBackupsOnly tells a history that
    // holds just older-version backups, which can still be restored by name, from one with nothing
    // to restore.
    if (!choice.newestOther) {
        error(choice.olderBackupsOnly
                  ? QStringLiteral("there is no backup taken before a write in %1 to restore; "
                                   "backups of an older version are restored by name (see "
                                   "ktx-qz-cli history)")
                        .arg(visibleText(historyFor(m_options).folder()))
                  : QStringLiteral("there is no backup in %1 to restore")
                        .arg(visibleText(historyFor(m_options).folder())));
        return ExitFile;
    }
    // newestOther is known to be set from here on, since the branch above returned when it was
    // not.
    const KeypadBackup& other = choice.newestOther->file.backup;
    QString text =
        QStringLiteral("the newest backup, %1, is of keypad %2 on %3, not of the %4: name the "
                       "backup to restore")
            .arg(visibleText(choice.newestOther->path), visibleText(keypadText(other)),
                 visibleText(other.port), here);
    if (choice.candidates.isEmpty())
        text += QStringLiteral("; there is no backup of the %1").arg(here);
    else
        text += QStringLiteral("; backups of the %1, newest first:").arg(here);
    error(text);
    listCandidates();
    return ExitFile;
}

// Fills in what the three commands share. The file, the exact backup and the image are left for
// the callers and guardedWrite() to add; the station stays at its default when the options give no
// site.
WriteRequest WriteCommands::writeRequest(WriteAction action) const
{
    WriteRequest request;
    request.action = action;
    request.port = m_port;
    request.program = m_console.program;
    request.backup = m_options.backup;
    request.verify = m_options.verify;
    request.undocumented = m_options.undocumented;
    request.door = m_options.door;
    if (const std::optional<CliSite> site = cliSite(m_options))
        request.station = site->station;
    return request;
}

// The one path by which this code writes to a keypad. `line` and `observer` must outlive `write`,
// which is handed both, and the line is used again afterwards to describe a failure.
int WriteCommands::guardedWrite(const WriteRequest& request, Settings& settings,
                                const QString& shown)
{
    const std::unique_ptr<SerialLine> lineOwner = makeSerialLine(m_port);
    SerialLine& line = *lineOwner;
    CliWriteObserver observer(
        [this](const QString& label) -> std::unique_ptr<TransactionProgress> {
            // Each step gets a bar of its own, and interrupts are tied to it as it is made, so the
            // view being shown is the one they reach.
            auto progress = std::make_unique<CliProgress>(progressBar(), label);
            catchInterrupts(progress.get());
            return progress;
        },
        m_console.interrupted,
        [this](const QString& path) {
            // Printed as the backup is kept, not at the end, so the user has its path even when
            // the write that follows fails.
            note(QStringLiteral("Backed up the %1 on %2 to %3.")
                     .arg(device(), visibleText(m_port), visibleText(path)));
        },
        [this](const KeypadBackup& backup, char series, char revision) {
            // Another series is another kind of keypad: its bytes mean other things here.
            if (backup.series != series)
                return m_options.force;
            note(QStringLiteral("The backup is of revision %1 and the %2 on %3 reports %4: only "
                                "the locations both have will be written.")
                     .arg(visibleText(QString(QLatin1Char(backup.revision))), device(),
                          visibleText(m_port), visibleText(QString(QLatin1Char(revision)))));
            return true;
        },
        request.action);
    GuardedWrite write(line, observer, historyFor(m_options));
    // The image goes into a copy because `request` is const; the journal and writeStatus() are
    // later given the request without it.
    WriteRequest withImage = request;
    withImage.image = settings.model.MemoryImage();
    const WriteOutcome outcome = write.run(withImage);
    // Recorded before the status is worked out, so a failed or interrupted write reaches the
    // journal as well.
    CliJournal(m_options, m_console, m_port).write(request, outcome);
    const int status = writeStatus(outcome, request, line, shown);
    // The write has happened whatever the log does: a log that cannot be written is said, and
    // the exit status stays the write's own.
    if (!outcome.auditError.isEmpty())
        error(QStringLiteral("the audit log could not be written: %1")
                  .arg(visibleText(outcome.auditError)));
    return status;
}

// Turns the outcome into messages and an exit status by the step it stopped at. A Backup step is
// final here: nothing was written. A Write step is final only if writeStepStatus() returns a
// status; an empty optional means the write itself went through.
int WriteCommands::writeStatus(const WriteOutcome& outcome, const WriteRequest& request,
                               const SerialLine& line, const QString& shown)
{
    if (outcome.step == WriteStep::Backup)
        return backupStepStatus(outcome, request, line, shown);
    if (outcome.step == WriteStep::Write)
        if (const std::optional<int> status = writeStepStatus(outcome, request, line))
            return *status;
    // A reset ends here, so the text below concerns sends and restores.
    if (request.action == WriteAction::Reset) {
        note(QStringLiteral("Reset the %1 on %2 to its factory defaults.")
                 .arg(device(), visibleText(m_port)));
        return ExitSuccess;
    }
    // Said before the read-back is reported, because the send is a fact by then: a mismatch prints
    // this line first and the differences after it.
    note(QStringLiteral("Sent %1 to the %2 on %3 (%4 locations).")
             .arg(shown, device(), visibleText(m_port))
             .arg(outcome.due));
    // Without a backup's read the revision was known only once the write had asked it.
    if (request.exact && !request.backup && outcome.revision != request.exact->revision)
        note(QStringLiteral("The backup is of revision %1 and the keypad reports %2: only the "
                            "locations both have were written.")
                 .arg(visibleText(QString(QLatin1Char(request.exact->revision))),
                      visibleText(QString(QLatin1Char(outcome.revision)))));
    if (outcome.step == WriteStep::ReadBack)
        return readBackStepStatus(outcome, line, shown);
    return ExitSuccess;
}

// Each case says that nothing was written or hands the result to a helper that reports it.
int WriteCommands::backupStepStatus(const WriteOutcome& outcome, const WriteRequest& request,
                                    const SerialLine& line, const QString& shown)
{
    using Status = WriteOutcome::Status;
    switch (outcome.status) {
    case Status::Interrupted:
        // A path means the backup was already kept when the interrupt came; without one the read
        // itself was cut short, and its result says how far it got.
        if (!outcome.backupPath.isEmpty())
            return interrupted(QStringLiteral("Interrupted after the backup; nothing was "
                                              "written, the keypad still holds its old "
                                              "values."));
        return readInterrupted(outcome.result, QStringLiteral("nothing was written."));
    case Status::NoLocations:
        return noLocations(outcome.revision);
    case Status::OtherKeypad:
        // Reads *request.exact, so this status relies on the request carrying an exact backup; a
        // send has none.
        error(QStringLiteral("%1 is a backup of keypad %2 and the %3 on %4 is keypad %5: "
                             "nothing was written (--force writes it all the same)")
                  .arg(shown, visibleText(keypadText(*request.exact)), device(),
                       visibleText(m_port), visibleText(outcome.series)));
        return ExitFile;
    case Status::BackupNotKept:
        error(QStringLiteral("the backup could not be kept, so nothing was written: %1 "
                             "(--no-backup writes without one)")
                  .arg(visibleText(outcome.backupError)));
        return ExitFile;
    default:
        return linkFailure(outcome.result, line);
    }
}

// Returns a status when the write step ended the command, or nullopt when it went through and the
// caller should report success.
std::optional<int> WriteCommands::writeStepStatus(const WriteOutcome& outcome,
                                                  const WriteRequest& request,
                                                  const SerialLine& line)
{
    using Status = WriteOutcome::Status;
    const bool reset = request.action == WriteAction::Reset;
    const TransactionResult& result = outcome.result;
    switch (outcome.status) {
    case Status::Interrupted:
        // A reset has no partial state to describe: it had been sent or it had not, so the
        // result's success alone picks the sentence, and no locations are counted.
        if (reset)
            return interrupted(
                result.succeeded()
                    ? QStringLiteral("Interrupted: the reset had been sent; the keypad now "
                                     "holds its factory defaults.")
                    : QStringLiteral("Interrupted: the keypad was not reset; it still holds "
                                     "its old values."));
        return interrupted(sendInterruptedText(outcome));
    case Status::NoLocations:
        return noLocations(outcome.revision);
    case Status::LinkFailed:
    case Status::NotStarted:
        // A reset that fails prints its own text in place of linkFailure(), adding the reason only
        // when the port could not be opened.
        if (reset) {
            write(m_console.err, resetFailedText() + u'\n');
            if (result.code() == LinkError::OpenFailed)
                write(m_console.err, openFailureLine(line) + u'\n');
            return ExitLink;
        }
        {
            // The braces around this block are needed: without them the default label below would
            // jump past the initialisation of `status`, which C++ does not allow.
            const int status = linkFailure(result, line);
            // A write that stopped part way says how far it is known to have come.
            if (keypadHolds(outcome) == KeypadHolds::Mixed)
                error(QStringLiteral("the %1 on %2 holds %3")
                          .arg(device(), visibleText(m_port), keypadHoldsText(outcome)));
            return status;
        }
    default:
        return std::nullopt;
    }
}

// The values have been sent by the time this runs, so no case here says that nothing was written.
int WriteCommands::readBackStepStatus(const WriteOutcome& outcome, const SerialLine& line,
                                      const QString& shown)
{
    using Status = WriteOutcome::Status;
    switch (outcome.status) {
    case Status::Interrupted:
        // An interrupt now loses the check, not the send, and the message says so.
        return readInterrupted(outcome.result, QStringLiteral("the keypad holds what was sent."));
    case Status::LinkFailed:
    case Status::NotStarted:
    case Status::NoLocations:
        return linkFailure(outcome.result, line);
    case Status::Mismatch:
        // Each entry is an index into both images: what was sent, then what was read back. The
        // lines go to m_console.out and need outcome.after to be set. With indexes 3 and 7
        // differing out of 40 compared, two lines are printed and the summary says "at 2 of 40
        // locations".
        for (int i : outcome.differing)
            write(m_console.out,
                  verifyLine(i, outcome.image[std::size_t(i)], (*outcome.after)[std::size_t(i)]) +
                      u'\n');
        error(QStringLiteral("the %1 on %2 differs from %3 at %4 of %5 locations")
                  .arg(device(), visibleText(m_port), shown)
                  .arg(outcome.differing.size())
                  .arg(outcome.compared));
        return ExitMismatch;
    default:
        note(QStringLiteral("The %1 on %2 holds what %3 says (%4 locations compared).")
                 .arg(device(), visibleText(m_port), shown)
                 .arg(outcome.compared));
        return ExitSuccess;
    }
}

} // namespace ktxqz::cli
