// Keypad > Program Many...: opens the dialog of a production run over the window's values.
// The dialog stays open beside the window (not modal), one at a time; the window's own
// buttons go on doing what they did.
#include "app/program_many_dialog.h"
#include "app/tmain.h"

namespace ktxqz {

void TMain::ProgramManyClick()
{
    if (m_programMany) {
        m_programMany->raise();
        m_programMany->activateWindow();
        return;
    }
    ProgramManyDialog::Setup setup;
    setup.windowImage = model().MemoryImage();
    setup.undocumented = undocumentedVisible();
    setup.askBuiltIn = m_askBuiltInPortsAction->isChecked();
    setup.listPorts = m_env.listPorts;
    setup.prompter = &prompter();
    auto* dialog = new ProgramManyDialog(std::move(setup), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_programMany = dialog;
    dialog->show();
}

} // namespace ktxqz
