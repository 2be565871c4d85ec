// Help > Setting Up and Help > About.
#include "about/help_window.h"
#include "about/taboutbox.h"
#include "app/tmain.h"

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
