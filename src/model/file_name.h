// How the tool holds a name from the system (a file name, a port name, a command-line
// argument) whatever bytes it has. Where the system names files with bytes (every platform but
// Windows) a byte that is not part of valid UTF-8 is kept as the code U+DC00 + byte, a code no
// valid name decodes to, so the name still opens the same file or device. The settings files,
// the serial lines and the messages all read names this one way. The platform's part is in
// file_name_unix.cpp and file_name_win.cpp.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>

namespace ktxqz {

// A file name's bytes as the tool holds the name: each byte that is not part of valid UTF-8 as
// U+DC00 + byte. Windows names are UTF-16: there the bytes are in the local 8-bit encoding.
QString decodeFileName(QByteArrayView bytes);
// The bytes `name` stands for on this system: the inverse of decodeFileName.
QByteArray encodeFileName(const QString& name);

// The code a byte that is not part of valid UTF-8 (0x80 to 0xFF) is held as, and back.
constexpr char16_t kStrayByteBase = 0xDC00;
constexpr bool isStrayByte(QChar c)
{
    return c.unicode() >= kStrayByteBase + 0x80 && c.unicode() <= kStrayByteBase + 0xFF;
}
constexpr QChar strayByteCode(unsigned char byte)
{
    return QChar(char16_t(kStrayByteBase + byte));
}
constexpr char strayByteValue(QChar c)
{
    return static_cast<char>(c.unicode() - kStrayByteBase);
}

// Whether `name` holds a byte that is not UTF-8 (a code U+DC80 to U+DCFF).
bool holdsStrayBytes(const QString& name);

} // namespace ktxqz
