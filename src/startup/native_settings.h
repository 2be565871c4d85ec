// The user's native settings of the window (on Linux ~/.config/Vantrel/KTX-QZ.conf), opened so
// that what is not a regular file there never blocks the window and is never replaced.
#pragma once

#include <QSettings>
#include <memory>

namespace ktxqz {

// The settings of organisation "Vantrel", application "KTX-QZ", in the native format. Where
// they are kept in a file and something other than a regular file (or a link to one) has its
// name (a FIFO, whose open waits for a writer; a device; a folder), nothing is opened: a
// warning says so, and the caller goes on with its defaults and saves nothing.
std::unique_ptr<QSettings> openNativeSettings();

// The file the native settings are kept in; empty where they are not kept in a file (the
// Windows registry, macOS preferences).
QString nativeSettingsFile();

} // namespace ktxqz
