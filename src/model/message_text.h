// How messages show their text: names from outside (a port name, a file name), and line
// breaks.
//
// Names from outside as a message shows them. Such a name may hold
// any character the system allows, and a control character sent raw to a terminal moves the
// cursor, clears the screen or retitles the window; a direction override reorders what
// follows it, and a line separator breaks a message box's line. Every message that shows such
// a name shows it through visibleText().
#pragma once

#include <QString>

namespace ktxqz {

// `text` with each control character (U+0000 to U+001F, U+007F to U+009F) written as \xNN and
// each character that breaks or reorders the line unseen (U+200E, U+200F, the line and
// paragraph separators U+2028 and U+2029, U+202A to U+202E, U+2066 to U+2069) as \uNNNN, in
// capital hexadecimal digits. A file name's byte that is not UTF-8, kept as U+DC80 to U+DCFF
// (model/file_name.h), is written as that byte, \xNN, and any other lone surrogate as \uNNNN:
// neither has a character of its own to show, and such a name shows the same in every
// message, the audit log and its JSON. Everything else, backslashes included, stays as
// it is.
QString visibleText(const QString& text);

// Message texts break their lines with line feeds, carriage returns or both; a message box or
// a terminal shows each as one line feed.
QString messageBoxText(QString text);

// Why something could not be done, in words a message shows. A function that either does what
// it was asked or fails for a reason returns std::optional<Failure>: nothing when it did it.
// A std::optional<QString> is always a result that may be absent (a file name chosen, the path
// a file was saved to), never an error.
struct Failure {
    QString reason;
    friend bool operator==(const Failure&, const Failure&) = default;
};

} // namespace ktxqz
