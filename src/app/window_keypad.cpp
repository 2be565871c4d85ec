/*
 * Carries out the window's exchanges with the keypad, each over a line made for the port chosen at
 * that moment. A Get fills the model's read buffer, adopts it as the window's values, then keeps
 * it in the history and, when a door is named, in the site's journal. Send, Reset and Restore each
 * build a request and share one routine that completes it, runs the guarded write, journals the
 * outcome and reports it. For Get and the writes the door is checked before anything is exchanged,
 * so a bad name stops the work early.
 */
#include "app/window_keypad.h"

#include "app/tmain.h"
#include "history/compare.h"
#include "history/history.h"
#include "link/line_factory.h"
#include "link/link_error.h"
#include "link/transactions.h"
#include "model/binding.h"
#include "model/fields.h"
#include "model/message_text.h"
#include "ports/open_failure.h"
#include "session/guarded_write.h"

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace ktxqz {

namespace {

// The program name entered in write requests and in the station's journal; the door check writes
// the same name in its entries.
constexpr char kProgram[] = "ktx-qz";

QString title()
{
    return QString::fromLatin1(kApplicationTitle);
}

// What a guarded write shows in the window: each step's progress, and a failure's message as
// each step ends. The backup and the read-back are reads, as Get is; the write is the Send's
// (the Reset's moves neither cursor nor focus). The write step's own conclusion (the reset's
// question) is the caller's.
class WindowWriteObserver final : public WriteObserver {
public:
    // Keeps references to the line and the request, not copies, so both must outlive the observer.
    // runGuardedWrite holds all of them for the length of one write.
    WindowWriteObserver(const WindowKeypad& keypad, TMain& window, SerialLine& line,
                        const WriteRequest& request, std::function<void(LinkError)> writeConcluded)
        : m_keypad(keypad), m_window(window), m_line(line), m_request(request),
          m_writeConcluded(std::move(writeConcluded))
    {
    }
    std::unique_ptr<TransactionProgress> stepProgress(WriteStep step) override
    {
        using Cursor = WindowProgress::Cursor;
        using Button = WindowKeypad::Button;
        if (step != WriteStep::Write)
            return m_keypad.progress(Cursor::Wait, Button::Get);
        if (m_request.action == WriteAction::Reset)
            return m_keypad.progress(Cursor::Unchanged, Button::None);
        // A restore takes its bytes from the backup and not from the window, so it passes no
        // button: no typed value is stored and the focus stays where it is.
        return m_keypad.progress(Cursor::Wait, m_request.exact ? Button::None : Button::Send);
    }
    void concluded(WriteStep step, LinkError code) override
    {
        // When the caller gave a handler, it alone deals with the end of the write step, so no
        // message is shown here as well. The backup and the read-back go straight to the message.
        if (step == WriteStep::Write && m_writeConcluded)
            m_writeConcluded(code);
        else
            m_keypad.showLinkError(m_line, code);
    }
    std::optional<Image> imageToSend(const WriteRequest&) override
    {
        // The value being typed is stored (or refused) before the write starts.
        if (!m_keypad.focusAfterStoring(WindowKeypad::Button::Send))
            return std::nullopt;
        // Read only after the typed value is stored, so that the image includes it. A refused
        // value gives no image at all.
        return m_window.model().MemoryImage();
    }
    bool acceptOtherKeypad(const KeypadBackup& backup, char series, char revision) override
    {
        // When both series and revision differ, the text names only the series, the graver
        // difference.
        return m_window.prompter().askYesNo(
            QStringLiteral("Restore Backup"),
            QStringLiteral("The backup is of keypad %1, and the keypad on %2 is keypad %3%4. "
                           "Nothing has been written yet; it has been backed up.\n\nWrite the "
                           "locations both have all the same?")
                .arg(visibleText(keypadText(backup)), visibleText(m_line.portName()),
                     visibleText(seriesText(series, revision)),
                     backup.series != series
                         ? QStringLiteral(", of another series: its settings mean other things")
                         : QStringLiteral(", of another revision")),
            Prompter::Icon::Warning);
    }

private:
    const WindowKeypad& m_keypad;
    TMain& m_window;
    SerialLine& m_line;
    const WriteRequest& m_request;
    std::function<void(LinkError)> m_writeConcluded;
};

} // namespace

WindowKeypad::WindowKeypad(TMain& window, Parts parts) : m_window(window), m_parts(std::move(parts))
{
}

std::unique_ptr<SerialLine> WindowKeypad::chosenLine() const
{
    // A new line for each exchange, so a change in the port box takes effect with the next one.
    // The caller owns it.
    return makeSerialLine(m_window.comPort());
}

// Stores the typed values and then moves the focus to the button's widget. When a value is refused
// it returns false before the focus is moved. Any button but Get and Send leads to the series
// button, so None must not be passed; progress() keeps it out.
bool WindowKeypad::focusAfterStoring(Button button) const
{
    if (!m_parts.storeShownValues())
        return false;
    m_window.moveFocusTo(button == Button::Get    ? m_parts.getButton
                         : button == Button::Send ? m_parts.sendButton
                                                  : m_parts.getSeriesButton);
    return true;
}

std::unique_ptr<WindowProgress> WindowKeypad::progress(WindowProgress::Cursor cursor,
                                                       Button button) const
{
    // Left empty for Button::None, and then neither storing nor moving the focus takes place.
    // Otherwise the callback holds this object, so the progress must not outlive it.
    std::function<bool()> opened;
    if (button != Button::None)
        opened = [this, button] { return focusAfterStoring(button); };
    return std::make_unique<WindowProgress>(m_parts.progress, cursor, std::move(opened));
}

void WindowKeypad::get()
{
    const std::unique_ptr<SerialLine> line = chosenLine();
    // Stays empty when there is no site folder or no door; the read is then kept in the ordinary
    // history and not journalled.
    std::optional<SiteWork> work;
    if (!siteWork(line->portName(), work))
        return;
    // Declared outside the block because it is kept after the progress object is gone.
    KeypadRead read;
    {
        const auto shown = progress(WindowProgress::Cursor::Wait, Button::Get);
        read = getSettings(*line, *shown);
        if (!read.result.succeeded()) {
            // A read that never started ends without a message here; one that started and failed
            // is explained.
            if (read.result.started())
                showLinkError(*line, read.result.code());
            return;
        }
        // The two steps belong together in this order: the read goes into the model's read buffer,
        // then the buffer becomes the window's values. The comparison takes only the first step.
        storeRead(read, m_window.model());
        m_window.model().AdoptReadBuffer();
    }
    // Kept in the history once the window shows it; a file on this computer, nothing more is
    // exchanged with the keypad.
    keepRead(line->portName(), read, work);
}

void WindowKeypad::send()
{
    const std::unique_ptr<SerialLine> line = chosenLine();
    WriteRequest request;
    request.action = WriteAction::Send;
    // The line and this object are captured by reference or pointer, which holds because the write
    // has ended when the call returns.
    runGuardedWrite(*line, request, [&](LinkError code) { showLinkError(*line, code); });
}

void WindowKeypad::restore(const KeypadBackup& backup, const QString& file)
{
    const std::unique_ptr<SerialLine> line = chosenLine();
    WriteRequest request;
    request.action = WriteAction::Restore;
    request.file = file;
    // The exact image marks the request as a restore for the observer's progress and makes a
    // mismatch be listed byte by byte instead of by setting.
    request.exact = backup;
    const WriteOutcome outcome =
        runGuardedWrite(*line, request, [&](LinkError code) { showLinkError(*line, code); });
    // A mismatch goes on too: the keypad was written, though not as meant, and the window should
    // show what it holds. With any other outcome the window's values stay untouched.
    if (outcome.status != WriteOutcome::Status::Done &&
        outcome.status != WriteOutcome::Status::Mismatch)
        return;
    // The window shows what the keypad now holds, as after a Get: the locations the keypad
    // has take their bytes. Without a read of the keypad, the rest keep the window's values.
    SettingsModel& model = m_window.model();
    // This replaces the whole read buffer, so it has to come before storeRead, whose bytes it
    // would otherwise overwrite.
    if (!outcome.before && !outcome.after)
        model.ReadBuffer() = model.MemoryImage();
    KeypadRead now;
    // The base image is the read made before the write; if there was none, the window's values
    // stand in for it.
    now.bytes = keypadImage(outcome, outcome.before.value_or(model.MemoryImage()));
    // Marks the locations that the keypad's revision has. The loop runs over indexes 0 to
    // kMemorySize - 1, and a location the revision lacks stays unmarked.
    for (int i = 0; i < kMemorySize; ++i)
        now.locations.set(std::size_t(i), IsLocationPresent(i, outcome.revision));
    storeRead(now, model);
    model.AdoptReadBuffer();
}

void WindowKeypad::getSeries()
{
    // The typed value is stored and the focus moved before the line is even made, so the progress
    // below is given no button.
    if (!focusAfterStoring(Button::GetSeries))
        return;
    const std::unique_ptr<SerialLine> line = chosenLine();
    // Declared outside the block so that the message comes after the progress object has ended.
    TransactionResult result = TransactionResult::notStarted();
    {
        const auto shown = progress(WindowProgress::Cursor::Unchanged, Button::None);
        result = getSeriesAndRevision(*line, *shown);
    }
    // A failed query clears the series field, so that an earlier answer does not stay beside the
    // error.
    m_parts.progress.series->setText(result.succeeded() ? m_window.model().seriesText()
                                                        : QString());
    showLinkError(*line, result.code());
}

// The write step ends in the handler below, which decides about the window's values. If the door
// is refused first, the handler is not called and the values stay.
void WindowKeypad::reset()
{
    const std::unique_ptr<SerialLine> line = chosenLine();
    WriteRequest request;
    request.action = WriteAction::Reset;
    runGuardedWrite(*line, request, [&](LinkError code) {
        // The window's values can be reset on their own when the keypad could not be.
        if (code != LinkError::None &&
            m_window.prompter().askYesNo(resetQuestionCaption(), resetQuestion(*line, code),
                                         Prompter::Icon::Warning))
            code = LinkError::None;
        // Reached with None either because the keypad was reset or because the user said yes to
        // the question. For example, OpenFailed answered with yes becomes None and the defaults
        // are set; answered with no it stays OpenFailed and nothing changes.
        if (code == LinkError::None)
            m_window.model().ResetToDefaults();
    });
}

// Reads the keypad as Get does but only to compare: the read buffer is not adopted, and neither
// the history nor the journal gets an entry.
void WindowKeypad::compareWithKeypad()
{
    const std::unique_ptr<SerialLine> line = chosenLine();
    SettingsModel& model = m_window.model();
    {
        const auto shown = progress(WindowProgress::Cursor::Wait, Button::Get);
        const KeypadRead read = getSettings(*line, *shown);
        if (!read.result.succeeded()) {
            if (read.result.started())
                showLinkError(*line, read.result.code());
            return;
        }
        // Must come before the comparison, which takes the keypad's bytes and the revision from
        // the model. The window's own values are left as they are.
        storeRead(read, model);
    }
    // What a Send would change: the window's values against the keypad's, at every location a
    // Send writes.
    const QList<Difference> differences =
        imageDifferences(model.MemoryImage(), model.ReadBuffer(), model.RevisionChar(),
                         m_window.undocumentedVisible());
    const QString caption = QStringLiteral("Compare with Keypad");
    if (differences.isEmpty()) {
        m_window.prompter().showMessage(caption,
                                        QStringLiteral("%1 holds the window's values.")
                                            .arg(m_window.keypadOn(line->portName(), true)),
                                        Prompter::Icon::Information);
        return;
    }
    // The window's image was passed first, so "before" is the window's value and "after" the
    // keypad's, matching the column headings.
    QList<QStringList> rows;
    for (const Difference& d : differences)
        rows << QStringList{settingName(d), d.before, d.after};
    m_window.prompter().showTable(
        caption,
        QStringLiteral("%1 of the window's settings differ from %2 (series %3). "
                       "Send would write the window's values.")
            .arg(differences.size())
            .arg(m_window.keypadOn(line->portName()), model.seriesText()),
        {QStringLiteral("Setting"), QStringLiteral("Window"), QStringLiteral("Keypad")}, rows);
}

// The caption followed by the location key: a key of "006" ends the text in "(mem 006)".
QString settingName(const Difference& difference)
{
    return QStringLiteral("%1 (mem %2)").arg(difference.caption, difference.key);
}

void WindowKeypad::showLinkError(const SerialLine& line, LinkError code) const
{
    const OpenFailureLines why = openFailureLines(line, code);
    ShowLinkError(m_window.prompter(), code, line.portName(), why.reason, why.mayBeInUse);
}

// Returns false only when the exchange must not go on, after telling the user why. True with work
// left empty is a normal result and means there is nothing to journal.
bool WindowKeypad::siteWork(const QString& port, std::optional<SiteWork>& work) const
{
    // Without a site folder the Door field is neither checked nor remembered.
    if (m_window.siteFolder().isEmpty())
        return true;
    const QString door = m_window.door();
    if (!door.isEmpty()) {
        // The check comes before the door is remembered, so a name that cannot be used is never
        // saved for the port.
        if (const QString problem = doorLabelProblem(door); !problem.isEmpty()) {
            m_window.prompter().showMessage(
                title(),
                QStringLiteral("\"%1\" in the Door field cannot name a door: %2.\n\nNothing was "
                               "exchanged with the keypad.")
                    .arg(visibleText(door), problem),
                Prompter::Icon::Error);
            return false;
        }
        work = SiteWork{SiteFolder(m_window.siteFolder()), stationName(), door};
    }
    // Reached with an empty door as well: clearing the field makes the window forget the port's
    // door.
    m_window.rememberDoor(port, door);
    return true;
}

// Opens or reuses the session's journal and lets the callback write one entry into it. The
// exchange is already over by then, so a failure is shown as a warning and undoes nothing.
void WindowKeypad::journal(const SiteWork& work, const QString& port,
                           const std::function<std::optional<Failure>(StationJournal&)>& entry)
{
    // One file a session for as long as the site and the station stay the same.
    if (!m_journal || m_journal->site().root() != work.folder.root() ||
        m_journal->station() != work.station)
        m_journal.emplace(work.folder, work.station);
    // Given a pointer to the session's journal, which must therefore be in place before this line.
    // This object lives for one entry, the session's journal for many.
    StationJournal journal(work, QString::fromLatin1(kProgram), port,
                           adapterOfPort(m_parts.readPorts(), port), &*m_journal);
    if (const std::optional<Failure> failure = entry(journal))
        m_window.prompter().showMessage(
            title(),
            QStringLiteral("The site's journal could not be written:\n%1")
                .arg(visibleText(failure->reason)),
            Prompter::Icon::Warning);
}

void WindowKeypad::keepRead(const QString& port, const KeypadRead& read,
                            const std::optional<SiteWork>& work)
{
    QString why;
    // The namespace is written out because the plain name would find this member function instead.
    // With site work the read goes to the site's history under its door, otherwise to the default
    // history with no door.
    const std::optional<QString> kept =
        ktxqz::keepRead(m_window.model().ReadBuffer(), m_window.model().SeriesChar(),
                        m_window.model().RevisionChar(), port, &why,
                        work ? siteHistory(*work) : History(), work ? work->door : QString());
    // The journal gets its entry even when the history could not keep the read; the name of the
    // kept file is then empty.
    if (work)
        journal(*work, port, [&](StationJournal& journal) {
            return journal.read(QStringLiteral("get"), QStringLiteral("ok"), read.result.series(),
                                read.result.revision(), read.bytes, read.locations,
                                kept.value_or(QString()));
        });
    // The failure is shown once in the life of this object, so that each further Get does not
    // bring the same message. Later failures pass silently.
    if (kept || m_historyFailureShown)
        return;
    m_historyFailureShown = true;
    m_window.prompter().showMessage(
        title(),
        QStringLiteral("The values read could not be kept in the history:\n%1")
            .arg(visibleText(why)),
        Prompter::Icon::Warning);
}

// Takes the request by value: the caller fills in the action and, for a restore, the image and
// file, and the rest is added to the copy here. The caller's own request does not change.
WriteOutcome WindowKeypad::runGuardedWrite(SerialLine& line, WriteRequest request,
                                           std::function<void(LinkError)> writeConcluded)
{
    request.port = line.portName();
    request.program = QString::fromLatin1(kProgram);
    request.backup = m_window.options().backupBeforeWriting;
    request.verify = m_window.options().verifyAfterSending;
    // The window's setting can add the undocumented locations but cannot take them away from a
    // request that already asks for them.
    request.undocumented = request.undocumented || m_window.undocumentedVisible();
    std::optional<SiteWork> work;
    // The door was refused: no observer is made and the caller's handler is not called. NotStarted
    // also makes a restore return without touching the window's values.
    if (!siteWork(request.port, work)) {
        WriteOutcome refused;
        refused.status = WriteOutcome::Status::NotStarted;
        return refused;
    }
    if (work) {
        request.door = work->door;
        request.station = work->station;
    }
    // Made once the request is complete, since it refers to this copy. The caller's handler moves
    // into it.
    WindowWriteObserver observer(*this, m_window, line, request, std::move(writeConcluded));
    GuardedWrite write(line, observer, work ? siteHistory(*work) : History());
    const WriteOutcome outcome = write.run(request);
    // The outcome is passed to the journal whatever its status, and before the report, so the
    // entry does not wait for the user to close a message.
    if (work)
        journal(*work, request.port,
                [&](StationJournal& journal) { return journal.write(request, outcome); });
    reportWrite(outcome, request);
    return outcome;
}

// A backup that was not kept and a mismatch exclude each other, being values of one status. A
// failed audit entry is separate and can follow either as a further message.
void WindowKeypad::reportWrite(const WriteOutcome& outcome, const WriteRequest& request)
{
    using Status = WriteOutcome::Status;
    if (outcome.status == Status::BackupNotKept)
        m_window.prompter().showMessage(
            title(),
            QStringLiteral("The keypad was read, but the backup could not be saved, so nothing "
                           "was written.\n\n%1\n\nTurn off Options > Back up the keypad before "
                           "writing to write without a backup.")
                .arg(visibleText(outcome.backupError)),
            Prompter::Icon::Error);
    if (outcome.status == Status::Mismatch) {
        // One row a setting, in the order of their locations.
        QList<std::pair<int, QStringList>> rows;
        // A restore is compared as raw bytes, one row for each differing location. Both branches
        // need the read-back, which a mismatch implies.
        if (request.exact) {
            for (int i : outcome.differing)
                rows.append(
                    {i,
                     {QStringLiteral("%1 (mem %2)").arg(locationCaption(i), locationText(i)),
                      QString::number(outcome.image[std::size_t(i)]),
                      QString::number((*outcome.after)[std::size_t(i)])}});
        } else {
            // The key begins with the location in three digits, so "006" sorts as 6.
            for (const Difference& d : imageDifferences(outcome.image, *outcome.after,
                                                        outcome.revision, request.undocumented))
                rows.append({d.key.left(3).toInt(), {settingName(d), d.before, d.after}});
        }
        // Stable, so settings that share a location keep the order in which they were listed.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<QStringList> table;
        for (const auto& row : rows)
            table << row.second;
        // The sentence counts locations while the table may list settings, so its number need not
        // equal the number of rows.
        m_window.prompter().showTable(
            QStringLiteral("Read-back after writing"),
            QStringLiteral("%1 does not hold what was written: %2 of %3 locations differ.")
                .arg(m_window.keypadOn(request.port, true))
                .arg(outcome.differing.size())
                .arg(outcome.compared),
            {QStringLiteral("Setting"), QStringLiteral("Written"), QStringLiteral("Keypad")},
            table);
    }
    if (!outcome.auditError.isEmpty()) {
        m_window.prompter().showMessage(
            title(),
            QStringLiteral("This write could not be entered in the audit log:\n%1\n\nThe "
                           "keypad holds %2.")
                .arg(visibleText(outcome.auditError), keypadHoldsText(outcome)),
            Prompter::Icon::Warning);
    }
}

WindowKeypad::OpenFailureLines WindowKeypad::openFailureLines(const SerialLine& line,
                                                              LinkError code) const
{
    // A network server that closed the connection in the middle says so below the message.
    if ((code == LinkError::SendFailed || code == LinkError::ReadFailed) &&
        !line.dropReason().isEmpty())
        return {visibleText(line.dropReason()) + u'.', false};
    // Other failures, and a computer with no port to name, get no extra lines: the reason is empty
    // and mayBeInUse is false.
    if (code != LinkError::OpenFailed || line.portName().isEmpty())
        return {};
    // The list of ports is read afresh, so the diagnosis goes by the ports present now, not by
    // those shown earlier.
    const OpenFailure failure = diagnoseOpenFailure(line, m_parts.readPorts());
    // Said where it can be the cause: a port that is busy, or one that failed for a reason
    // the system does not make plain. Not beside "The port is not there", which contradicts it.
    // A network port's reasons are its own and keep the line as it is.
    bool mayBeInUse = true;
    switch (failure.kind) {
    case OpenFailureKind::PermissionDenied:
    case OpenFailureKind::Missing:
    case OpenFailureKind::NotSerialPort:
    case OpenFailureKind::DeviceNotUtf8:
        mayBeInUse = false;
        break;
    default:
        break;
    }
    return {openFailureReason(failure), mayBeInUse};
}

QString WindowKeypad::resetQuestion(const SerialLine& line, LinkError code) const
{
    // The question as it always was, and below it what Get and Send would say of the failure:
    // why the port would not open, or what the keypad did not do.
    QString text = resetQuestionText();
    if (code == LinkError::OpenFailed) {
        // Tested before the diagnosis, which needs a port to look at.
        if (line.portName().isEmpty())
            return text; // no serial port on this computer: nothing more to say
        const OpenFailureLines why = openFailureLines(line, code);
        QStringList lines;
        if (why.mayBeInUse)
            lines << QStringLiteral("Port may be in use by another program.");
        if (!why.reason.isEmpty())
            lines << why.reason;
        // The lines go below the question after an empty line; with none to add, the question
        // stands alone.
        return lines.isEmpty() ? text : text + QStringLiteral("\n\n") + lines.join(u'\n');
    }
    const QString failure = linkErrorText(code, line.portName());
    // Messages 2 and 3 end in what to check: the part after their first line.
    const qsizetype advice = failure.indexOf(QStringLiteral("\r\r"));
    // The 2 skips the pair of carriage returns itself: of "A\r\rB" only "B" is added. A message
    // without the pair gives -1, and the question is shown alone.
    return advice < 0 ? text : text + QStringLiteral("\n\n") + failure.mid(advice + 2);
}

} // namespace ktxqz
