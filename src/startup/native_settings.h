// Where the window remembers what it keeps between runs (the port, its options): the user's
// native settings of organisation "Vantrel", application "KTX-QZ" (on Windows the registry key
// HKEY_CURRENT_USER\Software\Vantrel\KTX-QZ).
#pragma once

namespace ktxqz {

inline constexpr char kSettingsOrganisation[] = "Vantrel";
inline constexpr char kSettingsApplication[] = "KTX-QZ";

} // namespace ktxqz
