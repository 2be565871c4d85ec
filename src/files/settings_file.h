// Settings files: a header line, an empty line and one "MemoryNNN = value" entry per memory
// control, in the controls' creation order. The writer takes every value from the controls;
// the reader sets the controls a file names and runs each one's focus-loss store, so that
// MemoryImage follows the file. The window's File menu, its command line and the command-line
// tool all go through the functions here.
#pragma once

#include "bound_controls.h"
#include "settings_model.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace ktxqz {

// The extension settings files are saved with.
inline constexpr char SettingsFileExtension[] = ".ktx_qz";
// The file dialogs' filter. The dialogs match the pattern in either letter case.
inline constexpr char SettingsFileFilter[] = "KTX-QZ Settings File (*.ktx_qz)";

// The first line of every settings file: "[" + DeviceName + " SETTINGS FILES]".
QByteArray settingsFileHeader();

// The file's bytes for the values the controls hold now: edits as their text stands (whether
// or not it has been stored yet), lists as their item index (-1 with no selection).
QByteArray writeSettings(BoundControls& controls);

// The name a save writes to: `path` with the extension appended unless its file-name part
// already contains it somewhere (exactly, in small letters).
QString withSettingsExtension(const QString& path);

enum class SaveResult {
    Saved,
    OpenFailed,  // the file could not be created (folder missing or not writable, a folder there)
    WriteFailed, // writing or replacing failed; the file that was there before is untouched
};

// Writes the controls' settings to `path`. The bytes go to a temporary file beside it that
// replaces the old file only once everything is written, so a failed save never destroys the
// file that was there. `errorString`, when given, receives the system's reason for a failure.
SaveResult saveSettingsFile(const QString& path, BoundControls& controls,
                            QString* errorString = nullptr);

// What a load did.
struct LoadReport {
    bool headerFound = false; // the file has the settings header; nothing is loaded without it
    int entriesApplied = 0;   // entry lines that set a control
};

// Loads settings from `device` into the model's controls and MemoryImage. The device is open for
// reading and holds all its data (a file, a buffer): reading ends when it returns nothing more.
// Lines that cannot be used are skipped; a read error ends the load, and what was set before
// stays set.
LoadReport loadSettings(QIODevice& device, SettingsModel& model);
// The same over bytes in memory.
LoadReport loadSettings(QByteArrayView bytes, SettingsModel& model);

// Opens `path` and loads it. Nothing when the file cannot be opened for reading; then
// `errorString`, when given, receives the system's reason.
std::optional<LoadReport> loadSettingsFile(const QString& path, SettingsModel& model,
                                           QString* errorString = nullptr);

} // namespace ktxqz
