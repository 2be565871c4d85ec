// Whether two names lead to one file on disk. The platform's part is in file_identity_unix.cpp
// and file_identity_win.cpp.
#pragma once

#include <QString>

namespace ktxqz {

// True when `a` and `b` lead to one file on disk: the same device and file number (inode),
// whatever the names, symbolic links and hard links between them. False when either leads
// nowhere.
bool isSameFile(const QString& a, const QString& b);

} // namespace ktxqz
