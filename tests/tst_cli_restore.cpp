// ktx-qz-cli's history against keypad simulators on pseudo-terminals: the backups reads and
// writes keep, restore from a backup or --last, what it refuses, and the history listing.
#include "backup_damage.h"
#include "cli_fixture.h"
#include "files/settings_file.h"
#include "history/backup_file.h"
#include "keypad_fixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace ktxqz;

// Runs the tool against simulators and follows a write through the backup taken before it, the
// audit log and the way back. After a command the newest backup or the last audit entry tells what
// that command kept, so a test must pick it up before it runs the next one. Many tests share one
// history in m_home and therefore compare with what was there before; those that need a known
// history give the tool an XDG_DATA_HOME of their own. Request counts taken before and after a run
// show how far a refused command got.
class TestCliRestore : public QObject, private CliFolders {
    Q_OBJECT

private slots:
    void initTestCase();
    void restoreBringsTheBackupBack_data();
    void restoreBringsTheBackupBack();
    void backupReadFailureWritesNothing();
    void restoreWithoutBackups();
    void restoreUndoesExactly();
    void restoreLastTakesOnlyThisKeypad();
    void restoreRefusesDamagedBackups_data();
    void restoreRefusesDamagedBackups();
    void restoreLastStopsAtDamage_data();
    void restoreLastStopsAtDamage();
    void restoreRefusesDamageByName_data();
    void restoreRefusesDamageByName();
    void restoreAnotherSeriesOnlyWithForce();
    void restoreMessages_data();
    void restoreMessages();
    void parallelReadsKeepEveryFile();
};

void TestCliRestore::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
}

void TestCliRestore::restoreBringsTheBackupBack_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("restored"); // locations below this one are put back
    // Both rows expect the same: with kMemorySize as the bound, no location is left at its
    // default.
    QTest::newRow("with --undocumented") << QStringList{"--undocumented"} << kMemorySize;
    // A backup records bytes, 100 to 103 and "Custom Preamble" at 060 among them: all are
    // put back without --undocumented too.
    QTest::newRow("without") << QStringList{} << kMemorySize;
}

void TestCliRestore::restoreBringsTheBackupBack()
{
    QFETCH(QStringList, options);
    QFETCH(int, restored);
    const Image previous = programmedPattern();
    auto keypad = startKeypad(previous);
    QVERIFY(keypad);
    // A settings file that names nothing. Sending it writes the default for each setting, which
    // gives the restore a whole memory to bring back.
    const QString file = write("overwrites.ktx_qz", settingsFile(""));
    // Needs --undocumented, or 100 to 103 would keep their old bytes and the restore would have
    // nothing to prove there.
    QCOMPARE(runCli({"send", "--undocumented", "--port", keypad->portPath(), file}).exitCode, 0);
    QVERIFY(samePresent(keypad->memory(), DefaultImage));
    // Taken before the restore runs, because the restore adds a newer backup and last() would then
    // name that one.
    const QString backup = QDir(m_home.backupsFolder()).filePath(backups().last());

    const CliRun restore =
        runCli(QStringList{"restore", "--last", "--port", keypad->portPath()} + options);
    QCOMPARE(restore.exitCode, 0);
    for (int i : presentLocations())
        QCOMPARE(keypad->memory()[std::size_t(i)],
                 i < restored ? previous[std::size_t(i)] : DefaultImage[std::size_t(i)]);
    // "file" is the backup that was put back and "backup" the one made just before writing, so the
    // two must differ.
    const QJsonObject entry = lastAuditEntry();
    QCOMPARE(entry.value("action").toString(), "restore");
    QCOMPARE(entry.value("file").toString(), backup);
    // The restore backed the defaults up in turn, so it can be undone as well.
    QVERIFY(entry.value("backup").toString() != backup);
    const BackupFile kept = readBackupFile(entry.value("backup").toString());
    QCOMPARE(kept.kind, BackupFile::Kind::Exact);
    QCOMPARE(kept.backup.reason, BackupReason::Restore);
    for (int i : presentLocations())
        QCOMPARE(kept.backup.bytes[std::size_t(i)], DefaultImage[std::size_t(i)]);
}

// The three commands that write must all read the keypad first. When that read fails they stop
// with exit code 3, leaving the memory, the backups and the log as they were.
void TestCliRestore::backupReadFailureWritesNothing()
{
    const Image previous = programmedPattern();
    auto keypad = startKeypad(previous, {"silent@20"});
    QVERIFY(keypad);
    // A whole settings file, as restore takes one of an older version: every setting named.
    const QString file = write("never-sent.ktx_qz", writeSettings(DefaultImage, false));
    const QStringList before = backups();
    // Earlier tests log to the same file. It is removed so that its absence at the end speaks for
    // these three commands alone.
    QFile::remove(m_home.auditLog());
    for (const QStringList& command :
         {QStringList{"send", file}, QStringList{"reset"}, QStringList{"restore", file}}) {
        const CliRun run = runCli(command + QStringList{"--quiet", "--port", keypad->portPath()});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.err, readMessage("Could not read data from"));
        // The memory alone would not show a write of equal bytes, which is why the requests are
        // searched as well.
        QCOMPARE(keypad->memory(), previous);
        // Only reads reached the keypad, none after the one that failed.
        for (const sim::Exchange& exchange : keypad->exchanges())
            QVERIFY2(!exchange.request.contains(framedText("setmem")) &&
                         !exchange.request.contains(framedText("initmems")),
                     exchange.request.constData());
        // The next command gets a new simulator with the same fault and an empty record of
        // exchanges. The port path is asked for anew on each turn, as it may differ.
        keypad->stop();
        keypad = startKeypad(previous, {"silent@20"});
        QVERIFY(keypad);
    }
    // A read that broke off leaves no partial backup behind.
    QCOMPARE(backups(), before);
    QVERIFY(!QFile::exists(m_home.auditLog())); // nothing was written, so nothing is logged
}

// A keypad whose bytes no control can show: 255 everywhere (lists included), and numbers out
// of their ranges.
static Image unshowableMemory()
{
    Image memory;
    memory.fill(255);
    memory[24] = 99; // above the 32 its edit allows
    memory[6] = 0;
    return memory;
}

// Sends a file to a keypad whose bytes fit no control, then restores. The bytes come back exactly
// because the backup holds them as read and not as settings.
void TestCliRestore::restoreUndoesExactly()
{
    const Image previous = unshowableMemory();
    auto keypad = startKeypad(previous);
    QVERIFY(keypad);
    const QString file = write("undone.ktx_qz", settingsFile("Memory024 = 26\n"));
    QCOMPARE(runCli({"send", "--quiet", "--port", keypad->portPath(), file}).exitCode, 0);
    QCOMPARE(int(keypad->memory()[24]), 26);
    // A plain read in between is no undo: --last goes past it to the backup of the send.
    QCOMPARE(
        runCli({"get", "--quiet", "--port", keypad->portPath(), "-o", path("got.ktx_qz")}).exitCode,
        0);
    // Counts over the simulator's whole record, the send included, so the restore's share is the
    // difference from writesBefore.
    const auto setmems = [&] {
        int count = 0;
        for (const sim::Exchange& exchange : keypad->exchanges())
            count += exchange.request.contains(framedText("setmem")) ? 1 : 0;
        return count;
    };
    const int writesBefore = setmems();
    const CliRun restore = runCli({"restore", "--last", "--port", keypad->portPath()});
    QVERIFY2(restore.exitCode == 0, qPrintable(restore.err));
    // Every location back as the keypad held it, 100 to 103 without --undocumented too.
    for (int i : presentLocations())
        QCOMPARE(keypad->memory()[std::size_t(i)], previous[std::size_t(i)]);
    QVERIFY2(restore.err.contains("(38 locations compared)"), qPrintable(restore.err));
    // Only the locations the send changed were written; 100 to 103, which it left alone, were
    // not (nor their guard writes).
    Image sent = DefaultImage;
    // The memory as the send left it below 100: the defaults with 26 at 024.
    sent[24] = 26;
    int changed = 0;
    // Counts what the restore must write. Location 024 counts, as 26 was sent where 99 stood;
    // location 005 does not, as its default and its old byte are both 255.
    for (int i : presentLocations())
        changed += i < 100 && sent[std::size_t(i)] != previous[std::size_t(i)] ? 1 : 0;
    // One setmem for each changed location, so a restore that rewrote equal bytes would fail here.
    QCOMPARE(setmems() - writesBefore, changed);
    // Restoring the restore's own backup goes back to what the send wrote.
    QCOMPARE(runCli({"restore", "--last", "--quiet", "--port", keypad->portPath()}).exitCode, 0);
    QCOMPARE(int(keypad->memory()[24]), 26);
}

// Two keypads share one history. The tool must tell them apart by what they answer and must not
// write one keypad's backup to the other just because it is the newest.
void TestCliRestore::restoreLastTakesOnlyThisKeypad()
{
    auto first = startKeypad(DefaultImage);
    // The lambda is called on the spot, to build the options with another series within the
    // argument list.
    auto second = startKeypad(DefaultImage, {}, [] {
        sim::SimulatorOptions o;
        o.series = '2';
        return o;
    }());
    QVERIFY(first && second);
    const QString file = write("either.ktx_qz", settingsFile("Memory006 = 30\n"));
    QCOMPARE(runCli({"send", "--quiet", "--port", first->portPath(), file}).exitCode, 0);
    // Read before the second send, whose entry then becomes the last one.
    const QString firstBackup = lastAuditEntry().value("backup").toString();
    QCOMPARE(runCli({"send", "--quiet", "--port", second->portPath(), file}).exitCode, 0);
    // The newest backup before a write is keypad 2a's: the first keypad's restore --last
    // writes nothing and lists the backups of this one.
    const auto requests = first->requestCount();
    const CliRun refused = runCli({"restore", "--last", "--port", first->portPath()});
    QCOMPARE(refused.exitCode, 2);
    // The two spaces before the path and the bracket after it match a line of the list, so the
    // path must stand there as an offer and not merely somewhere in the message.
    QVERIFY2(refused.err.contains("is of keypad 2a on " + second->portPath()) &&
                 refused.err.contains("  " + firstBackup + " ("),
             qPrintable(refused.err));
    QCOMPARE(first->requestCount(), requests + 1); // the getrev that asked which keypad
    QCOMPARE(int(first->memory()[6]), 30);
    // Naming the file is the way.
    QCOMPARE(runCli({"restore", "--quiet", "--port", first->portPath(), firstBackup}).exitCode, 0);
    // The first backup was taken before the send, so 006 goes from 30 back to its default of 10.
    QCOMPARE(first->memory()[6], DefaultImage[6]);

    // history lists them, newest first, with what restore takes.
    const CliRun history = runCli({"history", "--json"});
    QCOMPARE(history.exitCode, 0);
    const QJsonArray list = QJsonDocument::fromJson(history.out).array();
    // Two sends and one restore were backed up here. Tests that ran earlier may have added more,
    // so this is a lower bound.
    QVERIFY(list.size() >= 3);
    QCOMPARE(list.at(0).toObject().value("reason").toString(), "restore");
    QCOMPARE(list.at(0).toObject().value("port").toString(), first->portPath());
    // Searched for and not expected at a fixed place, since only the newest entry's position is
    // checked.
    bool listed = false;
    for (const QJsonValue& entry : list)
        listed = listed || entry.toObject().value("file").toString() == firstBackup;
    QVERIFY(listed);
    const CliRun text = runCli({"history"});
    QVERIFY2(text.out.contains(" keypad 2a  before send  "), text.out.constData());
}

void TestCliRestore::restoreRefusesDamagedBackups_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a spoiled byte") << QByteArray("Byte006 = 10") << QByteArray("Byte006 = 11")
                                    << "its checksum does not match";
    // The second character is the letter O. The message names the location, so this is told apart
    // from a mere checksum mismatch.
    QTest::newRow("not a byte") << QByteArray("Byte006 = 10") << QByteArray("Byte006 = 1O")
                                << "the value at location 006 is not a byte";
    QTest::newRow("cut off") << QByteArray("Checksum = ") << QByteArray("Chec") << "it is cut off";
    QTest::newRow("not a backup") << QByteArray("[QZ keypad SETTINGS FILES]") << QByteArray("hello")
                                  << "not a QZ keypad settings file";
}

void TestCliRestore::restoreRefusesDamagedBackups()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, problem);
    auto keypad = startKeypad();
    QVERIFY(keypad);
    QCOMPARE(
        runCli({"get", "--quiet", "--port", keypad->portPath(), "-o", path("x.ktx_qz")}).exitCode,
        0);
    // The get above keeps a backup too, and it is the newest one now.
    QFile kept(QDir(m_home.backupsFolder()).filePath(backups().last()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QByteArray bytes = kept.readAll();
    // Without this a text that is not in the file would leave the copy whole, and the test would
    // no longer be about damage.
    QVERIFY(bytes.contains(from));
    const qsizetype at = bytes.indexOf(from);
    // The cut-off row drops everything from "Checksum = " on and ends the file in "Chec". The
    // other rows exchange the text in place and keep what follows, the old checksum included.
    bytes = from == "Checksum = " ? bytes.left(at) + to : bytes.replace(from, to);
    // The damage is done to a copy in m_dir, so the history the other tests use stays readable.
    const QString damaged = write("damaged.ktx_qz", bytes);
    const auto requests = keypad->requestCount();
    const CliRun run = runCli({"restore", "--port", keypad->portPath(), damaged});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(damaged) && run.err.contains(problem), qPrintable(run.err));
    QCOMPARE(keypad->requestCount(), requests); // nothing was asked, nothing written
}

// One row for each kind of damage the helper knows, so a new kind is covered here without a
// change.
void TestCliRestore::restoreLastStopsAtDamage_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString& kind : damage::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// When the newest backup cannot be read, --last must not quietly take the one before. Here the
// newest holds 30 at 006 and the older one 10: falling back would undo two sends instead of one.
// The older file is only listed, for the user to name.
void TestCliRestore::restoreLastStopsAtDamage()
{
    QFETCH(QString, kind);
    // A history of its own: two sends, each backed up; the newest backup is then damaged.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The rows share m_dir, so each gets a data folder named after its kind, with hyphens for
    // spaces.
    const QString data = path("stops-" + QString(kind).replace(' ', '-'));
    environment.insert("XDG_DATA_HOME", data);
    auto keypad = startKeypad(DefaultImage);
    QVERIFY(keypad);
    const QString first = write("first.ktx_qz", settingsFile("Memory006 = 30\n"));
    const QString second = write("second.ktx_qz", settingsFile("Memory006 = 40\n"));
    for (const QString& file : {first, second})
        QCOMPARE(runCli({"send", "--quiet", "--port", keypad->portPath(), file}, {}, environment)
                     .exitCode,
                 0);
    const QString folder = data + "/Vantrel/KTX-QZ/backups";
    // The names begin with the time, so sorting by name puts the older backup first.
    const QStringList kept = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(kept.size(), 2);
    const QString older = folder + "/" + kept.first();
    const QString newest = folder + "/" + kept.last();
    // Spoiled only after both sends, so that the history was whole while it was being written.
    QVERIFY(damage::spoil(newest, kind));

    const int requests = keypad->requestCount();
    const CliRun run = runCli({"restore", "--last", "--port", keypad->portPath()}, {}, environment);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("the newest backup of the keypad 1a on " + keypad->portPath() + ", " +
                              newest + ", cannot be read: ") &&
                 run.err.contains("nothing was written") && run.err.contains("  " + older + " ("),
             qPrintable(run.err));
    QCOMPARE(keypad->requestCount(), requests + 1); // the getrev that asked which keypad
    QCOMPARE(int(keypad->memory()[6]), 40);

    // history shows it, with what is wrong.
    const CliRun history = runCli({"history"}, {}, environment);
    // A damaged file does not make the listing fail: it is shown in its place and the exit code
    // stays 0.
    QCOMPARE(history.exitCode, 0);
    QVERIFY2(history.out.contains("(damaged: ") && history.out.contains(newest.toUtf8()),
             history.out.constData());
    const CliRun json = runCli({"history", "--json"}, {}, environment);
    const QJsonArray list = QJsonDocument::fromJson(json.out).array();
    // The damaged backup still counts as an entry and, being the newest, stands first.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toObject().value("file").toString(), newest);
    QVERIFY(!list.at(0).toObject().value("damaged").toString().isEmpty());
}

void TestCliRestore::restoreRefusesDamageByName_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString& kind : damage::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// Naming the file is no way round the check. Unlike --last, which asks the keypad who it is, this
// is refused before a single request.
void TestCliRestore::restoreRefusesDamageByName()
{
    QFETCH(QString, kind);
    auto keypad = startKeypad(programmedPattern());
    QVERIFY(keypad);
    QCOMPARE(
        runCli({"get", "--quiet", "--port", keypad->portPath(), "-o", path("y.ktx_qz")}).exitCode,
        0);
    QFile kept(QDir(m_home.backupsFolder()).filePath(backups().last()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Named after the kind, so that the rows do not write over each other's files in m_dir.
    const QString damaged =
        write("damaged-" + QString(kind).replace(' ', '-') + ".ktx_qz", kept.readAll());
    QVERIFY(damage::spoil(damaged, kind));
    const auto requests = keypad->requestCount();
    const CliRun run = runCli({"restore", "--port", keypad->portPath(), damaged});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(damaged), qPrintable(run.err));
    QCOMPARE(keypad->requestCount(), requests); // nothing asked, nothing written
    QCOMPARE(keypad->memory(), programmedPattern());
}

void TestCliRestore::restoreAnotherSeriesOnlyWithForce()
{
    sim::SimulatorOptions series2;
    series2.series = '2';
    auto other = startKeypad(DefaultImage, {}, series2);
    auto keypad = startKeypad(DefaultImage);
    QVERIFY(other && keypad);
    // A backup of keypad 2a, taken before a send to it.
    const QString file = write("to-2a.ktx_qz", settingsFile("Memory006 = 30\n"));
    QCOMPARE(runCli({"send", "--quiet", "--port", other->portPath(), file}).exitCode, 0);
    const QString backup = lastAuditEntry().value("backup").toString();

    // Counts writes only, because the refused restore may well send requests to learn the keypad's
    // series.
    const auto setmems = [&] {
        int count = 0;
        for (const sim::Exchange& exchange : keypad->exchanges())
            count += exchange.request.contains(framedText("setmem")) ? 1 : 0;
        return count;
    };
    // The keypad held the defaults, just as the backup does. A restore writes only what differs,
    // so without this change the forced one would have nothing to write.
    keypad->setMemory(programmedPattern());
    const CliRun refused = runCli({"restore", "--port", keypad->portPath(), backup});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("is a backup of keypad 2a and the QZ keypad on " +
                                  keypad->portPath() +
                                  " is keypad 1a: nothing was written "
                                  "(--force writes it all the same)"),
             qPrintable(refused.err));
    QCOMPARE(setmems(), 0);
    QCOMPARE(keypad->memory(), programmedPattern());

    const CliRun forced = runCli({"restore", "--force", "--port", keypad->portPath(), backup});
    QVERIFY2(forced.exitCode == 0, qPrintable(forced.err));
    QVERIFY(setmems() > 0);
    // The pattern is gone and 006 holds the backup's byte, though that came from the other series.
    QCOMPARE(keypad->memory()[6], DefaultImage[6]);
}

void TestCliRestore::restoreMessages_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("standard input") << QStringList{"restore", "-"}
                                    << "ktx-qz-cli: a backup is restored from its file, not from "
                                       "standard input: name the file (ktx-qz-cli history lists "
                                       "them); nothing was written\n";
    // BACKUPS stands for the folder, which the test body fills in once it is known.
    QTest::newRow("only damaged backups")
        << QStringList{"restore", "--last"}
        << "ktx-qz-cli: there is no backup in BACKUPS that can be restored: the one file there is "
           "damaged (see ktx-qz-cli history); nothing was written\n";
}

void TestCliRestore::restoreMessages()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    auto keypad = startKeypad();
    QVERIFY(keypad);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString data = path("messages-" + QString(QTest::currentDataTag()).replace(' ', '-'));
    environment.insert("XDG_DATA_HOME", data);
    const QString folder = data + "/Vantrel/KTX-QZ/backups";
    QVERIFY(QDir().mkpath(folder));
    // The name has the form of a real backup of keypad 1a, so the empty file counts as a damaged
    // backup and not as no backup at all.
    QFile damaged(folder + "/20261201T090000.000Z_1a.ktx_qz");
    QVERIFY(damaged.open(QIODevice::WriteOnly)); // emptied
    damaged.close();
    // Standard input begins with a proper header, so "-" is refused for being standard input and
    // not for what it holds.
    const CliRun run = runCli(arguments + QStringList{"--port", keypad->portPath()},
                              "[QZ keypad SETTINGS FILES]\n", environment);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, QString(message).replace("BACKUPS", folder));
    // Both refusals come before the keypad is asked anything, even which series it is.
    QCOMPARE(keypad->requestCount(), 0);
}

void TestCliRestore::parallelReadsKeepEveryFile()
{
    auto first = startKeypad();
    auto second = startKeypad();
    QVERIFY(first && second);
    const QStringList before = backups();
    // Many reads of two keypads at once, from as many processes: none replaces another's file.
    constexpr int kReads = 24;
    // A QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < kReads; ++i) {
        auto process = std::make_unique<QProcess>();
        // start() does not wait for the tool to end, so the reads overlap. Odd numbers go to the
        // first keypad, even ones to the second, and each has an output file of its own.
        process->start(QStringLiteral(KTXQZ_CLI_PATH),
                       {"get", "--quiet", "--port", (i % 2 ? first : second)->portPath(), "-o",
                        path(QStringLiteral("parallel-%1.ktx_qz").arg(i))});
        processes.push_back(std::move(process));
    }
    int succeeded = 0;
    for (auto& process : processes) {
        // Waits up to two minutes for each process. The exit code means nothing before the process
        // has ended.
        QVERIFY(process->waitForFinished(120000));
        succeeded += process->exitCode() == 0 ? 1 : 0;
    }
    // A read whose port another process holds fails; every one that read kept its file.
    QVERIFY(succeeded > 0);
    // If 20 of the 24 reads succeed, there must be 20 more backups. Fewer would mean that two
    // reads took the same file name.
    QCOMPARE(backups().size(), before.size() + succeeded);
}

void TestCliRestore::restoreWithoutBackups()
{
    auto keypad = startKeypad();
    QVERIFY(keypad);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder is never created, so this is a history that does not exist, as on a first run.
    environment.insert("XDG_DATA_HOME", path("no-history"));
    const CliRun run = runCli({"restore", "--last", "--port", keypad->portPath()}, {}, environment);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, "ktx-qz-cli: there is no backup in " + path("no-history") +
                          "/Vantrel/KTX-QZ/backups to restore\n");
    QCOMPARE(keypad->requestCount(), 0);
    // Nothing written, so nothing logged.
    const CliRun log = runCli({"log"}, {}, environment);
    // An empty log is no error: the exit code is 0, and the remark goes to standard error so that
    // standard output stays empty.
    QCOMPARE(log.exitCode, 0);
    QCOMPARE(log.out, QByteArray());
    QVERIFY2(log.err.startsWith("Nothing has been written to a keypad yet"), qPrintable(log.err));
}

QTEST_GUILESS_MAIN(TestCliRestore)
#include "tst_cli_restore.moc"
