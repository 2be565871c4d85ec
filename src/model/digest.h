// SHA-256 digests as lower-case hexadecimal text: what a production run's report and the audit
// log record of the settings file, the values CSV, a backup file and the images written and
// read back, so that each can be told apart and checked later.
#pragma once

#include "model/tables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace ktxqz {

// 64 hexadecimal digits.
QByteArray sha256Hex(QByteArrayView bytes);
// Of the image's 120 bytes.
QByteArray imageSha256(const Image& image);
// Of the file's bytes; empty when it cannot be read.
QByteArray fileSha256(const QString& path);

} // namespace ktxqz
