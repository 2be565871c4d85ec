/*
 * Turns a door record into the bytes of its file and back, and keeps those files in the site's
 * doors folder, named by label. saveDoor() writes what doorFileBytes() builds; readDoor() passes
 * the file to parseDoorFile() and then checks that the label inside is the one asked for. The
 * image is rebuilt from the numbered lines of the door block, not from the settings lines before
 * it. doorLabels() goes by file names alone, so a door it lists can still fail to read.
 */
#include "site/door_record.h"

#include "files/file_access.h"
#include "files/settings_file.h"
#include "model/file_name.h"

#include <QDir>
#include <QFile>

namespace ktxqz {

namespace {

constexpr char kBlockHeader[] = "[QZ keypad DOOR]";
constexpr char kExtension[] = ".ktx_qz";

QByteArray portText(const QString& port)
{
    // The listed characters stay readable; "%" is not among them and becomes %25, so decoding is
    // unambiguous. A line break is encoded too and cannot split the Port line.
    return encodeFileName(port).toPercentEncoding("/:\\ !\"#$&'()*+,;<=>?@[]^`{|}");
}

QString portFrom(const QByteArray& text)
{
    return decodeFileName(QByteArray::fromPercentEncoding(text));
}

// The value of `key` in the block's lines, or nothing when the block has no such line.
std::optional<QByteArray> blockValue(const QList<QByteArray>& lines, const QByteArray& key)
{
    // The first matching line wins. A line with nothing after " = " gives an empty value, not a
    // missing one, which is how a door with no fixed port reads back.
    const QByteArray start = key + " = ";
    for (const QByteArray& line : lines)
        if (line.startsWith(start))
            return line.mid(start.size());
    return std::nullopt;
}

} // namespace

QByteArray doorFileBytes(const DoorRecord& door)
{
    // The settings lines are for the window; the block's bytes are the record.
    QByteArray bytes = writeSettings(door.image, true);
    bytes += '\n' + QByteArray(kBlockHeader) + '\n';
    bytes += "Label = " + door.label.toUtf8() + '\n';
    bytes += "Port = " + portText(door.port) + '\n';
    // The number is padded to three digits, so location 7 is written as "Byte007"; parseDoorFile()
    // builds its keys the same way and the two must stay in step.
    for (int i = 0; i < kMemorySize; ++i)
        bytes += "Byte" + QByteArray::number(i).rightJustified(3, '0') + " = " +
                 QByteArray::number(door.image[std::size_t(i)]) + '\n';
    return bytes;
}

std::optional<DoorRecord> parseDoorFile(const QByteArray& bytes, QString* problem)
{
    const auto fail = [&](const QString& why) -> std::optional<DoorRecord> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const qsizetype block = bytes.indexOf(QByteArray("\n") + kBlockHeader + '\n');
    if (block < 0)
        return fail(QStringLiteral("it has no door block"));
    // `block` is at the line break before the header. sizeof counts the header's closing null,
    // which stands in for that break, and the 1 skips the break after the header: 17 + 1 = 18 for
    // a header of 16 characters.
    const QList<QByteArray> lines =
        bytes.mid(block + qsizetype(sizeof(kBlockHeader)) + 1).split('\n');
    const std::optional<QByteArray> label = blockValue(lines, "Label");
    const std::optional<QByteArray> port = blockValue(lines, "Port");
    if (!label || !port)
        return fail(QStringLiteral("its door block is cut off"));
    if (!bytes.startsWith(settingsFileHeader()))
        return fail(QStringLiteral("it is no settings file"));
    DoorRecord door;
    door.label = QString::fromUtf8(*label);
    door.port = portFrom(*port);
    for (int i = 0; i < kMemorySize; ++i) {
        const std::optional<QByteArray> value =
            blockValue(lines, "Byte" + QByteArray::number(i).rightJustified(3, '0'));
        bool ok = false;
        // A missing line leaves `ok` false, just as text that is no number does. The range check
        // matters because the cast below would turn 256 into 0.
        const int byte = value ? value->toInt(&ok) : -1;
        if (!ok || byte < 0 || byte > 255)
            return fail(QStringLiteral("its door block is cut off or damaged at location %1")
                            .arg(i, 3, 10, QLatin1Char('0')));
        door.image[std::size_t(i)] = std::uint8_t(byte);
    }
    return door;
}

QString doorFilePath(const SiteFolder& site, const QString& label)
{
    return QDir(site.doorsFolder()).filePath(label + QLatin1String(kExtension));
}

std::optional<Failure> saveDoor(const SiteFolder& site, const DoorRecord& door)
{
    if (!QDir().mkpath(site.doorsFolder()))
        return Failure{QStringLiteral("cannot make the folder %1").arg(site.doorsFolder())};
    QString why;
    if (writeFileBytes(doorFilePath(site, door.label), doorFileBytes(door), &why) !=
        WriteResult::Written)
        return Failure{why};
    return std::nullopt;
}

std::optional<DoorRecord> readDoor(const SiteFolder& site, const QString& label, QString* problem)
{
    const QString path = doorFilePath(site, label);
    if (fileKindOf(path) != FileKind::Regular) {
        if (problem)
            *problem = QStringLiteral("door %1 has no intended record in %2")
                           .arg(label, site.doorsFolder());
        return std::nullopt;
    }
    QFile file(path);
    QString why;
    if (!openForReading(file, path, &why)) {
        if (problem)
            *problem = why;
        return std::nullopt;
    }
    // At most SettingsFileSizeLimit bytes are read; if that cuts off any of the block's required
    // lines, parsing fails rather than giving a partial image.
    std::optional<DoorRecord> door = parseDoorFile(file.read(SettingsFileSizeLimit), &why);
    // Catches a file copied or renamed to another door's name, whose bytes would otherwise pass as
    // this door's.
    if (door && door->label != label)
        door.reset(), why = QStringLiteral("it is the record of another door");
    if (!door && problem)
        *problem = QStringLiteral("the record of door %1 cannot be read: %2").arg(label, why);
    return door;
}

QStringList doorLabels(const SiteFolder& site)
{
    QStringList labels;
    const QDir doors(site.doorsFolder());
    for (const QString& name : doors.entryList({QStringLiteral("*") + QLatin1String(kExtension)},
                                               QDir::Files, QDir::Name)) {
        // sizeof counts the closing null, so one less is the extension's 7 characters: "12.ktx_qz"
        // gives "12". Files whose names make no valid label are left out.
        const QString label = name.chopped(int(sizeof(kExtension)) - 1);
        if (doorLabelProblem(label).isEmpty())
            labels << label;
    }
    return labels;
}

} // namespace ktxqz
