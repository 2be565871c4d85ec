#include "history/audit_log.h"

#include "files/file_access.h"
#include "history/history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <cstdlib>

namespace ktxqz {

namespace {

QString resultName(AuditEntry::Result result)
{
    switch (result) {
    case AuditEntry::Result::Ok:
        return QStringLiteral("ok");
    case AuditEntry::Result::Failed:
        return QStringLiteral("failed");
    case AuditEntry::Result::Interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}

} // namespace

QString auditTimeText(const QDateTime& time)
{
    // Written out by hand: Qt writes an offset of zero as "Z", and a reader of the log should
    // see the offset the same way on every line.
    const QDateTime local = time.toLocalTime();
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
    for (const char* name : {"USER", "USERNAME", "LOGNAME"})
        if (const QString user = qEnvironmentVariable(name); !user.isEmpty())
            return user;
    return {};
}

AuditEntry::AuditEntry() : host(QSysInfo::machineHostName()) {}

QJsonObject auditJson(const AuditEntry& entry)
{
    QJsonObject json{
        {QStringLiteral("time"), auditTimeText(entry.time)},
        {QStringLiteral("user"), entry.user},
        {QStringLiteral("host"), entry.host},
        {QStringLiteral("program"), entry.program},
        {QStringLiteral("port"), entry.port},
        {QStringLiteral("series"), entry.series},
        {QStringLiteral("action"), entry.action},
        {QStringLiteral("result"), resultName(entry.result)},
    };
    if (entry.result == AuditEntry::Result::Failed) {
        json.insert(QStringLiteral("error_code"), entry.errorCode);
        json.insert(QStringLiteral("error"), entry.errorMessage);
    }
    if (!entry.file.isEmpty())
        json.insert(QStringLiteral("file"), entry.file);
    if (!entry.backup.isEmpty())
        json.insert(QStringLiteral("backup"), entry.backup);
    if (entry.changes) {
        QJsonArray changes;
        for (const Difference& d : *entry.changes)
            changes.append(QJsonObject{{QStringLiteral("location"), d.key},
                                       {QStringLiteral("caption"), d.caption},
                                       {QStringLiteral("old"), d.before},
                                       {QStringLiteral("new"), d.after}});
        json.insert(QStringLiteral("changes"), changes);
    }
    return json;
}

std::optional<QString> appendAuditEntry(const AuditEntry& entry, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make the folder of %1").arg(path);
    // Only a regular file (or none yet) is appended to: the log never writes into a device or a
    // FIFO put in its place.
    const FileKind kind = fileKindOf(path);
    if (kind != FileKind::Missing && kind != FileKind::Regular)
        return QStringLiteral("%1 is not a regular file").arg(path);
    QFile log(path);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("cannot open %1: %2").arg(path, log.errorString());
    // One write of the whole line, so lines of two programs writing at once do not interleave.
    const QByteArray line = QJsonDocument(auditJson(entry)).toJson(QJsonDocument::Compact) + '\n';
    if (log.write(line) != line.size() || !log.flush())
        return QStringLiteral("cannot write to %1: %2").arg(path, log.errorString());
    return std::nullopt;
}

QString auditLineText(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return QStringLiteral("(unreadable line) ") + QString::fromUtf8(line).trimmed();
    const QJsonObject json = document.object();
    const auto text = [&](const char* key) { return json.value(QLatin1String(key)).toString(); };

    QString out = QStringLiteral("%1 %2 %3").arg(text("time"), text("action"), text("result"));
    if (json.contains(QStringLiteral("error_code")))
        out += QStringLiteral(" (%1: %2)")
                   .arg(json.value(QStringLiteral("error_code")).toInt())
                   .arg(text("error").simplified());
    // Each part only when the line has it.
    const auto part = [&](const char* format, const char* key) {
        if (const QString value = text(key); !value.isEmpty())
            out += QString::fromLatin1(format).arg(value);
    };
    part(" by %1", "user");
    part(" on %1", "host");
    part(" with %1", "program");
    part(", port %1", "port");
    part(", keypad %1", "series");
    part(", file %1", "file");
    part(", backup %1", "backup");
    if (json.contains(QStringLiteral("changes"))) {
        const QJsonArray changes = json.value(QStringLiteral("changes")).toArray();
        out += changes.isEmpty() ? QStringLiteral(", nothing changed")
                                 : QStringLiteral(", %1 changed").arg(changes.size());
        for (const QJsonValue& value : changes) {
            const QJsonObject c = value.toObject();
            out += QStringLiteral("\n  %1 %2: %3 -> %4")
                       .arg(c.value(QStringLiteral("location")).toString(),
                            c.value(QStringLiteral("caption")).toString(),
                            c.value(QStringLiteral("old")).toString(),
                            c.value(QStringLiteral("new")).toString());
        }
    }
    return out;
}

} // namespace ktxqz
