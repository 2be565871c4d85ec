// What an entry guard keeps of the edit it watches: the last accepted text with its caret and
// selection, put back when a change leaves a text the edit may not hold. The memory edits share
// one; so do the two margin edits of the print dialog.
#pragma once

#include <QString>

namespace ktxqz {

struct EditSnapshot {
    QString text;
    int caretPosition = 0;
    int selectionLength = 0;
};

} // namespace ktxqz
