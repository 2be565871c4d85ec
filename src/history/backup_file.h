// A backup of a keypad: the bytes it held, exactly, with where, when and why they were read.
//
// The file is an ordinary settings file, so that the window opens it like any other, followed
// by a block the settings reader skips (none of its lines begins with "Memory"):
//
//   [QZ keypad BACKUP]
//   Format = 1
//   Reason = send                 read, send, reset or restore: what the read was taken for
//   Time = 2026-12-16T08:38:17.123Z
//   Port = /dev/ttyUSB0           bytes outside printable ASCII, and "%", as %XX
//   Door = North 12               only when the read named a door, written as Port is
//   Series = 1                    a character outside letters and digits as \xNN
//   Revision = a
//   Byte000 = 7                   one line per location the keypad's revision has
//   ...
//   Checksum = sha256:...         of every byte of the block before this line
//
// A restore writes the bytes of the block; the settings lines above it are what the window can
// show of them and play no part.
#pragma once

#include "model/tables.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace ktxqz {

// What a backup's read was taken for.
enum class BackupReason { Read, Send, Reset, Restore };
// "read", "send", "reset", "restore".
QString backupReasonName(BackupReason reason);

struct KeypadBackup {
    Image bytes{};         // the keypad's memory; only `locations` were read
    LocationSet locations; // every location the keypad's revision has
    char series = '1';
    char revision = 'a';
    QString
        port; // as the tool named it, bytes that are not UTF-8 kept as decodeFileName keeps them
    QDateTime time;
    BackupReason reason = BackupReason::Read;
    QString door; // the door the keypad serves, when the read named one
};

// The keypad's series and revision as the series box shows them: "1a".
QString keypadText(const KeypadBackup& backup);

// The backup of a complete read of a keypad of `revision`: its locations are those it has.
KeypadBackup backupOfRead(const Image& read, char series, char revision, const QString& port,
                          BackupReason reason,
                          const QDateTime& time = QDateTime::currentDateTimeUtc());

// The file's bytes: the settings file the window writes for these bytes, then the block.
QByteArray backupFileBytes(const KeypadBackup& backup);

// What a history file turned out to be.
struct BackupFile {
    enum class Kind {
        Exact,        // a backup with its bytes, checked against its checksum
        SettingsOnly, // a settings file without the block: a backup of an older version, which
                      // restores the values it shows, not exact bytes
        Refused,      // not a backup, or one that is cut or spoiled: `problem` says what
    };
    Kind kind = Kind::Refused;
    KeypadBackup backup; // Exact only
    QString problem;     // Refused only: "the checksum does not match", ...
};

// Reads a backup from a file's bytes.
BackupFile parseBackupFile(const QByteArray& bytes);
// Reads the file at `path` (at most a settings file's size; a device or a FIFO is refused).
BackupFile readBackupFile(const QString& path);

} // namespace ktxqz
