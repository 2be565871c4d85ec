/*
 * Stops at the first stray-byte code; an empty name gives false.
 */
#include "model/file_name.h"

#include <algorithm>

namespace ktxqz {

bool holdsStrayBytes(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(), isStrayByte);
}

} // namespace ktxqz
