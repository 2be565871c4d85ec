// POSIX: a file is its device and inode number, as stat() gives them through every link.
#include "files/file_access.h"
#include "files/file_identity.h"

#include <sys/stat.h>

namespace ktxqz {

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(encodeFileName(a).constData(), &first) != 0 ||
        ::stat(encodeFileName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace ktxqz
