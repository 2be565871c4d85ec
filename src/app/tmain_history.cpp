// The keypad history in the window: a Get kept in the history, the backup before a write and
// the read-back after a send (both as the Options menu asks), the audit line of each write and
// File > Restore Backup.
#include "app/tmain.h"
#include "app/window_transaction_view.h"
#include "files/settings_file.h"
#include "history/audit_log.h"
#include "history/compare.h"
#include "history/history.h"
#include "link/link_error.h"
#include "link/serial_port_line.h"
#include "link/transactions.h"
#include "model/message_text.h"

#include <QDir>

namespace ktxqz {

namespace {

constexpr char kProgram[] = "ktx-qz";

} // namespace

QString settingName(const Difference& difference)
{
    return QStringLiteral("%1 (mem %2)").arg(difference.caption, difference.key);
}

bool TMain::readKeypad(SerialPortLine& line)
{
    bool complete = false;
    WindowTransactionView view(*this);
    getSettings(line, model(), view, [&](LinkError code) {
        if (code != LinkError::None)
            ShowLinkError(prompter(), code, line.portName(), openFailureLine(line, code));
        else
            complete = true;
    });
    return complete;
}

QString TMain::keepRead(bool warnOnFailure)
{
    QString why;
    const auto saved =
        History().save(model().ReadBuffer(), model().SeriesChar(), model().RevisionChar(),
                       QDateTime::currentDateTimeUtc(), &why);
    if (saved)
        return *saved;
    if (warnOnFailure && !m_historyFailureShown) {
        m_historyFailureShown = true;
        prompter().showMessage(QString::fromLatin1(kApplicationTitle),
                               QStringLiteral("The values read could not be kept in the "
                                              "history:\n%1")
                                   .arg(visibleText(why)),
                               Prompter::Icon::Warning);
    }
    return {};
}

bool TMain::backUpKeypad(SerialPortLine& line, AuditEntry& entry, std::optional<Image>& before)
{
    if (!readKeypad(line))
        return false;
    entry.backup = keepRead(false);
    if (entry.backup.isEmpty()) {
        prompter().showMessage(QString::fromLatin1(kApplicationTitle),
                               QStringLiteral("The keypad could not be backed up, so nothing "
                                              "was written.\n\nTurn off Options > Back up the "
                                              "keypad before writing to write without a backup."),
                               Prompter::Icon::Error);
        return false;
    }
    before = model().ReadBuffer();
    entry.series = model().seriesText();
    return true;
}

std::optional<Image> TMain::verifySent(SerialPortLine& line)
{
    if (!readKeypad(line))
        return std::nullopt;
    const QList<Difference> differences = imageDifferences(
        model().MemoryImage(), model().ReadBuffer(), model().RevisionChar(), undocumentedVisible());
    if (!differences.isEmpty()) {
        QString text = QStringLiteral("The keypad does not hold what was sent:\n");
        for (const Difference& d : differences)
            text +=
                QStringLiteral("\n%1: sent %2, keypad %3").arg(settingName(d), d.before, d.after);
        prompter().showMessage(QString::fromLatin1(kApplicationTitle), text,
                               Prompter::Icon::Warning);
    }
    return model().ReadBuffer();
}

void TMain::logWrite(AuditEntry& entry, LinkError code, const QString& portName,
                     const std::optional<Image>& before, const Image& after, bool allLocations)
{
    entry.program = QString::fromLatin1(kProgram);
    entry.port = portName;
    if (code != LinkError::None) {
        entry.result = AuditEntry::Result::Failed;
        entry.errorCode = int(code);
        entry.errorMessage = linkErrorText(code, portName);
    } else if (before) {
        entry.changes = imageDifferences(*before, after, model().RevisionChar(),
                                         allLocations || undocumentedVisible());
    }
    if (const auto why = appendAuditEntry(entry))
        prompter().showMessage(QString::fromLatin1(kApplicationTitle),
                               QStringLiteral("This write could not be entered in the audit "
                                              "log:\n%1")
                                   .arg(visibleText(*why)),
                               Prompter::Icon::Warning);
}

void TMain::RestoreBackupClick()
{
    // The backup is loaded as any settings file; Send then writes it. Its list at 060 may hold
    // "Custom Preamble", as the keypad did: the list offers that item, so nothing read is lost.
    if (const auto chosen =
            prompter().openFileNameIn(QString::fromLatin1(SettingsFileFilter), backupsFolder())) {
        model().offerCustomPreamble();
        LoadSettingsFromFile(QDir::toNativeSeparators(*chosen));
    }
}

} // namespace ktxqz
