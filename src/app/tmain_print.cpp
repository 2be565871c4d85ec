// File > Print Settings.
#include "placement.h"
#include "tmain.h"
#include "tprintform.h"

namespace ktxqz {

void TMain::PrintSettingsClick()
{
    // A new dialog for each showing, so the margins start at 10 and 10 every time; the printer,
    // the report font and the margin snapshot outlive it.
    auto form =
        std::make_unique<TPrintForm>(m_printSetup, m_reportFont, m_controls, prompter(), this);
    // Centred over the window by outer sizes; the dialog's frame is taken to be as wide as the
    // window's own, since it has none before it is shown.
    const QSize frame = frameGeometry().size() - geometry().size();
    form->move(centredOver(frameGeometry(), form->size() + frame));
    m_printSetup.dialogs().runPrintForm(*form);
}

} // namespace ktxqz
