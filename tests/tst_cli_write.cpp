// ktx-qz-cli's writes against keypad simulators on pseudo-terminals: what send writes with and
// without --undocumented, the backup and the audit line a send leaves, the read-back that
// catches a forgotten write, and what an interruption or a kill leaves behind.
#include "cli_fixture.h"
#include "files/settings_file.h"
#include "keypad_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ktxqz;

// Runs the command-line tool as a child process against a simulated keypad and checks four things:
// the exit code, the text on its output streams, the keypad's memory, and the backups and audit
// entries left on disk. A test typically programs a keypad, writes a settings file, starts the
// tool, then reads the results back. The folders inherited from CliFolders are shared by the whole
// run, so backups and audit lines accumulate; tests therefore compare with a list taken beforehand
// or look at the last entry. Many expected numbers rest on the order of requests: a getrev first,
// then one request a location in ascending order.
class TestCliWrite : public QObject, private CliFolders {
    Q_OBJECT

private slots:
    void initTestCase();
    void sendWithAndWithoutUndocumented_data();
    void sendWithAndWithoutUndocumented();
    void interruption_data();
    void interruption();
    void sendKeepsBackupAndAuditLine();
    void killedWriteIsUnfinished();
    void interruptedBeforeTheFirstExchange_data();
    void interruptedBeforeTheFirstExchange();
    void verifyCatchesAForgottenWrite_data();
    void verifyCatchesAForgottenWrite();
    void unwritableAuditLogStopsNoWrite();
    void lineDropsWithAWriteInFlight_data();
    void lineDropsWithAWriteInFlight();
    void fullDiskStopsTheWrite_data();
    void fullDiskStopsTheWrite();
};

// Runs once before the other slots. A failure here makes Qt Test skip them, so none works with a
// home or a scratch folder that could not be created.
void TestCliWrite::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
}

// The counts belong together in the first row: 35 exchanges are one getrev and 34 setmem, and
// verify compares the same 34 locations. With the option, the two numbers are not one apart: 43
// exchanges, but 38 locations compared. Both must be kept up to date separately.
void TestCliWrite::sendWithAndWithoutUndocumented_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exchanges");
    QTest::addColumn<int>("at103");
    QTest::addColumn<int>("verified");
    QTest::newRow("without") << QStringList{} << 35 << 1 << 34;
    QTest::newRow("with --undocumented") << QStringList{"--undocumented"} << 43 << 9 << 38;
}

// Sends a file that sets 103, then runs verify with the same options on the same keypad. The
// exchange count is checked before verify runs, because verify adds requests of its own.
void TestCliWrite::sendWithAndWithoutUndocumented()
{
    QFETCH(QStringList, options);
    QFETCH(int, exchanges);
    QFETCH(int, at103);
    QFETCH(int, verified);
    auto keypad = startKeypad();
    QVERIFY(keypad);
    const QString file =
        write("undocumented.ktx_qz", settingsFile("Memory000 = 5\nMemory103 = 9\n"));
    // Both switches keep other traffic out of the count: a backup would read the keypad before the
    // send, and the read-back would read it afterwards.
    const CliRun send = runCli(
        QStringList{"send", "--no-backup", "--no-verify", "--port", keypad->portPath(), file} +
        options);
    QCOMPARE(send.exitCode, 0);
    QCOMPARE(int(keypad->exchanges().size()), exchanges);
    QCOMPARE(int(keypad->memory()[0]), 5);
    // The file asks for 9 in both rows. Without the option the keypad must end up with 1 here, so
    // the line in the file has no effect on it.
    QCOMPARE(int(keypad->memory()[103]), at103);

    // Verify compares what send with the same options writes.
    const CliRun verify =
        runCli(QStringList{"verify", "--port", keypad->portPath(), file} + options);
    QCOMPARE(verify.exitCode, 0);
    QVERIFY2(verify.err.contains(QStringLiteral("(%1 locations compared)").arg(verified)),
             qPrintable(verify.err));
}

// A row picks the command, the simulator's faults, the signal and the moment it goes out. The
// moments lie well inside the run: after 10 requests a send has made its getrev and nine of 34
// setmem, so there is still work left to interrupt.
void TestCliWrite::interruption_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("after"); // the requests the keypad has had when the signal goes

    QTest::addColumn<bool>("backup");

    QTest::newRow("send, Ctrl-C") << "send" << QStringList{} << int(SIGINT) << 10 << false;
    QTest::newRow("send, SIGTERM") << "send" << QStringList{} << int(SIGTERM) << 20 << false;
    QTest::newRow("send, Ctrl-C while backing up")
        << "send" << QStringList{} << int(SIGINT) << 10 << true;
    QTest::newRow("get, Ctrl-C") << "get" << QStringList{} << int(SIGINT) << 12 << false;
    // The reply to request 1 is held back for 300 ms, so the signal arrives after the reset has
    // gone out and before its answer is in.
    QTest::newRow("reset, Ctrl-C while the keypad takes its time")
        << "reset" << QStringList{"late@1:300"} << int(SIGINT) << 1 << false;
    QTest::newRow("reset, Ctrl-C while backing up")
        << "reset" << QStringList{} << int(SIGINT) << 10 << true;
}

// Starts the tool, waits until the keypad has had the row's number of requests, sends the signal,
// and then works out from the recorded exchanges how far the tool must say it got. The four
// outcomes differ: a backup cut short, a send half done, a get abandoned, and a reset that can no
// longer be called back.
void TestCliWrite::interruption()
{
    QFETCH(QString, command);
    QFETCH(QStringList, faults);
    QFETCH(int, signal);
    QFETCH(int, after);
    QFETCH(bool, backup);
    // Earlier tests may have left backups in the shared home, so the check further down is for an
    // unchanged list and not for an empty one.
    const QStringList backupsBefore = backups();
    sim::SimulatorOptions options;
    options.pace = true; // about 18 ms a setmem exchange: time to interrupt one
    const Image pattern = programmedPattern();
    auto keypad = startKeypad(pattern, faults, options);
    QVERIFY(keypad);
    const QString defaults = write("defaults.ktx_qz", settingsFile(""));
    const QByteArray kept = settingsFile("Memory006 = 30\n");
    // The output file exists beforehand with known contents, so a get that truncated or replaced
    // it before it had read everything would be noticed.
    const QString out = write("interrupted-get.ktx_qz", kept);

    QStringList arguments{command, "--port", keypad->portPath()};
    // The get rows have backup set to false as well, but the switch is passed only to the commands
    // that write.
    if (!backup && command != "get")
        arguments << "--no-backup";
    // With the read-back off, and the backup too where the row says so, what follows the getrev is
    // setmem requests only, which lets the exchange count stand for locations written.
    if (command == "send")
        arguments << "--no-verify" << defaults;
    if (command == "get")
        arguments << "-o" << out;
    QProcess process;
    // As from a terminal, even when the test itself runs where Ctrl-C is ignored (a
    // background job of a script): an ignored signal stays ignored in the tool.
    process.setChildProcessModifier([] {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
    });
    process.start(QStringLiteral(KTXQZ_CLI_PATH), arguments);
    QVERIFY(process.waitForStarted());
    // Waiting on the simulator's count instead of a fixed delay ties the signal to the progress of
    // the exchange, however slowly the tool starts.
    QTRY_VERIFY_WITH_TIMEOUT(keypad->requestCount() >= after, 10000);
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(10000));
    // A process killed by the signal would be reported as CrashExit. NormalExit shows that the
    // tool handled it and ended by itself. The code is 130, that is 128 plus SIGINT's 2, and the
    // SIGTERM row expects it too.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.readAllStandardOutput(), QByteArray());

    // The exchange in flight was finished: every request had its reply.
    const std::vector<sim::Exchange> exchanges = keypad->exchanges();
    QVERIFY(!exchanges.empty());
    QVERIFY(!exchanges.back().reply.isEmpty());
    // With ten exchanges recorded, for instance, this gives 9: nine locations read or written. A
    // reset without a backup has no getrev, so its branch looks at the number of exchanges
    // instead.
    const int done = int(exchanges.size()) - 1; // after the getrev
    const QList<int> present = presentLocations();
    if (backup) {
        // Strict bounds: at 0 or 38 the signal would have missed the middle of the reading, and
        // the row would prove nothing about an interruption there.
        QVERIFY2(done > 0 && done < 38, qPrintable(err));
        QCOMPARE(err, QStringLiteral("Interrupted: %1 of 38 locations read; nothing was written.\n")
                          .arg(done));
        QCOMPARE(keypad->memory(), pattern);
        // A backup that was only partly read must not enter the history, where it could be taken
        // for a full one.
        QCOMPARE(backups(), backupsBefore);
    } else if (command == "send") {
        QVERIFY2(done > 0 && done < 34, qPrintable(err));
        QCOMPARE(err, QStringLiteral("Interrupted: %1 of 34 locations written; the keypad now "
                                     "holds a mix of old and new values.\n")
                          .arg(done));
        // Locations are written in ascending order, so the count alone tells where new values end.
        // With done at 9, the first nine present locations hold the file's defaults and the tenth
        // onwards still hold the pattern.
        for (int j = 0; j < present.size(); ++j) {
            const auto i = std::size_t(present[j]);
            QCOMPARE(keypad->memory()[i], j < done ? DefaultImage[i] : pattern[i]);
        }
    } else if (command == "get") {
        QVERIFY2(done > 0 && done < 38, qPrintable(err));
        QCOMPARE(err, QStringLiteral("Interrupted: %1 of 38 locations read; nothing was written "
                                     "and no file changed.\n")
                          .arg(done));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kept);
        QCOMPARE(keypad->memory(), pattern);
    } else {
        // Once the request is out the keypad carries it out, so the tool must report the reset as
        // done, although it still exits with 130.
        QCOMPARE(err, "Interrupted: the reset had been sent; the keypad now holds its factory "
                      "defaults.\n");
        QCOMPARE(int(exchanges.size()), 1);
        QCOMPARE(keypad->memory(), DefaultImage);
    }
    // The port was closed: another program can open it.
    QSerialPort probe(keypad->portPath());
    QVERIFY(probe.open(QIODevice::ReadWrite));
}

// The image a settings file loads to, at the locations a keypad has.
static Image loadedImage(const QString& file)
{
    // The order matters: defaults first, so that locations the file leaves out have a known value,
    // then the custom preamble, which has to be on offer before the file that may select it is
    // loaded.
    HeadlessControls controls;
    SettingsModel model(controls);
    model.ResetToDefaults();
    model.offerCustomPreamble();
    const auto report = loadSettingsFile(file, model);
    // A file that cannot be loaded or lacks the header gives Image{} and not the model's defaults,
    // which could pass for the file's contents.
    return report && report->headerFound ? model.MemoryImage() : Image{};
}

// Sends with backup and read-back left on, then follows the one write through its traces: the
// history file, the messages, the audit entry and both forms of the log command.
void TestCliWrite::sendKeepsBackupAndAuditLine()
{
    const Image previous = programmedPattern();
    auto keypad = startKeypad(previous);
    QVERIFY(keypad);
    const QString file = write("backed-up.ktx_qz", settingsFile("Memory024 = 26\n"));
    const QStringList before = backups();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A fixed name makes the user in the audit entry predictable, whoever runs the test.
    environment.insert("USER", "ann");
    const CliRun send = runCli({"send", "--port", keypad->portPath(), file}, {}, environment);
    QCOMPARE(send.exitCode, 0);
    QCOMPARE(send.out, QByteArray());
    // One new history file, named by time and series, holding what the keypad held.
    const QStringList after = backups();
    QCOMPARE(after.size(), before.size() + 1);
    // Taking the last name as the new backup relies on backups() listing the newest file last.
    const QString backup = QDir(m_home.backupsFolder()).filePath(after.last());
    QVERIFY2(after.last().endsWith("Z_1a.ktx_qz"), qPrintable(after.last()));
    QVERIFY(samePresent(loadedImage(backup), previous));
    QVERIFY2(send.err.startsWith("Backed up the QZ keypad on " + keypad->portPath() + " to " +
                                 backup + ".\n"),
             qPrintable(send.err));
    QVERIFY2(send.err.endsWith("(34 locations compared).\n"), qPrintable(send.err));

    const QJsonObject entry = lastAuditEntry();
    QCOMPARE(entry.value("action").toString(), "send");
    QCOMPARE(entry.value("result").toString(), "ok");
    QCOMPARE(entry.value("program").toString(), "ktx-qz-cli");
    QCOMPARE(entry.value("user").toString(), "ann");
    QCOMPARE(entry.value("port").toString(), keypad->portPath());
    QCOMPARE(entry.value("series").toString(), "1a");
    QCOMPARE(entry.value("file").toString(), file);
    QCOMPARE(entry.value("backup").toString(), backup);
    QVERIFY2(QDateTime::fromString(entry.value("time").toString(), Qt::ISODateWithMs).isValid(),
             qPrintable(entry.value("time").toString()));
    // The ISO parser also accepts a time without an offset, so the pattern separately demands one
    // at the end, such as +02:00.
    QVERIFY2(entry.value("time").toString().contains(QRegularExpression("[+-]\\d\\d:\\d\\d$")),
             qPrintable(entry.value("time").toString()));
    // Every location of the file's defaults changed the programmed keypad; 024 among them.
    const QJsonArray changes = entry.value("changes").toArray();
    QVERIFY(changes.size() > 1);
    // Without this flag the loop would pass silently if no change named location 024.
    bool seen = false;
    for (const QJsonValue& change : changes)
        if (change.toObject().value("location") == "024") {
            QCOMPARE(change.toObject().value("old").toString(), QString::number(previous[24]));
            QCOMPARE(change.toObject().value("new").toString(), "26");
            QCOMPARE(change.toObject().value("caption").toString(), "No. Bits in Site Code");
            seen = true;
        }
    QVERIFY(seen);

    // log shows it readably: the entry's head line and its changes.
    const CliRun log = runCli({"log"});
    QCOMPARE(log.exitCode, 0);
    QVERIFY2(log.out.contains(" send ok by ann on "), log.out.constData());
    QVERIFY2(log.out.contains("  024 No. Bits in Site Code: " + QByteArray::number(previous[24]) +
                              " -> 26\n"),
             log.out.constData());
    const CliRun json = runCli({"log", "--json"});
    QCOMPARE(json.exitCode, 0);
    QFile raw(m_home.auditLog());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The JSON form is the log file byte for byte, which also means that running log adds no entry
    // of its own.
    QCOMPARE(json.out, raw.readAll());
}

// SIGKILL cannot be caught, so the tool gets no chance to record how the write ended. What remains
// is the entry made before the end, with the result "started", and log has to present that as
// unfinished.
void TestCliWrite::killedWriteIsUnfinished()
{
    sim::SimulatorOptions options;
    options.pace = true;
    auto keypad = startKeypad(programmedPattern(), {}, options);
    QVERIFY(keypad);
    const QString file = write("killed.ktx_qz", settingsFile(""));
    QProcess process;
    process.start(QStringLiteral(KTXQZ_CLI_PATH),
                  {"send", "--no-backup", "--port", keypad->portPath(), file});
    QVERIFY(process.waitForStarted());
    // Ten requests are the getrev and nine setmem. The 25 still to come take about 450 ms at 18 ms
    // each, which leaves time for the kill to land during the write.
    QTRY_VERIFY_WITH_TIMEOUT(keypad->requestCount() >= 10, 10000);
    QCOMPARE(::kill(pid_t(process.processId()), SIGKILL), 0);
    QVERIFY(process.waitForFinished(10000));
    const CliRun log = runCli({"log"});
    QCOMPARE(log.exitCode, 0);
    // The trailing newline is trimmed first; otherwise the last element of the split would be
    // empty.
    const QList<QByteArray> lines = log.out.trimmed().split('\n');
    QVERIFY2(lines.last().contains(" send unfinished: the program ended during this write"),
             log.out.constData());
    QCOMPARE(lastAuditEntry().value("result").toString(), "started");
}

void TestCliWrite::interruptedBeforeTheFirstExchange_data()
{
    QTest::addColumn<QString>("waitsOn");
    QTest::newRow("reading FILE from a FIFO") << "fifo";
    QTest::newRow("looking for the keypad") << "probe";
}

// Interrupts a send that is still waiting, either for its input file or for a keypad to answer,
// and expects the same exit code as for an interrupted write but no setmem on the line.
void TestCliWrite::interruptedBeforeTheFirstExchange()
{
    QFETCH(QString, waitsOn);
    // The keypad answers its first request only after 5 s: the search is still waiting.
    auto keypad =
        startKeypad(DefaultImage, waitsOn == "probe" ? QStringList{"late@1:5000"} : QStringList{});
    QVERIFY(keypad);
    const QString fifo = path("never-written.fifo");
    // Both rows use the same path, and mkfifo fails if something is already there.
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString file = write("never-sent.ktx_qz", settingsFile("Memory006 = 30\n"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KTXQZ_PORTS", keypad->portPath());
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
    process.start(QStringLiteral(KTXQZ_CLI_PATH),
                  waitsOn == "fifo" ? QStringList{"send", "--port", keypad->portPath(), fifo}
                                    : QStringList{"send", "--port", "auto", file});
    QVERIFY(process.waitForStarted());
    // The signal goes once the tool is visibly waiting: at the keypad's first request, or on
    // the FIFO, which a writer can open only once the tool has opened it for reading. The
    // write end stays open, so the tool then waits in its read until the signal comes.
    int writer = -1;
    // The check macros return from the function on failure, so the descriptor is closed by a guard
    // and not by a line at the end.
    const auto closeWriter = qScopeGuard([&writer] {
        if (writer >= 0)
            ::close(writer);
    });
    if (waitsOn == "probe")
        QTRY_VERIFY_WITH_TIMEOUT(keypad->requestCount() >= 1, 10000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(
            (writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK)) >= 0,
            10000);
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    // Ended by the interruption, well before the keypad's late answer would have come.
    QVERIFY(process.waitForFinished(4000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains("nothing was written"), qPrintable(err));
    // The probe row does leave a request in the record, so the check is for setmem only and not
    // for an empty list.
    for (const sim::Exchange& exchange : keypad->exchanges())
        QVERIFY(!exchange.request.contains(framedText("setmem")));
}

void TestCliWrite::verifyCatchesAForgottenWrite_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("before"); // requests before the send's getrev
    QTest::newRow("without backup") << QStringList{"--no-backup"} << 0;
    // A backup takes 39 requests: its getrev and 38 reads.
    QTest::newRow("after a backup") << QStringList{} << 39;
}

// Makes the simulator drop exactly one write and expects the read-back to name that location and
// no other.
void TestCliWrite::verifyCatchesAForgottenWrite()
{
    QFETCH(QStringList, options);
    QFETCH(int, before);
    // The send's getrev, then one setmem a location in ascending order.
    const int write024 = before + 2 + int(presentLocations().indexOf(24));
    auto keypad = startKeypad(DefaultImage, {QStringLiteral("forget@%1").arg(write024)});
    QVERIFY(keypad);
    const QString file = write("forgotten.ktx_qz", settingsFile("Memory024 = 26\nMemory025 = 9\n"));
    const CliRun send = runCli(QStringList{"send", "--port", keypad->portPath(), file} + options);
    QCOMPARE(send.exitCode, 4);
    QCOMPARE(send.out, QByteArray("024: file 26 keypad 8 (No. Bits in Site Code)\n"));
    QVERIFY2(send.err.contains("differs from " + file + " at 1 of 34 locations\n"),
             qPrintable(send.err));
    // The write after the forgotten one still arrived, so one lost location does not end the send.
    QCOMPARE(int(keypad->memory()[25]), 9);
    // The audit line says the verification failed, where, and after a backup what the keypad
    // now holds.
    const QJsonObject entry = lastAuditEntry();
    QCOMPARE(entry.value("result").toString(), "verify_failed");
    QCOMPARE(entry.value("differing").toArray().size(), 1);
    QCOMPARE(entry.value("differing").toArray().at(0).toObject().value("location").toString(),
             "024");
    // A list of changes needs the old values, which only the row with a backup has read.
    QCOMPARE(entry.contains("changes"), before > 0);
    if (before > 0) {
        const QJsonArray changes = entry.value("changes").toArray();
        // Only 025 changed: the keypad started with the defaults, the file repeats them elsewhere,
        // and 024 kept its old 8 because its write was dropped.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).toObject().value("location").toString(), "025");
    }
    // Without the read-back the send believes the keypad.
    keypad->setMemory(DefaultImage);
    const CliRun unchecked =
        runCli(QStringList{"send", "--no-verify", "--quiet", "--port", keypad->portPath(), file} +
               options);
    QCOMPARE(unchecked.exitCode, 0);
}

// The audit log is a record and not a condition: the send must go through, exit with 0 and merely
// warn, even under --quiet.
void TestCliWrite::unwritableAuditLogStopsNoWrite()
{
    auto keypad = startKeypad();
    QVERIFY(keypad);
    const QString file = write("unlogged.ktx_qz", settingsFile("Memory006 = 30\n"));
    // Earlier tests have left a log file, and a folder cannot be made under the same name. A
    // folder blocks writing for root as well, which file permissions would not.
    QFile::remove(m_home.auditLog());
    QVERIFY(QDir().mkpath(m_home.auditLog())); // a folder where the log belongs
    // Later tests read the log, so the folder has to go even if a check below fails.
    const auto restore = qScopeGuard([this] { QDir(m_home.auditLog()).removeRecursively(); });
    const CliRun send = runCli({"send", "--quiet", "--port", keypad->portPath(), file});
    QCOMPARE(send.exitCode, 0);
    QCOMPARE(int(keypad->memory()[6]), 30);
    QVERIFY2(send.err.startsWith("ktx-qz-cli: the audit log could not be written: "),
             qPrintable(send.err));
}

void TestCliWrite::lineDropsWithAWriteInFlight_data()
{
    QTest::addColumn<QString>("fault");
    // Request 1 is the getrev; request 11 the tenth setmem, which the keypad takes.
    QTest::newRow("the line hangs up before the reply") << "hangup@11";
    QTest::newRow("the reply is lost") << "silent@11";
}

// Loses the line at a point where the keypad has already stored a value the tool never saw
// confirmed. The tool must count only the confirmed ones and admit the doubt about the next.
void TestCliWrite::lineDropsWithAWriteInFlight()
{
    QFETCH(QString, fault);
    const Image pattern = programmedPattern();
    auto keypad = startKeypad(pattern, {fault});
    QVERIFY(keypad);
    const QString defaults = write("in-flight.ktx_qz", settingsFile(""));
    const CliRun run = runCli(
        {"send", "--quiet", "--no-backup", "--no-verify", "--port", keypad->portPath(), defaults});
    QCOMPARE(run.exitCode, 3);
    // The keypad took the tenth location; only nine were confirmed, and the tool says it cannot
    // know about the tenth.
    const QList<int> present = presentLocations();
    // Ten locations are checked although nine are reported: request 11 is the getrev plus ten
    // setmem, and the tenth did reach the memory.
    for (int j = 0; j < 10; ++j)
        QCOMPARE(keypad->memory()[std::size_t(present[j])], DefaultImage[std::size_t(present[j])]);
    QVERIFY2(run.err.contains("holds a mix of old and new values (9 of 34 locations confirmed; "
                              "the next location may also have been written)"),
             qPrintable(run.err));
    QVERIFY(!run.err.contains("old values."));
    const QJsonObject entry = lastAuditEntry();
    QCOMPARE(entry.value("result").toString(), "failed");
    // The entry keeps the certain and the uncertain apart: 9 written counts confirmed replies, and
    // in_flight marks the one that may have been stored besides.
    QCOMPARE(entry.value("written").toInt(), 9);
    QCOMPARE(entry.value("due").toInt(), 34);
    QCOMPARE(entry.value("in_flight").toBool(), true);
    const CliRun log = runCli({"log"});
    QVERIFY2(log.out.contains("after 9 of 34 locations confirmed; the next location may also "
                              "have been written"),
             log.out.constData());
}

void TestCliWrite::fullDiskStopsTheWrite_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("send") << "send";
    QTest::newRow("reset") << "reset";
}

// Checks that a write depends on its backup: if the history file cannot be stored, neither send
// nor reset may change the keypad.
void TestCliWrite::fullDiskStopsTheWrite()
{
    QFETCH(QString, command);
    // The backups folder on a small file system of its own, filled up.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString data = path("full-" + command);
    // Set only in the child's environment, so the other tests' home stays as it is. The folder
    // below has to match the place where the tool keeps its backups, or the full disk would not be
    // hit.
    environment.insert("XDG_DATA_HOME", data);
    const QString folder = data + "/Vantrel/KTX-QZ/backups";
    QVERIFY(QDir().mkpath(folder));
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("a small tmpfs cannot be mounted here (the test needs root and a kernel that "
              "allows it)");
    // Set up right after the mount, so that a failing check or an early return still removes it.
    // MNT_DETACH lets the unmount succeed even while something holds a file open there.
    const auto unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); });
    QFile filler(folder + "/filler");
    // Unbuffered, so each write goes straight to the file system and its result tells when space
    // has run out. At 64 KiB, that is after at most 16 chunks of 4096 bytes.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray chunk(4096, 'x');
    while (filler.write(chunk) == chunk.size()) {
    }
    filler.close();

    const Image pattern = programmedPattern();
    auto keypad = startKeypad(pattern);
    QVERIFY(keypad);
    QStringList arguments{command, "--port", keypad->portPath()};
    if (command == "send")
        arguments << write("full.ktx_qz", settingsFile(""));
    const CliRun run = runCli(arguments, {}, environment);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("the backup could not be kept, so nothing was written") &&
                 run.err.contains("No space left on device") && !run.err.contains("Backed up"),
             qPrintable(run.err));
    QCOMPARE(keypad->memory(), pattern);
    // No empty backup left behind: only the filler is there.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"filler"});
}

// No display is needed: this main sets up a QCoreApplication only, which is enough for processes,
// files and serial ports.
QTEST_GUILESS_MAIN(TestCliWrite)
#include "tst_cli_write.moc"
