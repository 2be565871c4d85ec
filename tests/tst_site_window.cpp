// The site folder in the window: Options > Site Folder... (remembered with the options), Site >
// Check Doors... against simulated keypads (the table of door states), and Site > Door
// History... from the journal.
#include "sim/keypad_simulator.h"
#include "site/door_record.h"
#include "site/journal.h"
#include "test_window.h"

#include <QAction>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktxqz;

class TestSiteWindow : public QObject {
    Q_OBJECT

private slots:
    void siteFolderIsRemembered();
    void checkDoorsNeedsASite();
    void checkDoorsShowsEachState();

private:
    static void trigger(TestWindow& t, const char* name)
    {
        QAction* action = t.window->findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY2(action, name);
        action->trigger();
    }
};

void TestSiteWindow::siteFolderIsRemembered()
{
    QTemporaryDir dir;
    MemoryOptionMemory memory;
    TestWindow t;
    t.optionMemory = &memory;
    t.open();
    t.prompter.fileNames.enqueue(dir.path());
    trigger(t, "SiteFolderMenuItem");
    QCOMPARE(t.window->siteFolder(), QDir::toNativeSeparators(dir.path()));
    QCOMPARE(memory.siteFolder, QDir::toNativeSeparators(dir.path()));
    // Cancelled: the folder stays.
    t.prompter.fileNames.enqueue(std::nullopt);
    trigger(t, "SiteFolderMenuItem");
    QCOMPARE(t.window->siteFolder(), QDir::toNativeSeparators(dir.path()));
    // The other options keep it when they change.
    t.window->findChild<QAction*>(QStringLiteral("VerifyAfterSendingMenuItem"))->trigger();
    QCOMPARE(memory.siteFolder, QDir::toNativeSeparators(dir.path()));
}

void TestSiteWindow::checkDoorsNeedsASite()
{
    TestWindow t;
    t.open();
    trigger(t, "CheckDoorsMenuItem");
    QCOMPARE(t.prompter.messages().size(), 1);
    QVERIFY(t.prompter.messages().first().text.contains(QStringLiteral("Site Folder")));
    QVERIFY(t.prompter.tables.isEmpty());
}

void TestSiteWindow::checkDoorsShowsEachState()
{
    QTemporaryDir dir;
    const SiteFolder site(dir.filePath(QStringLiteral("site")));
    Image intended = DefaultImage;
    intended[6] = 30;
    sim::SimulatorOptions options;
    options.memory = intended;
    sim::KeypadSimulator same(options), other(options);
    QVERIFY(same.start() && other.start());
    Image changed = intended;
    changed[6] = 31;
    other.setMemory(changed);
    for (const auto& [label, port] :
         {std::pair{QStringLiteral("1"), same.portPath()},
          std::pair{QStringLiteral("2"), other.portPath()},
          std::pair{QStringLiteral("3"), dir.filePath(QStringLiteral("no-such-port"))}})
        QVERIFY(!saveDoor(site, DoorRecord{label, port, intended}));
    JournalEntry sent;
    sent.action = QStringLiteral("send");
    sent.door = QStringLiteral("2");
    sent.changes = {{6, 10, 30}};
    QVERIFY(!Journal(site, QStringLiteral("van")).append(sent));

    MemoryOptionMemory memory;
    memory.siteFolder = site.root();
    TestWindow t;
    t.optionMemory = &memory;
    t.open();
    trigger(t, "CheckDoorsMenuItem");
    QCOMPARE(t.prompter.tables.size(), 1);
    const QList<QStringList> table = t.prompter.tables.first();
    QCOMPARE(table.value(0), (QStringList{"Door", "State", "Port", "Details"}));
    QCOMPARE(table.size(), 4);
    QCOMPARE(table[1].mid(0, 2), (QStringList{"1", "in sync"}));
    QCOMPARE(table[2].mid(0, 2), (QStringList{"2", "drifted"}));
    QVERIFY2(table[2][3].contains(QStringLiteral("intended 30, keypad 31")),
             qPrintable(table[2][3]));
    QCOMPARE(table[3].mid(0, 2), (QStringList{"3", "unreachable"}));

    // The checks are journal entries of this station; the history shows them by door.
    trigger(t, "DoorHistoryMenuItem");
    QCOMPARE(t.prompter.tables.size(), 2);
    const QList<QStringList> history = t.prompter.tables.last();
    QCOMPARE(history.value(0).value(0), QStringLiteral("Door"));
    QCOMPARE(history.size(), 1 + 1 + 3); // the send, then a check of each door reached or not
    QCOMPARE(history[2].value(0), QStringLiteral("2"));
    QCOMPARE(history[2].value(2), QStringLiteral("send"));
    QCOMPARE(history[2].value(7), QStringLiteral("006: 10 -> 30"));
}

QTEST_MAIN(TestSiteWindow)
#include "tst_site_window.moc"
