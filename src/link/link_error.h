// The result of a keypad transaction and the message shown for each failure.
#pragma once

#include <QString>

namespace ktxqz {

// Set once, by the first step of a transaction that fails.
enum LinkError : int {
    leNone = 0,        // the transaction succeeded
    leOpenFailed = 1,  // the port could not be opened or configured
    leSendFailed = 2,  // a request was written short
    leReadFailed = 3,  // a reply was missing, short or not of the expected form
    leInterrupted = 4, // stopped between two exchanges because the view asked (no message)
};

// The message text and caption of a failure, with its line breaks as the messages carry them
// (message 1 with line feeds, messages 2 and 3 with carriage returns). Empty for leNone and
// for any value that is not a failure. `portName` is named in message 1, its control
// characters made visible.
QString linkErrorText(int code, const QString& portName);
QString linkErrorCaption(int code);

// The question a reset asks when the keypad could not be reset (warning icon, Yes and No).
QString resetQuestionText();
QString resetQuestionCaption();

} // namespace ktxqz
