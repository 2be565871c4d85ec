// ktx-qz-cli as a script runs it, against keypad simulators on pseudo-terminals: usage and
// options, the port list, --port auto and ports --probe, and what a port or line that fails
// prints, with the exit status and what lands on standard output and standard error.
#include "cli/cli_commands.h"
#include "cli/cli_options.h"
#include "cli_fixture.h"
#include "keypad_fixture.h"
#include "ports/port_records.h"
#include "startup/port_choice.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace ktxqz;

// Checks the tool from outside: each run's exit status, standard output and standard error are
// compared with what a test expects, often from a table filled by the _data slot of the same name,
// which Qt Test calls first. Most tests run the tool through runCli or runCliFor with simulated
// keypads on pseudo-terminals. portAuto instead calls cli::runCli in this process, so that it can
// supply the port list and look at what each simulator heard. CliFolders holds the folders the
// tests share, and initTestCase must find them valid before anything else runs. QObject has to
// stay the first base class, since moc requires it.
class TestCli : public QObject, private CliFolders {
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
    void linkFailures_data();
    void linkFailures();
    void optionsEndAtDoubleDash();
    void portNameThatIsNotUtf8();
};

// Qt Test calls this once before the other tests. A check that fails here skips them all, so none
// runs without its folders.
void TestCli::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
}

// The out and err columns hold the start of each stream, not the whole of it, and an empty string
// means the stream must be empty. Text ending in "\n\n" therefore pins a message up to the blank
// line after it, while a row without that ending accepts more words on the same line.
void TestCli::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // The same text is expected in two places: on standard error after a mistake, with exit status
    // 1, and on standard output for --help, with 0.
    const QString toolUsage = "Usage: ktx-qz-cli COMMAND [options]";
    QTest::newRow("no command") << QStringList{} << 1 << ""
                                << "ktx-qz-cli: no command given\n\n" + toolUsage;
    QTest::newRow("unknown command") << QStringList{"flash"} << 1 << ""
                                     << "ktx-qz-cli: unknown command flash\n\n" + toolUsage;
    // Once the command is known, the usage line shown is that command's own, here the one for get,
    // and not the general one. The port "x" in these rows is never meant to be reached: a port
    // that fails to open gives exit status 3, as linkFailures checks, but a wrong command line
    // gives 1.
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
        << "ktx-qz-cli: --verify and --no-verify go with send, restore and program only\n\n";
    // The two options count as one setting, so giving both is reported as a repeat even with a
    // file name between them.
    QTest::newRow("--verify and --no-verify")
        << QStringList{"send", "--port", "x", "--verify", "a", "--no-verify"} << 1 << ""
        << "ktx-qz-cli: --verify or --no-verify given twice\n\n";
    QTest::newRow("get takes no backup")
        << QStringList{"get", "--port", "x", "--no-backup"} << 1 << ""
        << "ktx-qz-cli: --no-backup goes with send, reset, restore and "
           "program only\n\n";
    QTest::newRow("restore, neither --last nor a file")
        << QStringList{"restore", "--port", "x"} << 1 << ""
        << "ktx-qz-cli: restore needs --last or a file\n\n";
    QTest::newRow("restore, both --last and a file")
        << QStringList{"restore", "--port", "x", "--last", "a"} << 1 << ""
        << "ktx-qz-cli: restore takes --last or a file, not both\n\n";
    // The word keypad in place of a file is what makes diff need a port. With defaults there, as
    // in the next row, a port is refused.
    QTest::newRow("diff of a keypad needs a port") << QStringList{"diff", "a", "keypad"} << 1 << ""
                                                   << "ktx-qz-cli: diff needs --port P\n\n";
    QTest::newRow("diff of files takes no port")
        << QStringList{"diff", "a", "defaults", "--port", "x"} << 1 << ""
        << "ktx-qz-cli: diff takes no --port\n\n";
    QTest::newRow("--json with get") << QStringList{"get", "--port", "x", "--json"} << 1 << ""
                                     << "ktx-qz-cli: --json goes with ports, series, verify, diff, "
                                        "log, history, program and fleet only\n\n";
    QTest::newRow("--probe with another command")
        << QStringList{"series", "--port", "x", "--probe"} << 1 << ""
        << "ktx-qz-cli: --probe goes with ports only\n\n";
    // --probe-all only widens a search, so it is refused where no search takes place: for ports
    // without --probe, and for log in the next row.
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
    // "--port a" and "--port=b" are two spellings of one option, so the second is a repeat and
    // does not replace the first value. The -o row does the same with --output=y, and its message
    // names the option as -o.
    QTest::newRow("--port twice") << QStringList{"series", "--port", "a", "--port=b"} << 1 << ""
                                  << "ktx-qz-cli: --port given twice\n\n";
    QTest::newRow("-o twice, spelt two ways")
        << QStringList{"get", "--port", "a", "-o", "x", "--output=y"} << 1 << ""
        << "ktx-qz-cli: -o given twice\n\n";
    QTest::newRow("--pdf twice") << QStringList{"print", "--pdf", "a.pdf", "--pdf", "b.pdf"} << 1
                                 << ""
                                 << "ktx-qz-cli: --pdf given twice\n\n";
    // After "--" the word --quiet is a file name. The run therefore gets as far as opening the
    // file and ends with status 2, where a command line that is refused ends with 1.
    QTest::newRow("an option after --") << QStringList{"diff", "--", "--quiet"} << 2 << ""
                                        << "ktx-qz-cli: Error opening file '--quiet' for reading";
    // The tool's own message first, and nothing from Qt before it.
    QTest::newRow("diff of a file with no name")
        << QStringList{"diff", ""} << 2 << ""
        << "ktx-qz-cli: Error opening file '' for reading: no file name was given\n";
    QTest::newRow("--force with another command")
        << QStringList{"send", "--port", "x", "--force", "a"} << 1 << ""
        << "ktx-qz-cli: --force goes with restore only\n\n";
    // An option a command does not use is refused, not ignored: log shows no settings.
    QTest::newRow("--undocumented with log")
        << QStringList{"log", "--undocumented"} << 1 << ""
        << "ktx-qz-cli: --undocumented goes with get, send, verify, reset, restore, diff, print "
           "and program only\n\nUsage: ktx-qz-cli log [--json] [--quiet]\n";
    // Given is given, even with an empty value.
    QTest::newRow("--values, empty, with reset")
        << QStringList{"reset", "--port", "x", "--values", ""} << 1 << ""
        << "ktx-qz-cli: --ports, --values, --watch, --count and --fail-fast go with "
           "program only\n\n";
    QTest::newRow("control characters in an argument")
        << QStringList{"series", "--fast\x1b]0;title\x07\u202e"} << 1 << ""
        << "ktx-qz-cli: unknown option --fast\\x1B]0;title\\x07\\u202E\n\n";
    QTest::newRow("help") << QStringList{"--help"} << 0 << toolUsage << "";
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << "ktx-qz-cli Version 1.0\nCopyright (c) "
                             << "";
}

// Runs one row and checks the status first, then each stream. When a prefix does not match, the
// stream itself is given as the failure message, so the log shows what the tool really printed.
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

// Asking for help must win over missing arguments: series alone fails because it needs --port, yet
// series --help exits with 0. The space after the command's name makes the match end at a whole
// word. The names are listed by hand, so a new command is covered only once it is added here.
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

// Compares the tool's list with what Qt reports in this process. The expected order comes from
// sortPortNames itself, so this shows that the tool's output follows that order, not that the
// order is right. With no serial ports on the machine, both lists are empty and the test passes.
void TestCli::portsInTheWindowsOrder()
{
    QStringList expected;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        expected << info.portName();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value left in the caller's environment would add ports that availablePorts() does not
    // report, and the two lists would differ.
    environment.remove(QStringLiteral("KTXQZ_PORTS"));
    const CliRun run = runCli({"ports", "--quiet"}, {}, environment);
    QCOMPARE(run.exitCode, 0);
    // Each line starts with the port's name; what follows " — " names its adapter.
    QStringList names;
    // SkipEmptyParts drops the empty piece after the last newline. A line without " — " is kept
    // whole by section(), so a port with no adapter text still gives its name.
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
    // The value is built as second::first:second, so it holds an empty entry and a duplicate.
    // Neither may show in the list, which is why each port is counted exactly once below.
    environment.insert(QStringLiteral("KTXQZ_PORTS"),
                       second->portPath() + "::" + first->portPath() + ":" + second->portPath());
    const CliRun run = runCli({"ports"}, {}, environment);
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts);
    for (const auto* keypad : {first.get(), second.get()})
        QCOMPARE(lines.count(keypad->portPath() + " — from KTXQZ_PORTS"), 1);

    // The same environment is used again, so the JSON list must drop the empty entry and the
    // duplicate too.
    const CliRun json = runCli({"ports", "--json"}, {}, environment);
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.err, QString());
    QJsonParseError error;
    const QJsonArray array = QJsonDocument::fromJson(json.out, &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QStringList names;
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        // Each key must be there for every port listed, the machine's own included, so a reader of
        // the JSON need not test for a missing key.
        for (const char* key : {"name", "system_location", "description", "manufacturer",
                                "serial_number", "vendor_id", "product_id", "extra"})
            QVERIFY2(object.contains(QLatin1String(key)), key);
        // Only the added ports are collected, as the others depend on the machine. Their order
        // counts: they were given with the second first, but must come out sorted.
        if (object["extra"].toBool())
            names << object["name"].toString();
    }
    QCOMPARE(names, sortPortNames({first->portPath(), second->portPath()}));
}

// K1 is the first simulator, which answers as series 1a and takes the row's faults; K2, where
// there is one, answers as 3c and has none. The err text may stand anywhere in standard error, but
// the out text must be the whole of standard output.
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
    // series only reads, so the first keypad that answers will do. The reset, send and restore
    // rows that follow change the keypad, so two answers are refused with status 3 and the user
    // has to name a port.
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
    // The file sets Memory006 to 30 and the simulated keypad holds 10. The line reads from the
    // first side to the second, so "diff FILE keypad" gives 30 -> 10.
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
    // The keypads found go to standard output, where a script can read them, and the answer of
    // each port asked goes to standard error.
    QTest::newRow("ports --probe, two keypads")
        << QStringList{"ports", "--probe"} << 2 << false << QStringList{} << 0
        << "QZ keypad 1a on K1\nQZ keypad 3c on K2\n"
        << "K1: QZ keypad 1a\nK2: QZ keypad 3c";
    QTest::newRow("ports --probe, none")
        << QStringList{"ports", "--probe"} << 1 << false << QStringList{"silent@1"} << 3 << ""
        << "K1: silent";
    // Ports left alone must be named, or a search that finds nothing would seem to have tried
    // them. In the next row K2 has a working keypad, yet the result is status 3, because only K1
    // was asked and it stayed silent.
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
        // With these two values the second keypad answers 3c, so the expected text can tell it
        // from the first, which answers 1a.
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
    // Replaces the placeholder FILE with the path of a real settings file. The match is
    // case-sensitive, and rows without FILE are left as they are.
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
    // The lambda refers to paths and builtIn, and the console points to the two buffers. All of
    // these are locals that must outlive the cli::runCli call below.
    console.listPorts = [&] {
        if (!builtIn)
            return listPorts({}, extraPortRecords(extraPortPaths(paths.join(u':'), u':')));
        // Only the name and location are filled in, which is what makes K2 count as a built-in
        // port here, while K1 still comes in as an added one. A row that sets builtIn must ask for
        // two keypads, or paths[1] does not exist.
        PortRecord bare; // as the system lists a port with nothing known of its adapter
        bare.name = paths[1];
        bare.systemLocation = paths[1];
        return listPorts({bare}, extraPortRecords({paths[0]}));
    };
    CliRun run;
    // The cli:: prefix matters: this is the tool's own entry point, while plain runCli is the
    // helper the other tests use.
    run.exitCode = cli::runCli(cli::parseCliArguments(arguments), console);
    run.out = outBuffer.data();
    run.err = QString::fromUtf8(errBuffer.data());
    // Puts the real port paths in place of K1 and K2, counting from 1 while paths counts from 0.
    // It works on its own copy of the text.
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
    // Only the first simulator, and only after a command that succeeded, may have heard more than
    // getrev. When reset is refused because two keypads answered, the first is held to getrev as
    // well, which shows that nothing was written before the refusal.
    for (std::size_t i = 0; i < simulators.size(); ++i)
        for (const auto& exchange : simulators[i]->exchanges())
            if (!(goesFurther && exitCode == 0 && i == 0))
                QCOMPARE(exchange.request, framedText("@@@getrev\r"));
    // A built-in port hears nothing unless --probe-all asks it.
    if (builtIn && !arguments.contains("--probe-all"))
        QCOMPARE(simulators[1]->requestCount(), 0);
}

// PORT, FILE and OUT are replaced by real paths in linkFailures, and message is the whole of
// standard error, not just its start. In a fault, the number after @ picks the request at which
// the keypad misbehaves, so it decides which stage of a command fails. Changing how many requests
// a command sends shifts these numbers.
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
    // A reset that cannot open its port has its own first line in place of "Unable to open", but
    // still ends with the line about the ports there now.
    const QString notOpenedForReset = notReset + gone;
    QTest::newRow("series, no such port")
        << QStringList{"series", "--port", "PORT-gone"} << QStringList{} << notOpened;
    QTest::newRow("series, no reply")
        << QStringList{"series", "--port", "PORT"} << QStringList{"silent@1"} << notRead;
    QTest::newRow("get, reply cut short")
        << QStringList{"get", "--port", "PORT", "-o", "OUT"} << QStringList{"short@12"} << notRead;
    // The value 256 is one above the highest accepted, 255. It must be treated as a failed read
    // and not cut down to fit a byte.
    QTest::newRow("get, a reply above 255") << QStringList{"get", "--port", "PORT", "-o", "OUT"}
                                            << QStringList{"number@12:256"} << notRead;
    QTest::newRow("get, a stray byte shifts the replies")
        << QStringList{"get", "--port", "PORT", "-o", "OUT"} << QStringList{"stray@12"} << notRead;
    QTest::newRow("verify, a reply that is not digits")
        << QStringList{"verify", "--port", "PORT", "FILE"} << QStringList{"garbage@5"} << notRead;
    // "PORT-gone" followed by ESC [2J would clear the screen if printed raw, and the carriage
    // return would go back to the start of the line. Both must appear as \x1B and \x0D.
    QTest::newRow("series, a port name with control characters")
        << QStringList{"series", "--port", "PORT-gone\x1b[2J\r"} << QStringList{}
        << "Unable to open PORT-gone\\x1B[2J\\x0D.\n\nPort may be in use by another program.\n" +
               gone;
    // The keypad does not take the request, so the message is about sending. In the silent rows
    // the request went out and only the reply is missing, which gives the message about reading.
    QTest::newRow("send, request not taken")
        << QStringList{"send", "--port", "PORT", "FILE"} << QStringList{"stall@1"} << notSent;
    // A reply that is not "F" came to a setmem: whether the keypad took it, no one can say.
    QTest::newRow("send, keypad answers E")
        << QStringList{"send", "--quiet", "--port", "PORT", "FILE"} << QStringList{"notf@60"}
        << notRead + "ktx-qz-cli: the QZ keypad on PORT holds a mix of old and new values (19 of "
                     "34 locations confirmed; the next location may also have been written)\n";
    // By request 37 the 34 locations have been written and confirmed, so the keypad holds no mix
    // of old and new values and that line must not appear. Only the failed read is reported.
    QTest::newRow("send, silent on reading back")
        << QStringList{"send", "--no-backup", "--quiet", "--port", "PORT", "FILE"}
        << QStringList{"silent@37"} << notRead;
    // Request 5 still belongs to the backup, before the first write. The keypad is unchanged, so
    // again no line about a mix is expected.
    QTest::newRow("send, silent while backing up")
        << QStringList{"send", "--quiet", "--port", "PORT", "FILE"} << QStringList{"silent@5"}
        << notRead;
    QTest::newRow("verify, no such port")
        << QStringList{"verify", "--port", "PORT-gone", "FILE"} << QStringList{} << notOpened;
    // Without a backup the reset is the first request sent, hence notf@1. In the next row the
    // backup's reads come first, and the reset is request 40.
    QTest::newRow("reset, keypad answers E")
        << QStringList{"reset", "--no-backup", "--port", "PORT"} << QStringList{"notf@1"}
        << notReset;
    QTest::newRow("reset, keypad answers E after the backup")
        << QStringList{"reset", "--quiet", "--port", "PORT"} << QStringList{"notf@40"} << notReset;
    QTest::newRow("reset, no such port")
        << QStringList{"reset", "--no-backup", "--port", "PORT-gone"} << QStringList{}
        << notOpenedForReset;
    // The backup comes before the reset and is the first to open the port, so the message is the
    // general one and not the reset's own.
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
    // This only names a file and does not create it, so finding it after the run would mean that a
    // failed command had written it.
    const QString out = path("not-written.ktx_qz");
    // The match is case-sensitive, so the option --port is untouched. PORT-gone becomes the
    // simulator's path with "-gone" added, a name at which no port exists.
    arguments.replaceInStrings("PORT", keypad->portPath());
    arguments.replaceInStrings("FILE", file);
    arguments.replaceInStrings("OUT", out);

    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, 3);
    // The last line lists the machine's ports or says there are none, so either form becomes one
    // fixed text before the comparison. The pattern stops before the newline, which stays in the
    // text and is compared too. replace() changes the string it is called on, hence the copy of
    // run.err.
    const QString err = QString(run.err).replace(
        QRegularExpression(R"((Ports there now: [^\n]*|No serial ports are there now\.))"),
        "(the ports there now)");
    QCOMPARE(err, QString(message).replace("PORT", keypad->portPath()));
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!QFile::exists(out)); // a get that failed writes nothing
}

// The tool runs inside m_dir so that the file can be given by its bare name; a full path would not
// start with "-". The second run leaves out "--", and the same name is then taken for an option
// and refused with status 1.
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

void TestCli::portNameThatIsNotUtf8()
{
    // A link to the keypad's port named with the single byte E9 opens; one that leads nowhere
    // is named with that byte shown, not as a question mark.
    auto keypad = startKeypad();
    QVERIFY(keypad);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // From here the paths are kept as raw bytes. E9 alone is not valid UTF-8, so a QString could
    // not be relied on to carry the name unchanged.
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray link = folder + "/tty\xe9";
    const QByteArray dangling = folder + "/gone\xe9";
    // Set up before the links are made, so they are removed even when a check below returns early.
    // As it is declared after dir, it also runs before dir removes the folder.
    const auto removeRaw = qScopeGuard([&] {
        ::unlink(link.constData());
        ::unlink(dangling.constData());
    });
    QCOMPARE(::symlink(QFile::encodeName(keypad->portPath()).constData(), link.constData()), 0);
    // Nothing is ever created at this target, so the link exists but leads nowhere.
    QCOMPARE(::symlink((folder + "/nothing").constData(), dangling.constData()), 0);

    // The shell expands ./tty* and hands the tool the raw byte, so the test need not pass it
    // through a QString. With exec the tool takes the shell's place, and the exit status is its
    // own.
    const CliRun found =
        runCliFor(30, {}, {}, QStringLiteral("exec \"$0\" series --port ./tty*"), dir.path());
    QCOMPARE(found.err, QString());
    QCOMPARE(found.exitCode, 0);
    QCOMPARE(found.out, "1a\n");

    // --json names it with the escape the log uses, never with a lone surrogate that JSON
    // readers reject.
    const CliRun json = runCliFor(
        30, {}, {}, QStringLiteral("exec \"$0\" series --json --port ./tty*"), dir.path());
    QCOMPARE(json.exitCode, 0);
    QVERIFY2(!json.out.contains("\\udc"), json.out.constData());
    QCOMPARE(QJsonDocument::fromJson(json.out).object().value("port").toString(), "./tty\\xE9");
    const QString file = dir.filePath("site.ktx_qz");
    QFile settings(file);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[QZ keypad SETTINGS FILES]\n\n");
    // Closing flushes the text to disk before another process reads the file.
    settings.close();
    // verify builds its own JSON, so the port's name is checked there too. Its exit status is not
    // checked, since only the name matters here.
    const CliRun verified =
        runCliFor(30, {}, {}, QStringLiteral("exec \"$0\" verify --json --port ./tty* site.ktx_qz"),
                  dir.path());
    QVERIFY2(!verified.out.contains("\\udc"), verified.out.constData());
    QCOMPARE(QJsonDocument::fromJson(verified.out).object().value("port").toString(), "./tty\\xE9");

    // The pattern matches names in the folder, not what they lead to, so the dangling link is
    // still passed to the tool and fails only when it is opened.
    const CliRun gone =
        runCliFor(30, {}, {}, QStringLiteral("exec \"$0\" series --port ./gone*"), dir.path());
    QCOMPARE(gone.exitCode, 3);
    QVERIFY2(gone.err.startsWith("Unable to open ./gone\\xE9.\n"), qPrintable(gone.err));
    QVERIFY2(gone.err.contains("The port is not there (unplugged?)."), qPrintable(gone.err));
}

// Creates a QCoreApplication and no GUI, so the tests run without a display. The .moc file has to
// be included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
