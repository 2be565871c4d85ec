// File > Print Settings.
#include "tmain.h"

namespace ktxqz {

void TMain::PrintSettingsClick() {}

} // namespace ktxqz
