/*
 * Converts file names between bytes and text so that bytes which are not UTF-8 survive the round
 * trip. Both directions gather the longest valid run, convert it in one go, then handle the single
 * stray byte or code that ended it. The sequence check decides what counts as valid when decoding.
 */
#include "model/file_name.h"

namespace ktxqz {

namespace {

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when none starts there.
qsizetype utf8SequenceLength(QByteArrayView s)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80;  // the bounds of the second byte, which rule out overlong forms,
    unsigned char high = 0xBF; // surrogates and codes above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The size test comes first, so a sequence cut off by the end of the name is refused before
    // its second byte is read.
    if (s.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

} // namespace

QString decodeFileName(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype validFrom = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = utf8SequenceLength(bytes.sliced(i));
        if (length > 0) {
            i += length;
            continue;
        }
        // For the bytes 61 FF 62 this adds "a", the next line adds U+DCFF, and "b" is added after
        // the loop.
        name += QString::fromUtf8(bytes.sliced(validFrom, i - validFrom));
        name += strayByteCode(static_cast<unsigned char>(bytes[i]));
        // Only one byte is given up, so a valid sequence starting right after it is still found.
        validFrom = ++i;
    }
    name += QString::fromUtf8(bytes.sliced(validFrom));
    return name;
}

QByteArray encodeFileName(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype validFrom = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Decoding never yields these codes from valid text: their own three-byte form starts with
        // ED and a second byte above 9F, which the check refuses.
        if (!isStrayByte(name.at(i)))
            continue;
        bytes += QStringView(name).sliced(validFrom, i - validFrom).toUtf8();
        bytes += strayByteValue(name.at(i));
        validFrom = i + 1;
    }
    bytes += QStringView(name).sliced(validFrom).toUtf8();
    return bytes;
}

} // namespace ktxqz
