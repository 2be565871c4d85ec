// Settings files: a header line, an empty line and one "MemoryNNN = value" entry per memory
// control, in the controls' creation order. The writer takes every value from the controls, or
// from an image as the controls would show it; the reader sets the controls a file names and runs
// each one's focus-loss store, so that MemoryImage follows the file. The window's File menu, its
// command line and the command-line tool all go through the functions here.
#pragma once

#include "model/bound_controls.h"
#include "model/settings_model.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace ktxqz {

// The extension settings files are saved with.
inline constexpr char SettingsFileExtension[] = ".ktx_qz";
// The file dialogs' filter. The dialogs match the pattern in either letter case.
inline constexpr char SettingsFileFilter[] = "KTX-QZ Settings File (*.ktx_qz)";

// The largest settings file the tool reads: 256 MiB. A file the writer makes is under 2 KB; the
// bound ends a load of endless input (a device, a FIFO, standard input) at a quarter of a second.
inline constexpr qint64 SettingsFileSizeLimit = qint64(256) * 1024 * 1024;
// The header must begin within this many bytes from the start, or the file is not a settings
// file and reading stops there.
inline constexpr qint64 SettingsHeaderReach = 64 * 1024;

// The first line of every settings file: "[" + DeviceName + " SETTINGS FILES]".
QByteArray settingsFileHeader();

// The file's bytes for the values the controls hold now: edits as their text stands (whether
// or not it has been stored yet), lists as their item index (-1 with no selection).
QByteArray writeSettings(BoundControls& controls);
// The file's bytes for `image` without any control: what writeSettings(controls) writes once
// the controls show `image` (SettingsModel::ShowImage), the lists offering the undocumented
// item ("/showundocumented", --undocumented) when `undocumented`.
QByteArray writeSettings(const Image& image, bool undocumented);

// The name a save writes to: `path` with the extension appended unless its file-name part
// already contains it somewhere (exactly, in small letters).
QString withSettingsExtension(const QString& path);

enum class SaveResult {
    Saved,
    OpenFailed,  // the file could not be created (folder missing or not writable, a folder or a
                 // socket there)
    WriteFailed, // writing or replacing failed; the file that was there before is untouched
};

// Writes the controls' settings to `path` by writeFileBytes' rule: a regular file is replaced by
// a temporary file beside it only once everything is written, so a failed save never destroys
// the file that was there; a device or a FIFO is written directly and stays what it is.
// `errorString`, when given, receives the system's reason for a failure.
SaveResult saveSettingsFile(const QString& path, BoundControls& controls,
                            QString* errorString = nullptr);

// What a load did.
struct LoadReport {
    bool headerFound = false;      // the file has the settings header; nothing is loaded without it
    int entriesApplied = 0;        // entry lines that set a control
    bool headerOutOfReach = false; // reading stopped: no header within SettingsHeaderReach
    bool tooLarge = false; // reading stopped: the file holds more than SettingsFileSizeLimit
};

// Loads settings from `device` into the model's controls and MemoryImage. The device is open for
// reading: reading ends when it returns nothing more, when no header has begun within
// SettingsHeaderReach bytes, or after `sizeLimit` bytes (then `tooLarge`). Lines that cannot be
// used are skipped; a read error ends the load, and what was set before stays set.
LoadReport loadSettings(QIODevice& device, SettingsModel& model,
                        qint64 sizeLimit = SettingsFileSizeLimit);
// The same over bytes in memory.
LoadReport loadSettings(QByteArrayView bytes, SettingsModel& model);

// Opens `path` and loads it. Nothing when the file cannot be opened for reading; then
// `errorString`, when given, receives the system's reason. A regular file larger than
// SettingsFileSizeLimit is not read at all (`tooLarge`, nothing applied).
std::optional<LoadReport> loadSettingsFile(const QString& path, SettingsModel& model,
                                           QString* errorString = nullptr);

// Whether a load (nothing: the file did not open) gave settings fit to write to a keypad. The
// one rule the command-line tool's send and program, the window's Program Many and its File
// menu's load all go by; each says why in its own words.
enum class SettingsFitness {
    Fit,              // the header was found and the whole file read
    Unreadable,       // the file could not be opened for reading
    TooLarge,         // reading stopped at the size limit: what it set counts for nothing
    HeaderOutOfReach, // no header within SettingsHeaderReach: not a settings file
    HeaderMissing,    // a short file without the header: nothing was loaded from it
};
SettingsFitness settingsFitness(const std::optional<LoadReport>& report);

} // namespace ktxqz
