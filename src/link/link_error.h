// The result of a keypad transaction and the message shown for each failure.
#pragma once

#include <QString>

namespace ktxqz {

// Set once, by the first step of a transaction that fails.
enum class LinkError : int {
    None = 0,        // the transaction succeeded
    OpenFailed = 1,  // the port could not be opened or configured
    SendFailed = 2,  // a request was written short
    ReadFailed = 3,  // a reply was missing, short or not of the expected form
    Interrupted = 4, // stopped between two exchanges because the view asked (no message)
};

// The message text and caption of a failure, with its line breaks as the messages carry them
// (message 1 with line feeds, messages 2 and 3 with carriage returns). Empty for LinkError::None
// and for any value that is not a failure. `portName` is named in message 1, its control characters
// made visible. Without `mayBeInUse` message 1 leaves out its line "Port may be in use by
// another program.", for an open that failed for another reason that is known.
QString linkErrorText(LinkError code, const QString& portName, bool mayBeInUse = true);
QString linkErrorCaption(LinkError code);

// The question a reset asks when the keypad could not be reset (warning icon, Yes and No).
QString resetQuestionText();
QString resetQuestionCaption();

} // namespace ktxqz
