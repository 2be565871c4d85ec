// Help > Setting Up and Help > About.
#include "help_window.h"
#include "taboutbox.h"
#include "tmain.h"

#include <QCoreApplication>

namespace ktxqz {

void TMain::HelpContentsMenuItemClick()
{
    // The help lies beside the executable, wherever the current directory is.
    about::showHelp(this, QCoreApplication::applicationDirPath());
}

void TMain::AboutMenuItemClick()
{
    about::showAboutBox(this);
}

} // namespace ktxqz
