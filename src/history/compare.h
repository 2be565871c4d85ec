// Comparisons of two sets of keypad values, each line or row naming the control's caption so a
// person can read it: settings against settings as the controls show them (diff), what is sent
// against what a keypad holds (verify, the window's compare), and the changes a write made.
#pragma once

#include "model/bound_controls.h"
#include "model/tables.h"

#include <QList>
#include <QStringList>

namespace ktxqz {

// The caption of the control that shows `location`, without its "(mem NNN)" part, such as
// "No. Bits in Site Code"; empty when no control shows it.
QString locationCaption(int location);

// One control whose value differs between two sets of values.
struct Difference {
    QString key;     // the control's locations as files name them: "024", "020-023"
    QString caption; // "No. Bits in Site Code"
    QString before;  // the value as a person reads it: an edit's text, a list's item text
    QString after;
    int beforeItem = -1; // lists in a diff of controls: the item numbers a file records
    int afterItem = -1;
};

// One entry per memory control whose value, as a settings file records it (an edit's text, a
// list's item number), differs between `before` and `after`, in the controls' order. Values are
// compared as the controls show them once a file is loaded, not as bytes: a list shows one item
// for several bytes (255 and 0 at 005 are both "Select via Pink Wire").
QList<Difference> controlDifferences(BoundControls& before, BoundControls& after);

// "Memory024 No. Bits in Site Code: 8 -> 26", one line per entry of controlDifferences; lists
// show their item number and item text.
QStringList diffLines(BoundControls& before, BoundControls& after);

// One entry per control with a location a send writes to a keypad of `revision` (see
// sendWritesLocation) where the two images hold different bytes, in the controls' order. Lists
// are named by their item text; when two bytes show as the same item, the bytes are added, and a
// byte that is no item of the list reads "255: no item; the window shows Select via Pink Wire".
QList<Difference> imageDifferences(const Image& before, const Image& after, char revision,
                                   bool undocumented);

// One line per location a send writes to a keypad of `revision` (see sendWritesLocation) where
// `keypad` holds another byte than `file`: "024: file 26 keypad 8 (No. Bits in Site Code)".
QStringList verifyLines(const Image& file, const Image& keypad, char revision, bool undocumented);

// One such line: "024: file 26 keypad 8 (No. Bits in Site Code)".
QString verifyLine(int location, int file, int keypad);

// The locations a send writes to a keypad of `revision` where the two images differ.
QList<int> differingLocations(const Image& file, const Image& keypad, char revision,
                              bool undocumented);
// The locations of `locations` where the two images differ, in ascending order.
QList<int> differingLocations(const Image& file, const Image& keypad, const LocationSet& locations);

} // namespace ktxqz
