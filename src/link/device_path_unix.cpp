#include "link/device_path.h"

#include <QByteArray>
#include <QStringDecoder>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace ktxqz {

namespace {

constexpr char16_t kStrayByteBase = 0xDC00;

bool isStrayByte(QChar c)
{
    return c.unicode() >= kStrayByteBase + 0x80 && c.unicode() <= kStrayByteBase + 0xFF;
}

// The bytes a name stands for: its stray bytes as themselves, the rest in UTF-8 (the rule of
// encodeFileName in files/file_access.cpp, which this layer sits below).
QByteArray nameBytes(const QString& name)
{
    QByteArray bytes;
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isStrayByte(name.at(i)))
            continue;
        bytes += QStringView(name).sliced(from, i - from).toUtf8();
        bytes += static_cast<char>(name.at(i).unicode() - kStrayByteBase);
        from = i + 1;
    }
    bytes += QStringView(name).sliced(from).toUtf8();
    return bytes;
}

// `bytes` as the tool holds a name: stray bytes as U+DC00 + byte. Only for a message; the
// path is not opened.
QString bytesShown(const QByteArray& bytes)
{
    QString name;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        name += b < 0x80 ? QChar(char16_t(b)) : QChar(char16_t(kStrayByteBase + b));
    }
    return name;
}

} // namespace

bool holdsStrayBytes(const QString& name)
{
    for (const QChar c : name)
        if (isStrayByte(c))
            return true;
    return false;
}

DevicePath devicePathToOpen(const QString& portName)
{
    if (!holdsStrayBytes(portName))
        return {DevicePath::Status::Usable, portName};
    // A name without a folder is under /dev, as the serial port takes it.
    QByteArray bytes = nameBytes(portName);
    if (!bytes.startsWith('/') && !bytes.startsWith("./") && !bytes.startsWith("../"))
        bytes.prepend("/dev/");
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(bytes.constData(), nullptr), &std::free);
    if (!resolved)
        return {DevicePath::Status::NotThere, QString()};
    const QByteArray target(resolved.get());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = utf8(target);
    if (utf8.hasError())
        return {DevicePath::Status::NotUtf8, bytesShown(target)};
    return {DevicePath::Status::Usable, path};
}

} // namespace ktxqz
