/*
 * Builds the texts and captions shown when a keypad transaction or a reset fails. Text and caption
 * come from two separate switches over the same code, so a new failure needs a case in both;
 * without one it falls to the default and yields empty strings.
 */
#include "link/link_error.h"

#include "link/network_address.h"
#include "model/message_text.h"
#include "model/tables.h"

namespace ktxqz {

namespace {

QString device()
{
    return QString::fromLatin1(DeviceName);
}

// The tail shared by messages 2 and 3. It begins with the full stop that ends the caller's
// sentence, so the caller adds none.
QString ensureProgramMode()
{
    return QStringLiteral(".\r\rEnsure ") + device() +
           QStringLiteral(" Series 3 is in program mode and correct COM port is selected.");
}

} // namespace

// `mayBeInUse` matters only when a local port fails to open: a network name returns before it is
// looked at.
QString linkErrorText(LinkError code, const QString& portName, bool mayBeInUse)
{
    switch (code) {
    case LinkError::OpenFailed:
        // Over the network another program on this computer is not the cause; the reason
        // given beside this one says what is (a port busy on the server among them).
        if (isNetworkPortName(portName))
            return QStringLiteral("Unable to open ") + visibleText(portName) + u'.';
        return QStringLiteral("Unable to open ") + visibleText(portName) +
               (mayBeInUse ? QStringLiteral(".\n\nPort may be in use by another program.")
                           : QStringLiteral("."));
    case LinkError::SendFailed:
        return QStringLiteral("Could not send request to ") + device() + ensureProgramMode();
    case LinkError::ReadFailed:
        return QStringLiteral("Could not read data from ") + device() + ensureProgramMode();
    // None and Interrupted end here along with unknown values.
    default:
        return QString();
    }
}

QString linkErrorCaption(LinkError code)
{
    switch (code) {
    case LinkError::OpenFailed:
        return QStringLiteral("Communications Error");
    case LinkError::SendFailed:
    case LinkError::ReadFailed:
        return QStringLiteral("Error");
    default:
        return QString();
    }
}

QString resetQuestionText()
{
    return QStringLiteral("Could not reset ") + device() +
           QStringLiteral(".\r\rDo you want to just reset the values in the software?");
}

QString resetQuestionCaption()
{
    return QStringLiteral("Warning");
}

} // namespace ktxqz
