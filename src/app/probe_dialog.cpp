#include "app/probe_dialog.h"

#include "model/message_text.h"

#include <QCoreApplication>

namespace ktxqz {

ProbeDialog::ProbeDialog(QWidget* parent)
    : m_dialog(QStringLiteral("Asking the ports for a QZ keypad..."), QStringLiteral("Cancel"), 0,
               1, parent)
{
    m_dialog.setObjectName(QStringLiteral("FindKeypadProgress"));
    m_dialog.setWindowTitle(QStringLiteral("Find Keypad"));
    m_dialog.setWindowModality(Qt::WindowModal);
    m_dialog.setMinimumDuration(0);
    m_dialog.setAutoClose(false);
    m_dialog.setAutoReset(false);
}

void ProbeDialog::probing(int index, int count, const PortRecord& port)
{
    m_dialog.setMaximum(count);
    m_dialog.setLabelText(QStringLiteral("Asking %1 (%2 of %3) for a QZ keypad...")
                              .arg(visibleText(portLabel(port)))
                              .arg(index + 1)
                              .arg(count));
    m_dialog.setValue(index);
    m_dialog.show();
    // The dialog paints and takes a click on Cancel between two ports; each exchange blocks.
    QCoreApplication::processEvents();
}

void ProbeDialog::answered(const ProbeAnswer&)
{
    m_dialog.setValue(m_dialog.value() + 1);
}

bool ProbeDialog::cancelled()
{
    QCoreApplication::processEvents();
    return m_dialog.wasCanceled();
}

} // namespace ktxqz
