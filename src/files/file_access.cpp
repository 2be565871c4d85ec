#include "files/file_access.h"

#include "files/direct_open.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ktxqz {

namespace {

// The codes decodeFileName keeps a stray byte (0x80 to 0xFF) as.
constexpr char16_t kEscapeBase = 0xDC00;

bool isEscape(QChar c)
{
    return c.unicode() >= kEscapeBase + 0x80 && c.unicode() <= kEscapeBase + 0xFF;
}

bool hasEscape(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(), isEscape);
}

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when none starts there.
// Only the POSIX decoding of file names uses it: Windows names are UTF-16 already.
[[maybe_unused]] qsizetype utf8SequenceLength(QByteArrayView s)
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
    if (s.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

std::filesystem::path nativePath(const QString& name)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(name.toStdWString());
#else
    const QByteArray bytes = encodeFileName(name);
    return std::filesystem::path(std::string(bytes.constData(), size_t(bytes.size())));
#endif
}

void setError(QString* errorString, const QString& text)
{
    if (errorString)
        *errorString = text;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Writes all of `bytes` to the C stream and closes it; false with the reason on any failure.
bool writeAndClose(std::FILE* stream, QByteArrayView bytes, QString* errorString)
{
    const bool written =
        std::fwrite(bytes.data(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
        std::fflush(stream) == 0;
    const int code = errno;
    const bool closed = std::fclose(stream) == 0;
    if (written && closed)
        return true;
    setError(errorString, systemError(written ? errno : code));
    return false;
}

// Writes straight into what the name holds (a device, a FIFO): opened for writing, as a shell's
// ">" does, so the node itself stays as it is. A FIFO is waited on until it has a reader, or
// until `interrupted` gives the wait up.
WriteResult writeDirectly(const QString& name, bool fifo, QByteArrayView bytes,
                          QString* errorString, const std::function<bool()>& interrupted)
{
    const detail::DirectOpen opened =
        detail::openForDirectWrite(encodeFileName(name), fifo, interrupted);
    if (opened.interrupted)
        return WriteResult::Interrupted;
    if (!opened.stream) {
        setError(errorString, systemError(opened.error));
        return WriteResult::OpenFailed;
    }
    return writeAndClose(opened.stream, bytes, errorString) ? WriteResult::Written
                                                            : WriteResult::WriteFailed;
}

// The atomic save for a name Qt cannot spell (bytes that are not UTF-8): a new file beside it
// that takes its place once complete.
WriteResult replaceByRawName(const QString& name, QByteArrayView bytes, QString* errorString)
{
    const QByteArray target = encodeFileName(name);
    const QByteArray temporary = target + ".ktx-qz-saving";
    // "x": never takes over a file of that name that is already there.
    std::FILE* stream = std::fopen(temporary.constData(), "wbx");
    if (!stream) {
        setError(errorString, systemError(errno));
        return WriteResult::OpenFailed;
    }
    if (!writeAndClose(stream, bytes, errorString)) {
        std::remove(temporary.constData());
        return WriteResult::WriteFailed;
    }
    if (std::rename(temporary.constData(), target.constData()) != 0) {
        setError(errorString, systemError(errno));
        std::remove(temporary.constData());
        return WriteResult::WriteFailed;
    }
    return WriteResult::Written;
}

WriteResult replaceAtomically(const QString& name, QByteArrayView bytes, QString* errorString)
{
    if (hasEscape(name))
        return replaceByRawName(name, bytes, errorString);
    QSaveFile file(name);
    // Unbuffered, so that a write the disk cannot take fails here: a failure in the flush at
    // commit would go unnoticed, and a cut-off file would replace the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setError(errorString, file.errorString());
        return WriteResult::OpenFailed;
    }
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        setError(errorString, file.errorString());
        file.cancelWriting();
        return WriteResult::WriteFailed;
    }
    // Only a complete file replaces the old one.
    if (!file.commit()) {
        setError(errorString, file.errorString());
        return WriteResult::WriteFailed;
    }
    return WriteResult::Written;
}

} // namespace

QString decodeFileName(QByteArrayView bytes)
{
#ifdef Q_OS_WIN
    return QString::fromLocal8Bit(bytes);
#else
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
        name += QString::fromUtf8(bytes.sliced(validFrom, i - validFrom));
        name += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i])));
        validFrom = ++i;
    }
    name += QString::fromUtf8(bytes.sliced(validFrom));
    return name;
#endif
}

QByteArray encodeFileName(const QString& name)
{
#ifdef Q_OS_WIN
    return QFile::encodeName(name);
#else
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype validFrom = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isEscape(name.at(i)))
            continue;
        bytes += QStringView(name).sliced(validFrom, i - validFrom).toUtf8();
        bytes += static_cast<char>(name.at(i).unicode() - kEscapeBase);
        validFrom = i + 1;
    }
    bytes += QStringView(name).sliced(validFrom).toUtf8();
    return bytes;
#endif
}

QStringList commandLineArguments(int argc, char* argv[])
{
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return QCoreApplication::arguments().mid(1);
#else
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << decodeFileName(QByteArrayView(argv[i]));
    return arguments;
#endif
}

FileKind fileKindOf(const QString& name)
{
    if (name.isEmpty())
        return FileKind::Missing;
    std::error_code error;
    const auto status = std::filesystem::status(nativePath(name), error);
    using std::filesystem::file_type;
    switch (status.type()) {
    case file_type::not_found:
    case file_type::none:
        return FileKind::Missing;
    case file_type::regular:
        return FileKind::Regular;
    case file_type::directory:
        return FileKind::Directory;
    case file_type::character:
    case file_type::block:
        return FileKind::Device;
    case file_type::fifo:
        return FileKind::Fifo;
    case file_type::socket:
        return FileKind::Socket;
    default:
        return FileKind::Other;
    }
}

bool openForReading(QFile& file, const QString& name, QString* errorString)
{
    // Qt would print a warning of its own to standard error before failing.
    if (name.isEmpty()) {
        setError(errorString, QStringLiteral("no file name was given"));
        return false;
    }
    if (!hasEscape(name)) {
        file.setFileName(name);
        if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return true;
        setError(errorString, file.errorString());
        return false;
    }
    std::FILE* stream = std::fopen(encodeFileName(name).constData(), "rb");
    if (!stream) {
        setError(errorString, systemError(errno));
        return false;
    }
    if (file.open(stream, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    setError(errorString, file.errorString());
    std::fclose(stream);
    return false;
}

WriteResult writeFileBytes(const QString& name, QByteArrayView bytes, QString* errorString,
                           const std::function<bool()>& interrupted)
{
    switch (const FileKind kind = fileKindOf(name)) {
    case FileKind::Missing:
    case FileKind::Regular:
        return replaceAtomically(name, bytes, errorString);
    case FileKind::Device:
    case FileKind::Fifo:
        return writeDirectly(name, kind == FileKind::Fifo, bytes, errorString, interrupted);
    case FileKind::Directory:
        setError(errorString, QStringLiteral("it is a folder, not a file"));
        return WriteResult::OpenFailed;
    case FileKind::Socket:
        setError(errorString, QStringLiteral("it is a socket, not a file"));
        return WriteResult::OpenFailed;
    case FileKind::Other:
        break;
    }
    setError(errorString, QStringLiteral("it is not a file that can be written"));
    return WriteResult::OpenFailed;
}

} // namespace ktxqz
