// Help > Setting Up: the help found from the executable's folder. On Windows it is the compiled
// help file KTX_QZ.CHM beside the executable, opened with the system's viewer, when it was
// built, else the HTML pages beside it; elsewhere it is a folder of HTML pages, installed in the
// data folder (share/ktx-qz/help) or beside the executable in the build tree (ktx-qz-help/),
// shown in the tool's own help window.
#pragma once

#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace ktxqz::about {

// The help file's path from the executable's folder: on Windows KTX_QZ.CHM beside it when it is
// there, else the pages' index beside it; elsewhere the first page in the data folder
// (<folder>/../share/ktx-qz/help/index.html) when it is there, else the one beside the
// executable (<folder>/ktx-qz-help/index.html) when that is there, else the data folder's
// (which then shows nothing).
QString helpFilePath(const QString& executableFolder);

class HelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows `file`, an HTML page, from its beginning.
    void showPage(const QString& file);
    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser = nullptr;
    QToolButton* m_backButton = nullptr;
    QToolButton* m_forwardButton = nullptr;
};

// Opens the help file found from the executable's folder `executableFolder`, in `owner`'s help
// window (made on first use and kept open beside `owner`). A missing help file shows nothing.
void showHelp(QWidget* owner, const QString& executableFolder);

} // namespace ktxqz::about
