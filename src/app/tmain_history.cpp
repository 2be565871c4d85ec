// The keypad history in the window: a Get kept in the history, and the guarded writes (Send,
// Reset, File > Restore Backup) run by the session with the backup and read-back the Options
// menu asks for. Here is only what the window says about them.
#include "app/tmain.h"
#include "app/window_transaction_view.h"
#include "files/settings_file.h"
#include "history/compare.h"
#include "history/history.h"
#include "link/line_factory.h"
#include "link/link_error.h"
#include "model/binding.h"
#include "model/message_text.h"
#include "session/guarded_write.h"

#include <QDir>

namespace ktxqz {

namespace {

constexpr char kProgram[] = "ktx-qz";

QString title()
{
    return QString::fromLatin1(kApplicationTitle);
}

// What a guarded write shows in the window: the progress bar, the series box and the wait
// cursor of each step, and a failure's message as each step ends. The write step's own
// conclusion (the reset's question) is the caller's.
class WindowWriteObserver final : public WriteObserver {
public:
    WindowWriteObserver(TMain& window, WindowTransactionView::Parts view, SerialLine& line,
                        std::function<void(LinkError)> writeConcluded)
        : m_window(window), m_view(std::move(view)), m_line(line),
          m_writeConcluded(std::move(writeConcluded))
    {
    }
    std::unique_ptr<TransactionView> stepView(WriteStep) override
    {
        return std::make_unique<WindowTransactionView>(m_view);
    }
    void concluded(WriteStep step, LinkError code) override
    {
        if (step == WriteStep::Write && m_writeConcluded)
            m_writeConcluded(code);
        else
            m_window.showLinkError(m_line, code);
    }
    bool acceptOtherKeypad(const KeypadBackup& backup, char series, char revision) override
    {
        const QString keypad = QString(QLatin1Char(series)) + QLatin1Char(revision);
        return m_window.prompter().askYesNo(
            QStringLiteral("Restore Backup"),
            QStringLiteral("The backup is of keypad %1, and the keypad on %2 is keypad %3%4. "
                           "Nothing has been written yet; it has been backed up.\n\nWrite the "
                           "locations both have all the same?")
                .arg(visibleText(keypadText(backup)), visibleText(m_line.portName()),
                     visibleText(keypad),
                     backup.series != series
                         ? QStringLiteral(", of another series: its settings mean other things")
                         : QStringLiteral(", of another revision")),
            Prompter::Icon::Warning);
    }

private:
    TMain& m_window;
    WindowTransactionView::Parts m_view;
    SerialLine& m_line;
    std::function<void(LinkError)> m_writeConcluded;
};

} // namespace

QString settingName(const Difference& difference)
{
    return QStringLiteral("%1 (mem %2)").arg(difference.caption, difference.key);
}

void TMain::showLinkError(const SerialLine& line, LinkError code)
{
    const OpenFailureLines why = openFailureLines(line, code);
    ShowLinkError(prompter(), code, line.portName(), why.reason, why.mayBeInUse);
}

void TMain::keepRead(const QString& port)
{
    QString why;
    if (ktxqz::keepRead(model().ReadBuffer(), model().SeriesChar(), model().RevisionChar(), port,
                        &why) ||
        m_historyFailureShown)
        return;
    m_historyFailureShown = true;
    prompter().showMessage(title(),
                           QStringLiteral("The values read could not be kept in the history:\n%1")
                               .arg(visibleText(why)),
                           Prompter::Icon::Warning);
}

WriteOutcome TMain::runGuardedWrite(SerialLine& line, WriteRequest request,
                                    std::function<void(LinkError)> writeConcluded)
{
    request.port = line.portName();
    request.program = QString::fromLatin1(kProgram);
    request.backup = m_options.backupBeforeWriting;
    request.verify = m_options.verifyAfterSending;
    request.undocumented = request.undocumented || undocumentedVisible();
    WindowWriteObserver observer(*this, transactionParts(), line, std::move(writeConcluded));
    GuardedWrite write(line, model(), observer);
    const WriteOutcome outcome = write.run(request);
    reportWrite(outcome, request);
    return outcome;
}

void TMain::reportWrite(const WriteOutcome& outcome, const WriteRequest& request)
{
    using Status = WriteOutcome::Status;
    if (outcome.status == Status::BackupNotKept)
        prompter().showMessage(
            title(),
            QStringLiteral("The keypad was read, but the backup could not be saved, so nothing "
                           "was written.\n\n%1\n\nTurn off Options > Back up the keypad before "
                           "writing to write without a backup.")
                .arg(visibleText(outcome.backupError)),
            Prompter::Icon::Error);
    if (outcome.status == Status::Mismatch) {
        // One row a setting, in the order of their locations.
        QList<std::pair<int, QStringList>> rows;
        if (request.exact) {
            for (int i : outcome.differing)
                rows.append(
                    {i,
                     {QStringLiteral("%1 (mem %2)").arg(locationCaption(i), locationText(i)),
                      QString::number(outcome.image[std::size_t(i)]),
                      QString::number((*outcome.after)[std::size_t(i)])}});
        } else {
            for (const Difference& d : imageDifferences(outcome.image, *outcome.after,
                                                        outcome.revision, request.undocumented))
                rows.append({d.key.left(3).toInt(), {settingName(d), d.before, d.after}});
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QList<QStringList> table;
        for (const auto& row : rows)
            table << row.second;
        prompter().showTable(
            QStringLiteral("Read-back after writing"),
            QStringLiteral("%1 does not hold what was written: %2 of %3 locations differ.")
                .arg(keypadOn(request.port, true))
                .arg(outcome.differing.size())
                .arg(outcome.compared),
            {QStringLiteral("Setting"), QStringLiteral("Written"), QStringLiteral("Keypad")},
            table);
    }
    if (!outcome.auditError.isEmpty()) {
        prompter().showMessage(
            title(),
            QStringLiteral("This write could not be entered in the audit log:\n%1\n\nThe "
                           "keypad holds %2.")
                .arg(visibleText(outcome.auditError), keypadHoldsText(outcome)),
            Prompter::Icon::Warning);
    }
}

void TMain::RestoreBackupClick()
{
    if (m_transactionRunning)
        return;
    // The dialog opens in the history even before its first backup.
    const QString folder = backupsFolder();
    QDir().mkpath(folder);
    const auto chosen = prompter().openFileNameIn(QString::fromLatin1(SettingsFileFilter), folder,
                                                  QStringLiteral("Restore Backup"));
    if (!chosen)
        return;
    const QString file = QDir::toNativeSeparators(*chosen);
    const BackupFile backup = readBackupFile(*chosen);
    const QString caption = QStringLiteral("Restore Backup");
    if (backup.kind == BackupFile::Kind::Refused) {
        prompter().showMessage(caption,
                               QStringLiteral("%1 cannot be restored: %2.\n\nNothing was written.")
                                   .arg(visibleText(file), backup.problem),
                               Prompter::Icon::Error);
        return;
    }
    if (backup.kind == BackupFile::Kind::SettingsOnly) {
        // A backup of an older version records values, not bytes: it is loaded as any
        // settings file, and Send writes it. Its list at 060 may hold "Custom Preamble".
        model().offerCustomPreamble();
        LoadSettingsFromFile(file);
        prompter().showMessage(caption,
                               QStringLiteral("%1 is a backup of an older version: it records the "
                                              "values it shows, not the exact bytes the keypad "
                                              "held. They are now in the window; Send writes "
                                              "them.")
                                   .arg(visibleText(file)),
                               Prompter::Icon::Information);
        return;
    }
    const KeypadBackup& b = backup.backup;
    QString question =
        QStringLiteral("Write the backup of keypad %1 taken on %2 at %3 (%4) back to %5, byte "
                       "for byte?")
            .arg(visibleText(keypadText(b)), visibleText(b.port),
                 b.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 b.reason == BackupReason::Read
                     ? QStringLiteral("a read")
                     : QStringLiteral("before a %1").arg(backupReasonName(b.reason)),
                 keypadOn(comPort()));
    if (!samePort(b.port, comPort()))
        question += QStringLiteral("\n\nThe backup was taken on another port.");
    if (!prompter().askYesNo(caption, question, Prompter::Icon::Question))
        return;
    writeBackup(b, file);
}

} // namespace ktxqz
