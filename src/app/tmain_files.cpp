// File > Load Settings and Save Settings, and loading a file named on the command line.
#include "settings_file.h"
#include "tmain.h"
#include "visible_text.h"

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
        !prompter().askYesNo(tr("Warning"), tr("Overwrite existing file?"),
                             Prompter::Icon::Question))
        return;

    switch (saveSettingsFile(path, m_controls)) {
    case SaveResult::Saved:
        return;
    case SaveResult::OpenFailed:
        prompter().showMessage(tr("Error"), tr("Error opening file for writing"),
                               Prompter::Icon::Error);
        return;
    case SaveResult::WriteFailed:
        prompter().showMessage(tr("Error"), tr("Error writing to settings file"),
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
    if (!loadSettingsFile(fileName, *m_model))
        prompter().showMessage(QString::fromLatin1(kApplicationTitle),
                               tr("Error opening file '%1' for reading").arg(visibleText(fileName)),
                               Prompter::Icon::Error);
}

} // namespace ktxqz
