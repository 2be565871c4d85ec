// The site folder in the window: Options > Site Folder... (remembered with the options), Site >
// Check Doors... against simulated keypads (the table of door states), Site > Door History...
// from the journal, and the Door field: Get and Send at a door of the site journal it and keep
// their backups in the station's folder of the site, the door comes back with its port, and
// without a site or a door nothing changes.
#include "history/audit_log.h"
#include "history/backup_file.h"
#include "history/history.h"
#include "sim/keypad_simulator.h"
#include "site/door_record.h"
#include "site/journal.h"
#include "test_window.h"
#include "widgets/table_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktxqz;

class TestSiteWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void siteFolderIsRemembered();
    void keypadWorkAtADoor_data();
    void keypadWorkAtADoor();
    void doorComesBackWithItsPort();
    void screenshots();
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

namespace {

} // namespace

void TestSiteWindow::initTestCase()
{
    windowTestHome();
    qputenv("KTXQZ_STATION", "bench 1");
}

void TestSiteWindow::keypadWorkAtADoor_data()
{
    QTest::addColumn<QString>("action");  // the button pressed
    QTest::addColumn<bool>("site");       // a site folder chosen
    QTest::addColumn<QString>("door");    // the Door field
    QTest::addColumn<QString>("refusal"); // the message when nothing may be exchanged
    QTest::newRow("get at a door") << "get" << true << "North 12"
                                   << "";
    QTest::newRow("send at a door") << "send" << true << "North 12"
                                    << "";
    QTest::newRow("reset at a door") << "reset" << true << "North 12"
                                     << "";
    QTest::newRow("get without a site") << "get" << false << "North 12"
                                        << "";
    QTest::newRow("send without a site") << "send" << false << "North 12"
                                         << "";
    QTest::newRow("send without a door") << "send" << true << ""
                                         << "";
    QTest::newRow("send to a door no label names") << "send" << true << "../x"
                                                   << "cannot name a door";
}

void TestSiteWindow::keypadWorkAtADoor()
{
    QFETCH(QString, action);
    QFETCH(bool, site);
    QFETCH(QString, door);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const SiteFolder folder(dir.filePath(QStringLiteral("site")));
    sim::KeypadSimulator keypad;
    QVERIFY(keypad.start());
    MemoryOptionMemory memory;
    memory.stored.backupBeforeWriting = true;
    if (site)
        memory.siteFolder = folder.root();
    TestWindow t;
    t.optionMemory = &memory;
    t.open({"--port", keypad.portPath()});
    t.child<QLineEdit>("DoorEdit")->setText(door);
    const QStringList userBackups = History().files();
    const int exchanges = int(keypad.exchanges().size());
    if (action == u"get")
        t.window->GetButtonClick();
    else if (action == u"send")
        t.window->SendButtonClick();
    else
        t.window->ResetButtonClick();

    if (!refusal.isEmpty()) {
        QCOMPARE(t.prompter.messages().size(), 1);
        QVERIFY2(t.prompter.messages().first().text.contains(refusal),
                 qPrintable(t.prompter.messages().first().text));
        QCOMPARE(int(keypad.exchanges().size()), exchanges);
        QVERIFY(!QFileInfo::exists(folder.root()));
        return;
    }
    QVERIFY2(t.prompter.messages().isEmpty(), qPrintable(t.prompter.messages().value(0).text));
    const bool atDoor = site && !door.isEmpty();
    // The backup (of the read, or taken before the write) goes to the station's folder of the
    // site at a door, to the user's history otherwise.
    const QStringList siteBackups =
        History(folder.backupsFolder(QStringLiteral("bench 1"))).files();
    QCOMPARE(siteBackups.size(), atDoor ? 1 : 0);
    QCOMPARE(History().files().size(), userBackups.size() + (atDoor ? 0 : 1));
    if (atDoor)
        QCOMPARE(readBackupFile(siteBackups.first()).backup.door, door);
    if (action != u"get") {
        const QJsonObject audit = lastAuditEntry();
        QCOMPARE(audit.value("action").toString(), action);
        QCOMPARE(audit.value("door").toString(), atDoor ? door : QString());
        QCOMPARE(audit.value("station").toString(), atDoor ? QStringLiteral("bench 1") : QString());
    }
    const QList<JournalEntry> journal = readJournals(folder);
    QCOMPARE(journal.size(), atDoor ? 1 : 0);
    if (!atDoor)
        return;
    const JournalEntry& entry = journal.first();
    QCOMPARE(entry.action, action);
    QCOMPARE(entry.result, QStringLiteral("ok"));
    QCOMPARE(entry.door, door);
    QCOMPARE(entry.station, QStringLiteral("bench 1"));
    QCOMPARE(entry.program, QStringLiteral("ktx-qz"));
    QCOMPARE(entry.port, keypad.portPath());
    QCOMPARE(entry.backup, QDir(folder.root()).relativeFilePath(siteBackups.first()));
    // What the keypad holds after it, at every location its revision has.
    QVERIFY(entry.state && entry.stateLocations.any());
    for (int i = 0; i < kMemorySize; ++i)
        if (entry.stateLocations.test(std::size_t(i)))
            QCOMPARE((*entry.state)[std::size_t(i)], keypad.memory()[std::size_t(i)]);
    // The window's next entry goes to the same file: one file a session.
    t.window->GetButtonClick();
    QCOMPARE(readJournals(folder).size(), 2);
    QCOMPARE(QDir(folder.journalFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    const QDir station(QDir(folder.journalFolder()).filePath(stationFileName("bench 1")));
    QCOMPARE(station.entryList(QDir::Files).size(), 1);
}

void TestSiteWindow::doorComesBackWithItsPort()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("door-a"));
    const QString b = dir.filePath(QStringLiteral("door-b"));
    MemoryOptionMemory memory;
    memory.siteFolder = dir.filePath(QStringLiteral("site"));
    TestWindow t;
    t.ports = {a, b};
    t.optionMemory = &memory;
    t.open();
    QLineEdit* field = t.child<QLineEdit>("DoorEdit");
    const auto choose = [&](const QString& port) {
        t.window->ComPortComboBoxChange(t.child<QComboBox>("ComPortComboBox")->findText(port));
        QCOMPARE(t.window->comPort(), port);
    };
    // A door is remembered for its port once used there (the open fails: nothing listens).
    choose(a);
    QCOMPARE(field->text(), QString());
    field->setText(QStringLiteral("North 12"));
    t.window->GetButtonClick();
    choose(b);
    QCOMPARE(field->text(), QString());
    field->setText(QStringLiteral("7"));
    t.window->GetButtonClick();
    choose(a);
    QCOMPARE(field->text(), QStringLiteral("North 12"));
    choose(b);
    QCOMPARE(field->text(), QStringLiteral("7"));
    // A door typed but not used is not remembered.
    field->setText(QStringLiteral("8"));
    choose(a);
    choose(b);
    QCOMPARE(field->text(), QStringLiteral("7"));
    QCOMPARE(memory.doors, (QMap<QString, QString>{{a, "North 12"}, {b, "7"}}));
    // The next window shows the door of the port it starts on.
    t.portMemory.stored = a;
    t.portMemory.present = true;
    t.open();
    QCOMPARE(t.child<QLineEdit>("DoorEdit")->text(), QStringLiteral("North 12"));
}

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
    // Shown with a box of its doors: all, or one.
    const std::optional<TableFilter> box = t.prompter.tableFilters.last();
    QVERIFY(box);
    QCOMPARE(box->column, 0);
    QCOMPARE(box->all, QStringLiteral("All doors"));
    QCOMPARE(history.size(), 1 + 1 + 3); // the send, then a check of each door reached or not
    QCOMPARE(history[2].value(0), QStringLiteral("2"));
    QCOMPARE(history[2].value(2), QStringLiteral("send"));
    QCOMPARE(history[2].value(7), QStringLiteral("006: 10 -> 30"));
}

void TestSiteWindow::screenshots()
{
    // The window with its Door field and Door History's box, to look at; written only when
    // KTXQZ_SCREENSHOTS names a folder.
    const QString folder = qEnvironmentVariable("KTXQZ_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("set KTXQZ_SCREENSHOTS to a folder to write the pictures");
    QDir().mkpath(folder);
    TestWindow t;
    t.open();
    t.child<QLineEdit>("DoorEdit")->setText(QStringLiteral("North 12"));
    t.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    QVERIFY(t.window->grab().save(folder + QStringLiteral("/door-field.png")));
    TableDialog dialog(
        t.window.get(), "Door History", "Every station's journal, by door, oldest first.",
        {"Door", "Time", "Action", "Result", "Station", "Operator", "Port", "Changes"},
        {{"7", "2026-12-17 09:00:00", "send", "ok", "bench 1", "ann", "ttyUSB0", "006: 10 -> 30"},
         {"North 12", "2026-12-17 09:05:00", "get", "ok", "bench 2", "bob", "ttyUSB1", ""}});
    dialog.setFilter({0, "&Door", "All doors"});
    dialog.filterBox()->setCurrentIndex(2);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.grab().save(folder + QStringLiteral("/door-history.png")));
}

QTEST_MAIN(TestSiteWindow)
#include "tst_site_window.moc"
