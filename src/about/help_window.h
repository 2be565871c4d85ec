// Help > Setting Up: the help that lies beside the executable. On Windows that is the compiled
// help file KTX_QZ.CHM, opened with the system's viewer, where it was built; otherwise, and
// elsewhere, a folder of HTML pages shown in the tool's own help window.
#pragma once

#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace ktxqz::about {

// The help file's path: the executable's folder, its separator, and the help file name (on
// Windows KTX_QZ.CHM when it is there, else the pages' index).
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

// Opens the help file beside the executable in `executableFolder`, in `owner`'s help window
// (made on first use and kept open beside `owner`). A missing help file shows nothing.
void showHelp(QWidget* owner, const QString& executableFolder);

} // namespace ktxqz::about
