// Keypad > Program Many...: opens the dialog of a production run over the window's values.
// The dialog stays open beside the window (not modal), one at a time; the window's own
// buttons go on doing what they did.
#include "app/port_list.h"
#include "app/program_many_dialog.h"
#include "app/tmain.h"
#include "history/audit_log.h"
#include "startup/window_options.h"

namespace ktxqz {

void TMain::ProgramManyClick()
{
    if (m_programMany) {
        m_programMany->raise();
        m_programMany->activateWindow();
        return;
    }
    ProgramManyDialog::Setup setup;
    // Asked at Start: the values as the window shows them then, the one being typed included.
    setup.windowImage = [this]() -> std::optional<Image> {
        if (!storeShownValues())
            return std::nullopt;
        return model().MemoryImage();
    };
    setup.undocumented = undocumentedVisible();
    setup.askBuiltIn = m_askBuiltInPortsAction->isChecked();
    // The ports the port box lists: the added network ports and the simulated keypad too.
    setup.listPorts = [this] { return m_portList->listed(); };
    setup.prompter = &prompter();
    setup.siteFolder = m_siteFolder;
    // The operator's name is asked once and remembered with the Options menu.
    setup.options = m_env.optionMemory;
    auto* dialog = new ProgramManyDialog(std::move(setup), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_programMany = dialog;
    dialog->show();
    // The keyboard goes to it, with or without a window manager to give it.
    dialog->raise();
    dialog->activateWindow();
}

void TMain::OperatorClick()
{
    const QString login = currentUserName();
    const QString remembered = m_env.optionMemory ? m_env.optionMemory->loadOperator() : QString();
    const std::optional<QString> answer = prompter().askText(
        QStringLiteral("Operator"),
        QStringLiteral("Operator: the name that goes in every row of a Program Many report and "
                       "in the audit log"),
        remembered.isEmpty() ? login : remembered);
    if (answer && m_env.optionMemory)
        m_env.optionMemory->saveOperator(answer->trimmed().isEmpty() ? login : answer->trimmed());
}

} // namespace ktxqz
