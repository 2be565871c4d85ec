// File > Restore Backup: a backup chosen from the history, checked and asked about, then
// written back byte for byte as a guarded write.
#include "app/tmain.h"
#include "files/settings_file.h"
#include "history/history.h"
#include "model/binding.h"
#include "model/message_text.h"
#include "site/site_folder.h"

#include <QDir>

namespace ktxqz {

void TMain::RestoreBackupClick()
{
    if (m_transactionRunning)
        return;
    // The dialog opens in the history even before its first backup: at a door of the site, the
    // station's own folder there, where its Send and Reset keep theirs.
    const QString folder = !m_siteFolder.isEmpty() && doorLabelProblem(door()).isEmpty()
                               ? SiteFolder(m_siteFolder).backupsFolder(stationName())
                               : backupsFolder();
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
