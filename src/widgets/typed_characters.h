// What a key press types, as the entry guards judge it.
#pragma once

#include <QString>
#include <Qt>

namespace ktxqz {

// The characters a key press types. With Ctrl held a letter types its control character
// (Ctrl+V is 22), whatever text the platform attaches to the event.
inline QString typedCharacters(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    const bool control = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    if (control && !alt && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(key - Qt::Key_A + 1));
    return text;
}

} // namespace ktxqz
