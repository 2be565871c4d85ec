// File > Print Settings.
#include "app/tmain.h"
#include "print/tprintform.h"
#include "widgets/dialog_placement.h"

namespace ktxqz {

void TMain::PrintSettingsClick()
{
    // A new dialog for each showing, so the margins start at 10 and 10 every time; the printer,
    // the report font and the margin snapshot outlive it.
    auto form =
        std::make_unique<TPrintForm>(m_printSetup, m_reportFont, m_controls, prompter(), this);
    centreOverOwner(form.get(), this);
    m_printSetup.dialogs().runPrintForm(*form);
}

} // namespace ktxqz
