/*
 * Shows the defaults first, then offers the custom preamble if asked.
 */
#include "model/headless_settings.h"

namespace ktxqz {

HeadlessSettings::HeadlessSettings(bool undocumented)
{
    model.ResetToDefaults();
    if (undocumented)
        model.offerCustomPreamble();
}

} // namespace ktxqz
