// Help > Setting Up and Help > About.
#include "tmain.h"

namespace ktxqz {

void TMain::HelpContentsMenuItemClick() {}
void TMain::AboutMenuItemClick() {}

} // namespace ktxqz
