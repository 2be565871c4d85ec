// File > Load Settings and Save Settings, and loading a file named on the command line.
#include "app/tmain.h"
#include "files/file_access.h"
#include "files/settings_file.h"
#include "model/message_text.h"

#include <QDir>
#include <QFileInfo>

namespace ktxqz {

void TMain::SaveSettingsClick()
{
    // The dialog starts with the name of this run's previous save.
    const auto chosen =
        prompter().saveFileName(QString::fromLatin1(SettingsFileFilter), m_lastSettingsSaveName);
    if (!chosen)
        return;
    const QString path = withSettingsExtension(*chosen);
    m_lastSettingsSaveName = path;

    const QFileInfo target(path);
    if (target.exists() && !target.isDir() &&
        !prompter().askYesNo(QStringLiteral("Warning"), QStringLiteral("Overwrite existing file?"),
                             Prompter::Icon::Question))
        return;

    switch (saveSettingsFile(path, m_controls)) {
    case SaveResult::Saved:
        return;
    case SaveResult::OpenFailed:
        prompter().showMessage(QStringLiteral("Error"),
                               QStringLiteral("Error opening file for writing"),
                               Prompter::Icon::Error);
        return;
    case SaveResult::WriteFailed:
        prompter().showMessage(QStringLiteral("Error"),
                               QStringLiteral("Error writing to settings file"),
                               Prompter::Icon::Error);
        return;
    }
}

void TMain::LoadSettingsClick()
{
    // Passed on in the platform's own form (backslashes on Windows), as a message names it.
    if (const auto chosen = prompter().openFileName(QString::fromLatin1(SettingsFileFilter)))
        LoadSettingsFromFile(QDir::toNativeSeparators(*chosen));
}

void TMain::LoadSettingsFromFile(const QString& fileName)
{
    const auto fail = [&](const QString& text) {
        prompter().showMessage(QString::fromLatin1(kApplicationTitle), text, Prompter::Icon::Error);
    };
    const QString cannotOpen =
        QStringLiteral("Error opening file '%1' for reading").arg(visibleText(fileName));
    // Only a regular file is loaded: a device or a FIFO may never end, and the window would
    // wait on it with unsaved values in it.
    const FileKind kind = fileKindOf(fileName);
    if (kind != FileKind::Regular && kind != FileKind::Missing) {
        fail(cannotOpen + QStringLiteral("\n\n") + QStringLiteral("It is not a regular file."));
        return;
    }
    switch (settingsFitness(loadSettingsFile(fileName, *m_model))) {
    case SettingsFitness::Fit:
    case SettingsFitness::HeaderMissing: // a short file without a header loads nothing silently
        break;
    case SettingsFitness::Unreadable:
        fail(cannotOpen);
        break;
    case SettingsFitness::TooLarge: // checked before reading: nothing was loaded
        fail(QStringLiteral("'%1' is larger than a settings file can be.")
                 .arg(visibleText(fileName)));
        break;
    case SettingsFitness::HeaderOutOfReach:
        fail(QStringLiteral("'%1' is not a QZ keypad settings file.").arg(visibleText(fileName)));
        break;
    }
}

} // namespace ktxqz
