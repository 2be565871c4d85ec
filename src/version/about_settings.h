// The maker's own content of the about box, kept in this one place: the company name, its web
// address and the texts the box shows before the executable's version information replaces
// them.
#pragma once

namespace ktxqz::about {

// Shown under the copyright line.
inline constexpr char kCompanyName[] = "Vantrel Ltd";
// A bare host name; the box opens it with "http://" in front.
inline constexpr char kWebAddress[] = "www.vantrel.com";
// The texts the box is designed with; they stay when the executable carries no version
// information (the version line) or no copyright value (the copyright line).
inline constexpr char kDesignedVersion[] = "Version 0.0.0";
inline constexpr char kDesignedCopyright[] = "Copyright (c) Vantrel Ltd";

} // namespace ktxqz::about
