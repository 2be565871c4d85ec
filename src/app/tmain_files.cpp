// File > Load Settings and Save Settings, and loading a file named on the command line.
#include "tmain.h"

namespace ktxqz {

void TMain::LoadSettingsClick() {}
void TMain::SaveSettingsClick() {}
void TMain::LoadSettingsFromFile(const QString& fileName)
{
    Q_UNUSED(fileName);
}

} // namespace ktxqz
