// ktx-qz-cli's reads against keypad simulators on pseudo-terminals: series, get and verify,
// the round trip of a keypad's settings to another, where get writes (devices, FIFOs, sockets,
// folders), its progress bar, and the results given as JSON.
#include "cli/cli_progress.h"
#include "cli_fixture.h"
#include "file_nodes.h"
#include "history/history.h"
#include "keypad_fixture.h"
#include "link/transactions.h"
#include "model/binding.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <signal.h>

using namespace ktxqz;

// Each test starts its own simulated keypads, runs the command-line tool as a separate process
// against their port paths, and compares exit code, both output streams, files and the keypad's
// memory or request count with exact expectations. The progress bar is the exception: it is driven
// in this process over a keypad fixture. The home and work folders come from the base class and
// are shared by the tests, so kept backups add up from one test to the next and are counted
// relative to a starting number. Slots ending in _data supply the rows for the slot of the same
// name.
class TestCliRead : public QObject, private CliFolders {
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTripBetweenTwoKeypads();
    void keypadWithoutLocations();
    void writesIntoNodes_data();
    void writesIntoNodes();
    void fifoWithoutReaderIsInterrupted_data();
    void fifoWithoutReaderIsInterrupted();
    void jsonResults();
    void progressBarOnATerminal();
};

// Qt Test runs no test function after a failure here, so the tests can take both folders for
// granted.
void TestCliRead::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
}

// Carries a pattern from one keypad through a file into another, then changes one location behind
// the tool's back to see that verify reports exactly that one. Every command passes
// --undocumented, which is why 38 locations take part; without it a comparison covers 34.
void TestCliRead::roundTripBetweenTwoKeypads()
{
    const Image pattern = programmedPattern();
    // The second keypad starts with DefaultImage. A location where the pattern equalled the
    // default would look correctly sent even if it had never been written.
    for (int i : presentLocations())
        QVERIFY2(pattern[std::size_t(i)] != DefaultImage[std::size_t(i)],
                 qPrintable(locationText(i)));
    auto first = startKeypad(pattern);
    auto second = startKeypad();
    QVERIFY(first && second);

    // Read the first keypad into a file, and again to standard output: the same bytes.
    const QString file = path("site.ktx_qz");
    // With -o the settings go to the file alone: standard output stays empty and the summary goes
    // to standard error, so the two never mix.
    const CliRun get = runCli({"get", "--port", first->portPath(), "--undocumented", "-o", file});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.out, QByteArray());
    QCOMPARE(get.err, "Read 38 locations from the QZ keypad on " + first->portPath() + " into " +
                          file + ".\n");
    // Without -o the settings themselves are the standard output; --quiet drops the summary that
    // would otherwise be on standard error.
    const CliRun toStandardOutput =
        runCli({"get", "--port", first->portPath(), "--undocumented", "--quiet"});
    QCOMPARE(toStandardOutput.exitCode, 0);
    QCOMPARE(toStandardOutput.err, QString());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(toStandardOutput.out, written.readAll());
    // Both reads are kept in the history, as the window keeps its Gets.
    QFile kept(QDir(m_home.backupsFolder()).filePath(backups().last()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // A prefix check, so the kept file may carry more after the settings.
    QVERIFY(kept.readAll().startsWith(imageSettingsBytes(pattern)));

    // Send it to the second and read it back: what the first holds is now in the second.
    const CliRun send =
        runCli({"send", "--port", second->portPath(), "--undocumented", "--verify", file});
    QCOMPARE(send.exitCode, 0);
    QCOMPARE(send.out, QByteArray());
    QVERIFY2(send.err.contains("(38 locations compared)"), qPrintable(send.err));
    // A full read is 39 exchanges: one for the revision and one for each of the 38 locations. The
    // three phases add up to 121, so a skipped backup or read-back would show here even with the
    // memory right.
    QCOMPARE(second->exchanges().size(), std::size_t(39 + 43 + 39)); // backup, send, read-back
    const Image sent = second->memory();
    for (int i : presentLocations())
        QVERIFY2(sent[std::size_t(i)] == pattern[std::size_t(i)], qPrintable(locationText(i)));

    // Verify alone writes nothing and finds nothing; then the keypad changes a location.
    QCOMPARE(runCli({"verify", "--port", second->portPath(), "--undocumented", file}).exitCode, 0);
    // Location 024 holds 10 after the send, as in the file; setting it to 9 directly in the
    // simulator gives verify a single known difference.
    Image changed = sent;
    changed[24] = 9;
    second->setMemory(changed);
    const auto before = second->exchanges().size();
    const CliRun verify = runCli({"verify", "--port", second->portPath(), "--undocumented", file});
    // Exit code 4 stands for a completed comparison that found differences. The differing
    // locations go to standard output and the summary to standard error.
    QCOMPARE(verify.exitCode, 4);
    QCOMPARE(verify.out, QByteArray("024: file 10 keypad 9 (No. Bits in Site Code)\n"));
    QCOMPARE(verify.err, "ktx-qz-cli: the QZ keypad on " + second->portPath() + " differs from " +
                             file + " at 1 of 38 locations\n");
    // Exactly one more full read and an unchanged memory together show that verify neither wrote
    // nor corrected the location.
    QCOMPARE(second->exchanges().size(), before + 39);
    QCOMPARE(second->memory(), changed);
}

// Runs the reading and writing commands against a keypad whose revision leaves nothing to
// transfer. Each must stop after the revision request with exit code 3 and the same message,
// leaving the output file and the keypad as they were.
void TestCliRead::keypadWithoutLocations()
{
    // A keypad reporting a revision below "a" has no location: nothing read is no success.
    sim::SimulatorOptions options;
    // The backquote is the character just before 'a' in ASCII, so it is the nearest revision below
    // the first one that has locations.
    options.revision = '`';
    auto keypad = startKeypad(programmedPattern(), {}, options);
    QVERIFY(keypad);
    const QByteArray kept = settingsFile("Memory006 = 30\n");
    const QString file = write("kept.ktx_qz", kept);
    const QString message = "ktx-qz-cli: the QZ keypad on " + keypad->portPath() +
                            " reported revision `, which has no locations: no location was read "
                            "or written\n";
    // The first command names an existing file as its output: it must not be emptied or replaced
    // when there is nothing to put in it.
    const QList<QStringList> commands{{"get", "-o", file},
                                      {"get"},
                                      {"send", "--verify", "--undocumented", file},
                                      {"verify", file}};
    for (const QStringList& command : commands) {
        const CliRun run = runCli(command + QStringList{"--port", keypad->portPath()});
        QVERIFY2(run.exitCode == 3, qPrintable(command.join(' ')));
        QCOMPARE(run.err, message);
        QCOMPARE(run.out, QByteArray());
    }
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), kept);
    QCOMPARE(keypad->memory(), programmedPattern());
    // Four commands give four requests; a fifth would mean that one of them went on after learning
    // the revision.
    QCOMPARE(keypad->requestCount(), int(commands.size())); // one getrev each
}

// Crosses two commands with four kinds of node, eight rows in all. Nodes that accept bytes expect
// exit code 0 and no message; a socket or folder expects 2 and a message in which NODE stands for
// the path, known only once the test has its folder.
void TestCliRead::writesIntoNodes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    for (const char* command : {"get", "print"}) {
        const QString c = QString::fromLatin1(command);
        QTest::addRow("%s, character device", command) << c << "device" << 0 << "";
        QTest::addRow("%s, FIFO", command) << c << "FIFO" << 0 << "";
        QTest::addRow("%s, socket", command)
            << c << "socket" << 2
            << "ktx-qz-cli: Error opening file for writing: NODE: it is a socket, not a file\n";
        QTest::addRow("%s, folder", command)
            << c << "folder" << 2
            << "ktx-qz-cli: Error opening file for writing: NODE: it is a folder, not a file\n";
    }
}

// Puts a node of the row's kind at the output path, runs the command, and checks that the node is
// still of that kind. Output written to a new file and renamed over the path would succeed but
// turn a device or FIFO into a regular file.
void TestCliRead::writesIntoNodes()
{
    QFETCH(QString, command);
    QFETCH(QString, node);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("out");
    // Declared outside the branches so that the bound socket and the FIFO's reader live until the
    // command has finished and the results are checked.
    std::unique_ptr<nodes::Socket> socket;
    std::unique_ptr<nodes::FifoReader> reader;
    nodes::Kind kind = nodes::Kind::Regular;
    if (node == "device") {
        QVERIFY(nodes::makeNullDevice(target));
        kind = nodes::Kind::CharacterDevice;
    } else if (node == "FIFO") {
        QVERIFY(nodes::makeFifo(target));
        // The reader has to exist before the command starts, since opening a FIFO for writing
        // waits until there is one.
        reader = std::make_unique<nodes::FifoReader>(target);
        kind = nodes::Kind::Fifo;
    } else if (node == "socket") {
        socket = std::make_unique<nodes::Socket>(target);
        QVERIFY(socket->isBound());
        kind = nodes::Kind::Socket;
    } else {
        QVERIFY(QDir().mkpath(target));
        kind = nodes::Kind::Directory;
    }

    auto keypad = startKeypad();
    QVERIFY(keypad);
    const QStringList arguments =
        command == "get" ? QStringList{"get", "--quiet", "--port", keypad->portPath(), "-o", target}
                         : QStringList{"print", "--quiet", "--pdf", target};
    const CliRun run = runCliFor(30, arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, QString(message).replace("NODE", target));
    QCOMPARE(int(nodes::kindOf(target)), int(kind));
    if (reader) {
        const QByteArray written = reader->bytes();
        // The start of the content is enough to tell that the right output came through the FIFO:
        // the settings header for get, a PDF signature for print.
        QVERIFY2(written.startsWith(command == "get" ? "[QZ keypad SETTINGS FILES]\n" : "%PDF-"),
                 written.left(40).constData());
    }
    // The target must be the only entry, so no temporary file is left beside it. QDir::System is
    // needed because Qt lists FIFOs, sockets and devices only with that filter.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"out"});
}

void TestCliRead::fifoWithoutReaderIsInterrupted_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// Interrupts a get that is blocked on its output, after the keypad has been read. The tool must
// end by itself with exit code 2 and its message, leaving the FIFO in place.
void TestCliRead::fifoWithoutReaderIsInterrupted()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("out");
    QVERIFY(nodes::makeFifo(target));
    auto keypad = startKeypad();
    QVERIFY(keypad);
    // Earlier tests have left backups in the shared history, so the wait below looks for one more
    // than this number.
    const int backupsBefore = int(backups().size());

    QProcess process;
    // Runs in the child between fork and exec. A signal ignored by the test's parent stays ignored
    // across exec, so the default action is restored to let the interruption reach the tool.
    process.setChildProcessModifier([] {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
    });
    process.start(QStringLiteral(KTXQZ_CLI_PATH),
                  {"get", "--quiet", "--port", keypad->portPath(), "-o", target});
    QVERIFY(process.waitForStarted());
    // The read is complete and kept in the history just before the output is opened: from
    // then on the tool waits for a reader of the FIFO that never comes.
    QTRY_VERIFY_WITH_TIMEOUT(int(backups().size()) == backupsBefore + 1, 30000);
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    // Ended by the interruption, seen at the next try of the open (every 50 ms); the loose
    // bound only keeps a tool that waits for ever from hanging the test.
    QVERIFY(process.waitForFinished(20000));
    // NormalExit means the tool caught the signal and returned; death by the signal itself would
    // be reported as CrashExit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             "Interrupted while waiting for a reader of " + target + "; nothing was written.\n");
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(int(nodes::kindOf(target)), int(nodes::Kind::Fifo));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"out"});
    QCOMPARE(keypad->memory(), DefaultImage);
}

// Reads a keypad with the bar drawing into a buffer in place of a terminal, then checks the raw
// characters, carriage returns included.
void TestCliRead::progressBarOnATerminal()
{
    KeypadFixture k;
    QVERIFY(k.start());
    QBuffer terminal;
    terminal.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the bar before the buffer is looked at, so anything it writes
        // on ending is included.
        cli::CliProgress progress(&terminal, "Reading");
        QCOMPARE(getSettings(k.line, progress).result, LinkError::None);
    }
    const QString drawn = QString::fromUtf8(terminal.data());
    // Each of the 38 steps drawn once, the last one full, then the line blanked.
    QCOMPARE(drawn.count("\rReading ["), 38);
    // Filled cells are rounded down: one step of 38 over 30 cells is 0.79 of a cell and draws
    // none.
    QVERIFY(drawn.contains("\rReading [..............................] 1/38"));
    QVERIFY(drawn.contains("\rReading [##############################] 38/38"));
    // Skips the five characters of the last "38/38", leaving what was written after the full bar:
    // a carriage return, spaces over the old text, and another carriage return.
    const QString last = drawn.mid(drawn.lastIndexOf("38/38") + 5);
    QCOMPARE(last, '\r' + QString(last.size() - 2, u' ') + '\r');
    // The comparison above takes its width from the text itself and would accept two bare carriage
    // returns; this makes sure that a whole line's width was blanked.
    QVERIFY(last.size() > 40);
}

// Gives the keypad two known differences from the file, at 005 and 024, and checks how series,
// verify and diff put their results into JSON.
void TestCliRead::jsonResults()
{
    Image memory = DefaultImage;
    memory[24] = 9;
    memory[5] = 202;
    auto keypad = startKeypad(memory);
    QVERIFY(keypad);
    const QString file = write("json.ktx_qz", settingsFile("Memory024 = 26\n"));
    // Output that is not exactly one valid JSON document gives an empty object, so stray text on
    // standard output fails the comparisons that follow.
    const auto object = [](const CliRun& run) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
        return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
    };

    const CliRun series = runCli({"series", "--json", "--port", keypad->portPath()});
    QCOMPARE(series.exitCode, 0);
    QCOMPARE(object(series),
             (QJsonObject{{"port", keypad->portPath()}, {"series", "1"}, {"revision", "a"}}));

    const CliRun verify =
        runCli({"verify", "--json", "--quiet", "--port", keypad->portPath(), file});
    QCOMPARE(verify.exitCode, 4);
    const QJsonObject verified = object(verify);
    // Without --undocumented only 34 of the 38 locations are compared.
    QCOMPARE(verified.value("compared").toInt(), 34);
    QCOMPARE(verified.value("file").toString(), file);
    // Verify gives the stored bytes, in order of location: 005 is 255 in the file by default and
    // 202 in the keypad.
    QCOMPARE(verified.value("differences").toArray(),
             (QJsonArray{QJsonObject{{"location", "005"},
                                     {"caption", "Force Delvo or Weigand mode"},
                                     {"file", 255},
                                     {"keypad", 202}},
                         QJsonObject{{"location", "024"},
                                     {"caption", "No. Bits in Site Code"},
                                     {"file", 26},
                                     {"keypad", 9}}}));

    // The two sides are given in order, so the file is "from" and the keypad is "to". Unlike
    // verify, diff exits with 0 although it finds differences.
    const CliRun diff = runCli({"diff", "--json", file, "keypad", "--port", keypad->portPath()});
    QCOMPARE(diff.exitCode, 0);
    const QJsonObject differences = object(diff);
    QCOMPARE(differences.value("from").toString(), file);
    QCOMPARE(differences.value("to").toString(), "keypad");
    // Diff gives meanings where verify gives bytes: at 005 the bytes 255 and 202 become choices 0
    // and 2 with their texts. Location 024 is a plain number, so it has no from_item or to_item.
    QCOMPARE(differences.value("differences").toArray(),
             (QJsonArray{QJsonObject{{"location", "005"},
                                     {"caption", "Force Delvo or Weigand mode"},
                                     {"from", "0 (Select via Pink Wire)"},
                                     {"to", "2 (Always in Weigand mode)"},
                                     {"from_item", 0},
                                     {"to_item", 2}},
                         QJsonObject{{"location", "024"},
                                     {"caption", "No. Bits in Site Code"},
                                     {"from", "26"},
                                     {"to", "9"}}}));
}

// Needs no display, as the application object is created without a GUI. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliRead)
#include "tst_cli_read.moc"
