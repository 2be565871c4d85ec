// The comparisons ktx-qz-cli prints: settings against settings (diff), and what a file sends
// against what a keypad holds (verify). Each line names the control's caption so a person can
// read it.
#pragma once

#include "model/bound_controls.h"
#include "model/tables.h"

#include <QStringList>

namespace ktxqz::cli {

// The caption of the control that shows `location`, without its "(mem NNN)" part, such as
// "No. Bits in Site Code"; empty when no control shows it.
QString locationCaption(int location);

// One line per memory control whose value, as a settings file records it (an edit's text, a
// list's item number), differs between `before` and `after`, in the controls' order:
// "Memory024 No. Bits in Site Code: 8 -> 26". Lists show their item number and item text.
// Values are compared as the controls show them once a file is loaded, not as bytes: a list
// shows one item for several bytes (255 and 0 at 005 are both "Select via Pink Wire").
QStringList diffLines(BoundControls& before, BoundControls& after);

// One line per location a send writes to a keypad of `revision` (see sendWritesLocation) where
// `keypad` holds another byte than `file`: "024: file 26 keypad 8 (No. Bits in Site Code)".
QStringList verifyLines(const Image& file, const Image& keypad, char revision, bool undocumented);

} // namespace ktxqz::cli
