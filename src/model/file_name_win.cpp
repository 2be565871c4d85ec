#include "model/file_name.h"

#include <QFile>

namespace ktxqz {

// Windows names files in UTF-16: a name holds no byte of its own to keep.
QString decodeFileName(QByteArrayView bytes)
{
    return QString::fromLocal8Bit(bytes);
}

QByteArray encodeFileName(const QString& name)
{
    return QFile::encodeName(name);
}

} // namespace ktxqz
