// Who the tool is to Qt: organisation "Vantrel", application "KTX-QZ". The window and ktx-qz-cli
// both take these names, so they share one data folder (the history and the audit log) and
// the window keeps what it remembers between runs (the port, its options) in the user's native
// settings under them (on Windows the registry key HKEY_CURRENT_USER\Software\Vantrel\KTX-QZ).
#pragma once

namespace ktxqz {

inline constexpr char kOrganisationName[] = "Vantrel";
inline constexpr char kApplicationName[] = "KTX-QZ";

// Gives the application object these names; call it once the application object exists.
void applyApplicationIdentity();

} // namespace ktxqz
