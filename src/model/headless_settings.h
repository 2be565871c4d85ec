// The settings of one keypad without a window: headless controls and the model over them, set
// up as the window starts (the factory defaults shown), with the undocumented item offered
// before any file is read when asked for (as "/showundocumented" does in the window). The
// command-line tool, production and Program Many each work on one of these.
#pragma once

#include "model/bound_controls.h"
#include "model/settings_model.h"

namespace ktxqz {

struct HeadlessSettings {
    explicit HeadlessSettings(bool undocumented);
    HeadlessSettings(const HeadlessSettings&) = delete;
    HeadlessSettings& operator=(const HeadlessSettings&) = delete;

    HeadlessControls controls;
    SettingsModel model{controls}; // after the controls: it holds them
};

} // namespace ktxqz
