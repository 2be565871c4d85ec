#include "history/backup_file.h"

#include "files/file_access.h"
#include "files/settings_file.h"
#include "history/history.h"
#include "model/binding.h"
#include "model/fields.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QStringList>
#include <algorithm>

namespace ktxqz {

namespace {

constexpr char kBlockHeader[] = "[QZ keypad BACKUP]";
constexpr char kFormat[] = "1";
constexpr char kChecksumKey[] = "Checksum";
constexpr char kChecksumPrefix[] = "sha256:";
// A backup is a settings file and a block of some fifty short lines; anything much larger is
// not one, and is not read whole to find out.
constexpr qint64 kBackupSizeLimit = 64 * 1024;

constexpr BackupReason kReasons[] = {BackupReason::Read, BackupReason::Send, BackupReason::Reset,
                                     BackupReason::Restore};

bool isPlainCharacter(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

QByteArray characterText(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (isPlainCharacter(u))
        return QByteArray(1, c);
    return "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
}

std::optional<char> characterFrom(const QByteArray& text)
{
    if (text.size() == 1 && isPlainCharacter(static_cast<unsigned char>(text[0])))
        return text[0];
    if (text.size() == 4 && text.startsWith("\\x")) {
        bool ok = false;
        const int value = text.mid(2).toInt(&ok, 16);
        if (ok)
            return static_cast<char>(value);
    }
    return std::nullopt;
}

// The port's bytes with everything outside printable ASCII, and "%" itself, as %XX: a port
// name can hold anything, and must never break the line or make one of its own.
QByteArray portText(const QString& port)
{
    return encodeFileName(port).toPercentEncoding("/:\\ !\"#$&'()*+,;<=>?@[]^`{|}");
}

QString portFrom(const QByteArray& text)
{
    return decodeFileName(QByteArray::fromPercentEncoding(text));
}

QByteArray timeText(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")).toLatin1();
}

QByteArray locationKey(int location)
{
    return "Byte" + QByteArray::number(location).rightJustified(3, '0');
}

QByteArray checksumOf(QByteArrayView block)
{
    return kChecksumPrefix + QCryptographicHash::hash(block, QCryptographicHash::Sha256).toHex();
}

BackupFile refused(const QString& problem)
{
    BackupFile file;
    file.kind = BackupFile::Kind::Refused;
    file.problem = problem;
    return file;
}

// A value that is a byte: one to three decimal digits, at most 255.
std::optional<std::uint8_t> byteFrom(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 3)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    const int value = text.toInt();
    if (value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// Why `bytes` is not a whole settings file as the writer writes it: its header, an empty
// line, one "MemoryKEY = VALUE" line for every control, each once, and nothing after the last.
// Empty when it is one. A backup of an older version is restored by its values, so a file cut
// short, or with something in place of its block, would send factory defaults for whatever it
// lacks: only a whole file is taken.
QString settingsPartProblem(const QByteArray& bytes)
{
    const QByteArray start = settingsFileHeader() + "\n\n";
    if (!bytes.startsWith(start))
        return QStringLiteral("its header is not followed by an empty line");
    QList<QByteArray> keys;
    for (const ControlRecord& record : controlRecords())
        keys << record.key.toLatin1();
    QList<QByteArray> seen;
    int lineNumber = 2;
    for (qsizetype at = start.size(); at < bytes.size();) {
        ++lineNumber;
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return QStringLiteral("its last line has no end");
        const QByteArray line = bytes.mid(at, end - at);
        const qsizetype equals = line.indexOf(" = ");
        const QByteArray key = equals > 6 ? line.mid(6, equals - 6) : QByteArray();
        const QByteArray value = equals > 6 ? line.mid(equals + 3) : QByteArray();
        const bool printable = std::all_of(value.cbegin(), value.cend(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
        });
        if (!line.startsWith("Memory") || !keys.contains(key) || value.isEmpty() || !printable)
            return QStringLiteral("its line %1 is not a setting").arg(lineNumber);
        if (seen.contains(key))
            return QStringLiteral("it names Memory%1 twice").arg(QString::fromLatin1(key));
        seen << key;
        at = end + 1;
    }
    QStringList missing;
    for (const QByteArray& key : keys)
        if (!seen.contains(key))
            missing << QStringLiteral("Memory") + QString::fromLatin1(key);
    if (!missing.isEmpty())
        return QStringLiteral("it lacks %1 of its settings (%2%3)")
            .arg(missing.size())
            .arg(missing.mid(0, 3).join(QStringLiteral(", ")),
                 missing.size() > 3 ? QStringLiteral(", ...") : QString());
    return {};
}

// The first setting where a backup's settings lines are not what its block's bytes give.
QString firstDisagreement(const QByteArray& settings, const QByteArray& expected)
{
    const QList<QByteArray> have = settings.split('\n');
    const QList<QByteArray> want = expected.split('\n');
    for (qsizetype i = 0; i < std::max(have.size(), want.size()); ++i) {
        const QByteArray line = have.value(i);
        if (line != want.value(i)) {
            const QByteArray shown = (line.isEmpty() ? want.value(i) : line).left(40);
            const qsizetype equals = shown.indexOf(" = ");
            return QString::fromLatin1(equals > 0 ? shown.left(equals) : shown);
        }
    }
    return {};
}

// What the block's lines up to its checksum say.
struct BlockLines {
    KeypadBackup backup;
    QList<QByteArray> seen; // every key read
    qsizetype checked = -1; // where the checksum line begins; none read yet
    QByteArray checksum;
    qsizetype end = 0; // where the reading stopped
};

// Takes a "ByteLLL = VALUE" line into `backup`; why it cannot, or empty.
QString takeLocation(const QByteArray& key, const QByteArray& value, KeypadBackup& backup)
{
    bool ok = false;
    const int location = key.mid(4).toInt(&ok);
    if (!ok || location < 0 || location >= kMemorySize)
        return QStringLiteral("it names a location the keypad does not have (%1)")
            .arg(QString::fromLatin1(key));
    const auto byte = byteFrom(value);
    if (!byte)
        return QStringLiteral("the value at location %1 is not a byte")
            .arg(QString::fromLatin1(key.mid(4)));
    backup.bytes[std::size_t(location)] = *byte;
    backup.locations.set(std::size_t(location));
    return {};
}

// Takes a line of the block other than its checksum into `backup`; why it cannot, or empty.
QString takeBlockLine(const QByteArray& key, const QByteArray& value, KeypadBackup& backup)
{
    if (key == "Format") {
        if (value != kFormat)
            return QStringLiteral("it is of a format this version does not know (%1)")
                .arg(QString::fromLatin1(value.left(20)));
    } else if (key == "Reason") {
        bool known = false;
        for (BackupReason reason : kReasons)
            if (value == backupReasonName(reason).toLatin1()) {
                backup.reason = reason;
                known = true;
            }
        if (!known)
            return QStringLiteral("its reason is not one a backup is taken for");
    } else if (key == "Time") {
        backup.time = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
        if (!backup.time.isValid())
            return QStringLiteral("its time is not a time");
    } else if (key == "Port") {
        backup.port = portFrom(value);
    } else if (key == "Door") {
        backup.door = portFrom(value);
    } else if (key == "Series" || key == "Revision") {
        const auto c = characterFrom(value);
        if (!c)
            return QStringLiteral("its %1 is not one character")
                .arg(QString::fromLatin1(key).toLower());
        (key == "Series" ? backup.series : backup.revision) = *c;
    } else if (key.startsWith("Byte") && key.size() == 7) {
        return takeLocation(key, value, backup);
    } else {
        return QStringLiteral("it holds a line this version does not know (%1)")
            .arg(QString::fromLatin1(key.left(20)));
    }
    return {};
}

// Reads the block's lines from `at` up to and with its checksum line into `lines`; why it
// cannot, or empty.
QString readBlockLines(const QByteArray& block, qsizetype at, BlockLines& lines)
{
    while (at < block.size()) {
        const qsizetype end = block.indexOf('\n', at);
        if (end < 0)
            return QStringLiteral("it is cut off: its last line has no end");
        const QByteArray line = block.mid(at, end - at);
        const qsizetype equals = line.indexOf(" = ");
        if (equals <= 0)
            return QStringLiteral("its line \"%1\" is not \"KEY = VALUE\"")
                .arg(QString::fromLatin1(line.left(40)));
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 3);
        if (lines.seen.contains(key))
            return QStringLiteral("it names %1 twice").arg(QString::fromLatin1(key));
        lines.seen << key;
        if (key == kChecksumKey) {
            lines.checked = at;
            lines.checksum = value;
            at = end + 1;
            break;
        }
        if (const QString problem = takeBlockLine(key, value, lines.backup); !problem.isEmpty())
            return problem;
        at = end + 1;
    }
    lines.end = at;
    return {};
}

// Why a block whose checksum matches is no whole backup: a key or a location of its revision
// missing, or a revision with no locations. Empty when it is one.
QString wholenessProblem(const BlockLines& lines)
{
    const KeypadBackup& backup = lines.backup;
    for (const char* key : {"Format", "Reason", "Time", "Port", "Series", "Revision"})
        if (!lines.seen.contains(key))
            return QStringLiteral("its %1 is missing").arg(QLatin1String(key).toString().toLower());
    QStringList missing;
    for (int i = 0; i < kMemorySize; ++i)
        if (IsLocationPresent(i, backup.revision) && !backup.locations.test(std::size_t(i)))
            missing << QString::number(i).rightJustified(3, u'0');
    if (!missing.isEmpty())
        return QStringLiteral("it lacks locations a keypad of revision %1 has (%2)")
            .arg(QString::fromLatin1(characterText(backup.revision)), missing.join(u' '));
    bool anyLocation = false;
    for (int i = 0; i < kMemorySize; ++i)
        anyLocation = anyLocation || IsLocationPresent(i, backup.revision);
    if (!anyLocation)
        return QStringLiteral("it is damaged: its revision %1 is one no keypad has, with no "
                              "locations to restore")
            .arg(QString::fromLatin1(characterText(backup.revision)));
    return {};
}

// A settings file with no block: an older version's backup, taken only whole.
BackupFile settingsOnly(const QByteArray& bytes)
{
    // A second bracketed line that is not the block's whole header: a block cut short.
    if (bytes.indexOf("\n[", settingsFileHeader().size()) >= 0)
        return refused(QStringLiteral("it is cut off: its backup block is incomplete"));
    if (const QString problem = settingsPartProblem(bytes); !problem.isEmpty())
        return refused(QStringLiteral("it is cut off or damaged: ") + problem);
    BackupFile file;
    file.kind = BackupFile::Kind::SettingsOnly;
    return file;
}

} // namespace

QString backupReasonName(BackupReason reason)
{
    switch (reason) {
    case BackupReason::Read:
        return QStringLiteral("read");
    case BackupReason::Send:
        return QStringLiteral("send");
    case BackupReason::Reset:
        return QStringLiteral("reset");
    case BackupReason::Restore:
        return QStringLiteral("restore");
    }
    return {};
}

QString keypadText(const KeypadBackup& backup)
{
    return QString(QLatin1Char(backup.series)) + QLatin1Char(backup.revision);
}

KeypadBackup backupOfRead(const Image& read, char series, char revision, const QString& port,
                          BackupReason reason, const QDateTime& time)
{
    KeypadBackup backup;
    backup.series = series;
    backup.revision = revision;
    backup.port = port;
    backup.time = time;
    backup.reason = reason;
    for (int i = 0; i < kMemorySize; ++i) {
        if (!IsLocationPresent(i, revision))
            continue;
        backup.locations.set(std::size_t(i));
        backup.bytes[std::size_t(i)] = read[std::size_t(i)];
    }
    return backup;
}

QByteArray backupFileBytes(const KeypadBackup& backup)
{
    QByteArray block = QByteArray(kBlockHeader) + '\n';
    const auto line = [&](const char* key, const QByteArray& value) {
        block += key + QByteArray(" = ") + value + '\n';
    };
    line("Format", kFormat);
    line("Reason", backupReasonName(backup.reason).toLatin1());
    line("Time", timeText(backup.time));
    line("Port", portText(backup.port));
    if (!backup.door.isEmpty())
        line("Door", portText(backup.door));
    line("Series", characterText(backup.series));
    line("Revision", characterText(backup.revision));
    for (int i = 0; i < kMemorySize; ++i)
        if (backup.locations.test(std::size_t(i)))
            line(locationKey(i).constData(), QByteArray::number(backup.bytes[std::size_t(i)]));
    const QByteArray checksum = checksumOf(block);
    line(kChecksumKey, checksum);
    return imageSettingsBytes(backup.bytes) + '\n' + block;
}

BackupFile parseBackupFile(const QByteArray& bytes)
{
    if (!bytes.startsWith(settingsFileHeader()))
        return refused(QStringLiteral("it is not a QZ keypad settings file"));
    // The tool writes its files with line feeds alone: a carriage return means another program
    // has converted the file, and its checksum no longer covers what is there.
    if (bytes.contains('\r'))
        return refused(QStringLiteral("it is damaged: its lines end in CRLF (a carriage return "
                                      "before each line feed), as a program that converts line "
                                      "ends leaves them"));
    const QByteArray header = QByteArray(kBlockHeader) + '\n';
    const qsizetype start =
        bytes.startsWith(header) ? 0 : bytes.indexOf(QByteArray(1, '\n') + header);
    if (start < 0)
        return settingsOnly(bytes);
    const QByteArray block = bytes.mid(start + (bytes.startsWith(header) ? 0 : 1));

    BlockLines lines;
    if (const QString problem = readBlockLines(block, header.size(), lines); !problem.isEmpty())
        return refused(problem);
    if (lines.checked < 0)
        return refused(QStringLiteral("it is cut off: its checksum is missing"));
    if (lines.end != block.size())
        return refused(QStringLiteral("something follows its checksum"));
    if (lines.checksum != checksumOf(QByteArrayView(block).first(lines.checked)))
        return refused(QStringLiteral("its checksum does not match: it was changed or damaged"));
    if (const QString problem = wholenessProblem(lines); !problem.isEmpty())
        return refused(problem);
    // The settings lines are what the window shows of the block's bytes: a file where the two
    // disagree was edited or damaged, and which of them the user meant cannot be told.
    if (const QString where =
            firstDisagreement(bytes.left(start), imageSettingsBytes(lines.backup.bytes));
        !where.isEmpty())
        return refused(QStringLiteral("its settings lines and its backup block disagree (at %1): "
                                      "it was changed or damaged")
                           .arg(where));
    BackupFile file;
    file.kind = BackupFile::Kind::Exact;
    file.backup = lines.backup;
    return file;
}

BackupFile readBackupFile(const QString& path)
{
    if (fileKindOf(path) != FileKind::Regular)
        return refused(fileKindOf(path) == FileKind::Missing
                           ? QStringLiteral("there is no such file")
                           : QStringLiteral("it is not a regular file"));
    QFile file;
    QString why;
    if (!openForReading(file, path, &why))
        return refused(QStringLiteral("it cannot be read: %1").arg(why));
    const QByteArray bytes = file.read(kBackupSizeLimit + 1);
    if (bytes.size() > kBackupSizeLimit)
        return refused(QStringLiteral("it is larger than a backup can be"));
    return parseBackupFile(bytes);
}

} // namespace ktxqz
