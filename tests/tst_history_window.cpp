// The keypad history in the window against the simulator: the Options menu and its memory, what
// Send and Reset exchange with each option, a Get kept in the history, the backup and the
// read-back around a send, File > Restore Backup and Keypad > Compare with Keypad.
#include "backup_damage.h"
#include "files/settings_file.h"
#include "history/audit_log.h"
#include "history/history.h"
#include "model/fields.h"
#include "sim/keypad_simulator.h"
#include "test_window.h"
#include "widgets/table_dialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>

using namespace ktxqz;

namespace {

// One simulated keypad with a window connected to it. Members are destroyed in reverse order, so
// the window goes first and never outlives the option memory it points to or the simulator whose
// port it was given.
struct Setup {
    std::unique_ptr<sim::KeypadSimulator> simulator;
    MemoryOptionMemory options;
    TestWindow t;

    // Brings up the simulator, then the window on its port. The options and the memory pointer
    // have to be in place before open(), because the window takes its menu states from them while
    // opening. Returns false, with no window opened, if the simulator does not start; callers wrap
    // the call in QVERIFY so that they stop there.
    bool start(const Image& memory, const QStringList& faults = {},
               const WindowOptions& remembered = {})
    {
        sim::SimulatorOptions simulatorOptions;
        simulatorOptions.memory = memory;
        for (const QString& text : faults)
            simulatorOptions.faults.push_back(*sim::parseFault(text));
        simulator = std::make_unique<sim::KeypadSimulator>(simulatorOptions);
        if (!simulator->start())
            return false;
        options.stored = remembered;
        t.optionMemory = &options;
        t.open({"--port", simulator->portPath()});
        return true;
    }
    TMain& window() { return *t.window; }
    // Counts the writes the keypad answered: the request contains the byte 0x73 and the reply is a
    // single byte. Tests that expect no write compare this with 0, which still allows the reads a
    // backup or a comparison makes.
    int setmems() const
    {
        int count = 0;
        for (const sim::Exchange& e : simulator->exchanges())
            count += e.request.contains(char(0x73)) && e.reply.size() == 1 ? 1 : 0;
        return count;
    }
};

// The history is shared by all tests in the run, so callers compare the list or its size before
// and after an action instead of expecting a fixed count. The last entry is taken as the newest.
QStringList historyFiles()
{
    return History().files();
}

// A keypad that differs from the window's factory defaults at three settings.
Image keypadMemory()
{
    Image memory = DefaultImage;
    memory[0] = 3;   // "Green & Red LED"
    memory[6] = 42;  // key press timeout
    memory[24] = 20; // bits in site code
    return memory;
}

// Finds a menu item by object name, not by its visible text. findChild gives null when nothing
// matches, and callers use the result directly, so renaming an item in the window means renaming
// it here.
QAction* action(TestWindow& t, const char* name)
{
    return t.window->findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

// Qt Test runs the private slots in the order declared here, with initTestCase before the others.
// A slot ending in _data supplies the rows for the slot of the same name, which then runs once per
// row.
class TestHistoryWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void menus();
    void optionsRememberedAcrossRuns();
    void operatorChosenFromTheOptionsMenu();
    void exchangesOfEachOption_data();
    void exchangesOfEachOption();
    void getIsKeptInTheHistory();
    void backupReadFailureWritesNothing();
    void verifyReportsWhatTheKeypadDidNotKeep();
    void restoreBackupWritesExactBytes();
    void olderBackupLoadsItsValues();
    void restoreBackupRefusesDamage_data();
    void restoreBackupRefusesDamage();
    void restoreAnotherKeypadAsksFirst();
    void failuresSayWhy();
    void compareWithKeypad();
    void compareDialogLooks();

private:
    // Folder for the pictures compareDialogLooks saves; empty means that none are taken.
    QString m_screenshots;
};

void TestHistoryWindow::initTestCase()
{
    // Later tests delete the backups folder and replace the audit log, so the paths have to lie in
    // the temporary home. When a check fails in initTestCase, Qt Test runs none of the test
    // functions.
    QVERIFY(windowTestHome().isValid());
    QCOMPARE(backupsFolder(), windowTestHome().backupsFolder());
    m_screenshots = qEnvironmentVariable("KTXQZ_SCREENSHOTS");
}

void TestHistoryWindow::menus()
{
    TestWindow t;
    t.open();
    // File, then Keypad, then Options and Site, before Help.
    QStringList titles;
    for (QAction* menu : t.window->menuBar()->actions())
        titles << menu->text();
    // The extra parentheses keep the commas inside the braces from being read as separate
    // arguments of the macro. The same is done for the other lists compared below.
    QCOMPARE(titles, (QStringList{"&File", "&Keypad", "O&ptions", "Si&te", "&Help"}));
    QCOMPARE(action(t, "RestoreBackupMenuItem")->text(), "&Restore Backup...");
    QCOMPARE(action(t, "CompareWithKeypadMenuItem")->text(), "&Compare with Keypad...");
    for (const char* name : {"BackupBeforeWritingMenuItem", "VerifyAfterSendingMenuItem"}) {
        QVERIFY(action(t, name)->isCheckable());
        QVERIFY2(!action(t, name)->isChecked(), name); // off unless turned on
    }
    QCOMPARE(action(t, "BackupBeforeWritingMenuItem")->text(),
             "&Back up the keypad before writing");
    QCOMPARE(action(t, "VerifyAfterSendingMenuItem")->text(), "&Verify after sending");
}

void TestHistoryWindow::optionsRememberedAcrossRuns()
{
    // The window's own settings, in the temporary home's configuration folder.
    NativeOptionMemory native;
    // Starts with both options off, whatever was stored before, since the first window is expected
    // to open that way.
    native.save({});
    {
        // Each window lives in its own block, so the first is destroyed before the second opens.
        // Only what reached the stored settings can carry over, as between two runs of the
        // program.
        TestWindow t;
        t.optionMemory = &native;
        t.open();
        QVERIFY(!t.window->options().backupBeforeWriting);
        action(t, "BackupBeforeWritingMenuItem")->trigger();
        QVERIFY(t.window->options().backupBeforeWriting);
        QVERIFY(!t.window->options().verifyAfterSending);
    }
    {
        TestWindow t;
        t.optionMemory = &native;
        t.open();
        QVERIFY(action(t, "BackupBeforeWritingMenuItem")->isChecked());
        QVERIFY(!action(t, "VerifyAfterSendingMenuItem")->isChecked());
        QVERIFY(t.window->options().backupBeforeWriting);
        // Triggering flips a checkable item. The second window opened with backup on and verify
        // off, so these two triggers leave the reverse, which load() must then return.
        action(t, "VerifyAfterSendingMenuItem")->trigger();
        action(t, "BackupBeforeWritingMenuItem")->trigger();
    }
    const WindowOptions kept = native.load();
    QVERIFY(!kept.backupBeforeWriting);
    QVERIFY(kept.verifyAfterSending);
    native.save({});

    // Opening the window writes nothing back.
    MemoryOptionMemory memory;
    // Both options start on, so a window that ignored the memory would show an unchecked item
    // below, and one that saved while setting its items would raise the save count.
    memory.stored = {true, true};
    TestWindow t;
    t.optionMemory = &memory;
    t.open();
    QVERIFY(action(t, "VerifyAfterSendingMenuItem")->isChecked());
    QCOMPARE(memory.saves, 0);
}

// The prompter stands in for the user: each trigger takes one queued text as the answer, and the
// text the prompt offered is recorded in offeredTexts.
void TestHistoryWindow::operatorChosenFromTheOptionsMenu()
{
    MemoryOptionMemory memory;
    TestWindow t;
    t.optionMemory = &memory;
    t.open();
    // Nothing remembered: the login name is offered; the answer is remembered, trimmed.
    t.prompter.texts.enqueue(QStringLiteral("  Lee Park "));
    action(t, "OperatorMenuItem")->trigger();
    // Comparing the whole list also shows that exactly one prompt was made.
    QCOMPARE(t.prompter.offeredTexts, QStringList{currentUserName()});
    QCOMPARE(memory.operatorName, QStringLiteral("Lee Park"));
    // The remembered name is offered next; Cancel keeps it; an empty answer is the login name.
    t.prompter.texts.enqueue(std::nullopt);
    action(t, "OperatorMenuItem")->trigger();
    QCOMPARE(t.prompter.offeredTexts.last(), QStringLiteral("Lee Park"));
    QCOMPARE(memory.operatorName, QStringLiteral("Lee Park"));
    // An empty string is an answer and differs from std::nullopt, which is Cancel: Cancel left
    // "Lee Park" in place above, while this replaces it.
    t.prompter.texts.enqueue(QString());
    action(t, "OperatorMenuItem")->trigger();
    QCOMPARE(memory.operatorName, currentUserName());
}

// The counts are sums of whole steps: 39 exchanges to read the keypad, 35 to send, 1 to reset.
// With both options on, a Send is 39 + 35 + 39 = 113 and a Reset 39 + 1 = 40, because verifying
// applies to a Send and adds nothing to a Reset.
void TestHistoryWindow::exchangesOfEachOption_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<int>("send");  // exchanges of a Send
    QTest::addColumn<int>("reset"); // and of a Reset
    QTest::addColumn<int>("kept");  // history files each made
    // Off: what the buttons always exchanged, a getrev and 34 setmems, or one initmems.
    QTest::newRow("both off") << false << false << 35 << 1 << 0;
    QTest::newRow("backup") << true << false << 39 + 35 << 39 + 1 << 1;
    QTest::newRow("verify") << false << true << 35 + 39 << 1 << 0;
    QTest::newRow("both") << true << true << 39 + 35 + 39 << 39 + 1 << 1;
}

void TestHistoryWindow::exchangesOfEachOption()
{
    QFETCH(bool, backup);
    QFETCH(bool, verify);
    QFETCH(int, send);
    QFETCH(int, reset);
    QFETCH(int, kept);
    Setup s;
    QVERIFY(s.start(keypadMemory(), {}, {backup, verify}));
    // Earlier tests and rows have already left files in the history, so only the growth is
    // checked.
    const int before = int(historyFiles().size());
    s.window().SendButtonClick();
    // The simulator counts from its start, so an exact match also shows that opening the window
    // exchanged nothing.
    QCOMPARE(int(s.simulator->exchanges().size()), send);
    QCOMPARE(int(historyFiles().size()), before + kept);
    QCOMPARE(lastAuditEntry().value("action").toString(), "send");
    QCOMPARE(lastAuditEntry().value("program").toString(), "ktx-qz");
    // The list of changes needs the values from before the write, and only the backup reads those.
    // With verify alone the entry has no "changes".
    QCOMPARE(lastAuditEntry().contains("changes"), backup);
    QCOMPARE(lastAuditEntry().value("series").toString(), "1a");

    // The simulator keeps adding to one list, so the Send's exchanges are subtracted to get the
    // Reset's own.
    const auto sent = s.simulator->exchanges().size();
    s.window().ResetButtonClick();
    QCOMPARE(int(s.simulator->exchanges().size() - sent), reset);
    // Send and Reset each make their own backup, hence twice the count of one action.
    QCOMPARE(int(historyFiles().size()), before + 2 * kept);
    QCOMPARE(lastAuditEntry().value("action").toString(), "reset");
    QCOMPARE(lastAuditEntry().value("result").toString(), "ok");
    // A reset asks nothing of the keypad but the reset: only a backup knows its series.
    QCOMPARE(lastAuditEntry().value("series").toString(), backup ? "1a" : "");
    QVERIFY(s.t.prompter.messages().isEmpty());
    QCOMPARE(s.simulator->memory(), DefaultImage);
}

void TestHistoryWindow::getIsKeptInTheHistory()
{
    Setup s;
    QVERIFY(s.start(keypadMemory()));
    const QStringList before = historyFiles();
    s.window().GetButtonClick();
    QCOMPARE(int(s.simulator->exchanges().size()), 39); // nothing more than a Get
    const QStringList after = historyFiles();
    QCOMPARE(after.size(), before.size() + 1);
    const BackupFile kept = readBackupFile(after.last());
    // Exact means the file holds the bytes as read, unlike the older kind in
    // olderBackupLoadsItsValues, which holds only setting values.
    QCOMPARE(kept.kind, BackupFile::Kind::Exact);
    QCOMPARE(kept.backup.reason, BackupReason::Read);
    QCOMPARE(kept.backup.port, s.simulator->portPath());
    // The file must mark as read the locations that series letter 'a' has, and no others. The
    // bytes are then compared only at those locations, since the rest were never read.
    for (int i = 0; i < kMemorySize; ++i)
        QCOMPARE(kept.backup.locations.test(std::size_t(i)), IsLocationPresent(i, 'a'));
    for (int i = 0; i < kMemorySize; ++i)
        if (IsLocationPresent(i, 'a'))
            QCOMPARE(kept.backup.bytes[std::size_t(i)], keypadMemory()[std::size_t(i)]);
    QVERIFY(s.t.prompter.messages().isEmpty());
}

void TestHistoryWindow::backupReadFailureWritesNothing()
{
    Setup s;
    // The twelfth request gets no answer. That falls inside the 39 exchanges of the backup's read,
    // so the Send has to give up before its own first request.
    QVERIFY(s.start(keypadMemory(), {"silent@12"}, {true, false}));
    const QStringList before = historyFiles();
    s.window().SendButtonClick();
    // Exactly 12 means the read stopped at the unanswered request, with no retry and no further
    // location.
    QCOMPARE(int(s.simulator->exchanges().size()), 12);
    QCOMPARE(s.simulator->memory(), keypadMemory());
    QCOMPARE(historyFiles(), before);
    QCOMPARE(s.t.prompter.messages().size(), 1); // the read's own message
    QVERIFY2(s.t.prompter.messages().first().text.startsWith("Could not read data from"),
             qPrintable(s.t.prompter.messages().first().text));
}

void TestHistoryWindow::verifyReportsWhatTheKeypadDidNotKeep()
{
    Setup s;
    // The backup's 39 requests, the send's getrev, then one setmem a location from 000 on:
    // the keypad answers "F" to the write of 006, the seventh, but keeps its 42.
    QVERIFY(s.start(keypadMemory(), {"forget@47"}, {true, true}));
    s.window().SendButtonClick();
    // The table Compare shows, one row a setting in location order, not a message box.
    QVERIFY(s.t.prompter.messages().isEmpty());
    // The rows come from comparing what was sent with the read-back. Only 006 differs: the window
    // sent its default 10 and the keypad still holds 42.
    QCOMPARE(s.t.prompter.tables.size(), 1);
    QCOMPARE(s.t.prompter.tables.first(),
             (QList<QStringList>{{"Setting", "Written", "Keypad"},
                                 {"Key press timeout (mem 006)", "10", "42"}}));
    // The 34 are the locations a Send writes, one setmem each, not the larger set a read covers.
    QCOMPARE(s.t.prompter.records.last().text,
             "The keypad on " + s.simulator->portPath() +
                 " does not hold what was written: 1 of 34 locations differ.");
    // Logged as a failed verification naming the location, not as "ok".
    const QJsonObject entry = lastAuditEntry();
    QCOMPARE(entry.value("result").toString(), "verify_failed");
    QCOMPARE(entry.value("differing").toArray(),
             (QJsonArray{QJsonObject{{"location", "006"},
                                     {"caption", "Key press timeout"},
                                     {"written", 10},
                                     {"keypad", 42}}}));
    QVERIFY(QFile::exists(entry.value("backup").toString()));
    // What the read-back found changed: 000 and 024, not 006.
    QCOMPARE(entry.value("changes").toArray().size(), 2);
    // Changes are judged by the read-back, not by what was sent. Location 006 held 42 before and
    // after, so it is no change although 10 was sent to it, and the first entry is 000.
    QCOMPARE(entry.value("changes").toArray().at(0).toObject().value("location").toString(), "000");
}

void TestHistoryWindow::restoreBackupWritesExactBytes()
{
    // A keypad whose bytes no control can show.
    Image odd;
    // 255 nearly everywhere, with two different values at 006 and 024, so a restore that went
    // through the window's controls or wrote one fixed value would not bring the same bytes back.
    odd.fill(255);
    odd[6] = 0;
    odd[24] = 99;
    // Removes what earlier tests left, so that the menu item itself has to create the folder the
    // dialog opens in.
    QDir(backupsFolder()).removeRecursively();
    Setup s;
    QVERIFY(s.start(odd, {}, {true, true}));
    // The dialog opens in the history, titled, even before the first backup.
    s.t.prompter.fileNames.enqueue(std::nullopt);
    action(s.t, "RestoreBackupMenuItem")->trigger();
    QCOMPARE(s.t.prompter.openFolders, QStringList{backupsFolder()});
    QCOMPARE(s.t.prompter.records.last().caption, "Restore Backup");
    QVERIFY(QFileInfo(backupsFolder()).isDir());

    s.window().SendButtonClick(); // the window's defaults over the odd bytes, backed up first
    QCOMPARE(s.simulator->memory()[24], DefaultImage[24]);
    // The audit entry is how the test learns which file the Send made.
    const QString backup = lastAuditEntry().value("backup").toString();
    s.t.prompter.fileNames.enqueue(backup);
    // Yes to the single question. A second one comes only when the backup is of another keypad
    // series, as in restoreAnotherKeypadAsksFirst.
    s.t.prompter.answers.enqueue(true);
    action(s.t, "RestoreBackupMenuItem")->trigger();
    QCOMPARE(s.t.prompter.questions().size(), 1);
    QVERIFY2(s.t.prompter.questions().first().text.contains("byte for byte"),
             qPrintable(s.t.prompter.questions().first().text));
    // Every location the keypad has is back as it was, 100 to 103 among them.
    for (int i = 0; i < kMemorySize; ++i)
        if (IsLocationPresent(i, 'a'))
            QCOMPARE(s.simulator->memory()[std::size_t(i)], odd[std::size_t(i)]);
    QCOMPARE(lastAuditEntry().value("action").toString(), "restore");
    // Verification is on here, so "ok" also means the read-back matched; a difference would have
    // been logged as "verify_failed".
    QCOMPARE(lastAuditEntry().value("result").toString(), "ok");
    QCOMPARE(lastAuditEntry().value("file").toString(), backup);
    // The window shows what the keypad now holds.
    QCOMPARE(s.window().findChild<QLineEdit*>("MemEdit024")->text(), "99");
    QVERIFY(s.t.prompter.messages().isEmpty());

    // A damaged backup is refused and nothing is written.
    QFile file(backup);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The changed text has the same length and is still a valid number, so only the checksum can
    // tell that the file was altered.
    bytes.replace("Byte024 = 99", "Byte024 = 98");
    file.resize(0);
    file.write(bytes);
    file.close();
    // Taken after the good restore, so that the equal count below shows the refusal came before
    // any exchange, reads included.
    const auto exchanges = s.simulator->exchanges().size();
    s.t.prompter.fileNames.enqueue(backup);
    action(s.t, "RestoreBackupMenuItem")->trigger();
    QCOMPARE(s.simulator->exchanges().size(), exchanges);
    QCOMPARE(s.t.prompter.messages().size(), 1);
    QVERIFY2(s.t.prompter.messages().first().text.contains("checksum does not match"),
             qPrintable(s.t.prompter.messages().first().text));
}

void TestHistoryWindow::olderBackupLoadsItsValues()
{
    TestWindow t;
    t.open();
    Image image = DefaultImage;
    // Differs from the default of 8, so the edit box shows 30 only if the file was really loaded.
    image[24] = 30;
    image[60] = ByteForItem(5, 2); // "Custom Preamble", which the window does not offer yet
    QVERIFY(QDir().mkpath(backupsFolder()));
    const QString older = QDir(backupsFolder()).filePath("20250101T000000.000Z_1a.ktx_qz");
    QFile file(older);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Writes the settings form, without the exact bytes, under a name like those in the history.
    // The content, not the name, makes the window treat it as an older backup.
    file.write(imageSettingsBytes(image));
    file.close();
    t.prompter.fileNames.enqueue(older);
    action(t, "RestoreBackupMenuItem")->trigger();
    QCOMPARE(t.window->findChild<QLineEdit*>("MemEdit024")->text(), "30");
    // The value has to survive in the model although its control has no such item; a load that
    // went only through the controls would lose it.
    QCOMPARE(t.window->model().MemoryImage()[60], ByteForItem(5, 2));
    QCOMPARE(t.prompter.messages().size(), 1);
    QVERIFY2(t.prompter.messages().first().text.contains("not the exact bytes"),
             qPrintable(t.prompter.messages().first().text));
}

void TestHistoryWindow::restoreBackupRefusesDamage_data()
{
    QTest::addColumn<QString>("kind");
    // One row per kind of damage, so a kind added to the helper is tested here without further
    // change.
    for (const QString& kind : damage::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestHistoryWindow::restoreBackupRefusesDamage()
{
    QFETCH(QString, kind);
    Setup s;
    QVERIFY(s.start(keypadMemory()));
    QVERIFY(QDir().mkpath(backupsFolder()));
    const QString backup = QDir(backupsFolder()).filePath("20250101T000000.000Z_1a.ktx_qz");
    QFile file(backup);
    QVERIFY(file.open(QIODevice::WriteOnly));
    Image image = DefaultImage;
    // A value the window does not already show, so that loading the file by mistake would change
    // the edit box compared below.
    image[24] = 30;
    file.write(backupFileBytes(
        backupOfRead(image, '1', 'a', s.simulator->portPath(), BackupReason::Send)));
    file.close();
    // The file is complete and valid up to here; the refusal can therefore come only from the
    // damage.
    QVERIFY(damage::spoil(backup, kind));
    const QString before = s.window().findChild<QLineEdit*>("MemEdit024")->text();
    const auto exchanges = s.simulator->exchanges().size();

    s.t.prompter.fileNames.enqueue(backup);
    action(s.t, "RestoreBackupMenuItem")->trigger();
    // Neither written nor loaded as an older version's values: refused, saying why.
    QCOMPARE(s.simulator->exchanges().size(), exchanges);
    QCOMPARE(s.window().findChild<QLineEdit*>("MemEdit024")->text(), before);
    QCOMPARE(s.t.prompter.messages().size(), 1);
    const QString text = s.t.prompter.messages().first().text;
    QVERIFY2(text.contains("cannot be restored: ") && text.contains("Nothing was written"),
             qPrintable(text));
    // Some damage leaves a folder where the file was, and QFile::remove does not delete folders.
    // The path must be free again because the next row opens the same name for writing.
    if (QFileInfo(backup).isDir())
        QDir(backup).removeRecursively();
    else
        QFile::remove(backup);
}

void TestHistoryWindow::restoreAnotherKeypadAsksFirst()
{
    Setup s;
    QVERIFY(s.start(keypadMemory(), {}, {true, true}));
    QVERIFY(QDir().mkpath(backupsFolder()));
    const QString backup = QDir(backupsFolder()).filePath("20250102T000000.000Z_2a.ktx_qz");
    QFile file(backup);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes are the window's defaults and the port is the right one; the series digit '2' is
    // what sets this backup apart from the connected 1a.
    file.write(backupFileBytes(
        backupOfRead(DefaultImage, '2', 'a', s.simulator->portPath(), BackupReason::Send)));
    file.close();
    // A failed QVERIFY or QCOMPARE returns from the function at once, so the guard is what removes
    // the file in that case too.
    const auto removeBackup = qScopeGuard([&] { QFile::remove(backup); });

    s.t.prompter.fileNames.enqueue(backup);
    s.t.prompter.answers.enqueue(true);  // write it back, byte for byte?
    s.t.prompter.answers.enqueue(false); // it is keypad 2a's and this is keypad 1a: no
    action(s.t, "RestoreBackupMenuItem")->trigger();
    QCOMPARE(s.t.prompter.questions().size(), 2);
    const QString asked = s.t.prompter.questions().last().text;
    QVERIFY2(asked.contains("The backup is of keypad 2a") && asked.contains("is keypad 1a") &&
                 asked.contains("Nothing has been written yet"),
             qPrintable(asked));
    // Writes are counted here instead of all exchanges, because the window has to ask the keypad
    // for its series before it can put the second question.
    QCOMPARE(s.setmems(), 0);
    QCOMPARE(s.simulator->memory(), keypadMemory());
}

void TestHistoryWindow::failuresSayWhy()
{
    Setup s;
    QVERIFY(s.start(keypadMemory(), {}, {true, false}));
    // A file where the backups folder belongs: the backup cannot be saved.
    QDir(backupsFolder()).removeRecursively();
    QFile blocker(backupsFolder());
    // An empty file is enough: a folder of the same name cannot be created while it exists.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    s.window().SendButtonClick();
    // Removed before the checks, since a failing one would return and leave the file in the way of
    // later tests. The second Send below also needs the folder for its backup.
    QFile::remove(backupsFolder());
    QCOMPARE(s.setmems(), 0);
    QCOMPARE(s.t.prompter.messages().size(), 1);
    const QString text = s.t.prompter.messages().first().text;
    QVERIFY2(text.contains("the backup could not be saved") && text.contains(backupsFolder()),
             qPrintable(text));

    // An audit log that cannot be written: the warning says what the keypad holds.
    QFile::remove(auditLogPath());
    // A folder at the log's path keeps the log from being opened as a file. Here the failure comes
    // after the keypad was written, so the outcome is a warning and not a refusal.
    QVERIFY(QDir().mkpath(auditLogPath()));
    s.window().SendButtonClick();
    QDir(auditLogPath()).removeRecursively();
    // The prompter keeps its messages, so the first of the two is the earlier failed backup's.
    QCOMPARE(s.t.prompter.messages().size(), 2);
    QVERIFY2(s.t.prompter.messages().last().text.endsWith("The keypad holds the new values."),
             qPrintable(s.t.prompter.messages().last().text));
}

void TestHistoryWindow::compareWithKeypad()
{
    Setup s;
    QVERIFY(s.start(keypadMemory()));
    action(s.t, "CompareWithKeypadMenuItem")->trigger();
    QCOMPARE(s.setmems(), 0);
    QCOMPARE(s.simulator->memory(), keypadMemory());
    QCOMPARE(s.t.prompter.tables.size(), 1);
    // The header row, then the three locations keypadMemory() changes, in location order. Choices
    // appear as the text of their item and numbers as digits.
    QCOMPARE(s.t.prompter.tables.first(),
             (QList<QStringList>{{"Setting", "Window", "Keypad"},
                                 {"Blue wire control (mem 000)", "Green LED", "Green & Red LED"},
                                 {"Key press timeout (mem 006)", "10", "42"},
                                 {"No. Bits in Site Code (mem 024)", "8", "20"}}));
    QCOMPARE(s.t.prompter.records.last().text,
             "3 of the window's settings differ from the keypad on " + s.simulator->portPath() +
                 " (series 1a). Send would write the window's values.");
    // The window keeps its values; once they are the keypad's there is nothing to list.
    QCOMPARE(int(s.window().model().MemoryImage()[6]), 10);
    s.window().GetButtonClick();
    action(s.t, "CompareWithKeypadMenuItem")->trigger();
    // Still the one table from the first comparison: the second found no difference and gave a
    // message instead.
    QCOMPARE(s.t.prompter.tables.size(), 1);
    QCOMPARE(s.t.prompter.messages().last().text,
             "The keypad on " + s.simulator->portPath() + " holds the window's values.");
}

// Builds the dialog directly from fixed rows, with no keypad involved, so that its layout and text
// do not depend on a comparison.
void TestHistoryWindow::compareDialogLooks()
{
    TestWindow t;
    t.open();
    t.window->show();
    const QList<QStringList> rows{{"Blue wire control (mem 000)", "Green LED", "Green & Red LED"},
                                  {"Key press timeout (mem 006)", "10", "42"},
                                  {"Site Code (mem 020-023)", "1", "4660"}};
    TableDialog dialog(t.window.get(), "Compare with Keypad",
                       "3 of the window's settings differ from the keypad on COM3 (series 1a). "
                       "Send would write the window's values.",
                       {"Setting", "Window", "Keypad"}, rows);
    dialog.show();
    // The layout is final only once the dialog is on screen, so the widths are measured after this
    // wait.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.table()->rowCount(), 3);
    QCOMPARE(dialog.table()->item(2, 2)->text(), "4660");
    // Every column shows its widest text whole.
    for (int c = 0; c < 3; ++c)
        QVERIFY(dialog.table()->columnWidth(c) >=
                dialog.table()->fontMetrics().horizontalAdvance(rows[0][c]));
    // The columns together fit in the visible area, so no sideways scrolling is needed to read a
    // row.
    QVERIFY(dialog.table()->viewport()->width() >= dialog.table()->horizontalHeader()->length());
    // The text form is the message, the headings and the rows, with tabs between cells and a line
    // break after each line, the last included.
    QCOMPARE(dialog.tableText(), "3 of the window's settings differ from the keypad on COM3 "
                                 "(series 1a). Send would write the window's values.\n"
                                 "Setting\tWindow\tKeypad\n"
                                 "Blue wire control (mem 000)\tGreen LED\tGreen & Red LED\n"
                                 "Key press timeout (mem 006)\t10\t42\n"
                                 "Site Code (mem 020-023)\t1\t4660\n");
    // The checks above always run; the pictures are taken only when KTXQZ_SCREENSHOTS names a
    // folder.
    if (m_screenshots.isEmpty())
        return;
    QVERIFY(dialog.grab().save(QDir(m_screenshots).filePath("compare_dialog.png")));
    // The menus the history added, as they open.
    action(t, "BackupBeforeWritingMenuItem")->setChecked(true);
    for (const char* name : {"MainMenu", "KeypadMenu", "OptionsMenu"}) {
        auto* menu = t.window->findChild<QMenu*>(QString::fromLatin1(name));
        // popup() returns at once, where exec() would wait for a choice and block the test before
        // the picture.
        menu->popup(t.window->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QVERIFY(menu->grab().save(
            QDir(m_screenshots).filePath(QStringLiteral("menu-%1.png").arg(name))));
        menu->hide();
    }
}

// Supplies main() with an application object for the widgets. The .moc include after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestHistoryWindow)
#include "tst_history_window.moc"
