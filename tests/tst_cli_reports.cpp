// ktx-qz-cli's reports on settings files, against keypad simulators on pseudo-terminals where
// a keypad is compared: diff of files, the keypad and the defaults, print to PDF, and the
// files it will not read (missing, endless, named in bytes that are not UTF-8).
#include "cli_fixture.h"
#include "file_nodes.h"
#include "files/settings_file.h"
#include "keypad_fixture.h"
#include "pdf_text.h"
#include "report/report.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace ktxqz;

// Runs the command-line tool and checks its exit code, output, error text and any file it makes.
// Most checks are tables: a row holds arguments and expected text with placeholders such as PORT,
// DIR, NODE or NAME, and the test body fills them in once the simulator's port and the temporary
// folder are known. Where a simulator runs, its record of exchanges or its memory shows whether
// the tool touched the keypad. Two tests also use the settings model within this process, so that
// the tool's output is held against what the library itself yields.
class TestCliReports : public QObject, private CliFolders {
    Q_OBJECT

private slots:
    void initTestCase();
    void fileFailures_data();
    void fileFailures();
    void endlessInputEnds_data();
    void endlessInputEnds();
    void fileNameThatIsNotUtf8();
    void diff_data();
    void diff();
    void diffWithKeypadAndDefaults();
    void printPdf();
};

// Qt Test runs this first and skips all the test functions when it fails, so the rest can rely on
// both temporary folders.
void TestCliReports::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
}

void TestCliReports::fileFailures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("exchanges");

    // The message is a beginning only: what follows the last colon is not compared.
    QTest::newRow("send, no such file")
        << QStringList{"send", "--port", "PORT", "DIR/missing.ktx_qz"} << QByteArray()
        << "ktx-qz-cli: Error opening file 'DIR/missing.ktx_qz' for reading: " << 0;
    QTest::newRow("verify, not a settings file")
        << QStringList{"verify", "--port", "PORT", "DIR/notes.txt"} << QByteArray()
        << "ktx-qz-cli: DIR/notes.txt is not a QZ keypad settings file: the header [QZ keypad "
           "SETTINGS FILES] is missing\n"
        << 0;
    QTest::newRow("send, nothing on standard input")
        << QStringList{"send", "--port", "PORT", "-"} << QByteArray()
        << "ktx-qz-cli: standard input is not a QZ keypad settings file" << 0;
    QTest::newRow("diff, a folder") << QStringList{"diff", "DIR"} << QByteArray()
                                    << "ktx-qz-cli: Error opening file 'DIR' for reading: " << 0;
    QTest::newRow("print, no such file")
        << QStringList{"print", "--quiet", "--pdf", "DIR/out.pdf", "DIR/missing.ktx_qz"}
        << QByteArray() << "ktx-qz-cli: Error opening file 'DIR/missing.ktx_qz' for reading: " << 0;
    // The one row with exchanges. The keypad is read although the output file then cannot be
    // opened, so the count is 39 and not 0.
    QTest::newRow("get, no such folder")
        << QStringList{"get", "--port", "PORT", "-o", "DIR/none/out.ktx_qz"} << QByteArray()
        << "ktx-qz-cli: Error opening file for writing: DIR/none/out.ktx_qz: " << 39;
    QTest::newRow("print, no such folder")
        << QStringList{"print", "--quiet", "--pdf", "DIR/none/out.pdf"} << QByteArray()
        << "ktx-qz-cli: Error opening file for writing: DIR/none/out.pdf: " << 0;
}

// A keypad is started for each row, also for those that name no port, so that "no exchanges" can
// be checked for all of them.
void TestCliReports::fileFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    QFETCH(int, exchanges);
    auto keypad = startKeypad();
    QVERIFY(keypad);
    // The line is a setting in the right form. Only the header is missing, so the refusal can come
    // from nothing else.
    write("notes.txt", "Memory006 = 30\n");
    // Replaces the text wherever it stands in an argument and minds the case: "DIR/notes.txt" gets
    // its folder, while "--port" stays as it is.
    arguments.replaceInStrings("PORT", keypad->portPath());
    arguments.replaceInStrings("DIR", m_dir.path());

    const CliRun run = runCli(arguments, input);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(QString(message).replace("DIR", m_dir.path())),
             qPrintable(run.err));
    QCOMPARE(int(keypad->exchanges().size()), exchanges);
    // The rows share m_dir, so a PDF left behind by the print row with a missing input would fail
    // the later rows too.
    QVERIFY(!QFile::exists(path("out.pdf")));
}

void TestCliReports::endlessInputEnds_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString notSettings = "ktx-qz-cli: NAME is not a QZ keypad settings file: the header "
                                "[QZ keypad SETTINGS FILES] is missing from its first 64 KiB\n";
    // Reached only by input that gets past the header check: a source of bare zeros is given up
    // after 64 KiB, long before this limit.
    const QString tooLarge =
        "ktx-qz-cli: NAME is larger than a settings file can be (over 256 MiB)\n";
    QTest::newRow("diff, zero device") << "device" << QStringList{"diff", "NODE"} << notSettings;
    QTest::newRow("send, zero device")
        << "device" << QStringList{"send", "--port", "PORT", "NODE"} << notSettings;
    QTest::newRow("diff, standard input from a zero device")
        << "standard input" << QStringList{"diff", "-"} << notSettings;
    QTest::newRow("diff, FIFO of zeros") << "FIFO" << QStringList{"diff", "NODE"} << notSettings;
    QTest::newRow("diff, FIFO with a header and then zeros without end")
        << "FIFO with header" << QStringList{"diff", "NODE"} << tooLarge;
}

// The source text picks both the node and the way it reaches the tool: "FIFO" at its start makes a
// FIFO, anything else a zero device, and "standard input" feeds that device to the tool instead of
// naming it.
void TestCliReports::endlessInputEnds()
{
    QFETCH(QString, source);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString node = dir.filePath("input");
    // Declared outside the branch so that it goes on writing while the tool runs, and after dir so
    // that it is destroyed before the folder holding its FIFO is removed.
    std::unique_ptr<nodes::EndlessFifoWriter> writer;
    if (source.startsWith("FIFO")) {
        QVERIFY(nodes::makeFifo(node));
        writer = std::make_unique<nodes::EndlessFifoWriter>(
            node, source.endsWith("header") ? settingsFile("Memory006 = 25\n") : QByteArray());
    } else {
        QVERIFY(nodes::makeZeroDevice(node));
    }
    auto keypad = startKeypad();
    QVERIFY(keypad);
    arguments.replaceInStrings("NODE", node);
    arguments.replaceInStrings("PORT", keypad->portPath());

    // In the standard input row the arguments hold "-" and no NODE, so this last parameter is the
    // device's only way in. The other rows pass an empty string.
    const CliRun run = runCliFor(30, arguments, source == "standard input" ? node : QString());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, QString(message).replace(
                          "NAME", source == "standard input" ? QString("standard input") : node));
    // A refused input must not leave part of a comparison on standard output.
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(int(keypad->exchanges().size()), 0);
}

void TestCliReports::fileNameThatIsNotUtf8()
{
    // A file named on a Latin-1 system: "café" with the single byte E9. The shell hands the
    // name over as its bytes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Built as bytes, since decoding the name to a QString would not keep a lone E9. The hex
    // escape ends at the dot, which is no hex digit; a letter from a to f there would be drawn
    // into it.
    const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xe9.ktx_qz";
    const QByteArray content = settingsFile("Memory006 = 45\n");
    // Qt cannot list or remove such a name: the test removes it itself.
    const auto removeRaw = qScopeGuard([&] { ::unlink(name.constData()); });
    // The guard above already stands, so the file goes even if a later check returns early. It was
    // declared after dir and so runs before dir's destructor, which then finds the folder empty.
    QVERIFY(nodes::writeRawFile(name, content));

    // The shell expands the pattern from its ASCII part, so the odd byte never passes through a
    // QString argument. With exec the tool takes the shell's place and the exit code is its own.
    const CliRun run =
        runCliFor(30, {}, {}, QStringLiteral("exec \"$0\" diff caf*.ktx_qz"), dir.path());
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, "Memory006 Key press timeout: 10 -> 45\n");
}

void TestCliReports::diff_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second"); // empty: against the factory defaults
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");

    // What the window saves right after it starts: 0 at 005 where the defaults hold 255, both
    // shown as "Select via Pink Wire", so no difference.
    HeadlessControls fresh;
    SettingsModel model(fresh);
    model.ResetToDefaults();
    QTest::newRow("the window's defaults")
        << writeSettings(fresh) << QByteArray() << QStringList{} << "";
    // The expected lines follow neither the file's order nor the numbers: 024 comes after 000 but
    // before 020-023. Memory025 = 99 and Memory010 = 3 give no line, and the pattern ff is shown
    // as FF without leading zeros.
    QTest::newRow("against the defaults")
        << settingsFile("Memory024 = 26\nMemory000 = 5\nMemory020-023 = 4660\n"
                        "Memory040-047 = ff\nMemory025 = 99\nMemory010 = 3\n")
        << QByteArray() << QStringList{}
        << "Memory000 Blue wire control: 1 (Green LED) -> 5 (Green LED + Buzzer)\n"
           "Memory024 No. Bits in Site Code: 8 -> 26\n"
           "Memory020-023 Site Code: 1 -> 4660\n"
           "Memory040-047 Default Custom Pattern: FFFFFFFFFFFFFFFF -> FF\n";
    // Memory103 stands in the second file alone and is not reported without --undocumented.
    QTest::newRow("two files")
        << settingsFile("Memory006 = 30\nMemory029 = 1\n")
        << settingsFile("Memory006 = 45\nMemory029 = 2\nMemory103 = 1\n") << QStringList{}
        << "Memory006 Key press timeout: 30 -> 45\n"
           "Memory029 Error Handling: 1 (Send 0) -> 2 (Don't send any code)\n";
    QTest::newRow("custom preamble, not offered")
        << settingsFile("Memory060 = 2\n") << QByteArray() << QStringList{} << "";
    QTest::newRow("custom preamble, --undocumented")
        << settingsFile("Memory060 = 2\n") << QByteArray() << QStringList{"--undocumented"}
        << "Memory060 Internal/External mode Delvo keypad: 0 (External) -> 2 (Custom "
           "Preamble)\n";
}

void TestCliReports::diff()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    QStringList arguments{"diff", write("first.ktx_qz", first)};
    // With one file named the tool compares it with the factory defaults, from default to file.
    if (!second.isEmpty())
        arguments << write("second.ktx_qz", second);
    const CliRun run = runCli(arguments + options);
    // Differences are no failure: the exit code is 0 with or without them, unlike that of the Unix
    // diff command.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), expected);
    QCOMPARE(run.err, QString());
}

void TestCliReports::printPdf()
{
    const QByteArray bytes = settingsFile("Memory002 = 6\nMemory040-047 = abc\n");
    const QString file = write("print.ktx_qz", bytes);
    const QString pdf = path("report.pdf");
    // No display at all: the tool finds a platform of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    const CliRun run = runCli({"print", "--pdf", pdf, file, "--quiet"}, {}, environment);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray());

    // The window's report of the same file, line for line, on one A4 page.
    HeadlessControls controls;
    SettingsModel model(controls);
    // The file names two settings only. The defaults must be in place before it is loaded, so that
    // the other lines of the report have their values.
    model.ResetToDefaults();
    loadSettings(QByteArrayView(bytes), model);
    QStringList expected = reportLines(controls);
    expected.removeAll(QString());
    QCOMPARE(pdf::textLines(pdf), expected);
    // Shows that the file's values are in the expected text, as two reports of plain defaults
    // would match as well. The pattern abc is printed in capitals.
    QVERIFY(expected.contains("Memory 002 = 6"));
    QVERIFY(expected.contains("Memory 040-047 = ABC"));
    QCOMPARE(pdf::info(pdf, "Pages"), "1");
    QCOMPARE(pdf::info(pdf, "Title"), "QZ keypad Settings");
    // A4 is 210 by 297 mm, which is 595.28 by 841.89 points, here in whole points.
    QCOMPARE(pdf::pageSize(pdf), QSizeF(595, 842));

    // The title stands 10 mm (28.35 points) from the paper's top and left edges.
    const QString boxes = pdf::run("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    // The pattern itself contains a parenthesis followed by a quote, which would end a plain raw
    // string, hence the delimiter "re".
    const QRegularExpression firstWord(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)")re");
    const auto match = firstWord.match(boxes);
    QVERIFY(match.hasMatch());
    QVERIFY2(qAbs(match.captured(1).toDouble() - 28.35) < 1.0, qPrintable(match.captured(1)));
    QVERIFY2(qAbs(match.captured(2).toDouble() - 28.35) < 2.0, qPrintable(match.captured(2)));
}

void TestCliReports::diffWithKeypadAndDefaults()
{
    Image memory = DefaultImage;
    memory[24] = 26; // as the file says
    // A setting the file leaves out counts as its default, so 006 is compared as 10 against 30,
    // while 024 is equal on both sides and gives no line.
    memory[6] = 30;  // not in the file
    // The report shows the choice and not the byte: 202 appears as 2.
    memory[5] = 202; // "Always in Weigand mode"
    auto keypad = startKeypad(memory);
    QVERIFY(keypad);
    const QString file = write("compared.ktx_qz", settingsFile("Memory024 = 26\n"));
    const CliRun diff = runCli({"diff", file, "keypad", "--port", keypad->portPath()});
    QCOMPARE(diff.exitCode, 0);
    // In the controls' order.
    QCOMPARE(diff.out, QByteArray("Memory006 Key press timeout: 10 -> 30\n"
                                  "Memory005 Force Delvo or Weigand mode: 0 (Select via Pink Wire) "
                                  "-> 2 (Always in Weigand mode)\n"));
    // What a send of the file would change, as the help pages show it: from what the keypad
    // holds to what the file says.
    const CliRun send = runCli({"diff", "keypad", file, "--port", keypad->portPath()});
    QCOMPARE(send.exitCode, 0);
    QCOMPARE(send.out, QByteArray("Memory006 Key press timeout: 30 -> 10\n"
                                  "Memory005 Force Delvo or Weigand mode: 2 (Always in Weigand "
                                  "mode) -> 0 (Select via Pink Wire)\n"));
    QCOMPARE(keypad->memory(), memory); // nothing written
    const CliRun defaults = runCli({"diff", "defaults", file});
    QCOMPARE(defaults.exitCode, 0);
    QCOMPARE(defaults.out, QByteArray("Memory024 No. Bits in Site Code: 8 -> 26\n"));
    // A file called keypad is reached by its path.
    write("keypad", settingsFile("Memory006 = 30\n"));
    // The relative path is resolved in m_dir, passed as the working folder. The bare word would
    // mean the device, and no port is given here.
    const CliRun named =
        runCli({"diff", "./keypad"}, {}, QProcessEnvironment::systemEnvironment(), m_dir.path());
    QCOMPARE(named.out, QByteArray("Memory006 Key press timeout: 10 -> 30\n"));
}

QTEST_GUILESS_MAIN(TestCliReports)
#include "tst_cli_reports.moc"
