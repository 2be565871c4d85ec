// ktx-qz-cli as a script runs it: the executable against keypad simulators on pseudo-terminals,
// its exit status, and what it prints on standard output and standard error.
#include "cli/cli_commands.h"
#include "cli/cli_view.h"
#include "file_nodes.h"
#include "files/settings_file.h"
#include "history/backup_file.h"
#include "history/history.h"
#include "keypad_fixture.h"
#include "link/transactions.h"
#include "model/binding.h"
#include "model/conversion.h"
#include "pdf_text.h"
#include "report/report.h"
#include "startup/port_choice.h"
#include "temporary_home.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <signal.h>
#include <sys/stat.h>

using namespace ktxqz;

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

CliRun runCli(const QStringList& arguments, const QByteArray& input = {},
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
              const QString& workingDirectory = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(KTXQZ_CLI_PATH), arguments);
    CliRun run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Runs the tool with standard input read from `inputFile`, or through a shell command line
// (`shell`: $0 is the tool) where arguments must keep bytes a QString cannot hold. A run that
// has not ended after `seconds` is killed and reported with exit code -1.
CliRun runCliFor(int seconds, const QStringList& arguments, const QString& inputFile = {},
                 const QString& shell = {}, const QString& folder = {})
{
    QProcess process;
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    if (shell.isEmpty())
        process.start(QStringLiteral(KTXQZ_CLI_PATH), arguments);
    else
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), shell, QStringLiteral(KTXQZ_CLI_PATH)});
    CliRun run;
    if (!process.waitForStarted())
        return run;
    if (inputFile.isEmpty())
        process.closeWriteChannel();
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

std::unique_ptr<sim::KeypadSimulator> startKeypad(const Image& memory = DefaultImage,
                                                  const QStringList& faults = {},
                                                  sim::SimulatorOptions options = {})
{
    options.memory = memory;
    for (const QString& text : faults)
        options.faults.push_back(*sim::parseFault(text));
    auto keypad = std::make_unique<sim::KeypadSimulator>(options);
    QString error;
    if (!keypad->start(&error)) {
        qWarning("simulator: %s", qPrintable(error));
        return nullptr;
    }
    return keypad;
}

QByteArray settingsFile(const QByteArray& entries)
{
    return settingsFileHeader() + "\n\n" + entries;
}

// A memory every control shows as it stands, differing from the factory defaults at every
// location a keypad has: each list on its next item ("Custom Preamble" at 060), each edit a
// third of the way into its range.
Image programmedPattern()
{
    HeadlessControls controls;
    SettingsModel model(controls);
    model.offerCustomPreamble();
    for (int i = 0; i < controls.count(); ++i) {
        BoundControl& control = controls.at(i);
        const ControlRecord& r = control.record();
        if (r.isList()) {
            control.setItemIndex(control.name() == QLatin1String(kCustomPreambleList)
                                     ? 2
                                     : (control.itemIndex() + 1) % control.itemCount());
        } else {
            control.setText(
                FormatFieldValue(r.minimum + (r.maximum - r.minimum) / 3, r.hexadecimal()));
        }
        (void)model.runExitHandler(control);
    }
    return model.MemoryImage();
}

QString readMessage(const QString& start)
{
    return start + QStringLiteral(" QZ keypad.\n\nEnsure QZ keypad Series 3 is in program mode "
                                  "and correct COM port is selected.\n");
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void usage_data();
    void usage();
    void helpForEveryCommand();
    void portsInTheWindowsOrder();
    void extraPortsListed();
    void portAuto_data();
    void portAuto();

    void roundTripBetweenTwoKeypads();
    void sendWithAndWithoutUndocumented_data();
    void sendWithAndWithoutUndocumented();
    void linkFailures_data();
    void linkFailures();
    void fileFailures_data();
    void fileFailures();
    void keypadWithoutLocations();
    void interruption_data();
    void interruption();
    void optionsEndAtDoubleDash();

    void writesIntoNodes_data();
    void writesIntoNodes();
    void fifoWithoutReaderIsInterrupted_data();
    void fifoWithoutReaderIsInterrupted();
    void endlessInputEnds_data();
    void endlessInputEnds();
    void fileNameThatIsNotUtf8();
    void portNameThatIsNotUtf8();

    void diff_data();
    void diff();

    void sendKeepsBackupAndAuditLine();
    void restoreBringsTheBackupBack_data();
    void restoreBringsTheBackupBack();
    void backupReadFailureWritesNothing();
    void restoreWithoutBackups();
    void restoreUndoesExactly();
    void restoreLastTakesOnlyThisKeypad();
    void restoreRefusesDamagedBackups_data();
    void restoreRefusesDamagedBackups();
    void parallelReadsKeepEveryFile();
    void killedWriteIsUnfinished();
    void interruptedBeforeTheFirstExchange_data();
    void interruptedBeforeTheFirstExchange();
    void verifyCatchesAForgottenWrite_data();
    void verifyCatchesAForgottenWrite();
    void diffWithKeypadAndDefaults();
    void jsonResults();
    void unwritableAuditLogStopsNoWrite();
    void printPdf();
    void progressBarOnATerminal();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QStringList backups() const
    {
        return QDir(m_home.backupsFolder()).entryList({"*.ktx_qz"}, QDir::Files, QDir::Name);
    }
    // The last line of the audit log as JSON.
    QJsonObject lastAuditEntry() const;
    QString write(const QString& name, const QByteArray& bytes) const;

    TemporaryHome m_home; // first: the tool's data folder is set before anything runs
    QTemporaryDir m_dir;
};

void TestCli::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
}

QString TestCli::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

void TestCli::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString toolUsage = "Usage: ktx-qz-cli COMMAND [options]";
    QTest::newRow("no command") << QStringList{} << 1 << ""
                                << "ktx-qz-cli: no command given\n\n" + toolUsage;
    QTest::newRow("unknown command") << QStringList{"program"} << 1 << ""
                                     << "ktx-qz-cli: unknown command program\n\n" + toolUsage;
    QTest::newRow("unknown option")
        << QStringList{"get", "--port", "x", "--fast"} << 1 << ""
        << "ktx-qz-cli: unknown option --fast\n\nUsage: ktx-qz-cli get --port P [-o FILE]";
    QTest::newRow("no port") << QStringList{"series"} << 1 << ""
                             << "ktx-qz-cli: series needs --port P\n\n";
    QTest::newRow("no file to send") << QStringList{"send", "--port", "x"} << 1 << ""
                                     << "ktx-qz-cli: send needs a settings file\n\n";
    QTest::newRow("two files to verify")
        << QStringList{"verify", "--port", "x", "a", "b"} << 1 << ""
        << "ktx-qz-cli: too many files for verify: a b\n\n";
    QTest::newRow("another command's option")
        << QStringList{"diff", "a", "--verify"} << 1 << ""
        << "ktx-qz-cli: --verify and --no-verify go with send and restore only\n\n";
    QTest::newRow("--verify and --no-verify")
        << QStringList{"send", "--port", "x", "--verify", "a", "--no-verify"} << 1 << ""
        << "ktx-qz-cli: --verify or --no-verify given twice\n\n";
    QTest::newRow("get takes no backup")
        << QStringList{"get", "--port", "x", "--no-backup"} << 1 << ""
        << "ktx-qz-cli: --no-backup goes with send, reset and "
           "restore only\n\n";
    QTest::newRow("restore, neither --last nor a file")
        << QStringList{"restore", "--port", "x"} << 1 << ""
        << "ktx-qz-cli: restore needs --last or a file\n\n";
    QTest::newRow("restore, both --last and a file")
        << QStringList{"restore", "--port", "x", "--last", "a"} << 1 << ""
        << "ktx-qz-cli: restore takes --last or a file, not both\n\n";
    QTest::newRow("diff of a keypad needs a port") << QStringList{"diff", "a", "keypad"} << 1 << ""
                                                   << "ktx-qz-cli: diff needs --port P\n\n";
    QTest::newRow("diff of files takes no port")
        << QStringList{"diff", "a", "defaults", "--port", "x"} << 1 << ""
        << "ktx-qz-cli: diff takes no --port\n\n";
    QTest::newRow("--json with get") << QStringList{"get", "--port", "x", "--json"} << 1 << ""
                                     << "ktx-qz-cli: --json goes with ports, series, verify, diff, "
                                        "log and history only\n\n";
    QTest::newRow("--probe with another command")
        << QStringList{"series", "--port", "x", "--probe"} << 1 << ""
        << "ktx-qz-cli: --probe goes with ports only\n\n";
    QTest::newRow("--probe-all with ports alone")
        << QStringList{"ports", "--probe-all"} << 1 << ""
        << "ktx-qz-cli: --probe-all goes with ports --probe and with --port auto\n\n";
    QTest::newRow("--probe-all with a command that takes no port")
        << QStringList{"log", "--probe-all"} << 1 << ""
        << "ktx-qz-cli: --probe-all goes with ports --probe and with --port auto\n\n";
    QTest::newRow("--json and --probe") << QStringList{"ports", "--json", "--probe"} << 1 << ""
                                        << "ktx-qz-cli: ports takes --json or --probe, not both";
    QTest::newRow("print without --pdf") << QStringList{"print"} << 1 << ""
                                         << "ktx-qz-cli: print needs --pdf OUT.pdf\n\n";
    QTest::newRow("value missing") << QStringList{"series", "--port"} << 1 << ""
                                   << "ktx-qz-cli: --port needs a value\n\n";
    QTest::newRow("--port twice") << QStringList{"series", "--port", "a", "--port=b"} << 1 << ""
                                  << "ktx-qz-cli: --port given twice\n\n";
    QTest::newRow("-o twice, spelt two ways")
        << QStringList{"get", "--port", "a", "-o", "x", "--output=y"} << 1 << ""
        << "ktx-qz-cli: -o given twice\n\n";
    QTest::newRow("--pdf twice") << QStringList{"print", "--pdf", "a.pdf", "--pdf", "b.pdf"} << 1
                                 << ""
                                 << "ktx-qz-cli: --pdf given twice\n\n";
    QTest::newRow("an option after --") << QStringList{"diff", "--", "--quiet"} << 2 << ""
                                        << "ktx-qz-cli: Error opening file '--quiet' for reading";
    QTest::newRow("control characters in an argument")
        << QStringList{"series", "--fast\x1b]0;title\x07\u202e"} << 1 << ""
        << "ktx-qz-cli: unknown option --fast\\x1B]0;title\\x07\\u202E\n\n";
    QTest::newRow("help") << QStringList{"--help"} << 0 << toolUsage << "";
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << "ktx-qz-cli Version 1.0\nCopyright (c) "
                             << "";
}

void TestCli::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, exitCode);
    // Results on standard output, errors on standard error, never both.
    if (out.isEmpty())
        QCOMPARE(run.out, QByteArray());
    else
        QVERIFY2(run.out.startsWith(out.toUtf8()), run.out.constData());
    if (err.isEmpty())
        QCOMPARE(run.err, QString());
    else
        QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
}

void TestCli::helpForEveryCommand()
{
    for (const char* command :
         {"ports", "series", "get", "send", "verify", "reset", "restore", "diff", "log", "print"}) {
        const CliRun run = runCli({QString::fromLatin1(command), "--help"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith("Usage: ktx-qz-cli " + QByteArray(command) + ' '),
                 run.out.constData());
        QCOMPARE(run.err, QString());
    }
}

void TestCli::portsInTheWindowsOrder()
{
    QStringList expected;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        expected << info.portName();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KTXQZ_PORTS"));
    const CliRun run = runCli({"ports", "--quiet"}, {}, environment);
    QCOMPARE(run.exitCode, 0);
    // Each line starts with the port's name; what follows " — " names its adapter.
    QStringList names;
    for (const QString& line : QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts))
        names << line.section(QStringLiteral(" — "), 0, 0);
    QCOMPARE(names, sortPortNames(expected));
}

void TestCli::extraPortsListed()
{
    auto first = startKeypad();
    auto second = startKeypad();
    QVERIFY(first && second);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KTXQZ_PORTS"),
                       second->portPath() + "::" + first->portPath() + ":" + second->portPath());
    const CliRun run = runCli({"ports"}, {}, environment);
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    for (const auto* keypad : {first.get(), second.get()})
        QCOMPARE(lines.count(keypad->portPath() + " — from KTXQZ_PORTS"), 1);

    const CliRun json = runCli({"ports", "--json"}, {}, environment);
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.err, QString());
    QJsonParseError error;
    const QJsonArray array = QJsonDocument::fromJson(json.out, &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QStringList names;
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        for (const char* key : {"name", "system_location", "description", "manufacturer",
                                "serial_number", "vendor_id", "product_id", "extra"})
            QVERIFY2(object.contains(QLatin1String(key)), key);
        if (object["extra"].toBool())
            names << object["name"].toString();
    }
    QCOMPARE(names, sortPortNames({first->portPath(), second->portPath()}));
}

void TestCli::portAuto_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("keypads");        // simulators on ports added through KTXQZ_PORTS
    QTest::addColumn<bool>("builtIn");       // the second is listed as a bare built-in port
    QTest::addColumn<QStringList>("faults"); // of the first keypad
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // what standard error holds; K1 and K2 are the keypads' ports

    QTest::newRow("series, one keypad")
        << QStringList{"series", "--port", "auto"} << 1 << false << QStringList{} << 0 << "1a\n"
        << "Found QZ keypad 1a on K1.";
    QTest::newRow("series, a silent port before the keypad")
        << QStringList{"series", "--port", "auto"} << 2 << false << QStringList{"silent@1"} << 0
        << "3c\n"
        << "Found QZ keypad 3c on K2.";
    QTest::newRow("series, two keypads: the first that answers")
        << QStringList{"series", "--port", "auto"} << 2 << false << QStringList{} << 0 << "1a\n"
        << "Found QZ keypad 1a on K1.";
    QTest::newRow("reset, two keypads: refused")
        << QStringList{"reset", "--port", "auto"} << 2 << false << QStringList{} << 3 << ""
        << "ktx-qz-cli: 2 keypads answered (QZ keypad 1a on K1; QZ keypad 3c on K2): name the "
           "one to reset with --port";
    QTest::newRow("send, two keypads: refused")
        << QStringList{"send", "--port", "auto", "FILE"} << 2 << false << QStringList{} << 3 << ""
        << "name the one to send with --port";
    QTest::newRow("restore, two keypads: refused")
        << QStringList{"restore", "--port", "auto", "FILE"} << 2 << false << QStringList{} << 3
        << ""
        << "name the one to restore with --port";
    QTest::newRow("diff with the keypad, one keypad")
        << QStringList{"diff", "FILE", "keypad", "--port", "auto"} << 1 << false << QStringList{}
        << 0 << "Memory006 Key press timeout: 30 -> 10\n"
        << "Found QZ keypad 1a on K1.";
    QTest::newRow("reset, one keypad")
        << QStringList{"reset", "--port", "auto"} << 1 << false << QStringList{} << 0 << ""
        << "Reset the QZ keypad on K1 to its factory defaults.";
    QTest::newRow("get, a keypad answering garbage")
        << QStringList{"get", "--port", "auto"} << 1 << false << QStringList{"garbage@1"} << 3 << ""
        << "ktx-qz-cli: No QZ keypad answered on K1";
    QTest::newRow("ports --probe, two keypads")
        << QStringList{"ports", "--probe"} << 2 << false << QStringList{} << 0
        << "QZ keypad 1a on K1\nQZ keypad 3c on K2\n"
        << "K1: QZ keypad 1a\nK2: QZ keypad 3c";
    QTest::newRow("ports --probe, none")
        << QStringList{"ports", "--probe"} << 1 << false << QStringList{"silent@1"} << 3 << ""
        << "K1: silent";
    const QString notAsked = "Not asked (built-in ports; --probe-all asks them too): K2.";
    QTest::newRow("ports --probe, a built-in port left alone")
        << QStringList{"ports", "--probe"} << 2 << true << QStringList{"silent@1"} << 3 << ""
        << "ktx-qz-cli: No QZ keypad answered on K1. " + notAsked;
    QTest::newRow("ports --probe --probe-all asks it too")
        << QStringList{"ports", "--probe", "--probe-all"} << 2 << true << QStringList{"silent@1"}
        << 0 << "QZ keypad 3c on K2\n"
        << "K1: silent\nK2: QZ keypad 3c";
    QTest::newRow("series --port auto: a note names the port left alone")
        << QStringList{"series", "--port", "auto"} << 2 << true << QStringList{} << 0 << "1a\n"
        << notAsked + "\nFound QZ keypad 1a on K1.";
    QTest::newRow("series --port auto --probe-all finds the keypad on a built-in port")
        << QStringList{"series", "--port", "auto", "--probe-all"} << 2 << true
        << QStringList{"silent@1"} << 0 << "3c\n"
        << "Found QZ keypad 3c on K2.";
}

void TestCli::portAuto()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, keypads);
    QFETCH(bool, builtIn);
    QFETCH(QStringList, faults);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    std::vector<std::unique_ptr<sim::KeypadSimulator>> simulators;
    simulators.push_back(startKeypad(DefaultImage, faults));
    if (keypads > 1) {
        sim::SimulatorOptions options;
        options.series = '3';
        options.revision = 'c';
        simulators.push_back(startKeypad(DefaultImage, {}, options));
    }
    QStringList paths;
    for (const auto& keypad : simulators) {
        QVERIFY(keypad);
        paths << keypad->portPath();
    }
    // K1 is the one the list (and so the search) has first.
    if (paths.size() == 2 && !portNameLess(paths[0], paths[1]))
        QSKIP("the pseudo-terminals came in the other order");
    arguments.replaceInStrings("FILE", write("auto.ktx_qz", settingsFile("Memory006 = 30\n")));

    // In this process, with the ports KTXQZ_PORTS would add and none of the system's: a search
    // asks every port it is given, and a test never writes to a real one.
    QBuffer outBuffer;
    QBuffer errBuffer;
    outBuffer.open(QIODevice::WriteOnly);
    errBuffer.open(QIODevice::WriteOnly);
    cli::Console console;
    console.out = &outBuffer;
    console.err = &errBuffer;
    console.listPorts = [&] {
        if (!builtIn)
            return listPorts({}, extraPortRecords(extraPortPaths(paths.join(u':'), u':')));
        PortRecord bare; // as the system lists a port with nothing known of its adapter
        bare.name = paths[1];
        bare.systemLocation = paths[1];
        return listPorts({bare}, extraPortRecords({paths[0]}));
    };
    CliRun run;
    run.exitCode = cli::runCli(cli::parseCliArguments(arguments), console);
    run.out = outBuffer.data();
    run.err = QString::fromUtf8(errBuffer.data());
    const auto named = [&](QString text) {
        for (qsizetype i = 0; i < paths.size(); ++i)
            text.replace(QStringLiteral("K%1").arg(i + 1), paths[i]);
        return text;
    };
    QVERIFY2(run.err.contains(named(err)), qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(QString::fromUtf8(run.out), named(out));
    // A command that writes, or reads the keypad's memory, went to one keypad or none; the
    // others heard getrev only.
    const bool goesFurther = arguments.first() == u"reset" || arguments.first() == u"send" ||
                             arguments.first() == u"restore" || arguments.first() == u"diff";
    for (std::size_t i = 0; i < simulators.size(); ++i)
        for (const auto& exchange : simulators[i]->exchanges())
            if (!(goesFurther && exitCode == 0 && i == 0))
                QCOMPARE(exchange.request, framedText("@@@getrev\r"));
    // A built-in port hears nothing unless --probe-all asks it.
    if (builtIn && !arguments.contains("--probe-all"))
        QCOMPARE(simulators[1]->requestCount(), 0);
}

void TestCli::roundTripBetweenTwoKeypads()
{
    const Image pattern = programmedPattern();
    for (int i : presentLocations())
        QVERIFY2(pattern[std::size_t(i)] != DefaultImage[std::size_t(i)],
                 qPrintable(locationText(i)));
    auto first = startKeypad(pattern);
    auto second = startKeypad();
    QVERIFY(first && second);

    // Read the first keypad into a file, and again to standard output: the same bytes.
    const QString file = path("site.ktx_qz");
    const CliRun get = runCli({"get", "--port", first->portPath(), "--undocumented", "-o", file});
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(get.out, QByteArray());
    QCOMPARE(get.err, "Read 38 locations from the QZ keypad on " + first->portPath() + " into " +
                          file + ".\n");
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
    QVERIFY(kept.readAll().startsWith(imageSettingsBytes(pattern)));

    // Send it to the second and read it back: what the first holds is now in the second.
    const CliRun send =
        runCli({"send", "--port", second->portPath(), "--undocumented", "--verify", file});
    QCOMPARE(send.exitCode, 0);
    QCOMPARE(send.out, QByteArray());
    QVERIFY2(send.err.contains("(38 locations compared)"), qPrintable(send.err));
    QCOMPARE(second->exchanges().size(), std::size_t(39 + 43 + 39)); // backup, send, read-back
    const Image sent = second->memory();
    for (int i : presentLocations())
        QVERIFY2(sent[std::size_t(i)] == pattern[std::size_t(i)], qPrintable(locationText(i)));

    // Verify alone writes nothing and finds nothing; then the keypad changes a location.
    QCOMPARE(runCli({"verify", "--port", second->portPath(), "--undocumented", file}).exitCode, 0);
    Image changed = sent;
    changed[24] = 9;
    second->setMemory(changed);
    const auto before = second->exchanges().size();
    const CliRun verify = runCli({"verify", "--port", second->portPath(), "--undocumented", file});
    QCOMPARE(verify.exitCode, 4);
    QCOMPARE(verify.out, QByteArray("024: file 10 keypad 9 (No. Bits in Site Code)\n"));
    QCOMPARE(verify.err, "ktx-qz-cli: the QZ keypad on " + second->portPath() + " differs from " +
                             file + " at 1 of 38 locations\n");
    QCOMPARE(second->exchanges().size(), before + 39);
    QCOMPARE(second->memory(), changed);
}

void TestCli::sendWithAndWithoutUndocumented_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exchanges");
    QTest::addColumn<int>("at103");
    QTest::addColumn<int>("verified");
    QTest::newRow("without") << QStringList{} << 35 << 1 << 34;
    QTest::newRow("with --undocumented") << QStringList{"--undocumented"} << 43 << 9 << 38;
}

void TestCli::sendWithAndWithoutUndocumented()
{
    QFETCH(QStringList, options);
    QFETCH(int, exchanges);
    QFETCH(int, at103);
    QFETCH(int, verified);
    auto keypad = startKeypad();
    QVERIFY(keypad);
    const QString file =
        write("undocumented.ktx_qz", settingsFile("Memory000 = 5\nMemory103 = 9\n"));
    const CliRun send = runCli(
        QStringList{"send", "--no-backup", "--no-verify", "--port", keypad->portPath(), file} +
        options);
    QCOMPARE(send.exitCode, 0);
    QCOMPARE(int(keypad->exchanges().size()), exchanges);
    QCOMPARE(int(keypad->memory()[0]), 5);
    QCOMPARE(int(keypad->memory()[103]), at103);

    // Verify compares what send with the same options writes.
    const CliRun verify =
        runCli(QStringList{"verify", "--port", keypad->portPath(), file} + options);
    QCOMPARE(verify.exitCode, 0);
    QVERIFY2(verify.err.contains(QStringLiteral("(%1 locations compared)").arg(verified)),
             qPrintable(verify.err));
}

void TestCli::linkFailures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("message");

    // The line below message 1 names the ports there are now, which differ between machines.
    const QString gone = "The port is not there (unplugged?). (the ports there now)\n";
    const QString notOpened =
        "Unable to open PORT-gone.\n\nPort may be in use by another program.\n" + gone;
    const QString notSent = readMessage("Could not send request to");
    const QString notRead = readMessage("Could not read data from");
    const QString notReset = "Could not reset QZ keypad.\n";
    const QString notOpenedForReset = notReset + gone;
    QTest::newRow("series, no such port")
        << QStringList{"series", "--port", "PORT-gone"} << QStringList{} << notOpened;
    QTest::newRow("series, no reply")
        << QStringList{"series", "--port", "PORT"} << QStringList{"silent@1"} << notRead;
    QTest::newRow("get, reply cut short")
        << QStringList{"get", "--port", "PORT", "-o", "OUT"} << QStringList{"short@12"} << notRead;
    QTest::newRow("get, a reply above 255") << QStringList{"get", "--port", "PORT", "-o", "OUT"}
                                            << QStringList{"number@12:256"} << notRead;
    QTest::newRow("get, a stray byte shifts the replies")
        << QStringList{"get", "--port", "PORT", "-o", "OUT"} << QStringList{"stray@12"} << notRead;
    QTest::newRow("verify, a reply that is not digits")
        << QStringList{"verify", "--port", "PORT", "FILE"} << QStringList{"garbage@5"} << notRead;
    QTest::newRow("series, a port name with control characters")
        << QStringList{"series", "--port", "PORT-gone\x1b[2J\r"} << QStringList{}
        << "Unable to open PORT-gone\\x1B[2J\\x0D.\n\nPort may be in use by another program.\n" +
               gone;
    QTest::newRow("send, request not taken")
        << QStringList{"send", "--port", "PORT", "FILE"} << QStringList{"stall@1"} << notSent;
    QTest::newRow("send, keypad answers E")
        << QStringList{"send", "--quiet", "--port", "PORT", "FILE"} << QStringList{"notf@60"}
        << notRead;
    QTest::newRow("send, silent on reading back")
        << QStringList{"send", "--no-backup", "--quiet", "--port", "PORT", "FILE"}
        << QStringList{"silent@37"} << notRead;
    QTest::newRow("send, silent while backing up")
        << QStringList{"send", "--quiet", "--port", "PORT", "FILE"} << QStringList{"silent@5"}
        << notRead;
    QTest::newRow("verify, no such port")
        << QStringList{"verify", "--port", "PORT-gone", "FILE"} << QStringList{} << notOpened;
    QTest::newRow("reset, keypad answers E")
        << QStringList{"reset", "--no-backup", "--port", "PORT"} << QStringList{"notf@1"}
        << notReset;
    QTest::newRow("reset, keypad answers E after the backup")
        << QStringList{"reset", "--quiet", "--port", "PORT"} << QStringList{"notf@40"} << notReset;
    QTest::newRow("reset, no such port")
        << QStringList{"reset", "--no-backup", "--port", "PORT-gone"} << QStringList{}
        << notOpenedForReset;
    QTest::newRow("reset, no such port to back up")
        << QStringList{"reset", "--port", "PORT-gone"} << QStringList{} << notOpened;
}

void TestCli::linkFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, faults);
    QFETCH(QString, message);
    auto keypad = startKeypad(DefaultImage, faults);
    QVERIFY(keypad);
    const QString file = write("failure.ktx_qz", settingsFile("Memory006 = 30\n"));
    const QString out = path("not-written.ktx_qz");
    arguments.replaceInStrings("PORT", keypad->portPath());
    arguments.replaceInStrings("FILE", file);
    arguments.replaceInStrings("OUT", out);

    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, 3);
    const QString err = QString(run.err).replace(
        QRegularExpression(R"((Ports there now: [^\n]*|No serial ports are there now\.))"),
        "(the ports there now)");
    QCOMPARE(err, QString(message).replace("PORT", keypad->portPath()));
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!QFile::exists(out)); // a get that failed writes nothing
}

void TestCli::fileFailures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("exchanges");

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
    QTest::newRow("get, no such folder")
        << QStringList{"get", "--port", "PORT", "-o", "DIR/none/out.ktx_qz"} << QByteArray()
        << "ktx-qz-cli: Error opening file for writing: DIR/none/out.ktx_qz: " << 39;
    QTest::newRow("print, no such folder")
        << QStringList{"print", "--quiet", "--pdf", "DIR/none/out.pdf"} << QByteArray()
        << "ktx-qz-cli: Error opening file for writing: DIR/none/out.pdf: " << 0;
}

void TestCli::fileFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    QFETCH(int, exchanges);
    auto keypad = startKeypad();
    QVERIFY(keypad);
    write("notes.txt", "Memory006 = 30\n");
    arguments.replaceInStrings("PORT", keypad->portPath());
    arguments.replaceInStrings("DIR", m_dir.path());

    const CliRun run = runCli(arguments, input);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith(QString(message).replace("DIR", m_dir.path())),
             qPrintable(run.err));
    QCOMPARE(int(keypad->exchanges().size()), exchanges);
    QVERIFY(!QFile::exists(path("out.pdf")));
}

void TestCli::keypadWithoutLocations()
{
    // A keypad reporting a revision below "a" has no location: nothing read is no success.
    sim::SimulatorOptions options;
    options.revision = '`';
    auto keypad = startKeypad(programmedPattern(), {}, options);
    QVERIFY(keypad);
    const QByteArray kept = settingsFile("Memory006 = 30\n");
    const QString file = write("kept.ktx_qz", kept);
    const QString message = "ktx-qz-cli: the QZ keypad on " + keypad->portPath() +
                            " reported revision `, which has no locations: no location was read "
                            "or written\n";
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
    QCOMPARE(keypad->requestCount(), int(commands.size())); // one getrev each
}

void TestCli::interruption_data()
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
    QTest::newRow("reset, Ctrl-C while the keypad takes its time")
        << "reset" << QStringList{"late@1:300"} << int(SIGINT) << 1 << false;
    QTest::newRow("reset, Ctrl-C while backing up")
        << "reset" << QStringList{} << int(SIGINT) << 10 << true;
}

void TestCli::interruption()
{
    QFETCH(QString, command);
    QFETCH(QStringList, faults);
    QFETCH(int, signal);
    QFETCH(int, after);
    QFETCH(bool, backup);
    const QStringList backupsBefore = backups();
    sim::SimulatorOptions options;
    options.pace = true; // about 18 ms a setmem exchange: time to interrupt one
    const Image pattern = programmedPattern();
    auto keypad = startKeypad(pattern, faults, options);
    QVERIFY(keypad);
    const QString defaults = write("defaults.ktx_qz", settingsFile(""));
    const QByteArray kept = settingsFile("Memory006 = 30\n");
    const QString out = write("interrupted-get.ktx_qz", kept);

    QStringList arguments{command, "--port", keypad->portPath()};
    if (!backup && command != "get")
        arguments << "--no-backup";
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
    QTRY_VERIFY_WITH_TIMEOUT(keypad->requestCount() >= after, 10000);
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.readAllStandardOutput(), QByteArray());

    // The exchange in flight was finished: every request had its reply.
    const std::vector<sim::Exchange> exchanges = keypad->exchanges();
    QVERIFY(!exchanges.empty());
    QVERIFY(!exchanges.back().reply.isEmpty());
    const int done = int(exchanges.size()) - 1; // after the getrev
    const QList<int> present = presentLocations();
    if (backup) {
        QVERIFY2(done > 0 && done < 38, qPrintable(err));
        QCOMPARE(err, QStringLiteral("Interrupted: %1 of 38 locations read; nothing was written.\n")
                          .arg(done));
        QCOMPARE(keypad->memory(), pattern);
        QCOMPARE(backups(), backupsBefore);
    } else if (command == "send") {
        QVERIFY2(done > 0 && done < 34, qPrintable(err));
        QCOMPARE(err, QStringLiteral("Interrupted: %1 of 34 locations written; the keypad now "
                                     "holds a mix of old and new values.\n")
                          .arg(done));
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
        QCOMPARE(err, "Interrupted: the reset had been sent; the keypad now holds its factory "
                      "defaults.\n");
        QCOMPARE(int(exchanges.size()), 1);
        QCOMPARE(keypad->memory(), DefaultImage);
    }
    // The port was closed: another program can open it.
    QSerialPort probe(keypad->portPath());
    QVERIFY(probe.open(QIODevice::ReadWrite));
}

void TestCli::optionsEndAtDoubleDash()
{
    // A file whose name starts with "-" can be given after "--".
    write("-x.ktx_qz", settingsFile("Memory006 = 30\n"));
    const CliRun run = runCli({"diff", "--", "-x.ktx_qz"}, {},
                              QProcessEnvironment::systemEnvironment(), m_dir.path());
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith("Memory006 "), run.out.constData());
    QCOMPARE(
        runCli({"diff", "-x.ktx_qz"}, {}, QProcessEnvironment::systemEnvironment(), m_dir.path())
            .exitCode,
        1);
}

void TestCli::writesIntoNodes_data()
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

void TestCli::writesIntoNodes()
{
    QFETCH(QString, command);
    QFETCH(QString, node);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("out");
    std::unique_ptr<nodes::Socket> socket;
    std::unique_ptr<nodes::FifoReader> reader;
    nodes::Kind kind = nodes::Kind::Regular;
    if (node == "device") {
        QVERIFY(nodes::makeNullDevice(target));
        kind = nodes::Kind::CharacterDevice;
    } else if (node == "FIFO") {
        QVERIFY(nodes::makeFifo(target));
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
        QVERIFY2(written.startsWith(command == "get" ? "[QZ keypad SETTINGS FILES]\n" : "%PDF-"),
                 written.left(40).constData());
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"out"});
}

void TestCli::fifoWithoutReaderIsInterrupted_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCli::fifoWithoutReaderIsInterrupted()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("out");
    QVERIFY(nodes::makeFifo(target));
    auto keypad = startKeypad();
    QVERIFY(keypad);
    const int backupsBefore = int(backups().size());

    QProcess process;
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

void TestCli::endlessInputEnds_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString notSettings = "ktx-qz-cli: NAME is not a QZ keypad settings file: the header "
                                "[QZ keypad SETTINGS FILES] is missing from its first 64 KiB\n";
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

void TestCli::endlessInputEnds()
{
    QFETCH(QString, source);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString node = dir.filePath("input");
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

    const CliRun run = runCliFor(30, arguments, source == "standard input" ? node : QString());
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, QString(message).replace(
                          "NAME", source == "standard input" ? QString("standard input") : node));
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(int(keypad->exchanges().size()), 0);
}

void TestCli::fileNameThatIsNotUtf8()
{
    // A file named on a Latin-1 system: "café" with the single byte E9. The shell hands the
    // name over as its bytes.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray name = QFile::encodeName(dir.path()) + "/caf\xe9.ktx_qz";
    const QByteArray content = settingsFile("Memory006 = 45\n");
    // Qt cannot list or remove such a name: the test removes it itself.
    const auto removeRaw = qScopeGuard([&] { ::unlink(name.constData()); });
    QVERIFY(nodes::writeRawFile(name, content));

    const CliRun run =
        runCliFor(30, {}, {}, QStringLiteral("exec \"$0\" diff caf*.ktx_qz"), dir.path());
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, "Memory006 Key press timeout: 10 -> 45\n");
}

void TestCli::portNameThatIsNotUtf8()
{
    // A link to the keypad's port named with the single byte E9 opens; one that leads nowhere
    // is named with that byte shown, not as a question mark.
    auto keypad = startKeypad();
    QVERIFY(keypad);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray link = folder + "/tty\xe9";
    const QByteArray dangling = folder + "/gone\xe9";
    const auto removeRaw = qScopeGuard([&] {
        ::unlink(link.constData());
        ::unlink(dangling.constData());
    });
    QCOMPARE(::symlink(QFile::encodeName(keypad->portPath()).constData(), link.constData()), 0);
    QCOMPARE(::symlink((folder + "/nothing").constData(), dangling.constData()), 0);

    const CliRun found =
        runCliFor(30, {}, {}, QStringLiteral("exec \"$0\" series --port ./tty*"), dir.path());
    QCOMPARE(found.err, QString());
    QCOMPARE(found.exitCode, 0);
    QCOMPARE(found.out, "1a\n");

    const CliRun gone =
        runCliFor(30, {}, {}, QStringLiteral("exec \"$0\" series --port ./gone*"), dir.path());
    QCOMPARE(gone.exitCode, 3);
    QVERIFY2(gone.err.startsWith("Unable to open ./gone\\xE9.\n"), qPrintable(gone.err));
    QVERIFY2(gone.err.contains("The port is not there (unplugged?)."), qPrintable(gone.err));
}

void TestCli::diff_data()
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
    QTest::newRow("against the defaults")
        << settingsFile("Memory024 = 26\nMemory000 = 5\nMemory020-023 = 4660\n"
                        "Memory040-047 = ff\nMemory025 = 99\nMemory010 = 3\n")
        << QByteArray() << QStringList{}
        << "Memory000 Blue wire control: 1 (Green LED) -> 5 (Green LED + Buzzer)\n"
           "Memory024 No. Bits in Site Code: 8 -> 26\n"
           "Memory020-023 Site Code: 1 -> 4660\n"
           "Memory040-047 Default Custom Pattern: FFFFFFFFFFFFFFFF -> FF\n";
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

void TestCli::diff()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    QStringList arguments{"diff", write("first.ktx_qz", first)};
    if (!second.isEmpty())
        arguments << write("second.ktx_qz", second);
    const CliRun run = runCli(arguments + options);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(QString::fromUtf8(run.out), expected);
    QCOMPARE(run.err, QString());
}

void TestCli::printPdf()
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
    model.ResetToDefaults();
    loadSettings(QByteArrayView(bytes), model);
    QStringList expected = reportLines(controls);
    expected.removeAll(QString());
    QCOMPARE(pdf::textLines(pdf), expected);
    QVERIFY(expected.contains("Memory 002 = 6"));
    QVERIFY(expected.contains("Memory 040-047 = ABC"));
    QCOMPARE(pdf::info(pdf, "Pages"), "1");
    QCOMPARE(pdf::info(pdf, "Title"), "QZ keypad Settings");
    QCOMPARE(pdf::pageSize(pdf), QSizeF(595, 842));

    // The title stands 10 mm (28.35 points) from the paper's top and left edges.
    const QString boxes = pdf::run("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    const QRegularExpression firstWord(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)")re");
    const auto match = firstWord.match(boxes);
    QVERIFY(match.hasMatch());
    QVERIFY2(qAbs(match.captured(1).toDouble() - 28.35) < 1.0, qPrintable(match.captured(1)));
    QVERIFY2(qAbs(match.captured(2).toDouble() - 28.35) < 2.0, qPrintable(match.captured(2)));
}

void TestCli::progressBarOnATerminal()
{
    KeypadFixture k;
    QVERIFY(k.start());
    QBuffer terminal;
    terminal.open(QIODevice::WriteOnly);
    {
        cli::CliTransactionView view(&terminal, "Reading");
        QCOMPARE(getSettings(k.line, k.model, view, [](LinkError) {}), LinkError::None);
    }
    const QString drawn = QString::fromUtf8(terminal.data());
    // Each of the 38 steps drawn once, the last one full, then the line blanked.
    QCOMPARE(drawn.count("\rReading ["), 38);
    QVERIFY(drawn.contains("\rReading [..............................] 1/38"));
    QVERIFY(drawn.contains("\rReading [##############################] 38/38"));
    const QString last = drawn.mid(drawn.lastIndexOf("38/38") + 5);
    QCOMPARE(last, '\r' + QString(last.size() - 2, u' ') + '\r');
    QVERIFY(last.size() > 40);
}

QJsonObject TestCli::lastAuditEntry() const
{
    QFile log(m_home.auditLog());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (!line->isEmpty())
            return QJsonDocument::fromJson(*line).object();
    return {};
}

// The image a settings file loads to, at the locations a keypad has.
static Image loadedImage(const QString& file)
{
    HeadlessControls controls;
    SettingsModel model(controls);
    model.ResetToDefaults();
    model.offerCustomPreamble();
    const auto report = loadSettingsFile(file, model);
    return report && report->headerFound ? model.MemoryImage() : Image{};
}

static bool samePresent(const Image& a, const Image& b)
{
    for (int i : presentLocations())
        if (a[std::size_t(i)] != b[std::size_t(i)])
            return false;
    return true;
}

void TestCli::sendKeepsBackupAndAuditLine()
{
    const Image previous = programmedPattern();
    auto keypad = startKeypad(previous);
    QVERIFY(keypad);
    const QString file = write("backed-up.ktx_qz", settingsFile("Memory024 = 26\n"));
    const QStringList before = backups();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("USER", "ann");
    const CliRun send = runCli({"send", "--port", keypad->portPath(), file}, {}, environment);
    QCOMPARE(send.exitCode, 0);
    QCOMPARE(send.out, QByteArray());
    // One new history file, named by time and series, holding what the keypad held.
    const QStringList after = backups();
    QCOMPARE(after.size(), before.size() + 1);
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
    QVERIFY2(entry.value("time").toString().contains(QRegularExpression("[+-]\\d\\d:\\d\\d$")),
             qPrintable(entry.value("time").toString()));
    // Every location of the file's defaults changed the programmed keypad; 024 among them.
    const QJsonArray changes = entry.value("changes").toArray();
    QVERIFY(changes.size() > 1);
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
    QCOMPARE(json.out, raw.readAll());
}

void TestCli::restoreBringsTheBackupBack_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("restored"); // locations below this one are put back
    QTest::newRow("with --undocumented") << QStringList{"--undocumented"} << kMemorySize;
    // A backup records bytes, 100 to 103 and "Custom Preamble" at 060 among them: all are
    // put back without --undocumented too.
    QTest::newRow("without") << QStringList{} << kMemorySize;
}

void TestCli::restoreBringsTheBackupBack()
{
    QFETCH(QStringList, options);
    QFETCH(int, restored);
    const Image previous = programmedPattern();
    auto keypad = startKeypad(previous);
    QVERIFY(keypad);
    const QString file = write("overwrites.ktx_qz", settingsFile(""));
    QCOMPARE(runCli({"send", "--undocumented", "--port", keypad->portPath(), file}).exitCode, 0);
    QVERIFY(samePresent(keypad->memory(), DefaultImage));
    const QString backup = QDir(m_home.backupsFolder()).filePath(backups().last());

    const CliRun restore =
        runCli(QStringList{"restore", "--last", "--port", keypad->portPath()} + options);
    QCOMPARE(restore.exitCode, 0);
    for (int i : presentLocations())
        QCOMPARE(keypad->memory()[std::size_t(i)],
                 i < restored ? previous[std::size_t(i)] : DefaultImage[std::size_t(i)]);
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

void TestCli::backupReadFailureWritesNothing()
{
    const Image previous = programmedPattern();
    auto keypad = startKeypad(previous, {"silent@20"});
    QVERIFY(keypad);
    const QString file = write("never-sent.ktx_qz", settingsFile(""));
    const QStringList before = backups();
    QFile::remove(m_home.auditLog());
    for (const QStringList& command :
         {QStringList{"send", file}, QStringList{"reset"}, QStringList{"restore", file}}) {
        const CliRun run = runCli(command + QStringList{"--quiet", "--port", keypad->portPath()});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.err, readMessage("Could not read data from"));
        QCOMPARE(keypad->memory(), previous);
        // Only reads reached the keypad, none after the one that failed.
        for (const sim::Exchange& exchange : keypad->exchanges())
            QVERIFY2(!exchange.request.contains(framedText("setmem")) &&
                         !exchange.request.contains(framedText("initmems")),
                     exchange.request.constData());
        keypad->stop();
        keypad = startKeypad(previous, {"silent@20"});
        QVERIFY(keypad);
    }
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

void TestCli::restoreUndoesExactly()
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
    sent[24] = 26;
    int changed = 0;
    for (int i : presentLocations())
        changed += i < 100 && sent[std::size_t(i)] != previous[std::size_t(i)] ? 1 : 0;
    QCOMPARE(setmems() - writesBefore, changed);
    // Restoring the restore's own backup goes back to what the send wrote.
    QCOMPARE(runCli({"restore", "--last", "--quiet", "--port", keypad->portPath()}).exitCode, 0);
    QCOMPARE(int(keypad->memory()[24]), 26);
}

void TestCli::restoreLastTakesOnlyThisKeypad()
{
    auto first = startKeypad(DefaultImage);
    auto second = startKeypad(DefaultImage, {}, [] {
        sim::SimulatorOptions o;
        o.series = '2';
        return o;
    }());
    QVERIFY(first && second);
    const QString file = write("either.ktx_qz", settingsFile("Memory006 = 30\n"));
    QCOMPARE(runCli({"send", "--quiet", "--port", first->portPath(), file}).exitCode, 0);
    const QString firstBackup = lastAuditEntry().value("backup").toString();
    QCOMPARE(runCli({"send", "--quiet", "--port", second->portPath(), file}).exitCode, 0);
    // The newest backup before a write is keypad 2a's: the first keypad's restore --last
    // writes nothing and lists the backups of this one.
    const auto requests = first->requestCount();
    const CliRun refused = runCli({"restore", "--last", "--port", first->portPath()});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("is of keypad 2a on " + second->portPath()) &&
                 refused.err.contains("  " + firstBackup + " ("),
             qPrintable(refused.err));
    QCOMPARE(first->requestCount(), requests + 1); // the getrev that asked which keypad
    QCOMPARE(int(first->memory()[6]), 30);
    // Naming the file is the way.
    QCOMPARE(runCli({"restore", "--quiet", "--port", first->portPath(), firstBackup}).exitCode, 0);
    QCOMPARE(first->memory()[6], DefaultImage[6]);

    // history lists them, newest first, with what restore takes.
    const CliRun history = runCli({"history", "--json"});
    QCOMPARE(history.exitCode, 0);
    const QJsonArray list = QJsonDocument::fromJson(history.out).array();
    QVERIFY(list.size() >= 3);
    QCOMPARE(list.at(0).toObject().value("reason").toString(), "restore");
    QCOMPARE(list.at(0).toObject().value("port").toString(), first->portPath());
    bool listed = false;
    for (const QJsonValue& entry : list)
        listed = listed || entry.toObject().value("file").toString() == firstBackup;
    QVERIFY(listed);
    const CliRun text = runCli({"history"});
    QVERIFY2(text.out.contains(" keypad 2a  before send  "), text.out.constData());
}

void TestCli::restoreRefusesDamagedBackups_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("problem");
    QTest::newRow("a spoiled byte") << QByteArray("Byte006 = 10") << QByteArray("Byte006 = 11")
                                    << "its checksum does not match";
    QTest::newRow("not a byte") << QByteArray("Byte006 = 10") << QByteArray("Byte006 = 1O")
                                << "the value at location 006 is not a byte";
    QTest::newRow("cut off") << QByteArray("Checksum = ") << QByteArray("Chec") << "it is cut off";
    QTest::newRow("not a backup") << QByteArray("[QZ keypad SETTINGS FILES]") << QByteArray("hello")
                                  << "not a QZ keypad settings file";
}

void TestCli::restoreRefusesDamagedBackups()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, problem);
    auto keypad = startKeypad();
    QVERIFY(keypad);
    QCOMPARE(
        runCli({"get", "--quiet", "--port", keypad->portPath(), "-o", path("x.ktx_qz")}).exitCode,
        0);
    QFile kept(QDir(m_home.backupsFolder()).filePath(backups().last()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QByteArray bytes = kept.readAll();
    QVERIFY(bytes.contains(from));
    const qsizetype at = bytes.indexOf(from);
    bytes = from == "Checksum = " ? bytes.left(at) + to : bytes.replace(from, to);
    const QString damaged = write("damaged.ktx_qz", bytes);
    const auto requests = keypad->requestCount();
    const CliRun run = runCli({"restore", "--port", keypad->portPath(), damaged});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(damaged) && run.err.contains(problem), qPrintable(run.err));
    QCOMPARE(keypad->requestCount(), requests); // nothing was asked, nothing written
}

void TestCli::parallelReadsKeepEveryFile()
{
    auto first = startKeypad();
    auto second = startKeypad();
    QVERIFY(first && second);
    const QStringList before = backups();
    // Many reads of two keypads at once, from as many processes: none replaces another's file.
    constexpr int kReads = 24;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < kReads; ++i) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(KTXQZ_CLI_PATH),
                       {"get", "--quiet", "--port", (i % 2 ? first : second)->portPath(), "-o",
                        path(QStringLiteral("parallel-%1.ktx_qz").arg(i))});
        processes.push_back(std::move(process));
    }
    int succeeded = 0;
    for (auto& process : processes) {
        QVERIFY(process->waitForFinished(120000));
        succeeded += process->exitCode() == 0 ? 1 : 0;
    }
    // A read whose port another process holds fails; every one that read kept its file.
    QVERIFY(succeeded > 0);
    QCOMPARE(backups().size(), before.size() + succeeded);
}

void TestCli::killedWriteIsUnfinished()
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
    QTRY_VERIFY_WITH_TIMEOUT(keypad->requestCount() >= 10, 10000);
    QCOMPARE(::kill(pid_t(process.processId()), SIGKILL), 0);
    QVERIFY(process.waitForFinished(10000));
    const CliRun log = runCli({"log"});
    QCOMPARE(log.exitCode, 0);
    const QList<QByteArray> lines = log.out.trimmed().split('\n');
    QVERIFY2(lines.last().contains(" send unfinished: the program ended during this write"),
             log.out.constData());
    QCOMPARE(lastAuditEntry().value("result").toString(), "started");
}

void TestCli::interruptedBeforeTheFirstExchange_data()
{
    QTest::addColumn<QString>("waitsOn");
    QTest::newRow("reading FILE from a FIFO") << "fifo";
    QTest::newRow("looking for the keypad") << "probe";
}

void TestCli::interruptedBeforeTheFirstExchange()
{
    QFETCH(QString, waitsOn);
    // The keypad answers its first request only after 5 s: the search is still waiting.
    auto keypad =
        startKeypad(DefaultImage, waitsOn == "probe" ? QStringList{"late@1:5000"} : QStringList{});
    QVERIFY(keypad);
    const QString fifo = path("never-written.fifo");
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
    if (waitsOn == "probe")
        QTRY_VERIFY_WITH_TIMEOUT(keypad->requestCount() >= 1, 10000);
    else
        QTest::qWait(300);
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    // Ended by the interruption, well before the keypad's late answer would have come.
    QVERIFY(process.waitForFinished(4000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains("nothing was written"), qPrintable(err));
    for (const sim::Exchange& exchange : keypad->exchanges())
        QVERIFY(!exchange.request.contains(framedText("setmem")));
}

void TestCli::restoreWithoutBackups()
{
    auto keypad = startKeypad();
    QVERIFY(keypad);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", path("no-history"));
    const CliRun run = runCli({"restore", "--last", "--port", keypad->portPath()}, {}, environment);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, "ktx-qz-cli: there is no backup in " + path("no-history") +
                          "/Vantrel/KTX-QZ/backups to restore\n");
    QCOMPARE(keypad->requestCount(), 0);
    // Nothing written, so nothing logged.
    const CliRun log = runCli({"log"}, {}, environment);
    QCOMPARE(log.exitCode, 0);
    QCOMPARE(log.out, QByteArray());
    QVERIFY2(log.err.startsWith("Nothing has been written to a keypad yet"), qPrintable(log.err));
}

void TestCli::verifyCatchesAForgottenWrite_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("before"); // requests before the send's getrev
    QTest::newRow("without backup") << QStringList{"--no-backup"} << 0;
    QTest::newRow("after a backup") << QStringList{} << 39;
}

void TestCli::verifyCatchesAForgottenWrite()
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
    QCOMPARE(int(keypad->memory()[25]), 9);
    // The audit line says the verification failed, where, and after a backup what the keypad
    // now holds.
    const QJsonObject entry = lastAuditEntry();
    QCOMPARE(entry.value("result").toString(), "verify_failed");
    QCOMPARE(entry.value("differing").toArray().size(), 1);
    QCOMPARE(entry.value("differing").toArray().at(0).toObject().value("location").toString(),
             "024");
    QCOMPARE(entry.contains("changes"), before > 0);
    if (before > 0) {
        const QJsonArray changes = entry.value("changes").toArray();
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

void TestCli::diffWithKeypadAndDefaults()
{
    Image memory = DefaultImage;
    memory[24] = 26; // as the file says
    memory[6] = 30;  // not in the file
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
    QCOMPARE(keypad->memory(), memory); // nothing written
    const CliRun defaults = runCli({"diff", "defaults", file});
    QCOMPARE(defaults.exitCode, 0);
    QCOMPARE(defaults.out, QByteArray("Memory024 No. Bits in Site Code: 8 -> 26\n"));
    // A file called keypad is reached by its path.
    write("keypad", settingsFile("Memory006 = 30\n"));
    const CliRun named =
        runCli({"diff", "./keypad"}, {}, QProcessEnvironment::systemEnvironment(), m_dir.path());
    QCOMPARE(named.out, QByteArray("Memory006 Key press timeout: 10 -> 30\n"));
}

void TestCli::jsonResults()
{
    Image memory = DefaultImage;
    memory[24] = 9;
    memory[5] = 202;
    auto keypad = startKeypad(memory);
    QVERIFY(keypad);
    const QString file = write("json.ktx_qz", settingsFile("Memory024 = 26\n"));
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
    QCOMPARE(verified.value("compared").toInt(), 34);
    QCOMPARE(verified.value("file").toString(), file);
    QCOMPARE(verified.value("differences").toArray(),
             (QJsonArray{QJsonObject{{"location", "005"},
                                     {"caption", "Force Delvo or Weigand mode"},
                                     {"file", 255},
                                     {"keypad", 202}},
                         QJsonObject{{"location", "024"},
                                     {"caption", "No. Bits in Site Code"},
                                     {"file", 26},
                                     {"keypad", 9}}}));

    const CliRun diff = runCli({"diff", "--json", file, "keypad", "--port", keypad->portPath()});
    QCOMPARE(diff.exitCode, 0);
    const QJsonObject differences = object(diff);
    QCOMPARE(differences.value("from").toString(), file);
    QCOMPARE(differences.value("to").toString(), "keypad");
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

void TestCli::unwritableAuditLogStopsNoWrite()
{
    auto keypad = startKeypad();
    QVERIFY(keypad);
    const QString file = write("unlogged.ktx_qz", settingsFile("Memory006 = 30\n"));
    QFile::remove(m_home.auditLog());
    QVERIFY(QDir().mkpath(m_home.auditLog())); // a folder where the log belongs
    const auto restore = qScopeGuard([this] { QDir(m_home.auditLog()).removeRecursively(); });
    const CliRun send = runCli({"send", "--quiet", "--port", keypad->portPath(), file});
    QCOMPARE(send.exitCode, 0);
    QCOMPARE(int(keypad->memory()[6]), 30);
    QVERIFY2(send.err.startsWith("ktx-qz-cli: the audit log could not be written: "),
             qPrintable(send.err));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
