#include "settings_file.h"

#include "settings_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ktxqz {

namespace {

// Files are read in blocks of this size; the reader keeps no more of them than one line.
constexpr qint64 kReadBlock = 64 * 1024;

bool isMemoryControlName(const QString& name)
{
    const QString prefix = name.left(7).toLower();
    return prefix == u"memlist" || prefix == u"memedit";
}

void setError(QString* errorString, const QString& text)
{
    if (errorString)
        *errorString = text;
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
        BoundControl& control = controls.at(i);
        const QString name = control.name();
        if (!isMemoryControlName(name))
            continue;
        // The key is the location part of the name: "MemEdit020_023" gives "Memory020-023".
        out += "Memory";
        out += name.mid(7, 3).toUtf8();
        if (name.size() > 10 && name.at(10) == u'_')
            out += '-' + name.mid(11, 3).toUtf8();
        out += " = ";
        if (name.left(7).toLower() == u"memedit")
            out += control.text().toUtf8();
        else
            out += QByteArray::number(control.itemIndex());
        out += '\n';
    }
    return out;
}

QString withSettingsExtension(const QString& path)
{
    const QString extension = QString::fromLatin1(SettingsFileExtension);
    if (QFileInfo(path).fileName().contains(extension))
        return path;
    return path + extension;
}

SaveResult saveSettingsFile(const QString& path, BoundControls& controls, QString* errorString)
{
    QSaveFile file(path);
    // Unbuffered, so that a write the disk cannot take fails here: a failure in the flush at
    // commit would go unnoticed, and a cut-off file would replace the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setError(errorString, file.errorString());
        return SaveResult::OpenFailed;
    }
    const QByteArray bytes = writeSettings(controls);
    if (file.write(bytes) != bytes.size()) {
        setError(errorString, file.errorString());
        file.cancelWriting();
        return SaveResult::WriteFailed;
    }
    // Only a complete file replaces the old one.
    if (!file.commit()) {
        setError(errorString, file.errorString());
        return SaveResult::WriteFailed;
    }
    return SaveResult::Saved;
}

LoadReport loadSettings(QIODevice& device, SettingsModel& model)
{
    SettingsReader reader(model);
    QByteArray block(kReadBlock, Qt::Uninitialized);
    while (!reader.stopped()) {
        const qint64 count = device.read(block.data(), kReadBlock);
        if (count < 0)
            return reader.report(); // a half-read last line is not used
        if (count == 0)
            break;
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setError(errorString, file.errorString());
        return std::nullopt;
    }
    return loadSettings(file, model);
}

} // namespace ktxqz
