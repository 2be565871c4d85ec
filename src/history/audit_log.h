// The audit log: one JSON line per write to a keypad (send, reset, restore), from the window
// and the command-line tool alike, appended to audit.jsonl in the data folder. A log that
// cannot be written never stops a write: the append reports why, and the caller says so.
#pragma once

#include "history/compare.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace ktxqz {

// dataFolder()/audit.jsonl.
QString auditLogPath();

// `time` in local time, ISO 8601 with milliseconds and the offset from UTC:
// "2026-12-16T09:38:17.250+01:00".
QString auditTimeText(const QDateTime& time);

// The user's login name, from the environment; empty when it is not known.
QString currentUserName();

struct AuditEntry {
    QDateTime time = QDateTime::currentDateTime();
    QString user = currentUserName();
    QString host;    // the machine's host name
    QString program; // "ktx-qz" or "ktx-qz-cli"
    QString port;
    QString series; // the series and revision, such as "1a"; empty when the keypad never said
    QString action; // "send", "reset" or "restore"
    enum class Result { Ok, Failed, Interrupted };
    Result result = Result::Ok;
    int errorCode = 0;    // the link's error code of a failure
    QString errorMessage; // and its message
    QString file;         // the settings file sent or restored; empty for a reset
    QString backup;       // the history file of the keypad as it was before; empty without one
    // The controls the write changed, old and new value, when a backup or a read-back knows
    // them; nothing when neither does.
    std::optional<QList<Difference>> changes;

    AuditEntry();
};

// The entry as its JSON line holds it. Fields: time (ISO 8601 with the offset from UTC),
// user, host, program, port, series, action, result ("ok", "failed" or "interrupted"),
// error_code and error (failures only), file and backup (when there is one), changes (when
// known: a list of {location, caption, old, new}).
QJsonObject auditJson(const AuditEntry& entry);

// Appends the entry's line to the log at `path`, making its folder when needed. The reason
// when it could not be written; nothing when it was.
std::optional<QString> appendAuditEntry(const AuditEntry& entry,
                                        const QString& path = auditLogPath());

// One line of the log as a person reads it: "2026-12-16T08:38:17+00:00 send ok by alice on
// bench-pc with ktx-qz-cli, /dev/ttyUSB0, keypad 1a, file site.ktx_qz, backup ..." and below
// it one indented line per change, "  024 No. Bits in Site Code: 8 -> 26". A line that is not
// a JSON object is shown as it is, marked as unreadable.
QString auditLineText(const QByteArray& line);

} // namespace ktxqz
