// The production layer without the command line: the CSV splitter as spreadsheet programs
// write CSV, the report's lines, and a short soak of runs on several simulated keypads with
// random faults and plug order (bench_program runs the long one).
#include "history/backup_file.h"
#include "history/history.h"
#include "production/run_report.h"
#include "production/values_csv.h"
#include "production_soak.h"
#include "temporary_home.h"
#include "version/application_identity.h"

#include <QtTest>

using namespace ktxqz;
using namespace ktxqz::production;

class TestProduction : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void splitCsv_data();
    void splitCsv();
    void hexadecimalAndListCells_data();
    void hexadecimalAndListCells();
    void reportLine_data();
    void reportLine();
    void backupsOfOneMomentKeepAll();
    void soak();

private:
    TemporaryHome m_home;
};

void TestProduction::initTestCase()
{
    QVERIFY(m_home.isValid());
    applyApplicationIdentity();
}

void TestProduction::splitCsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QStringList>>("records");
    const QList<QStringList> two{{"label", "006"}, {"Door A", "12"}};
    QTest::newRow("comma") << QByteArray("label,006\nDoor A,12\n") << two;
    QTest::newRow("semicolon, CRLF") << QByteArray("label;006\r\nDoor A;12\r\n") << two;
    QTest::newRow("BOM, no last line end") << QByteArray("\xEF\xBB\xBFlabel,006\nDoor A,12") << two;
    QTest::newRow("blank lines skipped") << QByteArray("label,006\n\n,\nDoor A,12\n\n") << two;
    QTest::newRow("quoted: delimiter, quote, line break")
        << QByteArray("label;006\n\"A; \"\"north\"\"\nside\";\"12\"\n")
        << QList<QStringList>{{"label", "006"}, {"A; \"north\"\nside", "12"}};
    QTest::newRow("semicolons win over commas in the header")
        << QByteArray("label;006\n1,5;12\n") << QList<QStringList>{{"label", "006"}, {"1,5", "12"}};
}

void TestProduction::splitCsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QStringList>, records);
    QString error;
    const auto split = production::splitCsv(bytes, &error);
    QVERIFY2(split, qPrintable(error));
    QCOMPARE(*split, records);
}

void TestProduction::hexadecimalAndListCells_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("valid");
    QTest::newRow("list item in range") << QByteArray("000\n1\n") << true;
    QTest::newRow("list item past the last") << QByteArray("000\n200\n") << false;
    QTest::newRow("edit at its maximum") << QByteArray("024\n32\n") << true;
    QTest::newRow("edit past its maximum") << QByteArray("024\n33\n") << false;
    QTest::newRow("empty cell keeps the file's") << QByteArray("006,007\n,3\n") << true;
    QTest::newRow("column twice") << QByteArray("006,006\n1,2\n") << false;
    QTest::newRow("Memory prefix") << QByteArray("Memory006\n1\n") << true;
    QTest::newRow("more cells than the header") << QByteArray("006\n1,2\n") << false;
}

void TestProduction::hexadecimalAndListCells()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, valid);
    QString error;
    QCOMPARE(bool(readValuesCsv(csv, false, &error)), valid);
    QCOMPARE(error.isEmpty(), valid);
}

void TestProduction::reportLine_data()
{
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QStringList{"a", "b"} << QByteArray("a,b\r\n");
    QTest::newRow("comma and quote")
        << QStringList{"a,b", "say \"hi\""} << QByteArray("\"a,b\",\"say \"\"hi\"\"\"\r\n");
    QTest::newRow("a formula stays text")
        << QStringList{"=1+2", "@SUM(A1)"} << QByteArray("'=1+2,'@SUM(A1)\r\n");
}

void TestProduction::reportLine()
{
    QFETCH(QStringList, row);
    QFETCH(QByteArray, line);
    QCOMPARE(production::reportLine(row, ReportFormat::Csv), line);
}

void TestProduction::backupsOfOneMomentKeepAll()
{
    // Keypads programmed at once back up at the same millisecond: each keeps its own file.
    const KeypadBackup backup =
        backupOfRead(DefaultImage, '1', 'a', QStringLiteral("p"), BackupReason::Send);
    QTemporaryDir folder;
    const History history(folder.path());
    std::vector<std::optional<QString>> saved(8);
    std::vector<std::unique_ptr<QThread>> threads;
    for (std::size_t i = 0; i < saved.size(); ++i)
        threads.emplace_back(QThread::create([&, i] { saved[i] = history.save(backup); }));
    for (auto& thread : threads)
        thread->start();
    for (auto& thread : threads)
        thread->wait();
    QSet<QString> paths;
    for (const auto& path : saved) {
        QVERIFY(path);
        paths.insert(*path);
    }
    QCOMPARE(paths.size(), 8);
}

void TestProduction::soak()
{
    // Four keypads, three cycles: some fail, some pass, every one accounted for.
    const SoakFigures figures = runSoak(3, 4, 20261216u);
    QCOMPARE(figures.keypads, 12);
    QCOMPARE(figures.passed + figures.failed, 12);
    QCOMPARE(figures.misassigned, 0);
    QCOMPARE(figures.unverifiedPasses, 0);
    QCOMPARE(figures.unaccounted, 0);
    QVERIFY(figures.passed > 0);
    QVERIFY(figures.faulted > 0);
}

QTEST_GUILESS_MAIN(TestProduction)
#include "tst_production.moc"
