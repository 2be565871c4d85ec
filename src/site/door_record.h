// A door's record in the site folder: the configuration intended for the keypad of one door,
// and the door's fixed port when it has one, in doors/LABEL.ktx_qz. The file is an ordinary
// settings file (the window opens it like any other) followed by a block the settings reader
// skips, which holds the exact bytes: a list shows one item for several bytes (255 and 0 at
// 005), so the settings lines alone would not say which byte a send writes.
//
//   [QZ keypad DOOR]
//   Label = North Gate 12
//   Port = rfc2217://door-12:4001   bytes outside printable ASCII, and "%", as %XX; may be empty
//   Byte000 = 7                     one line per location, 000 to 119: the bytes a send of the
//   ...                             door's settings file writes (what is compared)
//
// A record is replaced whole (written beside and renamed), never edited in place, so a reader
// sees the old record or the new one.
#pragma once

#include "model/message_text.h"
#include "model/tables.h"
#include "site/site_folder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace ktxqz {

struct DoorRecord {
    QString label;
    QString port; // local name, adapter serial or rfc2217://host:port; empty when not fixed
    Image image = DefaultImage; // the intended bytes: the door's file loaded over the defaults
};

// The file's bytes.
QByteArray doorFileBytes(const DoorRecord& door);
// Reads a record from its file's bytes: nothing, with why in `problem`, when they are no
// door record.
std::optional<DoorRecord> parseDoorFile(const QByteArray& bytes, QString* problem = nullptr);

// doors/LABEL.ktx_qz
QString doorFilePath(const SiteFolder& site, const QString& label);
// Writes the record (making doors/ when needed); the reason when it could not.
std::optional<Failure> saveDoor(const SiteFolder& site, const DoorRecord& door);
// The record of `label`: nothing, with why in `problem`, when there is none or it is damaged.
std::optional<DoorRecord> readDoor(const SiteFolder& site, const QString& label,
                                   QString* problem = nullptr);
// The labels of every door with a record, sorted.
QStringList doorLabels(const SiteFolder& site);

} // namespace ktxqz
