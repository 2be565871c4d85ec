#include "about/help_window.h"

#include "widgets/accessible_names.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace ktxqz::about {

QString helpFilePath(const QString& executableFolder)
{
    const QDir folder(executableFolder);
#ifdef Q_OS_WIN
    // The compiled help when it was built (it needs the help compiler); otherwise the pages
    // beside the executable.
    const QString compiled = folder.filePath(QStringLiteral("KTX_QZ.CHM"));
    if (QFileInfo(compiled).isFile())
        return compiled;
    return folder.filePath(QStringLiteral(KTXQZ_HELP_FOLDER "/index.html"));
#else
    // Installed, the pages are in the data folder; in the build tree they are beside the
    // executable.
    const QString installed =
        QDir::cleanPath(folder.filePath(QStringLiteral(KTXQZ_HELP_INSTALLED "/index.html")));
    const QString beside = folder.filePath(QStringLiteral(KTXQZ_HELP_FOLDER "/index.html"));
    return QFileInfo(installed).isFile() || !QFileInfo(beside).isFile() ? installed : beside;
#endif
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    // Closing the main window ends the tool even while the help is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("KTX-QZ keypad programmer Help"));
    // Its usual size, or the screen's free area less room for a frame where that is smaller
    // (a large scale): the page wraps and scrolls within.
    QSize size(720, 600);
    if (const QScreen* shownOn = screen())
        size = size.boundedTo(shownOn->availableGeometry().size() - QSize(8, 40));
    resize(size);

    auto makeButton = [this](const char* name, const QString& caption) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(caption);
        button->setAutoRaise(true);
        return button;
    };
    QToolButton* contentsButton = makeButton("ContentsButton", QStringLiteral("&Contents"));
    m_backButton = makeButton("BackButton", QStringLiteral("&Back"));
    m_forwardButton = makeButton("ForwardButton", QStringLiteral("&Forward"));
    m_backButton->setEnabled(false);
    m_forwardButton->setEnabled(false);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    nameControl(m_browser, QStringLiteral("Help page"));
    // Esc closes the help, as it closes the tool's dialogs.
    auto* close = new QShortcut(QKeySequence::Cancel, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    m_browser->setOpenExternalLinks(true); // web addresses go to the desktop's browser

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contentsButton);
    buttons->addWidget(m_backButton);
    buttons->addWidget(m_forwardButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);

    connect(contentsButton, &QToolButton::clicked, m_browser, &QTextBrowser::home);
    connect(m_backButton, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forwardButton, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_backButton, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forwardButton, &QToolButton::setEnabled);
}

void HelpWindow::showPage(const QString& file)
{
    m_browser->setSource(QUrl::fromLocalFile(file));
    m_browser->clearHistory();
}

void showHelp(QWidget* owner, const QString& executableFolder)
{
    const QString path = helpFilePath(executableFolder);
    if (path.endsWith(QStringLiteral(".CHM"), Qt::CaseInsensitive)) {
        // The system's viewer shows the compiled help.
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    if (!QFileInfo(path).isFile())
        return;
    auto* window = owner->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new HelpWindow(owner);
    window->showPage(path);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace ktxqz::about
