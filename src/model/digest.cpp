/*
 * Hashes bytes in memory or a whole file and returns the digest as hexadecimal text.
 */
#include "model/digest.h"

#include <QCryptographicHash>
#include <QFile>

namespace ktxqz {

QByteArray sha256Hex(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray imageSha256(const Image& image)
{
    return sha256Hex(
        QByteArrayView(reinterpret_cast<const char*>(image.data()), qsizetype(image.size())));
}

QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read that fails partway gives an empty result, not the digest of the part read.
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

} // namespace ktxqz
