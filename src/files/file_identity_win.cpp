// Windows: a file is its volume's serial number and its file index, as an open handle gives
// them through every link.
#include "files/file_access.h"
#include "files/file_identity.h"

#include <QDir>
#include <windows.h>

namespace ktxqz {

namespace {

bool identityOf(const QString& name, BY_HANDLE_FILE_INFORMATION* info)
{
    const QString native = QDir::toNativeSeparators(name);
    // Opened for no access at all, only to ask what it is; folders need the backup flag.
    const HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(native.utf16()), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(handle, info) != 0;
    CloseHandle(handle);
    return known;
}

} // namespace

bool isSameFile(const QString& a, const QString& b)
{
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    if (!identityOf(a, &first) || !identityOf(b, &second))
        return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

} // namespace ktxqz
