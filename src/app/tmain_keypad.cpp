// The four keypad buttons. The transactions themselves live in the link; each handler adds
// what is the window's: the messages, adopting a completed read, the reset's question.
#include "link_error.h"
#include "serial_port_line.h"
#include "tmain.h"
#include "transactions.h"
#include "window_transaction_view.h"

namespace ktxqz {

void TMain::GetButtonClick()
{
    SerialPortLine line(comPort());
    WindowTransactionView view(*this);
    getSettings(line, model(), view, [&](LinkError code) {
        if (code != leNone)
            ShowLinkError(prompter(), code, line.portName());
        else
            model().AdoptReadBuffer();
    });
}

void TMain::SendButtonClick()
{
    SerialPortLine line(comPort());
    WindowTransactionView view(*this);
    sendSettings(line, model(), view,
                 [&](LinkError code) { ShowLinkError(prompter(), code, line.portName()); });
}

void TMain::GetSeriesButtonClick()
{
    SerialPortLine line(comPort());
    WindowTransactionView view(*this);
    getSeriesAndRevision(line, model(), view,
                         [&](LinkError code) { ShowLinkError(prompter(), code, line.portName()); });
}

void TMain::ResetButtonClick()
{
    SerialPortLine line(comPort());
    WindowTransactionView view(*this);
    resetKeypad(line, view, [&](LinkError code) {
        // The window's values can be reset on their own when the keypad could not be.
        if (code != leNone && prompter().askYesNo(resetQuestionCaption(), resetQuestionText(),
                                                  Prompter::Icon::Warning))
            code = leNone;
        if (code == leNone)
            model().ResetToDefaults();
    });
}

} // namespace ktxqz
