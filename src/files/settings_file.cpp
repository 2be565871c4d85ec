/*
 * Turns memory controls or an image into settings text and feeds such text back into a model. Both
 * writers build the whole file in memory through one entry formatter, and saving hands those bytes
 * to writeFileBytes. Loading by path opens the file, then passes it to the device loader, which
 * feeds a SettingsReader block by block until it stops, the input ends or the limit is passed. The
 * resulting report, or its absence, is what settingsFitness judges.
 */
#include "files/settings_file.h"

#include "files/file_access.h"
#include "files/settings_reader.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace ktxqz {

namespace {

// Files are read in blocks of this size; the reader keeps no more of them than one line.
constexpr qint64 kReadBlock = 64 * 1024;

// One entry line. The key is the control's location key: MemEdit020_023 gives "Memory020-023".
void appendEntry(QByteArray& out, const ControlRecord& record, const QString& value)
{
    out += "Memory";
    out += record.key.toLatin1();
    out += " = ";
    out += value.toUtf8();
    out += '\n';
}

} // namespace

QByteArray settingsFileHeader()
{
    return QByteArray("[") + DeviceName + " SETTINGS FILES]";
}

QByteArray writeSettings(BoundControls& controls)
{
    QByteArray out = settingsFileHeader() + "\n\n";
    for (int i = 0; i < controls.count(); ++i) {
        const BoundControl& control = controls.at(i);
        appendEntry(out, control.record(), control.fileText());
    }
    return out;
}

QByteArray writeSettings(const Image& image, bool undocumented)
{
    QByteArray out = settingsFileHeader() + "\n\n";
    for (const ControlRecord& record : controlRecords())
        appendEntry(out, record, record.fileText(image, undocumented));
    return out;
}

// Only the file-name part counts, and the match is case-sensitive: "door" becomes "door.ktx_qz",
// "door.ktx_qz.bak" stays, and "door.KTX_QZ" becomes "door.KTX_QZ.ktx_qz".
QString withSettingsExtension(const QString& path)
{
    const QString extension = QString::fromLatin1(SettingsFileExtension);
    if (QFileInfo(path).fileName().contains(extension))
        return path;
    return path + extension;
}

// With no interruption check passed, saving to a FIFO on a POSIX system blocks until a reader
// opens it.
SaveResult saveSettingsFile(const QString& path, BoundControls& controls, QString* errorString)
{
    switch (writeFileBytes(path, writeSettings(controls), errorString)) {
    case WriteResult::Written:
        return SaveResult::Saved;
    case WriteResult::OpenFailed:
        return SaveResult::OpenFailed;
    case WriteResult::WriteFailed:
    case WriteResult::Interrupted: // not asked for: no interruption check is given
        break;
    }
    return SaveResult::WriteFailed;
}

LoadReport loadSettings(QIODevice& device, SettingsModel& model, qint64 sizeLimit)
{
    SettingsReader reader(model);
    QByteArray block(kReadBlock, Qt::Uninitialized);
    qint64 total = 0;
    while (!reader.stopped()) {
        // One byte beyond the limit tells a file of exactly the limit from a larger one.
        const qint64 count = device.read(block.data(), std::min(kReadBlock, sizeLimit + 1 - total));
        if (count < 0)
            return reader.report(); // a half-read last line is not used
        if (count == 0)
            break;
        total += count;
        // With a limit of 100000, the first read takes up to 65536 bytes and the next asks for at
        // most 34465, so a total of 100001 proves the excess. The block that crosses the limit is
        // never fed, but entries from earlier blocks stay applied.
        if (total > sizeLimit) {
            LoadReport report = reader.report();
            report.tooLarge = true;
            return report;
        }
        reader.feed(QByteArrayView(block.constData(), count));
    }
    reader.finish();
    return reader.report();
}

LoadReport loadSettings(QByteArrayView bytes, SettingsModel& model)
{
    SettingsReader reader(model);
    reader.feed(bytes);
    reader.finish();
    return reader.report();
}

std::optional<LoadReport> loadSettingsFile(const QString& path, SettingsModel& model,
                                           QString* errorString)
{
    QFile file;
    if (!openForReading(file, path, errorString))
        return std::nullopt;
    // Only a regular file has a size worth asking beforehand; devices and FIFOs rely on the
    // running count in loadSettings.
    if (fileKindOf(path) == FileKind::Regular && file.size() > SettingsFileSizeLimit) {
        LoadReport report;
        report.tooLarge = true;
        return report;
    }
    return loadSettings(file, model);
}

SettingsFitness settingsFitness(const std::optional<LoadReport>& report)
{
    if (!report)
        return SettingsFitness::Unreadable;
    // Tested before the header, since a load cut off at the limit may already have found one.
    if (report->tooLarge)
        return SettingsFitness::TooLarge;
    if (report->headerOutOfReach)
        return SettingsFitness::HeaderOutOfReach;
    return report->headerFound ? SettingsFitness::Fit : SettingsFitness::HeaderMissing;
}

} // namespace ktxqz
