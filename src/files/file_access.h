// How the tool names, opens and writes files, whatever a name on disk holds: names in the
// platform's own encoding (bytes that are not UTF-8 survive, as decodeFileName and
// encodeFileName in model/file_name.h hold them, a rule the serial lines share), loads that
// refuse what is not a regular file, and writes that replace a regular file atomically but
// never replace a device, a FIFO or anything else that is not a regular file.
#pragma once

#include "model/file_name.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QFile;

namespace ktxqz {

// The arguments after the program's own name, decoded as decodeFileName does. On Windows the
// system's own wide-character command line is used. Call it after the application object has
// taken its own options out of `argv`.
QStringList commandLineArguments(int argc, char* argv[]);

// What a name on disk holds now, its symbolic links followed.
enum class FileKind { Missing, Regular, Directory, Device, Fifo, Socket, Other };
FileKind fileKindOf(const QString& name);

// Opens `name` for reading into `file`, through its encoded bytes when it holds a byte that is
// not UTF-8. False with the system's reason in `errorString` when it cannot be opened.
bool openForReading(QFile& file, const QString& name, QString* errorString = nullptr);

// The bytes of the regular file `name`, which may hold at most `limit` of them. Nothing, with
// why in `error`, when it is not a regular file, cannot be opened, or is larger ("it is larger
// than `what` can be").
std::optional<QByteArray> readBoundedFile(const QString& name, qint64 limit, const QString& what,
                                          QString* error);

enum class WriteResult {
    Written,
    OpenFailed,  // nothing could be opened (a folder or a socket there, folder missing ...)
    WriteFailed, // writing or replacing failed; a regular file that was there is untouched
    Interrupted, // the wait for a FIFO's reader was given up: nothing was opened or written
};

// Writes `bytes` to `name` by what the name holds now. A regular file (or none) is written to a
// temporary file beside it that replaces it only once complete; a symbolic link is written
// through to its target. A character or block device or a FIFO is written directly, as a shell
// redirection would, and is never replaced. A folder, a socket or anything else is refused.
// A FIFO is written once a reader has opened it; until then (except on Windows, which has no
// FIFO nodes) `interrupted`, when given, is asked every 50 ms and ends the wait with
// Interrupted when it says so. Without it the wait lasts until a reader comes.
WriteResult writeFileBytes(const QString& name, QByteArrayView bytes,
                           QString* errorString = nullptr,
                           const std::function<bool()>& interrupted = {});

} // namespace ktxqz
