// ktx-qz-cli in a site folder against keypad simulators: the door commands and their
// refusals, --door on the keypad commands (journal, backup, audit log, the door's own port),
// history --door from two stations, restore --last --door across stations, and fleet check's
// door states and exit statuses, a change made outside the tool through the simulator's memory
// file among them.
#include "cli_fixture.h"
#include "history/backup_file.h"
#include "sim/keypad_memory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <csignal>

using namespace ktxqz;

namespace {

// Bytes that don't parse, or whose root isn't an array, come back as an empty array. A command
// that printed something else therefore shows up as a wrong size in the caller's next check.
QJsonArray jsonArray(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).array();
}

} // namespace

// Qt Test runs the slots in the order they are declared, on one object, so the fixture's folders
// and audit log last through them all. Order matters for doorSetShowList: it expects exactly two
// doors in site(), while the two tests after it add doors 5 and 9 there. Tests that look at a
// whole site make a temporary folder of their own instead.
class TestCliSite : public QObject, private CliFolders {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void doorSetShowList();
    void doorsEverywhere();
    void restoreLastOfDoorFromAnotherStation();
    void fleetCheck_data();
    void fleetCheck();
    void programLabelsAreDoors();
    void historyOfTheSite_data();
    void historyOfTheSite();
    void fleetCheckInterrupted();

private:
    // One folder for the three tests that call this; what one leaves there the next one finds, so
    // each uses door labels of its own.
    QString site() const { return path(QStringLiteral("site")); }
    // Added to the end of a command so that two calls can act as two stations working in the same
    // site folder.
    QStringList siteOptions(const QString& station) const
    {
        return {"--site", site(), "--station", station};
    }
};

// A failure here makes Qt Test skip the test functions, rather than let each fail for want of a
// folder.
void TestCliSite::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
}

// Each message is given without the program's name in front, which refusals() adds before it
// compares.
void TestCliSite::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("door without a site") << QStringList{"door", "list"} << "door needs --site DIR";
    QTest::newRow("door set without a file") << QStringList{"door", "set", "12", "--site", "s"}
                                             << "door takes set LABEL FILE, show LABEL or list";
    QTest::newRow("door with another word") << QStringList{"door", "remove", "12", "--site", "s"}
                                            << "door takes set LABEL FILE, show LABEL or list";
    // By the message's own list the dots of ../x are allowed characters; the slash is not.
    QTest::newRow("a label that is a path")
        << QStringList{"door", "show", "../x", "--site", "s"}
        << "a door label holds letters, digits, spaces, '-', '_' and '.' only: ../x";
    QTest::newRow("--port with door show")
        << QStringList{"door", "show", "12", "--site", "s", "--port", "p"}
        << "--port goes with door set only";
    QTest::newRow("fleet without check")
        << QStringList{"fleet", "--site", "s"} << "fleet takes check";
    // The repeated label is first and third in the list, so comparing neighbours alone would not
    // find it.
    QTest::newRow("--doors twice over")
        << QStringList{"fleet", "check", "--site", "s", "--doors", "1,2,1"}
        << "--doors names 1 twice";
    QTest::newRow("--station without --site")
        << QStringList{"get", "--port", "p", "--station", "a"} << "--station goes with --site";
    QTest::newRow("history --door without --site")
        << QStringList{"history", "--door", "12"}
        << "history --door reads the site's journals: give --site DIR";
    // A door's fixed port is kept in the site's record of it, so without a site the label gives no
    // port and one must be named.
    QTest::newRow("--door without --site needs --port")
        << QStringList{"get", "--door", "12"} << "get needs --port P";
    QTest::newRow("--door with diff") << QStringList{"diff", "a", "--door", "12"}
                                      << "--door goes with get, send, verify, reset, restore and "
                                         "history only";
}

void TestCliSite::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, 1);
    // The line feed at the end of the expected text makes the message the whole first line of the
    // error output; more may follow it.
    QVERIFY2(run.err.startsWith(QStringLiteral("ktx-qz-cli: ") + message + u'\n'),
             qPrintable(run.err));
}

// Sets two doors, one with a port and one without, then checks how list and show give them back
// and what a label without a record or without a port leads to.
void TestCliSite::doorSetShowList()
{
    const QString file = write("door.ktx_qz", settingsFile("Memory006 = 30\n"));
    QCOMPARE(
        runCli({"door", "set", "North 12", file, "--port", "/dev/x%y", "--site", site()}).exitCode,
        0);
    // A new configuration keeps the door's port unless --port names another.
    QCOMPARE(runCli({"door", "set", "North 12", file, "--site", site()}).exitCode, 0);
    // Set last and without a port, yet expected first in the list below: the list doesn't follow
    // the order in which doors were set.
    QCOMPARE(runCli({"door", "set", "7", file, "--site", site()}).exitCode, 0);
    const CliRun list = runCli({"door", "list", "--site", site()});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.out, QByteArray("7\t(no fixed port)\nNorth 12\t/dev/x%y\n"));
    const CliRun show = runCli({"door", "show", "North 12", "--site", site()});
    QCOMPARE(show.exitCode, 0);
    QVERIFY2(show.out.contains("port /dev/x%y\n"), show.out.constData());
    // The text between the location and the arrow is left unchecked; only location 006 and the new
    // value 30 are fixed here.
    QVERIFY2(show.out.contains("  006 "), show.out.constData());
    QVERIFY2(show.out.contains(" -> 30\n"), show.out.constData());
    const CliRun missing = runCli({"door", "show", "8", "--site", site()});
    // A well-formed command for a door that has no record ends with 2; the one below, which lacks
    // an argument it needs, ends with 1.
    QCOMPARE(missing.exitCode, 2);
    QVERIFY(missing.err.contains("door 8 has no intended record"));
    // A keypad command on a door without a fixed port asks for one, opening nothing.
    const CliRun portless = runCli({"get", "--door", "7", "--site", site()});
    QCOMPARE(portless.exitCode, 1);
    QVERIFY(portless.err.contains("names no port: give --port P"));
}

// Follows one door through a send at station a, a get at station b and a history at station c. The
// three share nothing but the site folder, so whatever c prints has to come from what the other
// two left there.
void TestCliSite::doorsEverywhere()
{
    auto keypad = startKeypad();
    QVERIFY(keypad);
    const QString file = write("door5.ktx_qz", settingsFile("Memory006 = 30\n"));
    QCOMPARE(
        runCli({"door", "set", "5", file, "--port", keypad->portPath(), "--site", site()}).exitCode,
        0);
    // Station a sends to the door by its label alone; station b reads it.
    const CliRun send = runCli(QStringList{"send", "--door", "5", file} + siteOptions("a"));
    QCOMPARE(send.exitCode, 0);
    QCOMPARE(keypad->memory()[6], 30);
    QCOMPARE(runCli(QStringList{"get", "--door", "5", "-o", path("got.ktx_qz")} + siteOptions("b"))
                 .exitCode,
             0);

    // The get ran after the send, yet the entry expected here is still station a's send. The
    // backup path taken from it is used again in the history check below.
    const QJsonObject audit = lastAuditEntry();
    QCOMPARE(audit.value("door").toString(), "5");
    QCOMPARE(audit.value("station").toString(), "a");
    const QString backup = audit.value("backup").toString();
    // The audit log gives the backup's full path, in the folder of the station that wrote, inside
    // the site.
    QVERIFY2(backup.startsWith(QDir(site()).filePath("backups/a/")), qPrintable(backup));
    QCOMPARE(readBackupFile(backup).backup.door, QStringLiteral("5"));

    const CliRun history =
        runCli(QStringList{"history", "--door", "5", "--json"} + siteOptions("c"));
    QCOMPARE(history.exitCode, 0);
    const QJsonArray entries = jsonArray(history.out);
    // Both stations' entries, the older first: a's send at index 0 and b's get at index 1.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0]["action"].toString(), "send");
    QCOMPARE(entries[0]["station"].toString(), "a");
    QCOMPARE(entries[0]["port"].toString(), keypad->portPath());
    // The site's journal names the same backup relative to the site folder, as backups/a/ and the
    // file name, where the audit log has the full path.
    QCOMPARE(entries[0]["backup"].toString(), QDir(site()).relativeFilePath(backup));
    const QJsonArray changes = entries[0]["changes"].toArray();
    // Only 006 differs between the keypad's first memory and the file sent, so the send is one
    // change, from the default value to 30.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0]["location"].toString(), "006");
    QCOMPARE(changes[0]["old"].toInt(), int(DefaultImage[6]));
    QCOMPARE(changes[0]["new"].toInt(), 30);
    QCOMPARE(entries[1]["action"].toString(), "get");
    QCOMPARE(entries[1]["station"].toString(), "b");
    // A get changes nothing, so its entry is checked through the state it read, keyed by the
    // three-digit location.
    QCOMPARE(entries[1]["state"]["006"].toInt(), 30);

    const CliRun text = runCli(QStringList{"history", "--door", "5"} + siteOptions("c"));
    QVERIFY2(text.out.contains(" send ok "), text.out.constData());
    QVERIFY2(text.out.contains(" at station a, port "), text.out.constData());
    QVERIFY2(text.out.contains(QByteArray("  006 ")) && text.out.contains(" -> 30\n"),
             text.out.constData());
}

// Station b must undo station a's write by the door's label alone: the port has to come from the
// door's record and the backup from a's folder.
void TestCliSite::restoreLastOfDoorFromAnotherStation()
{
    // The keypad starts from a pattern that the send below overwrites, so getting it back at the
    // end proves that the restore used the backup.
    const Image previous = programmedPattern();
    auto keypad = startKeypad(previous);
    QVERIFY(keypad);
    const QString file = write("door9.ktx_qz", settingsFile(""));
    QCOMPARE(
        runCli({"door", "set", "9", file, "--port", keypad->portPath(), "--site", site()}).exitCode,
        0);
    QCOMPARE(runCli(QStringList{"send", "--undocumented", "--door", "9", file} + siteOptions("a"))
                 .exitCode,
             0);
    // Without this check the restore could seem to work on a keypad whose memory the send had
    // never changed.
    QVERIFY(samePresent(keypad->memory(), DefaultImage));
    // Another keypad's later write, at another door, is not this door's last.
    auto other = startKeypad();
    QVERIFY(other);
    // No record is set for door 10, so the port has to be named here.
    QCOMPARE(runCli(QStringList{"send", "--door", "10", "--port", other->portPath(), file} +
                    siteOptions("c"))
                 .exitCode,
             0);

    const CliRun restore =
        runCli(QStringList{"restore", "--last", "--door", "9"} + siteOptions("b"));
    QCOMPARE(restore.exitCode, 0);
    QVERIFY(samePresent(keypad->memory(), previous));
    // The restore names the backup it took, and the folder shows that it was station a's, not one
    // of b's.
    QVERIFY2(restore.err.contains("backups/a/"), qPrintable(restore.err));
    // The same port has a backup under door 9, so this also shows that backups are matched by door
    // and not by port. With the port given, the missing backup is the only thing left to refuse.
    const CliRun none =
        runCli(QStringList{"restore", "--last", "--door", "11", "--port", keypad->portPath()} +
               siteOptions("b"));
    QCOMPARE(none.exitCode, 2);
    QVERIFY(none.err.contains("there is no backup of door 11 taken before a write"));
}

// The exit status tells the cases apart only in part: 0 in sync, 3 unreachable, and 4 both for a
// keypad changed outside and for one that differs from its record. The state separates those two.
void TestCliSite::fleetCheck_data()
{
    QTest::addColumn<QString>("change"); // what happens between the send and the check
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("detail");
    QTest::newRow("nothing") << "" << 0 << "in_sync"
                             << "";
    QTest::newRow("a byte changed through the memory file") << "memory" << 4 << "changed_outside"
                                                            << "  006 ";
    // The record moves to 40 after 30 was sent, so the keypad is as the tool left it and only the
    // intention differs.
    QTest::newRow("the door's record changed") << "record" << 4 << "drifted"
                                               << ": intended 40, keypad 30";
    QTest::newRow("the keypad gone") << "unplug" << 3 << "unreachable"
                                     << "";
}

// Door A goes through the case under test while door B stays untouched and must be in sync each
// time, so a fault at one door can't colour the other.
void TestCliSite::fleetCheck()
{
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QString, state);
    QFETCH(QString, detail);
    // The shared site holds doors of earlier tests whose simulators are gone; they would be
    // checked too, and break the count of two doors and the exit status.
    QTemporaryDir folder;
    const QString siteDir = folder.filePath("site");
    sim::SimulatorOptions options;
    options.memoryFile = folder.filePath("memory.txt");
    // Its port is a link in the test's folder: unplugged, the link goes and nothing answers.
    options.linkPath = folder.filePath("door-a");
    auto keypad = startKeypad(DefaultImage, {}, options);
    auto steady = startKeypad();
    QVERIFY(keypad && steady);
    const QString file = write("fleet.ktx_qz", settingsFile("Memory006 = 30\n"));
    // The record has to be set first, because the send names only the label and takes its port
    // from it. After the send the record and the keypad agree on 30.
    for (const auto& [label, port] : {std::pair{QStringLiteral("A"), options.linkPath},
                                      std::pair{QStringLiteral("B"), steady->portPath()}}) {
        QCOMPARE(runCli({"door", "set", label, file, "--port", port, "--site", siteDir}).exitCode,
                 0);
        QCOMPARE(runCli({"send", "--door", label, file, "--site", siteDir}).exitCode, 0);
    }
    if (change == u"memory")
        sim::writeMemoryFile(options.memoryFile, [] {
            Image image = DefaultImage;
            image[6] = 31;
            return image;
        }());
    if (change == u"record")
        QCOMPARE(runCli({"door", "set", "A", write("new.ktx_qz", settingsFile("Memory006 = 40\n")),
                         "--site", siteDir})
                     .exitCode,
                 0);
    if (change == u"unplug")
        keypad.reset();

    const CliRun text = runCli({"fleet", "check", "--site", siteDir});
    QCOMPARE(text.exitCode, status);
    QVERIFY2(text.out.contains(detail.toUtf8()), text.out.constData());
    const CliRun json = runCli(
        {"fleet", "check", "--site", siteDir, "--json", "--report", folder.filePath("report.csv")});
    // The same status from a second check in a row: the reads of the first must not turn a changed
    // keypad into one that counts as known.
    QCOMPARE(json.exitCode, status);
    const QJsonArray doors = QJsonDocument::fromJson(json.out).object()["doors"].toArray();
    QCOMPARE(doors.size(), 2);
    QCOMPARE(doors[0]["door"].toString(), "A");
    QCOMPARE(doors[0]["state"].toString(), state);
    QCOMPARE(doors[1]["state"].toString(), "in_sync");
    QFile report(folder.filePath("report.csv"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = report.readAll().split('\n');
    QCOMPARE(rows.value(0), QByteArray("door,port,state,series,drift,outside,reason"));
    QVERIFY2(rows.value(1).startsWith("A,"), rows.value(1).constData());
    // The commas on both sides make the state match a whole cell and not part of another.
    QVERIFY2(rows.value(1).contains(',' + state.toUtf8() + ','), rows.value(1).constData());
    // The check's reads are journal entries; a second check still sees the outside change.
    if (change == u"memory") {
        const CliRun again = runCli({"fleet", "check", "--site", siteDir, "--doors", "A"});
        QCOMPARE(again.exitCode, 4);
        // The text output has its own wording for the state that JSON calls changed_outside.
        QVERIFY(again.out.startsWith("A\tchanged outside ktx-qz\t"));
    }
}

void TestCliSite::programLabelsAreDoors()
{
    auto a = startKeypad();
    auto b = startKeypad();
    QVERIFY(a && b);
    QTemporaryDir folder;
    const QString siteDir = folder.filePath("site");
    // Each row names its port, which fixes the pairing: North 12 with 30 on the first keypad, 7
    // with 40 on the second.
    const QString values = write("doors.csv", "label,port,006\nNorth 12," + a->portPath().toUtf8() +
                                                  ",30\n7," + b->portPath().toUtf8() + ",40\n");
    const QString file = write("run.ktx_qz", settingsFile(""));
    const CliRun run = runCli({"program", "--ports", a->portPath() + u',' + b->portPath(),
                               "--values", values, "--site", siteDir, "--station", "line 2", file});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(a->memory()[6], 30);

    // Each row's label is its keypad's door: in the journal, the backup and the audit log.
    const CliRun history = runCli({"history", "--site", siteDir, "--door", "North 12", "--json"});
    QCOMPARE(history.exitCode, 0);
    const QJsonArray entries = jsonArray(history.out);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0]["action"].toString(), "send");
    QCOMPARE(entries[0]["station"].toString(), "line 2");
    QCOMPARE(entries[0]["port"].toString(), a->portPath());
    QCOMPARE(entries[0]["changes"][0]["new"].toInt(), 30);
    const QString backup = QDir(siteDir).filePath(entries[0]["backup"].toString());
    QVERIFY2(backup.contains("/backups/line%202/"), qPrintable(backup));
    QCOMPARE(readBackupFile(backup).backup.door, QStringLiteral("North 12"));
    QStringList doors;
    QFile log(m_home.auditLog());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The audit log also holds what earlier tests sent, so the station's name picks out this run.
    // The empty piece after the last line feed parses to an empty object and is dropped by the
    // same conditions.
    for (const QByteArray& line : log.readAll().split('\n'))
        if (const QJsonObject entry = QJsonDocument::fromJson(line).object();
            entry["action"].toString() == "send" && entry["station"].toString() == "line 2" &&
            entry["result"].toString() == "ok")
            doors << entry["door"].toString();
    // Sorted so that the check doesn't depend on which keypad was finished first; as text, 7 comes
    // before North 12.
    doors.sort();
    QCOMPARE(doors, (QStringList{"7", "North 12"}));

    // A label that cannot name a door is refused before any port is opened.
    const int requests = a->requestCount();
    const CliRun refused =
        runCli({"program", "--ports", a->portPath(), "--values",
                write("bad.csv", "label,006\n../x,30\n"), "--site", siteDir, file});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("line 2: the label names no door"), qPrintable(refused.err));
    QCOMPARE(a->requestCount(), requests);
}

void TestCliSite::historyOfTheSite_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("starts"); // of each line of text, or the doors of --json
    // Split at the commas this gives three beginnings, "A ", "B " and "- "; the dash stands where
    // an entry names no door.
    QTest::newRow("every door, as text") << QStringList{} << QByteArray("A ,B ,- ");
    // The comma at the end is meant: splitting gives A, B and an empty label for the get without a
    // door.
    QTest::newRow("every door, as JSON") << QStringList{"--json"} << QByteArray("A,B,");
    QTest::newRow("one door, as JSON") << QStringList{"--door", "B", "--json"} << QByteArray("B");
    QTest::newRow("a door with no entry") << QStringList{"--door", "C", "--json"} << QByteArray();
}

// Station x makes the first and third entries and y the second, so the expected order A, B, none
// holds only if the two journals are merged by time and not joined one after the other.
void TestCliSite::historyOfTheSite()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, starts);
    auto keypad = startKeypad();
    QVERIFY(keypad);
    QTemporaryDir folder;
    const QString siteDir = folder.filePath("site");
    const QString file = write("h.ktx_qz", settingsFile("Memory006 = 30\n"));
    // Two stations' journals: a send to door A, a get of door B, a get that named no door.
    const QStringList port{"--port", keypad->portPath(), "--site", siteDir, "--station"};
    QCOMPARE(runCli(QStringList{"send", "--door", "A", file} + port + QStringList{"x"}).exitCode,
             0);
    QCOMPARE(
        runCli(QStringList{"get", "--door", "B", "-o", path("b.ktx_qz")} + port + QStringList{"y"})
            .exitCode,
        0);
    QCOMPARE(runCli(QStringList{"get", "-o", path("c.ktx_qz")} + port + QStringList{"x"}).exitCode,
             0);

    const CliRun run = runCli(QStringList{"history", "--site", siteDir} + options);
    QCOMPARE(run.exitCode, 0);
    // Splitting an empty byte array gives one empty piece, not none, which would wrongly ask for
    // one entry with no door.
    const QList<QByteArray> expected = starts.isEmpty() ? QList<QByteArray>() : starts.split(',');
    if (options.contains("--json")) {
        QStringList doors;
        for (const QJsonValue& entry : jsonArray(run.out))
            doors << entry["door"].toString();
        QStringList wanted;
        for (const QByteArray& door : expected)
            wanted << QString::fromUtf8(door);
        QCOMPARE(doors, wanted);
        return;
    }
    QList<QByteArray> lines;
    // Lines that start with two spaces are the changes under an entry; leaving them out keeps one
    // line for each entry.
    for (const QByteArray& line : run.out.split('\n'))
        if (!line.isEmpty() && !line.startsWith("  "))
            lines << line;
    // Returns on a difference, so the loop below can't index past the end of the expected
    // beginnings.
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].startsWith(expected[i]), lines[i].constData());
    QVERIFY2(lines[0].contains(" send ok ") && lines[0].contains(" at station x,"),
             lines[0].constData());
}

void TestCliSite::fleetCheckInterrupted()
{
    // Three doors on one keypad that answers at the wire's pace: read one after another, so
    // Ctrl-C comes while the first is being read and before the last is.
    sim::SimulatorOptions options;
    // At full speed the three reads could be over before the signal arrives, and there would be
    // nothing left to interrupt.
    options.pace = true;
    auto keypad = startKeypad(DefaultImage, {}, options);
    QVERIFY(keypad);
    QTemporaryDir folder;
    const QString siteDir = folder.filePath("site");
    const QString file = write("slow.ktx_qz", settingsFile(""));
    for (const char* label : {"1", "2", "3"})
        QCOMPARE(
            runCli({"door", "set", label, file, "--port", keypad->portPath(), "--site", siteDir})
                .exitCode,
            0);
    const QString report = folder.filePath("report.csv");
    QProcess process;
    // An ignored signal stays ignored across exec, so a test started with SIGINT ignored would
    // pass that on to the tool. The modifier runs in the child before exec and must be set before
    // start().
    process.setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
    process.start(QStringLiteral(KTXQZ_CLI_PATH),
                  {"fleet", "check", "--site", siteDir, "--json", "--report", report});
    QVERIFY(process.waitForStarted());
    // Three requests show that the tool has got past its start-up and is talking to the keypad, so
    // the signal lands during the check.
    QTRY_VERIFY_WITH_TIMEOUT(keypad->requestCount() >= 3, 30000);
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(30000));
    // The tool has to end by itself and not die of the signal; 130 is the shell's usual status for
    // SIGINT, 128 + 2.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains("Interrupted: ") && err.contains(" of 3 doors checked"), qPrintable(err));

    // Every door is reported, the last one as not checked; only the doors read are in the
    // journal, and the report is whole.
    const QJsonArray doors =
        QJsonDocument::fromJson(process.readAllStandardOutput()).object()["doors"].toArray();
    QCOMPARE(doors.size(), 3);
    QCOMPARE(doors[2]["state"].toString(), "not_checked");
    // How many doors were read before the stop depends on timing, so the number is counted from
    // the output and then compared with the journal.
    int read = 0;
    for (const QJsonValue& door : doors) {
        const QString state = door["state"].toString();
        QVERIFY2(state == u"in_sync" || state == u"not_checked", qPrintable(state));
        read += state == u"in_sync" ? 1 : 0;
    }
    const CliRun history = runCli({"history", "--site", siteDir, "--json"});
    // Nothing was sent or read in this site before the check, so each entry in its journal comes
    // from a door the check read.
    QCOMPARE(int(jsonArray(history.out).size()), read);
    QFile csv(report);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().split('\n');
    QCOMPARE(rows.size(), 5); // the header, three doors and the end of the last line
    // Row 0 is the header, so row 3 is door 3, the last one, which the check never reached.
    QVERIFY2(rows[3].startsWith("3,") && rows[3].contains(",not_checked,"), rows[3].constData());
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCliSite)
#include "tst_cli_site.moc"
