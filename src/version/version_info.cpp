#include "version/version_info.h"

#include "version/about_settings.h"

#include <QCoreApplication>
#include <QFile>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <vector>
#endif

namespace ktxqz::about {

namespace {

constexpr char kFileVersionName[] = "FileVersion";
constexpr char kCopyrightName[] = "LegalCopyright";
// A record larger than this is taken for stray bytes that happen to follow the marker.
constexpr qsizetype kMaxRecordSize = 4096;

// The marker that opens the record, its closing NUL included. It is put together at run time
// from two pieces so that this code never holds the marker itself: a scan of an executable
// that contains this code then meets only the record.
QByteArray recordMarker()
{
    QByteArray marker("@(#)KTXQZ ");
    marker.append("version record");
    marker.append('\0');
    return marker;
}

// Reads the name/value pairs that follow a marker; nothing when they do not end properly
// within the size a record may have.
std::optional<VersionInfo> parsePairs(QByteArrayView bytes)
{
    bytes = bytes.first(std::min(bytes.size(), kMaxRecordSize));
    VersionInfo info;
    qsizetype at = 0;
    auto nextString = [&]() -> std::optional<QByteArrayView> {
        const qsizetype end = bytes.indexOf('\0', at);
        if (end < 0)
            return std::nullopt;
        const QByteArrayView text = bytes.sliced(at, end - at);
        at = end + 1;
        return text;
    };
    for (;;) {
        const auto name = nextString();
        if (!name)
            return std::nullopt;
        if (name->isEmpty())
            return info;
        const auto value = nextString();
        if (!value)
            return std::nullopt;
        const QString text = QString::fromUtf8(*value);
        if (*name == kFileVersionName && !info.fileVersion)
            info.fileVersion = text;
        else if (*name == kCopyrightName && !info.copyright)
            info.copyright = text;
    }
}

} // namespace

QString trimTrailingZeroGroups(QString text)
{
    auto cutZeroGroup = [&text] {
        const qsizetype dot = text.lastIndexOf(u'.');
        if (dot < 0 || QStringView(text).sliced(dot + 1).left(50) != u"0")
            return false;
        text.truncate(dot);
        return true;
    };
    if (cutZeroGroup())
        cutZeroGroup();
    return text;
}

AboutTexts aboutTexts(const std::optional<VersionInfo>& info)
{
    AboutTexts texts{QString::fromLatin1(kDesignedVersion),
                     QString::fromLatin1(kDesignedCopyright)};
    if (!info)
        return texts;
    texts.version = info->fileVersion
                        ? trimTrailingZeroGroups(QStringLiteral("Version ") + *info->fileVersion)
                        : QString();
    if (info->copyright)
        texts.copyright = *info->copyright;
    return texts;
}

QByteArray makeVersionRecord(const VersionInfo& info)
{
    QByteArray record = recordMarker();
    auto addPair = [&record](const char* name, const QString& value) {
        record.append(name).append('\0').append(value.toUtf8()).append('\0');
    };
    if (info.fileVersion)
        addPair(kFileVersionName, *info.fileVersion);
    if (info.copyright)
        addPair(kCopyrightName, *info.copyright);
    record.append('\0');
    return record;
}

std::optional<VersionInfo> parseVersionRecord(QByteArrayView executable)
{
    const QByteArray marker = recordMarker();
    for (qsizetype at = executable.indexOf(marker); at >= 0;
         at = executable.indexOf(marker, at + 1)) {
        if (auto info = parsePairs(executable.sliced(at + marker.size())))
            return info;
    }
    return std::nullopt;
}

#ifdef Q_OS_WIN

// The version resource: the first translation entry names the language and code page under
// which the string values are kept.
std::optional<VersionInfo> readVersionInfo(const QString& path)
{
    const std::wstring file = path.toStdWString();
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &unused);
    if (size == 0)
        return std::nullopt;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data()))
        return std::nullopt;

    VersionInfo info;
    void* data = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &data, &length) ||
        length < 2 * sizeof(WORD))
        return info; // without a translation the values cannot be found
    const auto* translation = static_cast<const WORD*>(data);
    const QString subBlock = QStringLiteral("\\StringFileInfo\\%1%2\\")
                                 .arg(translation[0], 4, 16, QLatin1Char('0'))
                                 .arg(translation[1], 4, 16, QLatin1Char('0'))
                                 .toUpper();
    auto query = [&](const char* name) -> std::optional<QString> {
        const std::wstring key = (subBlock + QLatin1String(name)).toStdWString();
        void* value = nullptr;
        UINT chars = 0;
        if (!VerQueryValueW(block.data(), key.c_str(), &value, &chars) || !value)
            return std::nullopt;
        return QString::fromWCharArray(static_cast<const wchar_t*>(value));
    };
    info.fileVersion = query(kFileVersionName);
    info.copyright = query(kCopyrightName);
    return info;
}

#else

std::optional<VersionInfo> readVersionInfo(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (const uchar* mapped = file.map(0, file.size()))
        return parseVersionRecord(
            QByteArrayView(reinterpret_cast<const char*>(mapped), file.size()));
    return parseVersionRecord(file.readAll());
}

#endif

std::optional<VersionInfo> ownVersionInfo()
{
    return readVersionInfo(QCoreApplication::applicationFilePath());
}

} // namespace ktxqz::about
