// The executable's own version information and the two lines of the about box made from it.
//
// On Windows the information is the executable's version resource. Everywhere else the build
// embeds a version record in the executable (see ktxqz_embed_version_info in CMakeLists.txt):
// a marker followed by name/value pairs, each name and value ending in a NUL byte, and an empty
// name at the end. The record is found again by scanning the executable's file.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace ktxqz::about {

// The values found in the version information. A value that is absent is std::nullopt; an
// executable without version information has no VersionInfo at all.
struct VersionInfo {
    std::optional<QString> fileVersion;
    std::optional<QString> copyright;
    bool operator==(const VersionInfo&) const = default;
};

// What the about box shows on its version and copyright lines.
struct AboutTexts {
    QString version;
    QString copyright;
    bool operator==(const AboutTexts&) const = default;
};

// The two lines for the information found: "Version " and the file version with at most two
// trailing groups of ".0" trimmed; the designed lines where nothing was found; an empty version
// line where the information has no file version.
AboutTexts aboutTexts(const std::optional<VersionInfo>& info);

// Trims a version line: cuts the last "." and what follows when that is exactly "0", and if it
// did, does the same once more. "Version 1.2.0.0" becomes "Version 1.2"; "Version 3.00" stays.
QString trimTrailingZeroGroups(QString text);

// The version record as the build embeds it, marker included. Used by the tests to build
// executables with any record they need.
QByteArray makeVersionRecord(const VersionInfo& info);

// Finds the first well-formed version record in the bytes of an executable.
std::optional<VersionInfo> parseVersionRecord(QByteArrayView executable);

// The version information of the executable file at `path`; none when the file cannot be read
// or carries none.
std::optional<VersionInfo> readVersionInfo(const QString& path);

// The version information of the running executable.
std::optional<VersionInfo> ownVersionInfo();

} // namespace ktxqz::about
