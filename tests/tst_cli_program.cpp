// ktx-qz-cli program against several keypad simulators at once: each keypad gets its own row
// of the values CSV and one report row; failing and unplugged keypads are reported as
// failures with their step; a bad cell stops everything before a port is opened; an
// interruption lets the running keypads finish the location in hand and says what each holds.
#include "cli_fixture.h"
#include "file_size_limit.h"
#include "files/settings_file.h"
#include "keypad_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace ktxqz;

namespace {

// The report's keypad rows (pass or fail) after its header, split at commas (the tests' cells
// hold none); the journal's rows of the run and of keypads starting are left out.
QList<QStringList> csvRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList row = QString::fromUtf8(lines.at(i).trimmed()).split(u',');
        if (row.value(5) == u"pass" || row.value(5) == u"fail")
            rows << row;
    }
    return rows;
}

// The report row of `port`: columns time, port, adapter, label, series, result, step, error,
// duration_ms, backup.
QStringList rowOf(const QList<QStringList>& rows, const QString& port)
{
    for (const QStringList& row : rows)
        if (row.value(1) == port)
            return row;
    return {};
}

} // namespace

class TestCliProgram : public QObject, private CliFolders {
    Q_OBJECT

private slots:
    void initTestCase();
    void eachKeypadGetsItsRow_data();
    void eachKeypadGetsItsRow();
    void autoTakesEveryKeypadThatAnswers();
    void failuresAreReported_data();
    void failuresAreReported();
    void badValuesWriteNothing_data();
    void badValuesWriteNothing();
    void refusedRunLeavesNoReport();
    void fullDiskLeavesWholeRows();
    void onePortUnderTwoNames_data();
    void onePortUnderTwoNames();
    void watchFindsNamedPortsByDevice_data();
    void watchFindsNamedPortsByDevice();
    void interruptionSaysWhatEachHolds();
    void failFastStartsNoFurtherWrite();
    void simulatorServesManyAndUnplugs();
    void watchProgramsEachKeypadOnce();
    void usage_data();
    void usage();

private:
    QString m_file; // a settings file: 006 = 30 over the factory defaults
};

void TestCliProgram::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
    m_file = write("base.ktx_qz", settingsFile("Memory006 = 30\n"));
}

void TestCliProgram::eachKeypadGetsItsRow_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("report");
    // Rows for keypads 0, 1, 2 in --ports order; the third row pins itself to keypad 0's port,
    // written here as PORT0 and replaced with its path.
    QTest::newRow("comma, CSV report")
        << QByteArray("label,007,006\nDoor A,11,\nDoor B,12,40\n") << "report.csv";
    QTest::newRow("semicolon, BOM, quotes, CRLF, JSON lines")
        << QByteArray("\xEF\xBB\xBF\"label\";\"007\";\"006\"\r\n\"Door A\";11;\r\n"
                      "\"Door B\";\"12\";40\r\n")
        << "report.jsonl";
}

void TestCliProgram::eachKeypadGetsItsRow()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, report);
    auto a = startKeypad();
    auto b = startKeypad();
    QVERIFY(a && b);
    const QString values = write("values.csv", csv);
    const CliRun run = runCli({"program", "--ports", a->portPath() + u',' + b->portPath(),
                               "--values", values, "--report", path(report), m_file});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
    // Each keypad holds FILE with its own row over it; an empty cell keeps FILE's value.
    QCOMPARE(int(a->memory()[7]), 11);
    QCOMPARE(int(a->memory()[6]), 30);
    QCOMPARE(int(b->memory()[7]), 12);
    QCOMPARE(int(b->memory()[6]), 40);
    QVERIFY2(run.out.contains("Passed 2, failed 0 of 2 keypads."), run.out.constData());
    QVERIFY(run.out.contains("(Door A): passed"));

    QFile file(path(report));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    if (report.endsWith(u".csv")) {
        QCOMPARE(lines.first().trimmed(),
                 QByteArray("time,port,adapter,label,series,result,step,error,duration_ms,backup,"
                            "run,row,operator,version,backup_sha256,image_sha256,"
                            "readback_sha256,file_sha256,values_sha256,chain"));
        const QList<QStringList> rows = csvRows(path(report));
        QCOMPARE(rows.size(), 2);
        const QStringList rowA = rowOf(rows, a->portPath());
        QCOMPARE(rowA.value(3), QStringLiteral("Door A"));
        QCOMPARE(rowA.value(4), QStringLiteral("1a"));
        QCOMPARE(rowA.value(5), QStringLiteral("pass"));
        QCOMPARE(rowA.value(6), QStringLiteral("verify"));
        QVERIFY(QFile::exists(rowA.value(9)));
    } else {
        QList<QJsonObject> ends;
        for (const QByteArray& line : lines) {
            const QJsonObject row = QJsonDocument::fromJson(line).object();
            const QString result = row.value("result").toString();
            if (result == u"pass" || result == u"fail")
                ends << row;
        }
        QCOMPARE(ends.size(), 2);
        for (const QJsonObject& row : ends) {
            QCOMPARE(row.value("result").toString(), QStringLiteral("pass"));
            QCOMPARE(row.value("label").toString(),
                     row.value("port").toString() == a->portPath() ? "Door A" : "Door B");
            QVERIFY(row.value("duration_ms").toInteger() > 0);
        }
    }
}

void TestCliProgram::autoTakesEveryKeypadThatAnswers()
{
    auto a = startKeypad();
    auto b = startKeypad();
    QVERIFY(a && b);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A port that is not there is no keypad; the two simulators are.
    environment.insert(QStringLiteral("KTXQZ_PORTS"),
                       QStringList{path("gone"), a->portPath(), b->portPath()}.join(u':'));
    const CliRun run = runCli({"program", "--ports", "auto", "--json", m_file}, {}, environment);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonObject summary = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(summary.value("passed").toInt(), 2);
    QCOMPARE(summary.value("failed").toInt(), 0);
    QCOMPARE(int(a->memory()[6]), 30);
    QCOMPARE(int(b->memory()[6]), 30);
}

void TestCliProgram::failuresAreReported_data()
{
    QTest::addColumn<QStringList>("faults"); // of the second keypad
    QTest::addColumn<bool>("unplugged");     // a third port that is not there
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("holds"); // what the report says the second keypad holds
    // Request 41 is the first setmem, after the backup's 39 reads and the send's getrev. The
    // keypad takes the one whose reply never comes: the report cannot say "its old values".
    QTest::newRow("forgets a location")
        << QStringList{"forget@45"} << false << 4 << "verify" << QString();
    QTest::newRow("silent at the send")
        << QStringList{"silent@41"} << false << 3 << "send"
        << "it holds a mix of old and new values (0 of 34 locations confirmed; the first "
           "location may have been written)";
    QTest::newRow("the line hangs up mid-send")
        << QStringList{"hangup@50"} << false << 3 << "send"
        << "it holds a mix of old and new values (9 of 34 locations confirmed; the next "
           "location may also have been written)";
    QTest::newRow("unplugged port") << QStringList{} << true << 3 << "backup" << QString();
    QTest::newRow("forgets, and one unplugged")
        << QStringList{"forget@45"} << true << 4 << "verify" << QString();
}

void TestCliProgram::failuresAreReported()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, unplugged);
    QFETCH(int, exitCode);
    QFETCH(QString, step);
    QFETCH(QString, holds);
    auto good = startKeypad();
    auto bad = startKeypad(DefaultImage, faults);
    QVERIFY(good && bad);
    QStringList ports{good->portPath(), bad->portPath()};
    const QString gone = path("unplugged-tty");
    if (unplugged)
        ports << gone;
    // Every location differs from what the keypads hold, so a forgotten write shows.
    const QString file = write("pattern.ktx_qz", writeSettings(programmedPattern(), false));
    const CliRun run =
        runCli({"program", "--ports", ports.join(u','), "--report", path("failures.csv"), file});
    QCOMPARE(run.exitCode, exitCode);
    const QList<QStringList> rows = csvRows(path("failures.csv"));
    QCOMPARE(rows.size(), ports.size());
    QCOMPARE(rowOf(rows, good->portPath()).value(5), QStringLiteral("pass"));
    QCOMPARE(good->memory()[7], programmedPattern()[7]);
    if (!faults.isEmpty()) {
        const QStringList row = rowOf(rows, bad->portPath());
        QCOMPARE(row.value(5), QStringLiteral("fail"));
        QCOMPARE(row.value(6), step);
        QVERIFY(!row.value(7).isEmpty());
        QVERIFY2(row.value(7).contains(holds), qPrintable(row.value(7)));
        QVERIFY2(run.out.contains(holds.toUtf8()), run.out.constData());
    }
    if (unplugged) {
        const QStringList row = rowOf(rows, gone);
        QCOMPARE(row.value(5), QStringLiteral("fail"));
        QCOMPARE(row.value(6), QStringLiteral("backup"));
        QVERIFY2(row.value(7).contains(u"would not open"), qPrintable(row.join(u'|')));
    }
    QVERIFY(run.out.contains(QStringLiteral("failed %1 of %2 keypads.")
                                 .arg((faults.isEmpty() ? 0 : 1) + (unplugged ? 1 : 0))
                                 .arg(ports.size())
                                 .toUtf8()));
}

void TestCliProgram::badValuesWriteNothing_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("out of range") << QByteArray("label,024\nA,8\nB,40\n") << QStringList{}
                                  << "row 2 (line 3), column 024";
    QTest::newRow("allowed values named")
        << QByteArray("000\n9\n1\n") << QStringList{} << "allowed: 0 to";
    QTest::newRow("no number") << QByteArray("006\n12\nten\n") << QStringList{}
                               << "\"ten\" is not a value";
    QTest::newRow("unknown column")
        << QByteArray("label,999\nA,1\nB,2\n") << QStringList{} << "names no setting";
    QTest::newRow("undocumented column")
        << QByteArray("103\n1\n1\n") << QStringList{} << "only with --undocumented";
    QTest::newRow("too few rows") << QByteArray("006\n12\n") << QStringList{}
                                  << "no row for the port";
    QTest::newRow("pins a port not given") << QByteArray("port,006\n/tmp/elsewhere,1\n,2\n")
                                           << QStringList{} << "names the port /tmp/elsewhere";
    QTest::newRow("unending quote") << QByteArray("006\n\"12\n") << QStringList{} << "never ends";
    QTest::newRow("not UTF-8") << QByteArray("label,006\n\xff\xfe,1\nB,2\n") << QStringList{}
                               << "not UTF-8";
    QTest::newRow("report into a folder")
        << QByteArray("006\n1\n2\n") << QStringList{"--report", "FOLDER"} << "cannot be written";
    // A cell is one value: a spreadsheet's Alt+Enter must not add settings of its own.
    QTest::newRow("line break in a quoted cell")
        << QByteArray("label,024,006\nA,20,\"15\nMemory024=31\nMemory007=9\"\nB,20,15\n")
        << QStringList{} << "row 1 (line 2), column 006";
    QTest::newRow("minus sign") << QByteArray("006\n-5\n5\n") << QStringList{}
                                << "\"-5\" is not a value";
    QTest::newRow("text after the number")
        << QByteArray("006\n12abc\n5\n") << QStringList{} << "\"12abc\" is not a value";
    QTest::newRow("0x in the hexadecimal column")
        << QByteArray("040-047\n0x1F\n1F\n") << QStringList{} << "without 0x";
    // The report never replaces an input, whatever name reaches it.
    const QString overwrites = QStringLiteral("the report would overwrite the values file");
    QTest::newRow("report is the CSV")
        << QByteArray("006\n1\n2\n") << QStringList{"--report", "VALUES"} << overwrites;
    QTest::newRow("report is a link to the CSV")
        << QByteArray("006\n1\n2\n") << QStringList{"--report", "SYMLINK"} << overwrites;
    QTest::newRow("report is a hard link of the CSV")
        << QByteArray("006\n1\n2\n") << QStringList{"--report", "HARDLINK"} << overwrites;
    QTest::newRow("report is FILE by another spelling")
        << QByteArray("006\n1\n2\n") << QStringList{"--report", "FILE"}
        << "the report would overwrite the settings file";
}

void TestCliProgram::badValuesWriteNothing()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    auto a = startKeypad();
    auto b = startKeypad();
    QVERIFY(a && b);
    const QString values = write("bad.csv", csv);
    // A FILE of the row's own, so that a report written over it harms no other test.
    const QByteArray fileBytes = settingsFile("Memory006 = 30\n");
    const QString file = write("row-base.ktx_qz", fileBytes);
    QFile::remove(path("to-values.csv"));
    QFile::remove(path("same-values.csv"));
    QVERIFY(QFile::link(values, path("to-values.csv")));
    QCOMPARE(::link(QFile::encodeName(values).constData(),
                    QFile::encodeName(path("same-values.csv")).constData()),
             0);
    options.replaceInStrings(QStringLiteral("FOLDER"), m_dir.path());
    options.replaceInStrings(QStringLiteral("VALUES"), values);
    options.replaceInStrings(QStringLiteral("SYMLINK"), path("to-values.csv"));
    options.replaceInStrings(QStringLiteral("HARDLINK"), path("same-values.csv"));
    options.replaceInStrings(QStringLiteral("FILE"),
                             m_dir.path() + QStringLiteral("/./row-base.ktx_qz"));
    const CliRun run =
        runCli(QStringList{"program", "--ports", a->portPath() + u',' + b->portPath(), "--values",
                           values, file} +
               options);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"nothing was written"), qPrintable(run.err));
    // No port was opened: neither keypad saw a request, and the inputs are as they were.
    QCOMPARE(a->requestCount(), 0);
    QCOMPARE(b->requestCount(), 0);
    const auto bytesOf = [this](const QString& name) {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QCOMPARE(bytesOf("bad.csv"), csv);
    QCOMPARE(bytesOf("row-base.ktx_qz"), fileBytes);
}

void TestCliProgram::refusedRunLeavesNoReport()
{
    // The disk takes nothing more (as full): the report's header cannot be written, so the run
    // is refused at its start and leaves no report, not even an empty one.
    auto a = startKeypad();
    QVERIFY(a);
    const QString report = path("never.csv");
    QFile::remove(report);
    CliRun run;
    {
        const FileSizeLimit full(16);
        QVERIFY(full.isActive());
        run = runCli({"program", "--ports", a->portPath(), "--report", report, m_file});
    }
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(u"cannot be written"), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(report));
    QCOMPARE(a->requestCount(), 0);
}

void TestCliProgram::fullDiskLeavesWholeRows()
{
    // A file system with room for the report's header and one row, not two.
    const QString folder = path("small-disk");
    QDir().mkpath(folder);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=8k") != 0)
        QSKIP(qPrintable(QStringLiteral("a small tmpfs cannot be mounted here (%1): it needs "
                                        "root in a system that allows mounts")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    const auto unmount =
        qScopeGuard([&folder] { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); });
    {
        // One of its two pages taken.
        QFile filler(folder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        QCOMPARE(filler.write(QByteArray(4096, 'x')), qint64(4096));
    }
    auto a = startKeypad();
    auto b = startKeypad();
    QVERIFY(a && b);
    // Labels long enough that the page left holds the run's row, both keypads' start and
    // write rows and one keypad's end row, not the other's.
    const QByteArray label(380, 'L');
    const QString values =
        write("long-labels.csv", "label,007\n" + label + ",1\n" + label + ",2\n");
    const QString report = folder + QStringLiteral("/report.csv");
    const CliRun run =
        runCli({"program", "--no-backup", "--ports", a->portPath() + u',' + b->portPath(),
                "--values", values, "--report", report, m_file});
    QCOMPARE(run.exitCode, 5);
    QVERIFY2(run.err.contains(u"No space left on device"), qPrintable(run.err));
    QVERIFY2(run.err.contains(u"is incomplete: it holds the rows of 1 of 2 keypads"),
             qPrintable(run.err));
    // Both keypads were programmed; the summary says so whole.
    QVERIFY2(run.out.contains("Passed 2, failed 0 of 2 keypads."), run.out.constData());
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.endsWith("\r\n"), bytes.right(40).constData());
    const QList<QStringList> rows = csvRows(report);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(3), QString::fromLatin1(label));
    QCOMPARE(rows.first().value(5), QStringLiteral("pass"));
}

void TestCliProgram::onePortUnderTwoNames_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("link and its target") << "LINK"
                                         << "PORT";
    QTest::newRow("another spelling of one path") << "DOUBLESLASH"
                                                  << "LINK";
    QTest::newRow("network: address and host name") << "socket://127.0.0.1:4999"
                                                    << "socket://localhost:4999";
    QTest::newRow("network: two schemes, one server") << "rfc2217://127.0.0.1:4999"
                                                      << "socket://127.0.0.1:4999";
}

void TestCliProgram::onePortUnderTwoNames()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    auto a = startKeypad();
    QVERIFY(a);
    const QString link = path("door-link");
    QFile::remove(link);
    QVERIFY(QFile::link(a->portPath(), link));
    for (QString* name : {&first, &second}) {
        name->replace(QStringLiteral("DOUBLESLASH"), m_dir.path() + QStringLiteral("//door-link"));
        name->replace(QStringLiteral("LINK"), link);
        name->replace(QStringLiteral("PORT"), a->portPath());
    }
    const CliRun run = runCli({"program", "--ports", first + u',' + second, m_file});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(u"names one port twice"), qPrintable(run.err));
    QCOMPARE(a->requestCount(), 0);
}

void TestCliProgram::watchFindsNamedPortsByDevice_data()
{
    QTest::addColumn<QString>("listed"); // KTXQZ_PORTS
    QTest::addColumn<QString>("named");  // --ports
    QTest::newRow("another spelling of a listed path") << "LINK"
                                                       << "DOUBLESLASH";
    QTest::newRow("a link to a listed port") << "PORT"
                                             << "LINK";
    QTest::newRow("a pseudo-terminal no list names") << ""
                                                     << "PORT";
}

void TestCliProgram::watchFindsNamedPortsByDevice()
{
    QFETCH(QString, listed);
    QFETCH(QString, named);
    auto a = startKeypad();
    QVERIFY(a);
    const QString link = path("bay-link");
    QFile::remove(link);
    QVERIFY(QFile::link(a->portPath(), link));
    for (QString* name : {&listed, &named}) {
        name->replace(QStringLiteral("DOUBLESLASH"), m_dir.path() + QStringLiteral("//bay-link"));
        name->replace(QStringLiteral("LINK"), link);
        name->replace(QStringLiteral("PORT"), a->portPath());
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KTXQZ_PORTS"), listed);
    const QString gone = path("bay-unplugged");
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(KTXQZ_CLI_PATH), {"program", "--watch", "--count", "1", "--no-backup",
                                               "--ports", named + u',' + gone, m_file});
    QVERIFY(cli.waitForStarted());
    const auto stop = qScopeGuard([&cli] {
        cli.kill();
        cli.waitForFinished(10000);
    });
    // Ended by: --count 1, once the keypad on the named port is programmed; a watch that never
    // finds it is still waiting when the limit ends the test.
    QVERIFY2(cli.waitForFinished(30000), "the watch did not find the keypad on its port");
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    const QByteArray out = cli.readAllStandardOutput();
    QVERIFY2(cli.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Not there now: %1;").arg(gone)), qPrintable(err));
    QCOMPARE(int(a->memory()[6]), 30);
    QVERIFY2(out.contains((named + QStringLiteral(": passed")).toUtf8()), out.constData());
}

void TestCliProgram::interruptionSaysWhatEachHolds()
{
    sim::SimulatorOptions paced;
    paced.pace = true;
    auto a = startKeypad(DefaultImage, {}, paced);
    auto b = startKeypad(DefaultImage, {}, paced);
    QVERIFY(a && b);
    QProcess process;
    process.setChildProcessModifier([] {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
    });
    process.start(QStringLiteral(KTXQZ_CLI_PATH),
                  {"program", "--no-backup", "--ports", a->portPath() + u',' + b->portPath(),
                   "--report", path("interrupted.csv"), m_file});
    QVERIFY(process.waitForStarted());
    // Ended by: both keypads have taken a few writes (setmem is request 2 on).
    QTRY_VERIFY_WITH_TIMEOUT(a->requestCount() >= 5 && b->requestCount() >= 5, 20000);
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    for (const auto* keypad : {a.get(), b.get()}) {
        // The exchange in flight was finished: every request had its reply.
        const std::vector<sim::Exchange> exchanges = keypad->exchanges();
        QVERIFY(!exchanges.back().reply.isEmpty());
        QVERIFY2(int(exchanges.size()) < 36, qPrintable(out));
    }
    QVERIFY2(out.contains(u"interrupted; it holds a mix of old and new values"), qPrintable(out));
    const QList<QStringList> rows = csvRows(path("interrupted.csv"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rowOf(rows, a->portPath()).value(5), QStringLiteral("fail"));
    QCOMPARE(rowOf(rows, a->portPath()).value(6), QStringLiteral("send"));
}

void TestCliProgram::failFastStartsNoFurtherWrite()
{
    sim::SimulatorOptions paced;
    paced.pace = true; // its backup takes long after the unplugged port has failed
    auto slow = startKeypad(DefaultImage, {}, paced);
    QVERIFY(slow);
    const QString gone = path("unplugged-tty");
    const CliRun run = runCli({"program", "--fail-fast", "--ports", gone + u',' + slow->portPath(),
                               "--report", path("ff.csv"), m_file});
    QCOMPARE(run.exitCode, 3);
    // The slow keypad stopped after its backup read had begun, before any write.
    QCOMPARE(slow->memory(), DefaultImage);
    const QStringList row = rowOf(csvRows(path("ff.csv")), slow->portPath());
    QCOMPARE(row.value(5), QStringLiteral("fail"));
    QVERIFY2(row.value(7).contains(u"fail-fast"), qPrintable(row.join(u'|')));
}

void TestCliProgram::simulatorServesManyAndUnplugs()
{
    // ktx-qz-sim --count 3 with a control file: keypad 2 is unplugged from the start.
    const QString control = write("control", "2\n");
    QProcess sim;
    sim.start(QStringLiteral(KTXQZ_SIM_PATH),
              {"--count", "3", "--link", path("door%n"), "--control", control});
    QVERIFY(sim.waitForStarted());
    const auto stop = qScopeGuard([&sim] {
        sim.terminate();
        sim.waitForFinished(10000);
    });
    QStringList ports;
    while (ports.size() < 3 && sim.waitForReadyRead(10000))
        while (sim.canReadLine())
            ports << QString::fromUtf8(sim.readLine().trimmed());
    QCOMPARE(ports, (QStringList{path("door1"), path("door2"), path("door3")}));
    QVERIFY(!QFile::exists(path("door2")));
    const CliRun unplugged = runCli({"program", "--ports", ports.join(u','), m_file});
    QCOMPARE(unplugged.exitCode, 3);
    QVERIFY2(unplugged.out.contains("Passed 2, failed 1 of 3 keypads."), unplugged.out.constData());
    QVERIFY(unplugged.out.contains(path("door2").toUtf8() + ": failed at backup"));

    // Plugged in again (ended by: its link is back; the file is read ten times a second).
    write("control", "");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("door2")), 10000);
    const CliRun plugged = runCli({"program", "--ports", ports.join(u','), m_file});
    QCOMPARE(plugged.exitCode, 0);
}

void TestCliProgram::watchProgramsEachKeypadOnce()
{
    // Two simulated adapters, both empty at the start; each keypad keeps its memory in a file.
    const QString control = write("watch-control", "1 2\n");
    QProcess sim;
    sim.start(QStringLiteral(KTXQZ_SIM_PATH), {"--count", "2", "--link", path("bay%n"), "--memory",
                                               path("bay%n.mem"), "--control", control});
    QVERIFY(sim.waitForStarted());
    const auto stopSim = qScopeGuard([&sim] {
        sim.terminate();
        sim.waitForFinished(10000);
    });
    // Ended by: the simulator has named its two ports.
    int named = 0;
    while (named < 2 && sim.waitForReadyRead(10000))
        while (sim.canReadLine() && sim.readLine().size() > 0)
            ++named;
    QCOMPARE(named, 2);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KTXQZ_PORTS"), path("bay1") + u':' + path("bay2"));
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(KTXQZ_CLI_PATH),
              {"program", "--watch", "--count", "3", "--values",
               write("rows.csv", "label,007\nfirst,1\nsecond,2\nthird,3\nfourth,4\n"), "--report",
               path("watch.csv"), m_file});
    QVERIFY(cli.waitForStarted());
    const auto reportRows = [this] { return csvRows(path("watch.csv")); };

    // Ended by: a report row (written through as each keypad finishes).
    write("watch-control", "2\n"); // bay 1 plugged in
    QTRY_COMPARE_WITH_TIMEOUT(reportRows().size(), 1, 20000);
    write("watch-control", "1\n"); // bay 1 unplugged, bay 2 plugged in
    QTRY_COMPARE_WITH_TIMEOUT(reportRows().size(), 2, 20000);
    // Bay 2's keypad stays plugged in and is not programmed again (ended by: a second, with
    // the port list looked at several times).
    QTest::qWait(1000);
    QCOMPARE(reportRows().size(), 2);
    write("watch-control", "2\n"); // bay 1 plugged in again, bay 2 unplugged
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), 0);
    const QList<QStringList> rows = reportRows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).value(1), path("bay1"));
    QCOMPARE(rows.at(0).value(3), QStringLiteral("first"));
    QCOMPARE(rows.at(1).value(1), path("bay2"));
    QCOMPARE(rows.at(1).value(3), QStringLiteral("second"));
    QCOMPARE(rows.at(2).value(1), path("bay1"));
    QCOMPARE(rows.at(2).value(3), QStringLiteral("third"));
    for (const QStringList& row : rows)
        QCOMPARE(row.value(5), QStringLiteral("pass"));
    // Each keypad holds the row its last report row names.
    QFile bay1(path("bay1.mem"));
    QFile bay2(path("bay2.mem"));
    QVERIFY(bay1.open(QIODevice::ReadOnly) && bay2.open(QIODevice::ReadOnly));
    QVERIFY(bay1.readAll().contains("\n007 003\n"));
    QVERIFY(bay2.readAll().contains("\n007 002\n"));
}

void TestCliProgram::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no ports") << QStringList{"program", "f"} << "program needs --ports";
    QTest::newRow("--port") << QStringList{"program", "--port", "x", "--ports", "x", "f"}
                            << "not --port";
    QTest::newRow("twice") << QStringList{"program", "--ports", "a,b,a", "f"}
                           << "--ports names a twice";
    QTest::newRow("auto and a list")
        << QStringList{"program", "--ports", "auto,a", "f"} << "auto or a list";
    QTest::newRow("--count without --watch")
        << QStringList{"program", "--ports", "a", "--count", "2", "f"}
        << "--count goes with --watch";
    QTest::newRow("--count 0") << QStringList{"program", "--watch", "--count", "0", "f"}
                               << "--count takes a number";
    QTest::newRow("--values elsewhere")
        << QStringList{"send", "--port", "a", "--values", "v", "f"} << "with program only";
}

void TestCliProgram::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestCliProgram)
#include "tst_cli_program.moc"
