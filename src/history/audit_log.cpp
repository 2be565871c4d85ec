/*
 * Turns the record of one write to a keypad into a single line of compact JSON, appends it to a
 * log file, and turns logged lines back into text for a person. On the way out auditJson() builds
 * the object and appendAuditEntry() writes it; on the way back auditLogEntries() and
 * auditLineText() parse through parsedLine(), and auditEntryText() words the result. The two
 * halves share nothing but the key names and result names, so a name changed in one must change in
 * the other, and lines already logged keep the old one. No state is held between calls: the log is
 * opened anew for each append.
 */
#include "history/audit_log.h"

#include "files/file_access.h"
#include "history/history.h"
#include "model/binding.h"
#include "model/message_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSysInfo>
#include <QUuid>
#include <cstdlib>

namespace ktxqz {

namespace {

// These names are part of the log's format. auditLogEntries() compares with "started" to pair a
// write's two lines, and auditEntryText() prints a result name as it stands.
QString resultName(AuditEntry::Result result)
{
    switch (result) {
    case AuditEntry::Result::Started:
        return QStringLiteral("started");
    case AuditEntry::Result::VerifyFailed:
        return QStringLiteral("verify_failed");
    case AuditEntry::Result::Ok:
        return QStringLiteral("ok");
    case AuditEntry::Result::Failed:
        return QStringLiteral("failed");
    case AuditEntry::Result::Interrupted:
        return QStringLiteral("interrupted");
    }
    // Reached only by a value outside the enumeration. With no default case above, a compiler can
    // warn when a new result has no name here.
    return {};
}

} // namespace

QString auditTimeText(const QDateTime& time)
{
    // Written out by hand: Qt writes an offset of zero as "Z", and a reader of the log should
    // see the offset the same way on every line.
    const QDateTime local = time.toLocalTime();
    // Whole minutes, with the sign still on them. The sign has to come from this total and not
    // from the hours: -1800 seconds give -30 minutes, whose hours are 0, and the text must still
    // be "-00:30". An offset of 19800 seconds gives 330 minutes and "+05:30".
    const int offset = local.offsetFromUtc() / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(QChar(offset < 0 ? u'-' : u'+'))
               .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
}

QString auditLogPath()
{
    return QDir(dataFolder()).filePath(QStringLiteral("audit.jsonl"));
}

QString currentUserName()
{
    // A variable that is set but empty counts as not set, so the search goes on to the next name.
    for (const char* name : {"USER", "USERNAME", "LOGNAME"})
        if (const QString user = qEnvironmentVariable(name); !user.isEmpty())
            return user;
    return {};
}

// The time and the user come from the member initialisers, so they too are taken when the entry is
// constructed. An entry reused for a write's result line keeps the time of its "started" line
// unless the caller sets it again.
AuditEntry::AuditEntry() : host(QSysInfo::machineHostName()) {}

QString newWriteId()
{
    // Id128 is the form without braces and hyphens.
    return QUuid::createUuid().toString(QUuid::Id128);
}

QJsonObject auditJson(const AuditEntry& entry)
{
    // These nine keys are in every line, even with empty text; the ones added below appear only
    // when they have something to say. QJsonObject sorts its keys, so the order here is not the
    // order in the line.
    QJsonObject json{
        {QStringLiteral("id"), entry.id},
        {QStringLiteral("time"), auditTimeText(entry.time)},
        {QStringLiteral("user"), visibleText(entry.user)},
        {QStringLiteral("host"), visibleText(entry.host)},
        {QStringLiteral("program"), entry.program},
        {QStringLiteral("port"), visibleText(entry.port)},
        {QStringLiteral("series"), entry.series},
        {QStringLiteral("action"), entry.action},
        {QStringLiteral("result"), resultName(entry.result)},
    };
    if (!entry.station.isEmpty())
        json.insert(QStringLiteral("station"), visibleText(entry.station));
    if (!entry.door.isEmpty())
        json.insert(QStringLiteral("door"), visibleText(entry.door));
    // The error code is written even when it is 0, because auditEntryText() goes by the presence
    // of the key and not by its value.
    if (entry.result == AuditEntry::Result::Failed) {
        json.insert(QStringLiteral("error_code"), entry.errorCode);
        json.insert(QStringLiteral("error"), entry.errorMessage);
    }
    if (!entry.file.isEmpty())
        json.insert(QStringLiteral("file"), visibleText(entry.file));
    if (!entry.backup.isEmpty())
        json.insert(QStringLiteral("backup"), visibleText(entry.backup));
    // A known but empty list is written as [] and later reads "nothing changed"; an unset one
    // leaves the key out, which means the changes are not known.
    if (entry.changes) {
        QJsonArray changes;
        for (const Difference& d : *entry.changes)
            changes.append(QJsonObject{{QStringLiteral("location"), d.key},
                                       {QStringLiteral("caption"), d.caption},
                                       {QStringLiteral("old"), d.before},
                                       {QStringLiteral("new"), d.after}});
        json.insert(QStringLiteral("changes"), changes);
    }
    // Inside this list "written" is a byte value, whereas the "written" of the entry itself counts
    // confirmed locations.
    if (entry.result == AuditEntry::Result::VerifyFailed) {
        QJsonArray differing;
        for (const VerifyDifference& d : entry.differing)
            differing.append(QJsonObject{{QStringLiteral("location"), locationText(d.location)},
                                         {QStringLiteral("caption"), locationCaption(d.location)},
                                         {QStringLiteral("written"), d.written},
                                         {QStringLiteral("keypad"), d.keypad}});
        json.insert(QStringLiteral("differing"), differing);
    }
    // Only a negative count means not known: 0 is written, since a write that broke off before its
    // first confirmation is worth telling apart. "in_flight" depends on the count, as its wording
    // refers to the location after the confirmed ones.
    if ((entry.result == AuditEntry::Result::Interrupted ||
         entry.result == AuditEntry::Result::Failed) &&
        entry.written >= 0) {
        json.insert(QStringLiteral("written"), entry.written);
        json.insert(QStringLiteral("due"), entry.due);
        if (entry.inFlight)
            json.insert(QStringLiteral("in_flight"), true);
    }
    // One answer is enough to write both, so the other may be empty text.
    if (!entry.serverDtr.isEmpty() || !entry.serverRts.isEmpty())
        json.insert(QStringLiteral("server_control"),
                    QJsonObject{{QStringLiteral("dtr"), entry.serverDtr},
                                {QStringLiteral("rts"), entry.serverRts}});
    if (!entry.identity.isEmpty())
        json.insert(QStringLiteral("identity"), entry.identity);
    if (!entry.report.isEmpty())
        json.insert(QStringLiteral("report"), entry.report);
    return json;
}

std::optional<Failure> appendAuditEntry(const AuditEntry& entry, const QString& path)
{
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Failure{QStringLiteral("cannot make the folder of %1").arg(path)};
    // Only a regular file (or none yet) is appended to: the log never writes into a device or a
    // FIFO put in its place.
    const FileKind kind = fileKindOf(path);
    if (kind != FileKind::Missing && kind != FileKind::Regular)
        return Failure{QStringLiteral("%1 is not a regular file").arg(path)};
    QFile log(path);
    // Reading is needed for the look at the last byte below. Append sends the new line to the end
    // of the file wherever that look has left the position.
    if (!log.open(QIODevice::ReadWrite | QIODevice::Append))
        return Failure{QStringLiteral("cannot open %1: %2").arg(path, log.errorString())};
    // One write of the whole line, so lines of two programs writing at once do not interleave.
    // A last line that lost its line feed (a program ended in the middle of its write, a disk
    // that filled) is ended first, so it never swallows this entry.
    QByteArray line = QJsonDocument(auditJson(entry)).toJson(QJsonDocument::Compact) + '\n';
    // A new or empty log has no last byte to check. If the byte cannot be read, no line feed is
    // added. After a torn end such as {"id":"4f the buffer becomes a line feed, the entry and its
    // own line feed: the fragment stays a line by itself, which parsedLine() reports as damaged,
    // and the entry stays whole. Putting the line feed into the same buffer keeps this to one
    // write() call.
    if (const qint64 size = log.size(); size > 0) {
        char last = '\n';
        if (log.seek(size - 1) && log.getChar(&last) && last != '\n')
            line.prepend('\n');
    }
    // write() may only fill QFile's buffer, so an error such as a full disk can first show in
    // flush().
    if (log.write(line) != line.size() || !log.flush())
        return Failure{QStringLiteral("cannot write to %1: %2").arg(path, log.errorString())};
    return std::nullopt;
}

namespace {

// The object has neither "id" nor "result", so the pairing in auditLogEntries() neither drops it
// nor takes it for the end of a write.
QJsonObject damagedLine(const QByteArray& line)
{
    return {{QStringLiteral("damaged"), true},
            {QStringLiteral("text"), visibleText(decodeFileName(line.trimmed()))}};
}

QJsonObject parsedLine(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Valid JSON that is not an object, such as [1], counts as damaged too, since callers rely on
    // named fields.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return damagedLine(line);
    return document.object();
}

// A missing key and a value that is not a string both give empty text, so callers need only one
// test. Numbers must be read another way.
QString text(const QJsonObject& json, const char* key)
{
    return json.value(QLatin1String(key)).toString();
}

} // namespace

QList<QJsonObject> auditLogEntries(const QByteArray& log, bool forText)
{
    QList<QJsonObject> entries;
    // The line feed that ends the log leaves an empty last piece, which is dropped here with any
    // blank lines.
    for (const QByteArray& line : log.split('\n'))
        if (!line.trimmed().isEmpty())
            entries << parsedLine(line);
    if (!forText)
        return entries;
    // A write's result line names its id; a "started" line whose id has none never ended.
    QSet<QString> ended;
    // The ids are gathered in a pass of their own because a result comes after its "started" line.
    // For "started" a1, "ok" a1, "started" b2, the set holds a1; the text form then shows the "ok"
    // line and b2 as unfinished. A write still under way looks the same as b2. Empty ids are kept
    // out, so they can never pair unrelated lines.
    for (const QJsonObject& entry : entries)
        if (text(entry, "result") != u"started" && !text(entry, "id").isEmpty())
            ended.insert(text(entry, "id"));
    QList<QJsonObject> shown;
    // A copy, because the result may be replaced below.
    for (QJsonObject entry : entries) {
        if (text(entry, "result") == u"started") {
            if (ended.contains(text(entry, "id")))
                continue;
            entry.insert(QStringLiteral("result"), QStringLiteral("unfinished"));
        }
        shown << entry;
    }
    return shown;
}

namespace {

// A production run's identity, a run's report end and a network port's lines, where the entry
// has them.
QString runAndLineText(const QJsonObject& json)
{
    QString out;
    if (json.contains(QStringLiteral("identity"))) {
        const QJsonObject identity = json.value(QStringLiteral("identity")).toObject();
        // A missing row reads as 0 and adds nothing.
        if (const qint64 row = identity.value(QStringLiteral("row")).toInteger(); row > 0)
            out += QStringLiteral(", CSV row %1").arg(row);
        if (const QString label = text(identity, "label"); !label.isEmpty())
            out += QStringLiteral(" (%1)").arg(label);
        if (const QString adapter = text(identity, "adapter"); !adapter.isEmpty())
            out += QStringLiteral(", adapter %1").arg(adapter);
        if (const QString name = text(identity, "operator"); !name.isEmpty())
            out += QStringLiteral(", operator %1").arg(name);
    }
    if (json.contains(QStringLiteral("report"))) {
        const QJsonObject report = json.value(QStringLiteral("report")).toObject();
        out += QStringLiteral(", run %1: %2 rows, last row's hash %3")
                   .arg(text(report, "run"))
                   .arg(report.value(QStringLiteral("rows")).toInteger())
                   .arg(text(report, "chain"));
    }
    if (json.contains(QStringLiteral("server_control"))) {
        const QJsonObject control = json.value(QStringLiteral("server_control")).toObject();
        out += QStringLiteral(", server's DTR %1, RTS %2")
                   .arg(text(control, "dtr"), text(control, "rts"));
    }
    return out;
}

// The locations a write changed, or those the keypad did not keep, one a line.
QString locationsText(const QJsonObject& json)
{
    QString out;
    if (json.contains(QStringLiteral("changes"))) {
        const QJsonArray changes = json.value(QStringLiteral("changes")).toArray();
        // An empty list is a statement of its own here; a line without the key adds no text at
        // all.
        out += changes.isEmpty() ? QStringLiteral(", nothing changed")
                                 : QStringLiteral(", %1 changed").arg(changes.size());
        for (const QJsonValue& value : changes) {
            const QJsonObject c = value.toObject();
            // This form of arg() fills all four places in one pass, so a "%1" inside a caption or
            // value stays as it is.
            out +=
                QStringLiteral("\n  %1 %2: %3 -> %4")
                    .arg(text(c, "location"), text(c, "caption"), text(c, "old"), text(c, "new"));
        }
    }
    if (json.contains(QStringLiteral("differing"))) {
        const QJsonArray differing = json.value(QStringLiteral("differing")).toArray();
        out += QStringLiteral(", %1 not as written").arg(differing.size());
        for (const QJsonValue& value : differing) {
            const QJsonObject d = value.toObject();
            out += QStringLiteral("\n  %1 %2: written %3, keypad holds %4")
                       .arg(text(d, "location"), text(d, "caption"))
                       .arg(d.value(QStringLiteral("written")).toInt())
                       .arg(d.value(QStringLiteral("keypad")).toInt());
        }
    }
    return out;
}

} // namespace

QString auditEntryText(const QJsonObject& json)
{
    if (json.value(QStringLiteral("damaged")).toBool())
        return QStringLiteral("(unreadable line) ") + text(json, "text");
    const QString result = text(json, "result");
    QString out = QStringLiteral("%1 %2 %3")
                      .arg(text(json, "time"), text(json, "action"),
                           result == u"unfinished" ? QStringLiteral("unfinished: the program "
                                                                    "ended during this write")
                                                   : result);
    // simplified() turns line breaks in the message into spaces, which keeps the message from
    // splitting the entry's first line.
    if (json.contains(QStringLiteral("error_code")))
        out += QStringLiteral(" (%1: %2)")
                   .arg(json.value(QStringLiteral("error_code")).toInt())
                   .arg(text(json, "error").simplified());
    // With 12 confirmed of 40 due this gives " after 12 of 40 locations", and with a request in
    // flight it goes on to say that the 13th may have been written too.
    if (json.contains(QStringLiteral("written")))
        out += QStringLiteral(" after %1 of %2 locations%3")
                   .arg(json.value(QStringLiteral("written")).toInt())
                   .arg(json.value(QStringLiteral("due")).toInt())
                   .arg(json.value(QStringLiteral("in_flight")).toBool()
                            ? QStringLiteral(" confirmed; the next location may also have been "
                                             "written")
                            : QString());
    // Each part only when the line has it.
    const auto part = [&](const char* format, const char* key) {
        if (const QString value = text(json, key); !value.isEmpty())
            out += QString::fromLatin1(format).arg(value);
    };
    part(" by %1", "user");
    part(" on %1", "host");
    part(" with %1", "program");
    part(" at station %1", "station");
    part(", door %1", "door");
    part(", port %1", "port");
    part(", keypad %1", "series");
    part(", file %1", "file");
    part(", backup %1", "backup");
    // The locations come last because they can end in indented lines of their own, and text added
    // after them would land on the last of those.
    return out + runAndLineText(json) + locationsText(json);
}

// A single line cannot be paired with its result, so a "started" line reads "started" here and
// never "unfinished".
QString auditLineText(const QByteArray& line)
{
    return auditEntryText(parsedLine(line));
}

} // namespace ktxqz
