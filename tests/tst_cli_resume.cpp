// A production run's report as its journal: every row carries the run, the keypad's identity and
// a chain to the row before; `report verify` finds a row altered in any way; `program --resume`
// goes on after the tool was killed in any step, settling the row in hand by one read, refuses
// a FILE or CSV changed since the run began, and finds a keypad swapped on the port.
#include "cli_fixture.h"
#include "model/digest.h"
#include "production/run_journal.h"
#include "resume_soak.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <csignal>
#include <signal.h>

using namespace ktxqz;
using namespace ktxqz::production;

namespace {

QList<QStringList> reportRows(const QString& path)
{
    const auto journal = readJournal(path, nullptr);
    return journal ? journal->rows : QList<QStringList>();
}

QList<QStringList> rowsWithResult(const QList<QStringList>& rows, const QString& result)
{
    QList<QStringList> found;
    for (const QStringList& row : rows)
        if (row.value(ColResult) == result)
            found << row;
    return found;
}

bool writeLines(const QString& path, const QList<QByteArray>& lines)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(lines.join('\n') + '\n') > 0;
}

// The request as the keypad reads it: its parity bits taken off.
bool isSetmem(const sim::Exchange& exchange)
{
    QByteArray request = exchange.request;
    for (char& c : request)
        c = char(c & 0x7F);
    return request.contains("setmem");
}

int countSetmem(const std::vector<sim::Exchange>& exchanges, std::size_t from = 0)
{
    int count = 0;
    for (std::size_t i = from; i < exchanges.size(); ++i)
        count += isSetmem(exchanges[i]) ? 1 : 0;
    return count;
}

} // namespace

class TestCliResume : public QObject, private CliFolders {
    Q_OBJECT

private slots:
    void initTestCase();
    void reportIsAJournalOfTheRun();
    void verifyFindsEachAlteration_data();
    void verifyFindsEachAlteration();
    void resumeAfterKill_data();
    void resumeAfterKill();
    void passedRowsAreNotWrittenAgain();
    void changedInputsAreRefused_data();
    void changedInputsAreRefused();
    void swappedKeypadIsFound();
    void soakOfKillsAndResumes();

private:
    // Runs a whole run of two keypads and two rows into `report`.
    void wholeRun(const QString& report);
    QString m_file;   // 006 = 30 over the factory defaults
    QString m_values; // two rows: Door A and Door B
};

void TestCliResume::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_dir.isValid());
    m_file = write("base.ktx_qz", settingsFile("Memory006 = 30\n"));
    m_values = write("values.csv", "label,007,006\nDoor A,11,\nDoor B,12,40\n");
}

void TestCliResume::wholeRun(const QString& report)
{
    auto a = startKeypad();
    auto b = startKeypad();
    QVERIFY(a && b);
    const CliRun run =
        runCli({"program", "--ports", a->portPath() + u',' + b->portPath(), "--values", m_values,
                "--operator", "Ann Smith", "--report", report, m_file});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
}

void TestCliResume::reportIsAJournalOfTheRun()
{
    const QString report = path("journal.csv");
    wholeRun(report);
    const QList<QStringList> rows = reportRows(report);
    // The run's row, then for each keypad its start, its write beginning and its end.
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows.first().value(ColResult), QStringLiteral("run"));
    QCOMPARE(rows.first().value(ColFileSha).toLatin1(), fileSha256(m_file));
    QCOMPARE(rows.first().value(ColValuesSha).toLatin1(), fileSha256(m_values));
    QCOMPARE(rowsWithResult(rows, "start").size(), 2);
    QCOMPARE(rowsWithResult(rows, "writing").size(), 2);
    const QList<QStringList> passed = rowsWithResult(rows, "pass");
    QCOMPARE(passed.size(), 2);
    for (const QStringList& row : passed) {
        QCOMPARE(row.value(ColRun), rows.first().value(ColRun));
        QCOMPARE(row.value(ColOperator), QStringLiteral("Ann Smith"));
        QVERIFY(!row.value(ColVersion).isEmpty());
        QCOMPARE(row.value(ColRow), row.value(ColLabel) == u"Door A" ? "1" : "2");
        QCOMPARE(row.value(ColBackupSha).toLatin1(), fileSha256(row.value(ColBackup)));
        // A read-back that found what was written has the image's hash.
        QCOMPARE(row.value(ColReadbackSha).size(), 64);
        QCOMPARE(row.value(ColImageSha).size(), 64);
    }
    // The run's end in the audit log, apart from the report.
    const QJsonObject end = lastAuditEntry().value("report").toObject();
    QCOMPARE(end.value("rows").toInt(), 7);
    QCOMPARE(end.value("chain").toString(), rows.last().value(ColChain));
    const CliRun verify = runCli({"report", "verify", report});
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.err + verify.out));
    QVERIFY2(verify.out.contains("whole: 7 rows in 1 runs"), verify.out.constData());
}

void TestCliResume::verifyFindsEachAlteration_data()
{
    QTest::addColumn<QString>("alteration");
    QTest::addColumn<int>("firstBad");
    // Lines: 0 the header, 1 the run's row, 2..7 the keypads' rows.
    QTest::newRow("a cell edited") << "edit" << 4;
    QTest::newRow("a row taken out") << "delete" << 4;
    QTest::newRow("a row put in") << "insert" << 3;
    QTest::newRow("two rows swapped") << "swap" << 5;
    QTest::newRow("the last rows cut off") << "cut" << 6;
    QTest::newRow("an edit with the chain made again") << "rechain" << 1;
    QTest::newRow("the run's row taken out") << "first" << 1;
}

void TestCliResume::verifyFindsEachAlteration()
{
    QFETCH(QString, alteration);
    QFETCH(int, firstBad);
    const QString report = path("altered.csv");
    wholeRun(report);
    QList<QByteArray> lines = fileLines(report);
    QCOMPARE(lines.size(), 8);
    if (alteration == u"edit") {
        lines[4].replace("Door", "Dour");
        if (!lines[4].contains("Dour"))
            lines[4].replace("pass", "fail");
    } else if (alteration == u"delete") {
        lines.removeAt(4);
    } else if (alteration == u"insert") {
        lines.insert(3, lines.at(2));
    } else if (alteration == u"swap") {
        lines.swapItemsAt(5, 6);
    } else if (alteration == u"cut") {
        lines = lines.mid(0, 6);
    } else if (alteration == u"first") {
        lines.removeAt(1);
    } else if (alteration == u"rechain") {
        // Someone who can write the report but not the audit log: the edit and every chain
        // after it made again, so that the report alone looks whole.
        QVERIFY(writeLines(report, lines));
        auto journal = readJournal(report, nullptr);
        QVERIFY(journal);
        journal->rows[3][ColError] = QStringLiteral("nothing happened");
        QByteArray chain = chainStart();
        QList<QByteArray> rebuilt{lines.first()};
        for (QStringList& row : journal->rows) {
            chain = chainHash(chain, row);
            row[ColChain] = QString::fromLatin1(chain);
            QByteArray line = reportLine(row, ReportFormat::Csv);
            line.chop(1); // joined again with line feeds below
            rebuilt << line;
        }
        lines = rebuilt;
    }
    QVERIFY(writeLines(report, lines));
    const CliRun verify = runCli({"report", "verify", report});
    QCOMPARE(verify.exitCode, 1);
    QVERIFY2(verify.out.contains(QByteArray("row ") + QByteArray::number(firstBad) + ' '),
             verify.out.constData());
}

void TestCliResume::resumeAfterKill_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("settled");
    QTest::newRow("probe") << "probe"
                           << "0 in hand settled";
    QTest::newRow("backup") << "backup"
                            << "0 in hand settled";
    QTest::newRow("send") << "send"
                          << "1 written again";
    QTest::newRow("read-back") << "read-back"
                               << "1 passed by a read";
}

void TestCliResume::resumeAfterKill()
{
    QFETCH(QString, step);
    QFETCH(QString, settled);
    // Where each step lies in a write's requests, from a write to a keypad of the same kind.
    int firstSet = 0;
    int lastSet = 0;
    {
        auto probe = startKeypad();
        QVERIFY(probe);
        const CliRun run = runCli({"send", "--port", probe->portPath(), m_file});
        QCOMPARE(run.exitCode, 0);
        const auto exchanges = probe->exchanges();
        for (std::size_t i = 0; i < exchanges.size(); ++i)
            if (isSetmem(exchanges[i])) {
                firstSet = firstSet ? firstSet : int(i) + 1;
                lastSet = int(i) + 1;
            }
        QVERIFY(firstSet > 10 && lastSet > firstSet + 10);
    }
    const QMap<QString, std::pair<int, int>> killAt{{"probe", {1, 1}},
                                                    {"backup", {4, firstSet - 2}},
                                                    {"send", {firstSet + 3, lastSet - 1}},
                                                    {"read-back", {lastSet + 4, lastSet + 10}}};
    const auto [from, to] = killAt.value(step);
    // A keypad at the wire's own pace, so that the tool is mid-step when it is killed.
    sim::SimulatorOptions options;
    options.pace = true;
    auto a = startKeypad(DefaultImage, {}, options);
    QVERIFY(a);
    const QString values = write("one.csv", "label,007\nDoor A,11\n");
    const QString report = path("killed.csv");
    const QStringList arguments{"program", "--ports",  a->portPath(), "--values",
                                values,    "--report", report,        m_file};
    QProcess process;
    process.start(QStringLiteral(KTXQZ_CLI_PATH), arguments);
    QVERIFY(process.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (a->requestCount() < from && clock.elapsed() < 30000)
        QThread::usleep(200);
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished());
    const int killedAt = a->requestCount();
    QVERIFY2(
        killedAt >= from && killedAt <= to + 1,
        qPrintable(
            QStringLiteral("killed at request %1, not in %2..%3").arg(killedAt).arg(from).arg(to)));
    const std::size_t before = a->exchanges().size();

    const CliRun resumed = runCli(QStringList(arguments) << "--resume");
    QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.err + resumed.out));
    QVERIFY2(resumed.out.contains(settled.toUtf8()), resumed.out.constData());
    QCOMPARE(int(a->memory()[7]), 11);
    QCOMPARE(int(a->memory()[6]), 30);
    if (step == u"read-back") // settled by one read: nothing written again
        QCOMPARE(countSetmem(a->exchanges(), before), 0);
    // The row passed once, and the report holds up against the audit log.
    QCOMPARE(rowsWithResult(reportRows(report), "pass").size(), 1);
    const CliRun verify = runCli({"report", "verify", report});
    QVERIFY2(verify.exitCode == 0, qPrintable(verify.out + verify.err));
    QVERIFY(verify.out.contains("in 2 runs"));
}

void TestCliResume::passedRowsAreNotWrittenAgain()
{
    auto a = startKeypad();
    auto b = startKeypad();
    QVERIFY(a && b);
    const QString report = path("done.jsonl");
    const QStringList arguments{"program",  "--ports", a->portPath() + u',' + b->portPath(),
                                "--values", m_values,  "--report",
                                report,     m_file};
    QCOMPARE(runCli(arguments).exitCode, 0);
    const std::size_t beforeA = a->exchanges().size();
    const std::size_t beforeB = b->exchanges().size();
    const CliRun resumed = runCli(QStringList(arguments) << "--resume");
    QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.err + resumed.out));
    QVERIFY2(resumed.out.contains("2 rows skipped as done; 0 in hand settled"),
             resumed.out.constData());
    QVERIFY(resumed.out.contains("0 rows left"));
    // Each keypad was read (it is still the one whose row passed) and written nothing.
    QCOMPARE(countSetmem(a->exchanges(), beforeA) + countSetmem(b->exchanges(), beforeB), 0);
    QCOMPARE(runCli({"report", "verify", report}).exitCode, 0);
}

void TestCliResume::changedInputsAreRefused_data()
{
    QTest::addColumn<QString>("changed");
    QTest::newRow("settings file") << "file";
    QTest::newRow("values CSV") << "values";
}

void TestCliResume::changedInputsAreRefused()
{
    QFETCH(QString, changed);
    const QString file = write("changing.ktx_qz", settingsFile("Memory006 = 30\n"));
    const QString values = write("changing.csv", "label,007\nDoor A,11\n");
    const QString report = path("changing.csv.report");
    auto a = startKeypad();
    QVERIFY(a);
    const QStringList arguments{"program", "--ports",  a->portPath(), "--values",
                                values,    "--report", report,        file};
    QCOMPARE(runCli(arguments).exitCode, 0);
    if (changed == u"file")
        write("changing.ktx_qz", settingsFile("Memory006 = 31\n"));
    else
        write("changing.csv", "label,007\nDoor A,12\n");
    const QByteArray reportBefore = fileLines(report).join('\n');
    const int requests = a->requestCount();
    const CliRun resumed = runCli(QStringList(arguments) << "--resume");
    QCOMPARE(resumed.exitCode, 2);
    QVERIFY2(resumed.err.contains("SHA-256 differs"), qPrintable(resumed.err));
    QCOMPARE(fileLines(report).join('\n'), reportBefore);
    QCOMPARE(a->requestCount(), requests);
}

void TestCliResume::swappedKeypadIsFound()
{
    // A run killed while it was writing: its journal says the row was in hand on the port.
    auto a = startKeypad();
    QVERIFY(a);
    const QString values = write("swap.csv", "label,007\nDoor A,11\n");
    const QString report = path("swap.csv.report");
    const QStringList arguments{"program", "--ports",  a->portPath(), "--values",
                                values,    "--report", report,        m_file};
    QCOMPARE(runCli(arguments).exitCode, 0);
    QList<QByteArray> lines = fileLines(report);
    QCOMPARE(lines.size(), 5); // header, run, start, writing, pass
    lines.removeLast();
    QVERIFY(writeLines(report, lines));
    // As if killed before the read-back ended: the audit log holds no verified write either.
    QList<QByteArray> log = fileLines(m_home.auditLog());
    log.removeIf([](const QByteArray& line) {
        return line.contains("\"action\":\"send\"") && line.contains("\"result\":\"ok\"");
    });
    QVERIFY(writeLines(m_home.auditLog(), log));
    // Another keypad on the port now: it holds neither the backup nor the row.
    Image other = DefaultImage;
    other[7] = 99;
    other[6] = 99;
    a->setMemory(other);
    const CliRun resumed = runCli(QStringList(arguments) << "--resume");
    QVERIFY2(resumed.exitCode == 0, qPrintable(resumed.err + resumed.out));
    QVERIFY(resumed.out.contains("1 gone and queued again"));
    const QList<QStringList> failed = rowsWithResult(reportRows(report), "fail");
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.first().value(ColError).startsWith(
        "interrupted: the keypad that took part of it is gone (backup "));
    const QString backup = rowsWithResult(reportRows(report), "writing").first().value(ColBackup);
    QVERIFY(failed.first().value(ColError).contains(backup));
    // The row went back to the queue and was written to the keypad now on the port.
    QCOMPARE(int(a->memory()[7]), 11);
}

void TestCliResume::soakOfKillsAndResumes()
{
    // A short soak: 3 bays, 12 rows, the tool killed 4 times and a keypad pulled out mid-write
    // (bench_resume runs the long one).
    ResumeSoakOptions options;
    options.cli = QStringLiteral(KTXQZ_CLI_PATH);
    options.folder = path("soak");
    options.auditLog = m_home.auditLog();
    options.bays = 3;
    options.rows = 12;
    options.kills = 4;
    options.unplugsMidWrite = 1;
    options.alteredCopies = 10;
    options.timeLimitSeconds = 120;
    QVERIFY(QDir().mkpath(options.folder));
    const ResumeSoakFigures f = ResumeSoak(options).run();
    QVERIFY2(f.refused.isEmpty(), qPrintable(f.refused));
    QVERIFY(!f.timedOut);
    QVERIFY2(f.rowsOnOne == options.rows, qPrintable(f.rowProblems));
    QCOMPARE(f.writtenTwice, 0);
    QCOMPARE(f.skipped, 0);
    QCOMPARE(f.passedTwice, 0);
    QVERIFY2(f.auditMismatches == 0, qPrintable(f.mismatched));
    QVERIFY(f.verifyPasses);
    QCOMPARE(f.alteredCaught, f.altered);
}

QTEST_GUILESS_MAIN(TestCliResume)
#include "tst_cli_resume.moc"
