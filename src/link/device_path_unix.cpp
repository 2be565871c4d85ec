#include "link/device_path.h"
#include "model/file_name.h"

#include <QByteArray>
#include <QStringDecoder>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace ktxqz {

namespace {

// `bytes` as the tool holds a name: stray bytes as U+DC00 + byte. Only for a message; the
// path is not opened.
QString bytesShown(const QByteArray& bytes)
{
    QString name;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        name += b < 0x80 ? QChar(char16_t(b)) : strayByteCode(b);
    }
    return name;
}

} // namespace

DevicePath devicePathToOpen(const QString& portName)
{
    if (!holdsStrayBytes(portName))
        return {DevicePath::Status::Usable, portName};
    // A name without a folder is under /dev, as the serial port takes it.
    QByteArray bytes = encodeFileName(portName);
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
