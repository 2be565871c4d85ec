#include "files/file_access.h"

#include "files/direct_open.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ktxqz {

namespace {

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
    if (holdsStrayBytes(name))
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
    if (!holdsStrayBytes(name)) {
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

std::optional<QByteArray> readBoundedFile(const QString& name, qint64 limit, const QString& what,
                                          QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (fileKindOf(name) != FileKind::Regular)
        return fail(QStringLiteral("it is not a file"));
    QFile file;
    QString why;
    if (!openForReading(file, name, &why))
        return fail(why);
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return fail(QStringLiteral("it is larger than %1 can be").arg(what));
    return bytes;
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
