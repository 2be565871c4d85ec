// The about box and the help window on real widgets: the box's layout and lines, what closes it
// and what opens the web address, its place over the main window, and F1.
#include "about/help_window.h"
#include "about/taboutbox.h"
#include "test_window.h"
#include "version/about_settings.h"
#include "widgets/placement.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

using namespace ktxqz;
using namespace ktxqz::about;

// Receives the web addresses the box asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Shared by all tests of the run through m_urls, so a test that compares its contents has to
    // start from an empty list and leave it empty for the next.
    QList<QUrl> opened;

public slots:
    // Has to stay a slot of this name taking one QUrl: QDesktopServices finds it by the string
    // "openUrl" at run time, so a rename would still compile and the addresses would no longer
    // arrive here.
    void openUrl(const QUrl& url) { opened << url; }
};

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last. A slot whose name ends in _data fills the rows for its namesake, which
// then runs once for each row. Most tests build a box or window of their own; the caught addresses
// are what they share.
class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void layout_data();
    void layout();
    void boxShape();
    void linesFromVersionInformation();
    void closesOnAnyKeyOrPress_data();
    void closesOnAnyKeyOrPress();
    void addressClickOpensAndStaysOpen();
    void centring_data();
    void centring();
    void aboutMenuShowsCentredModalBoxOnce();

    void f1OpensHelpBesideExecutable();
    void missingHelpShowsNothing();
    void helpFoundFromExecutable_data();
    void helpFoundFromExecutable();
    void screenshots();

private:
    UrlCatcher m_urls;
};

void TestAbout::initTestCase()
{
    // Covers the http scheme alone. An address with another scheme would go past the catcher to
    // the real desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "openUrl");
}

void TestAbout::cleanupTestCase()
{
    // The desktop services keep a pointer to m_urls, so the handler is taken out while the test
    // object still exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void TestAbout::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    auto row = [](const char* name, QRect place, const QString& text = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << text;
    };
    // Places are in the coordinates of each widget's parent, as QWidget::geometry() reports them,
    // so moving a widget to another parent changes the numbers expected here.
    row("Panel1", {0, 0, 199, 193});
    row("LogoPanel", {4, 4, 191, 49});
    row("VantrelLogo", {0, 8, 105, 33});
    row("DelvoLogo", {104, 8, 89, 33});
    row("TitleLabel1", {3, 60, 193, 17}, QStringLiteral("KTX QZ"));
    row("TitleLabel2", {3, 76, 193, 17}, QStringLiteral("Programming Software"));
    row("VersionLabel", {3, 100, 193, 13});
    row("CopyrightLabel", {3, 124, 193, 17});
    row("CompanyLabel", {3, 140, 193, 13}, QString::fromLatin1(kCompanyName));
}

void TestAbout::boxShape()
{
    // An explicit nullopt stands for "no version information" and gives the designed texts.
    // Leaving the argument out is different: the box then reads the executable's own.
    TAboutBox box(std::nullopt);
    QCOMPARE(box.size(), QSize(199, 193));
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
}

void TestAbout::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    TAboutBox box(std::nullopt);
    auto* widget = box.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), place);
    // The panels are no labels and skip these checks.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        QVERIFY(label->alignment() & Qt::AlignHCenter);
        if (!text.isEmpty())
            QCOMPARE(label->text(), text);
        // Matches VantrelLogo and DelvoLogo but not LogoPanel, which only begins with the word.
        if (name.endsWith(u"Logo"))
            QVERIFY(!label->pixmap().isNull());
    }
}

void TestAbout::linesFromVersionInformation()
{
    auto lines = [](const std::optional<VersionInfo>& info) {
        TAboutBox box(info);
        return QStringList{box.findChild<QLabel*>(QStringLiteral("VersionLabel"))->text(),
                           box.findChild<QLabel*>(QStringLiteral("CopyrightLabel"))->text()};
    };
    QCOMPARE(lines(VersionInfo{QStringLiteral("1.2.0.0"), QStringLiteral("(c) Us")}),
             (QStringList{"Version 1.2", "(c) Us"}));
    QCOMPARE(lines(std::nullopt), (QStringList{QString::fromLatin1(kDesignedVersion),
                                               QString::fromLatin1(kDesignedCopyright)}));
    QCOMPARE(lines(VersionInfo{}), (QStringList{"", QString::fromLatin1(kDesignedCopyright)}));

    // Built without a version to show, the box reads this executable's own.
    TAboutBox own;
    // The expected text is worked out from the same version information, so a new version number
    // needs no change here.
    QCOMPARE(own.findChild<QLabel*>(QStringLiteral("VersionLabel"))->text(),
             aboutTexts(ownVersionInfo()).version);
}

void TestAbout::closesOnAnyKeyOrPress_data()
{
    QTest::addColumn<QString>("target"); // empty for a key
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("button");
    // An empty target sends the row down the key branch; the button is then an unused 0, just as
    // the key is in the rows made by press.
    auto key = [](const char* name, Qt::Key k) { QTest::newRow(name) << QString() << int(k) << 0; };
    auto press = [](const char* name, const char* on, Qt::MouseButton b) {
        QTest::newRow(name) << QString::fromLatin1(on) << 0 << int(b);
    };
    key("letter", Qt::Key_A);
    key("Escape", Qt::Key_Escape);
    // Tab normally moves the focus and Shift alone types nothing, so these rows catch a box that
    // reacts only to ordinary typing.
    key("Tab", Qt::Key_Tab);
    key("Shift alone", Qt::Key_Shift);
    key("F1", Qt::Key_F1);
    // The web address has no row, since a press there must leave the box open;
    // addressClickOpensAndStaysOpen covers it.
    press("panel edge", "Panel1", Qt::LeftButton);
    press("logo panel", "LogoPanel", Qt::LeftButton);
    press("maker's logo", "VantrelLogo", Qt::LeftButton);
    press("title", "TitleLabel1", Qt::LeftButton);
    press("version", "VersionLabel", Qt::LeftButton);
    press("company, right button", "CompanyLabel", Qt::RightButton);
    press("copyright, middle button", "CopyrightLabel", Qt::MiddleButton);
}

void TestAbout::closesOnAnyKeyOrPress()
{
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(int, button);
    TAboutBox box(std::nullopt);
    // Set up before the box can close, so that the count below shows it finished exactly once and
    // not again on a second path.
    QSignalSpy finished(&box, &QDialog::finished);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    if (target.isEmpty()) {
        QTest::keyPress(&box, Qt::Key(key));
    } else {
        // The press goes to the child widget, not to the box, so the box has to notice presses on
        // everything it contains.
        auto* widget = box.findChild<QWidget*>(target);
        QVERIFY(widget);
        // Press only: the box closes on the press, before any release.
        QTest::mousePress(widget, Qt::MouseButton(button), {}, QPoint(1, 1));
    }
    QVERIFY(!box.isVisible());
    QCOMPARE(finished.count(), 1);
    // Relies on the shared list being empty beforehand, as well as on none of these presses
    // opening the address.
    QVERIFY(m_urls.opened.isEmpty());
}

void TestAbout::addressClickOpensAndStaysOpen()
{
    m_urls.opened.clear();
    TAboutBox box(std::nullopt);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto* address = box.findChild<QLabel*>(QStringLiteral("WebSiteLabel"));
    // As wide as its text, centred on the row the design gives it.
    QCOMPARE(address->text(), QString::fromLatin1(kWebAddress));
    QCOMPARE(address->y(), 168);
    // Both halves are whole-number divisions (199 / 2 gives 99), so the two centres may differ by
    // a pixel through rounding alone.
    QVERIFY(qAbs(address->x() + address->width() / 2 - 199 / 2) <= 1);
    QVERIFY(address->width() >= address->fontMetrics().horizontalAdvance(address->text()));
    QCOMPARE(address->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(address, Qt::LeftButton);
    // Comparing the whole list also proves that one click opens the address once.
    QCOMPARE(m_urls.opened, (QList<QUrl>{QUrl(QStringLiteral("http://www.vantrel.com"))}));
    QVERIFY(box.isVisible());
    // A press with another button does nothing there either.
    QTest::mouseClick(address, Qt::RightButton);
    QCOMPARE(m_urls.opened.size(), 1);
    QVERIFY(box.isVisible());
    m_urls.opened.clear();
}

void TestAbout::centring_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("dialog");
    QTest::addColumn<QPoint>("expected");
    // Half the difference in size is added to the owner's corner: (605 - 199) / 2 = 203, and (528
    // - 193) / 2 = 167 with the half dropped.
    QTest::newRow("main window") << QRect(100, 50, 605, 528) << QSize(199, 193)
                                 << QPoint(100 + 203, 50 + 167);
    QTest::newRow("odd differences round down")
        << QRect(0, 0, 200, 194) << QSize(199, 193) << QPoint(0, 0);
    // The differences are negative here: -99 / 2 gives -49 and -93 / 2 gives -46. Rounding down
    // instead would give -50 and -47 and fail the row.
    QTest::newRow("owner smaller: toward zero")
        << QRect(10, 10, 100, 100) << QSize(199, 193) << QPoint(10 - 49, 10 - 46);
    // The result is not pulled back onto the screen: x becomes -97.
    QTest::newRow("off screen") << QRect(-300, -20, 605, 528) << QSize(199, 193)
                                << QPoint(-300 + 203, -20 + 167);
}

void TestAbout::centring()
{
    QFETCH(QRect, owner);
    QFETCH(QSize, dialog);
    QTEST(ktxqz::centredOver(owner, dialog), "expected");
}

void TestAbout::aboutMenuShowsCentredModalBoxOnce()
{
    TestWindow t;
    TMain& w = t.open();
    t.showActive();
    // Moved after it was shown, so the box must be centred on where the window is now, not on
    // where it first appeared.
    w.move(37, 21);

    // Look at the box while it runs modally, then close it with a key.
    QPoint shownAt;
    QString shownVersion;
    bool modal = false;
    bool sawBox = false;
    QTimer poll;
    poll.setInterval(10);
    // Triggering the menu item does not return until the modal box has closed, so the box can only
    // be looked at from a timer that fires inside its event loop.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
        // The box may already be the active modal widget before it is visible; such a tick is
        // passed over and the next one tries again.
        if (!box || !box->isVisible())
            return;
        poll.stop();
        sawBox = true;
        // Everything is copied out here because the box is gone by the time the checks run.
        shownAt = box->frameGeometry().topLeft();
        modal = box->isModal();
        shownVersion = box->findChild<QLabel*>(QStringLiteral("VersionLabel"))->text();
        QTest::keyClick(box, Qt::Key_Space);
    });
    poll.start();
    // Should the box never turn up or close, the test fails instead of waiting for ever.
    QTimer::singleShot(10000, this, [] {
        // Uses none of the test's local variables, as the timer may fire after the test has
        // returned.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<TAboutBox*>(top))
                top->close();
    });

    // Blocks until the key sent by the timer closes the box, which is why the timer has to be
    // running already.
    w.findChild<QAction*>(QStringLiteral("AboutMenuItem"))->trigger();
    QVERIFY(sawBox);
    QVERIFY(modal);
    // The frame is included, and the sum is the same as in centring(), with 199 x 193 as the size
    // of the frameless box.
    const QRect main = w.frameGeometry();
    QCOMPARE(shownAt, QPoint(main.left() + (main.width() - 199) / 2,
                             main.top() + (main.height() - 193) / 2));
    QCOMPARE(shownVersion, aboutTexts(ownVersionInfo()).version);
    // Nothing of the box outlives its showing, and it said nothing through the prompter.
    QVERIFY(w.findChildren<TAboutBox*>().isEmpty());
    QVERIFY(t.prompter.records.isEmpty());
}

void TestAbout::f1OpensHelpBesideExecutable()
{
    TestWindow t;
    TMain& w = t.open();
    t.showActive();
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    // With the current folder elsewhere, a help path taken relative to it would find nothing; only
    // one based on the executable's folder works.
    QVERIFY(QDir::setCurrent(elsewhere.path()));

    QTest::keyClick(&w, Qt::Key_F1);
    // Put back before the checks, since a failing QVERIFY returns at once and would leave later
    // tests in the temporary folder.
    QDir::setCurrent(before);
    auto* help = w.findChild<HelpWindow*>();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    const QString expected = QCoreApplication::applicationDirPath() + "/ktx-qz-help/index.html";
    QCOMPARE(help->browser()->source(), QUrl::fromLocalFile(expected));
    QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("KTX-QZ")));

    // F1 again shows the same window at its contents page; the main window stays usable.
    help->browser()->setSource(
        QUrl::fromLocalFile(QFileInfo(expected).dir().filePath(QStringLiteral("messages.html"))));
    // Called directly, so it does not matter which of the two windows has the keyboard focus.
    w.HelpContentsMenuItemClick();
    QCOMPARE(w.findChildren<HelpWindow*>().size(), 1);
    QCOMPARE(help->browser()->source(), QUrl::fromLocalFile(expected));
    QVERIFY(!help->isModal());
    QVERIFY(t.prompter.records.isEmpty());

    // Closing the main window ends the tool although the help is still open.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    bool timedOut = false;
    // Queued so that the close happens inside the event loop started below, which ends when the
    // last window counted by Qt closes.
    QTimer::singleShot(0, &w, &QWidget::close);
    QTimer::singleShot(3000, qApp, [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    // Tells a loop that ended by itself from one the timer had to stop.
    QVERIFY(!timedOut);
    QCOMPARE(lastClosed.count(), 1);
}

void TestAbout::missingHelpShowsNothing()
{
    TestWindow t;
    TMain& w = t.open();
    QTemporaryDir empty;
    // Passes a folder without help in place of the executable's; the user gets neither an empty
    // window nor a message.
    showHelp(&w, empty.path());
    QVERIFY(w.findChildren<HelpWindow*>().isEmpty());
    QVERIFY(t.prompter.records.isEmpty());
}

void TestAbout::helpFoundFromExecutable_data()
{
    // Which copies of the first page exist around an executable in <prefix>/bin, and which one
    // F1 shows: the data folder's where installed, the one beside it in the build tree.
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("expected");
    const QString shared = QStringLiteral("share/ktx-qz/help/index.html");
    const QString besideExe = QStringLiteral("bin/ktx-qz-help/index.html");
    QTest::newRow("installed in the data folder") << true << false << shared;
    QTest::newRow("build tree, beside the executable") << false << true << besideExe;
    QTest::newRow("both, the data folder wins") << true << true << shared;
    // With no copy anywhere the path still names the data folder, but no window opens for it.
    QTest::newRow("neither") << false << false << shared;
}

void TestAbout::helpFoundFromExecutable()
{
    QFETCH(bool, installed);
    QFETCH(bool, beside);
    QFETCH(QString, expected);
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QDir root(prefix.path());
    QVERIFY(root.mkpath(QStringLiteral("bin")));
    // A QVERIFY that fails in here leaves only the lambda; the failure is recorded and the test
    // goes on.
    auto page = [&root](const QString& relative) {
        QVERIFY(root.mkpath(QFileInfo(relative).path()));
        QFile file(root.filePath(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("<html><body>KTX-QZ</body></html>") > 0);
    };
    if (installed)
        page(QStringLiteral("share/ktx-qz/help/index.html"));
    if (beside)
        page(QStringLiteral("bin/ktx-qz-help/index.html"));

    QCOMPARE(helpFilePath(root.filePath(QStringLiteral("bin"))), root.filePath(expected));

    TestWindow t;
    TMain& w = t.open();
    showHelp(&w, root.filePath(QStringLiteral("bin")));
    auto* help = w.findChild<HelpWindow*>();
    // In the "neither" row the pointer must be null; with either copy present a window must exist.
    QCOMPARE(help != nullptr, installed || beside);
    if (help)
        QCOMPARE(help->browser()->source(), QUrl::fromLocalFile(root.filePath(expected)));
}

void TestAbout::screenshots()
{
    // Pictures of the box and the help to look at; written only when KTXQZ_SCREENSHOTS names a
    // folder.
    const QString folder = qEnvironmentVariable("KTXQZ_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("set KTXQZ_SCREENSHOTS to a folder to write the pictures");
    QDir().mkpath(folder);
    TAboutBox box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(box.grab().save(folder + QStringLiteral("/about.png")));

    TestWindow t;
    TMain& w = t.open();
    w.HelpContentsMenuItemClick();
    auto* help = w.findChild<HelpWindow*>();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    const QDir pages(QCoreApplication::applicationDirPath() + "/ktx-qz-help");
    for (const QString& page : pages.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        // The same window is reused for every page, and each picture is named after its page:
        // index.html becomes help-index.png.
        help->showPage(pages.filePath(page));
        QVERIFY(help->grab().save(folder + "/help-" + QFileInfo(page).baseName() + ".png"));
    }
}

// Supplies main() with the application object and runs the slots. Both Q_OBJECT classes are
// defined in this source file, so its moc output has to be included after them.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
