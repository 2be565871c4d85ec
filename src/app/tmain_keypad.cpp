// The four keypad buttons.
#include "tmain.h"

namespace ktxqz {

void TMain::GetButtonClick() {}
void TMain::SendButtonClick() {}
void TMain::GetSeriesButtonClick() {}
void TMain::ResetButtonClick() {}

} // namespace ktxqz
