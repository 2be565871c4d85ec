// The audit log: JSON lines for every write to a keypad (send, reset, restore), from the window
// and the command-line tool alike, appended to audit.jsonl in the data folder. Each write has
// two lines with one id: "started" before its first setmem or initmems, and its result once
// it has ended; a program that ends in between (killed, a power cut) leaves the first alone,
// and the log shows that write as unfinished. A log that cannot be written never stops a
// write: the append reports why, and the caller says so.
#pragma once

#include "history/compare.h"
#include "model/message_text.h"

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

// One location a read-back found other than what was written.
struct VerifyDifference {
    int location = 0;
    int written = 0; // the byte written
    int keypad = 0;  // the byte read back
};

struct AuditEntry {
    QString id; // the write's own, the same on its "started" line and its result's
    QDateTime time = QDateTime::currentDateTime();
    QString user = currentUserName();
    QString host;    // the machine's host name
    QString program; // "ktx-qz" or "ktx-qz-cli"
    QString station; // with a site folder: the station's name; empty without one
    QString door;    // the door written, when the write named one
    QString port;
    QString series; // the series and revision, such as "1a"; empty when the keypad never said
    QString action; // "send", "reset" or "restore"
    // Started: the write is about to begin; VerifyFailed: it ended, but the read-back found
    // locations that do not hold what was written.
    enum class Result { Started, Ok, Failed, Interrupted, VerifyFailed };
    Result result = Result::Ok;
    int errorCode = 0;    // the link's error code of a failure
    QString errorMessage; // and its message
    QString file;         // the settings file sent or restored; empty for a reset
    QString backup;       // the history file of the keypad as it was before; empty without one
    // The controls the write changed, old and new value, when a backup or a read-back knows
    // them; nothing when neither does.
    std::optional<QList<Difference>> changes;
    // VerifyFailed: the locations the read-back found otherwise.
    QList<VerifyDifference> differing;
    // Interrupted, or failed during the write: how many of the locations due the keypad had
    // confirmed (-1: not known).
    int written = -1;
    int due = -1;
    // Failed with a request sent and not confirmed: the location after the confirmed ones may
    // have been written too.
    bool inFlight = false;
    // A keypad behind a serial device server: what the server answered when the write's
    // connection asked it to switch DTR and RTS off ("off", "on", "not answered", "not asked");
    // empty on a local port.
    QString serverDtr;
    QString serverRts;
    // What tells a production run's keypad apart (a keypad has no serial number of its own):
    // run, row, label, adapter, operator, version and the SHA-256 of the image, the backup file
    // and the read-back; empty outside a production run.
    QJsonObject identity;
    // A production run's report at the run's end: its journal (the first run's id), run, rows
    // and the chain hash of its last row, held apart from the report so that the report can be
    // checked against it. Empty on writes.
    QJsonObject report;

    AuditEntry();
};

// A new id for a write: 32 random hexadecimal digits.
QString newWriteId();

// The entry as its JSON line holds it. Fields: id, time (ISO 8601 with the offset from UTC),
// user, host, program, station and door (when set), port, series, action, result ("started", "ok",
// "failed", "interrupted" or "verify_failed"), error_code and error (failures only), file and
// backup (when there is one), changes (when known: a list of {location, caption, old, new}),
// differing (verify_failed: a list of {location, caption, written, keypad} with the bytes),
// written and due (interrupted, or failed during the write: the locations confirmed of those
// due), in_flight (true when a request was sent and not confirmed, so the next location may
// have been written too), server_control ({dtr, rts}: what a serial device server answered
// about DTR and RTS, network ports only), identity and report (when not empty). Port and file names
// are kept as visibleText() shows them: control characters and bytes that are not UTF-8 as \xNN.
QJsonObject auditJson(const AuditEntry& entry);

// Appends the entry's line to the log at `path`, making its folder when needed. The line
// always starts a line of its own, even after a last line that lost its line feed. The
// reason when it could not be written; nothing when it was.
std::optional<Failure> appendAuditEntry(const AuditEntry& entry,
                                        const QString& path = auditLogPath());

// The log's lines as `log` shows them: each non-empty line of `log`, as JSON objects. A line
// that is not one becomes {"damaged": true, "text": ...} with its bytes as visibleText shows
// them; a "started" line whose write has a result in the log is left out of the text form
// (`forText`), and one without is marked "unfinished".
QList<QJsonObject> auditLogEntries(const QByteArray& log, bool forText);

// One entry of the log as a person reads it: "2026-12-16T08:38:17+00:00 send ok by alice on
// bench-pc with ktx-qz-cli, /dev/ttyUSB0, keypad 1a, file site.ktx_qz, backup ..." and below
// it one indented line per change, "  024 No. Bits in Site Code: 8 -> 26". A damaged line is
// shown as it is, marked as unreadable; a write that never ended as "unfinished: the program
// ended during this write".
QString auditEntryText(const QJsonObject& entry);
// The same for one line of the log as it is kept.
QString auditLineText(const QByteArray& line);

} // namespace ktxqz
