// The production layer without the command line: the CSV splitter as spreadsheet programs
// write CSV, the report's lines, and a short soak of runs on several simulated keypads with
// random faults and plug order (bench_program runs the long one).
#include "file_size_limit.h"
#include "files/file_access.h"
#include "files/settings_file.h"
#include "history/backup_file.h"
#include "history/history.h"
#include "model/bound_controls.h"
#include "model/settings_model.h"
#include "production/keypad_jobs.h"
#include "production/run_journal.h"
#include "production/run_report.h"
#include "production/values_csv.h"
#include "production_soak.h"
#include "temporary_home.h"
#include "version/application_identity.h"

#include <QtTest>
#include <cstring>
#include <dirent.h>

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
    void rowImageTakesOnlyItsColumns_data();
    void rowImageTakesOnlyItsColumns();
    void lineBreakInACellWritesNothingElse();
    void jobsOfPorts_data();
    void jobsOfPorts();
    void reportLine_data();
    void reportLine();
    void reportNamesTheStep_data();
    void reportNamesTheStep();
    void reportKeepsWholeRows();
    void settleRowInHand_data();
    void settleRowInHand();
    void reportNamedWithBytesNotUtf8();
    void reportNotBegunLeavesWhatWasThere_data();
    void reportNotBegunLeavesWhatWasThere();
    void backupsOfOneMomentKeepAll();
    void soak();

private:
    TemporaryHome m_home;
};

// Qt Test runs this slot before the others and gives up the whole run if it fails, so no test
// works without the temporary home and the application identity.
void TestProduction::initTestCase()
{
    QVERIFY(m_home.isValid());
    applyApplicationIdentity();
}

void TestProduction::splitCsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QStringList>>("records");
    // The expected result for each spelling of the same two records: delimiter, line ends, byte
    // order mark and blank lines must not show in the cells.
    const QList<QStringList> two{{"label", "006"}, {"Door A", "12"}};
    QTest::newRow("comma") << QByteArray("label,006\nDoor A,12\n") << two;
    QTest::newRow("semicolon, CRLF") << QByteArray("label;006\r\nDoor A;12\r\n") << two;
    // The three bytes of the byte order mark must not stick to the first header name. The literal
    // can run straight into "label" because l is not a hexadecimal digit and so ends the \xBF
    // escape.
    QTest::newRow("BOM, no last line end") << QByteArray("\xEF\xBB\xBFlabel,006\nDoor A,12") << two;
    // A line with only a delimiter has two empty cells and counts as blank too, as spreadsheets
    // write such lines for empty rows.
    QTest::newRow("blank lines skipped") << QByteArray("label,006\n\n,\nDoor A,12\n\n") << two;
    // Inside quotes the semicolon and the line break belong to the cell, and a doubled quote
    // stands for one: the first cell reads A; "north", a line break, then side.
    QTest::newRow("quoted: delimiter, quote, line break")
        << QByteArray("label;006\n\"A; \"\"north\"\"\nside\";\"12\"\n")
        << QList<QStringList>{{"label", "006"}, {"A; \"north\"\nside", "12"}};
    // The header settles the delimiter for the whole file. It has a semicolon, so the comma in 1,5
    // is part of the cell and does not split it.
    QTest::newRow("semicolons win over commas in the header")
        << QByteArray("label;006\n1,5;12\n") << QList<QStringList>{{"label", "006"}, {"1,5", "12"}};
}

void TestProduction::splitCsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QStringList>, records);
    QString error;
    // The namespace is needed because the test slot of the same name hides the function inside the
    // class.
    const auto split = production::splitCsv(bytes, &error);
    QVERIFY2(split, qPrintable(error));
    QCOMPARE(*split, records);
}

void TestProduction::hexadecimalAndListCells_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("says"); // part of the error, when the row names one
    QTest::newRow("list item in range") << QByteArray("000\n1\n") << true << QString();
    QTest::newRow("list item past the last") << QByteArray("000\n200\n") << false << QString();
    QTest::newRow("edit at its maximum") << QByteArray("024\n32\n") << true << QString();
    QTest::newRow("edit past its maximum") << QByteArray("024\n33\n") << false << QString();
    QTest::newRow("empty cell keeps the file's")
        << QByteArray("006,007\n,3\n") << true << QString();
    QTest::newRow("column twice") << QByteArray("006,006\n1,2\n") << false << QString();
    QTest::newRow("Memory prefix") << QByteArray("Memory006\n1\n") << true << QString();
    QTest::newRow("more cells than the header") << QByteArray("006\n1,2\n") << false << QString();
    // A cell is one value and nothing else.
    const QString bad006 = QStringLiteral("row 1 (line 2), column 006");
    const QString bad040 = QStringLiteral("row 1 (line 2), column 040-047");
    QTest::newRow("minus sign") << QByteArray("006\n-5\n") << false << bad006;
    QTest::newRow("plus sign") << QByteArray("006\n+5\n") << false << bad006;
    QTest::newRow("decimal point") << QByteArray("006\n12.9\n") << false << bad006;
    QTest::newRow("letters after") << QByteArray("006\n12abc\n") << false << bad006;
    // The length is given because a QByteArray made from a plain literal ends at the first NUL. An
    // octal escape takes at most three digits, so \000 is followed by the character 2, making 8
    // bytes in all.
    QTest::newRow("NUL inside") << QByteArray("006\n1\0002\n", 8) << false << bad006;
    QTest::newRow("line break inside quotes") << QByteArray("006\n\"1\n2\"\n") << false << bad006;
    QTest::newRow("only a line break in quotes") << QByteArray("006\n\"\n\"\n") << false << bad006;
    QTest::newRow("hexadecimal in a decimal column") << QByteArray("006\n1F\n") << false << bad006;
    QTest::newRow("0x in the hexadecimal column")
        << QByteArray("040-047\n0x1F\n") << false << QStringLiteral("without 0x");
    // Locations 040 to 047 are eight bytes, which sixteen hexadecimal digits fill. A seventeenth
    // must be refused and not cut off.
    QTest::newRow("hexadecimal past 16 digits")
        << QByteArray("040-047\n1FFFFFFFFFFFFFFFF\n") << false << bad040;
    // Larger than 18446744073709551615, the most an unsigned 64-bit number holds. The cell has to
    // fail here and not wrap round to a smaller value that might be in range.
    QTest::newRow("decimal past what a value reads")
        << QByteArray("006\n99999999999999999999\n") << false << bad006;
    // Blanks around a value are dropped, quoted or not, while the rows above show that anything
    // else beside the digits makes the cell invalid.
    QTest::newRow("spaces around, quoted") << QByteArray("006\n\" 12 \"\n") << true << QString();
    QTest::newRow("tabs around") << QByteArray("006\n\t12\t\n") << true << QString();
    QTest::newRow("leading zeros") << QByteArray("006\n0012\n") << true << QString();
    QTest::newRow("hexadecimal digits, either case")
        << QByteArray("040-047\n1f\n") << true << QString();
}

void TestProduction::hexadecimalAndListCells()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, valid);
    QFETCH(QString, says);
    QString error;
    QCOMPARE(bool(readValuesCsv(csv, false, &error)), valid);
    // The error text must be filled exactly when reading fails, since callers show it as the
    // reason.
    QCOMPARE(error.isEmpty(), valid);
    // An empty `says` is contained in any text, so rows that name no message pass this check.
    QVERIFY2(error.contains(says), qPrintable(error));
}

void TestProduction::rowImageTakesOnlyItsColumns_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QList<int>>("locations"); // where the row's image differs from the file's
    QTest::addColumn<QByteArray>("settings");  // the same values as settings-file lines
    // 70000 is 0x00011170, stored highest byte first as 00 01 11 70. Location 020 keeps its
    // default, so only 021 to 023 are listed. The 1f is written to the full width of 040-047, so
    // all eight locations there change.
    QTest::newRow("edit, list, range, hexadecimal")
        << QByteArray("label,006,005,020-023,040-047\nA,15,1,70000,\"  1f \"\n")
        << QList<int>{5, 6, 21, 22, 23, 40, 41, 42, 43, 44, 45, 46, 47}
        << QByteArray("Memory006 = 15\nMemory005 = 1\nMemory020-023 = 70000\n"
                      "Memory040-047 = 1F\n");
    // Only 007 holds a value. The empty cells at 006 and 024 must leave the image as it was and
    // not write a zero.
    QTest::newRow("empty cells keep the file's") << QByteArray("label,006,007,024\nA,,9,\n")
                                                 << QList<int>{7} << QByteArray("Memory007 = 9\n");
}

void TestProduction::rowImageTakesOnlyItsColumns()
{
    QFETCH(QByteArray, csv);
    QFETCH(QList<int>, locations);
    QFETCH(QByteArray, settings);
    QString error;
    const auto table = readValuesCsv(csv, false, &error);
    QVERIFY2(table, qPrintable(error));
    const Image image = rowImage(DefaultImage, *table, table->rows.first(), false);
    // Collects every location that differs from the starting image, so a byte written outside the
    // row's columns is caught as well as one that is missing.
    QList<int> changed;
    for (int i = 0; i < kMemorySize; ++i)
        if (image[std::size_t(i)] != DefaultImage[std::size_t(i)])
            changed << i;
    QCOMPARE(changed, locations);
    // A cell means what the same value means in a settings file.
    HeadlessControls controls;
    // The same values are loaded a second way, as a settings file. The model is reset first
    // because the file names only some locations, and the rest must match the defaults that
    // rowImage started from.
    SettingsModel model(controls);
    model.ResetToDefaults();
    loadSettings(QByteArray(settingsFileHeader() + "\n\n" + settings), model);
    QCOMPARE(image, model.MemoryImage());
}

void TestProduction::lineBreakInACellWritesNothingElse()
{
    // A spreadsheet's Alt+Enter makes such a cell; its second line is no setting.
    const QByteArray csv("label,024,006\nA,20,\"15\nMemory024=31\nMemory007=9\"\n");
    QString error;
    // The whole table is refused because of this one cell, although the 20 in column 024 is valid.
    // No row is left that could be written in part.
    QVERIFY(!readValuesCsv(csv, false, &error));
    QVERIFY2(error.contains(QStringLiteral("row 1 (line 2), column 006")), qPrintable(error));
}

void TestProduction::jobsOfPorts_data()
{
    // Each job as "port|adapter|label|row|location 006", or nothing when the rows cannot be
    // given out; the settings hold 3 at location 006.
    QTest::addColumn<QByteArray>("csv"); // empty: no values CSV
    QTest::addColumn<QStringList>("jobs");
    QTest::addColumn<QString>("says");
    // B has a port record without a name, so its adapter part is empty. Without a CSV, label and
    // row stay empty too, and each port gets the 3 from the settings.
    QTest::newRow("no CSV: the settings alone")
        << QByteArray()
        << QStringList{"A|SN1 0403:6001 FT232R|||3", "B||||3",
                       "socket://door-12:4001|door-12:4001|||3"}
        << QString();
    // Row 2 names port A and goes there first. The rows without a port then go to the remaining
    // ports in order: One to B, Three to the socket. Three's cell for 006 is empty, so the 3 from
    // the settings stays.
    QTest::newRow("a pinned row and rows in turn")
        << QByteArray("label,port,006\nOne,,7\nTwo,A,8\nThree,,\n")
        << QStringList{"A|SN1 0403:6001 FT232R|Two|2|8", "B||One|1|7",
                       "socket://door-12:4001|door-12:4001|Three|3|3"}
        << QString();
    // Three ports but only two rows: no jobs are made at all, not even for the two ports that
    // could have had one.
    QTest::newRow("a port left without a row")
        << QByteArray("label,006\nOne,7\nTwo,8\n") << QStringList() << QStringLiteral("row");
}

void TestProduction::jobsOfPorts()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, jobs);
    QFETCH(QString, says);
    // The second record keeps its default values, so the list has none for port B and the lookup
    // by name has to cope with that.
    QList<PortRecord> records(3);
    records[0].name = QStringLiteral("A");
    records[0].serialNumber = QStringLiteral("SN1");
    records[0].description = QStringLiteral("FT232R");
    records[0].vendorId = 0x0403;
    records[0].productId = 0x6001;
    // A network port is told apart by its server's host and port.
    records[2].name = QStringLiteral("socket://door-12:4001");
    records[2].description = QStringLiteral("network");
    Image base = DefaultImage;
    base[6] = 3;
    QString error;
    std::optional<ValuesTable> table;
    // With no CSV the table stays empty and makeJobs gets a null pointer, which is how it is told
    // to use the settings alone.
    if (!csv.isEmpty())
        table = readValuesCsv(csv, false, &error);
    QVERIFY2(csv.isEmpty() || table, qPrintable(error));
    const auto made = makeJobs({QStringLiteral("A"), QStringLiteral("B"), records[2].name}, records,
                               base, table ? &*table : nullptr, false, &error);
    QCOMPARE(made.has_value(), says.isEmpty());
    QVERIFY2(error.contains(says), qPrintable(error));
    QStringList got;
    // When no jobs were made the loop runs over an empty list, which matches the empty list such a
    // data row expects. A row number of 0 means no CSV row and is shown as nothing.
    for (const KeypadJob& job : made.value_or(QList<KeypadJob>()))
        got << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(job.port, job.adapter, job.label,
                        job.row > 0 ? QString::number(job.row) : QString())
                   .arg(job.image[6]);
    QCOMPARE(got, jobs);
}

void TestProduction::reportLine_data()
{
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QStringList{"a", "b"} << QByteArray("a,b\r\n");
    // A cell with a comma or a quote is put in quotes and its own quotes are doubled: say "hi"
    // becomes "say ""hi""".
    QTest::newRow("comma and quote")
        << QStringList{"a,b", "say \"hi\""} << QByteArray("\"a,b\",\"say \"\"hi\"\"\"\r\n");
    // A leading apostrophe keeps a spreadsheet from working the cell out: =1+2 would otherwise
    // show as 3.
    QTest::newRow("a formula stays text")
        << QStringList{"=1+2", "@SUM(A1)"} << QByteArray("'=1+2,'@SUM(A1)\r\n");
}

void TestProduction::reportLine()
{
    QFETCH(QStringList, row);
    QFETCH(QByteArray, line);
    QCOMPARE(production::reportLine(row, ReportFormat::Csv), line);
}

namespace {

// Fills in a passed keypad with the current time as its finish. Two calls can differ in that time,
// so a test that compares a written row must keep the status it wrote and build the expected row
// from it.
KeypadStatus finishedKeypad(const QString& label)
{
    KeypadStatus status;
    status.job.port = QStringLiteral("/dev/pts/9");
    status.job.label = label;
    status.state = KeypadState::Passed;
    status.step = WriteStep::ReadBack;
    status.finishedAt = QDateTime::currentDateTimeUtc();
    return status;
}

// The keypad's row as the first row of a report: chained to the start.
QStringList chainedRow(const KeypadStatus& status)
{
    QStringList row = reportRow(status);
    // The hash is taken over the row before its chain cell is filled in. This holds for the first
    // row only, because a later row has to be chained to the hash of the row before it.
    row[ColChain] = QString::fromLatin1(chainHash(chainStart(), row));
    return row;
}

} // namespace

void TestProduction::reportNamesTheStep_data()
{
    QTest::addColumn<WriteStep>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("backup") << WriteStep::Backup << QStringLiteral("backup");
    QTest::newRow("write") << WriteStep::Write << QStringLiteral("send");
    QTest::newRow("read-back") << WriteStep::ReadBack << QStringLiteral("verify");
}

void TestProduction::reportNamesTheStep()
{
    QFETCH(WriteStep, step);
    QFETCH(QString, text);
    KeypadStatus status = finishedKeypad(QStringLiteral("A"));
    status.step = step;
    // The cell is found by the column's name, so the check still holds if the columns are put in
    // another order.
    QCOMPARE(reportRow(status).at(reportColumns().indexOf(QStringLiteral("step"))), text);
}

void TestProduction::settleRowInHand_data()
{
    // The row writes 11 at 007 and 40 at 006 over a backup holding 3 and 10 there.
    QTest::addColumn<int>("at7");
    QTest::addColumn<int>("at6");
    QTest::addColumn<bool>("withBackup");
    QTest::addColumn<int>("settlement");
    QTest::newRow("the row") << 11 << 40 << true << int(Settlement::HoldsRow);
    QTest::newRow("the backup: nothing taken") << 3 << 10 << true << int(Settlement::Rewrite);
    // 007 already has the row's 11 and 006 still the backup's 10. Each location matches one of the
    // two images, as after a write that was cut short, so the keypad can be written again.
    QTest::newRow("a mix of backup and row") << 11 << 10 << true << int(Settlement::Rewrite);
    // 99 at 006 is neither the backup's 10 nor the row's 40, so one location that fits neither
    // image is enough to say this is not the keypad in hand.
    QTest::newRow("neither: another keypad") << 11 << 99 << true << int(Settlement::Gone);
    QTest::newRow("no backup: the row") << 11 << 40 << false << int(Settlement::HoldsRow);
    // The same values as in the second row, but without a backup nothing shows that they were
    // there before the write, so the answer is Gone and not Rewrite.
    QTest::newRow("no backup: not the row") << 3 << 10 << false << int(Settlement::Gone);
}

void TestProduction::settleRowInHand()
{
    QFETCH(int, at7);
    QFETCH(int, at6);
    QFETCH(bool, withBackup);
    QFETCH(int, settlement);
    Image backup = DefaultImage;
    backup[7] = 3;
    backup[6] = 10;
    Image row = backup;
    row[7] = 11;
    row[6] = 40;
    Image read = backup;
    read[7] = std::uint8_t(at7);
    read[6] = std::uint8_t(at6);
    // Only the locations in this set are compared. A location must be set here for its value in
    // `read` to count.
    LocationSet compared;
    compared.set(6);
    compared.set(7);
    QCOMPARE(
        int(settle(read, row, withBackup ? std::optional<Image>(backup) : std::nullopt, compared)),
        settlement);
}

void TestProduction::reportKeepsWholeRows()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.csv"));
    ReportWriter writer;
    QString error;
    QVERIFY2(writer.open(path, &error), qPrintable(error));
    // The 300 letters make a row longer than the 100 bytes the limit below leaves free, so the
    // next row of this length is sure to be cut in the middle.
    const KeypadStatus first = finishedKeypad(QString(300, u'A'));
    QVERIFY2(writer.write(first, &error), qPrintable(error));
    const qint64 whole = QFileInfo(path).size();
    {
        // The disk takes part of the next row and then nothing (as a full one does).
        const FileSizeLimit full(whole + 100);
        // The limit is lifted at the end of this block, before the file is read back. If it could
        // not be set, the writes would succeed and the test would show nothing.
        QVERIFY(full.isActive());
        QVERIFY(!writer.write(finishedKeypad(QString(300, u'B')), &error));
        // The system's own reason, not a word of Qt's.
        QVERIFY2(!error.isEmpty() && !error.contains(u"Unknown error"), qPrintable(error));
        // A row that got through after a failed one would make the report look complete with B
        // missing, so the writer has to keep refusing.
        QVERIFY(!writer.write(finishedKeypad(QStringLiteral("C")), &error));
    }
    // Cut back to the last whole row; a row written later would not follow it.
    QCOMPARE(QFileInfo(path).size(), whole);
    QCOMPARE(writer.rowsWritten(), 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Header and first row, byte for byte: neither the cut row B nor row C has left anything
    // behind.
    QCOMPARE(file.readAll(), reportHeader(ReportFormat::Csv) +
                                 production::reportLine(chainedRow(first), ReportFormat::Csv));
}

void TestProduction::reportNamedWithBytesNotUtf8()
{
    // The header and the rows go to the one file the name's own bytes name.
    QTemporaryDir folder;
    // The byte 0xff is not valid in UTF-8. decodeFileName gives a string that still stands for
    // that byte, and the file is later opened through openForReading so that the same name is
    // meant.
    const QString path =
        decodeFileName(QFile::encodeName(folder.path()) + QByteArray("/report-\xff.csv"));
    ReportWriter writer;
    QString error;
    QVERIFY2(writer.open(path, &error), qPrintable(error));
    const KeypadStatus row = finishedKeypad(QStringLiteral("Door"));
    QVERIFY2(writer.write(row, &error), qPrintable(error));
    // Qt lists no name that is not UTF-8; the system lists every one.
    int names = 0;
    // If header and rows went to two spellings of the name there would be two entries. A folder
    // that cannot be opened leaves the count at 0, which fails as well.
    if (DIR* dir = ::opendir(QFile::encodeName(folder.path()).constData())) {
        while (const dirent* entry = ::readdir(dir))
            names += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
        ::closedir(dir);
    }
    QCOMPARE(names, 1);
    QFile file;
    QVERIFY(openForReading(file, path));
    QCOMPARE(file.readAll(), reportHeader(ReportFormat::Csv) +
                                 production::reportLine(chainedRow(row), ReportFormat::Csv));
}

void TestProduction::reportNotBegunLeavesWhatWasThere_data()
{
    // Null and empty differ here: the code asks isNull(), so an empty but not null value would
    // mean a file that exists with nothing in it.
    QTest::addColumn<QByteArray>("before"); // what the report's name held; null for nothing
    QTest::newRow("no file there") << QByteArray();
    QTest::newRow("an old report") << QByteArray("an old report kept as it was\n");
}

void TestProduction::reportNotBegunLeavesWhatWasThere()
{
    QFETCH(QByteArray, before);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.csv"));
    if (!before.isNull()) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(before);
    }
    ReportWriter writer;
    QString error;
    {
        // Not even the header fits.
        const FileSizeLimit full(8);
        QVERIFY(full.isActive());
        // Opening must fail already, since the header is written then and only 8 bytes are
        // allowed.
        QVERIFY(!writer.open(path, &error));
    }
    QVERIFY(!error.isEmpty());
    // A failed start leaves no file where there was none, and an old report is still under its
    // name.
    QCOMPARE(QFileInfo::exists(path), !before.isNull());
    if (!before.isNull()) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), before);
    }
    // Hidden files are listed too, so a temporary file left beside the report would be found.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             before.isNull() ? QStringList() : QStringList{QStringLiteral("report.csv")});
}

void TestProduction::backupsOfOneMomentKeepAll()
{
    // Keypads programmed at once back up at the same millisecond: each keeps its own file.
    const KeypadBackup backup =
        backupOfRead(DefaultImage, '1', 'a', QStringLiteral("p"), BackupReason::Send);
    QTemporaryDir folder;
    const History history(folder.path());
    // Sized before the threads start and not changed while they run, so each thread writes its own
    // element and no lock is needed.
    std::vector<std::optional<QString>> saved(8);
    std::vector<std::unique_ptr<QThread>> threads;
    // The index is captured by value: by reference every thread would see the loop's changing i.
    // The threads are created here and started together in the next loop, so that their saves fall
    // as close in time as possible.
    for (std::size_t i = 0; i < saved.size(); ++i)
        threads.emplace_back(QThread::create([&, i] { saved[i] = history.save(backup); }));
    for (auto& thread : threads)
        thread->start();
    // The results may be read only after every thread has ended, and destroying a QThread that
    // still runs aborts the program.
    for (auto& thread : threads)
        thread->wait();
    // A set drops duplicates, so two threads that were given the same path would leave fewer than
    // 8.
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
    // Three cycles with four keypads make 12 runs, and each must end as passed or failed.
    QCOMPARE(figures.passed + figures.failed, 12);
    QCOMPARE(figures.misassigned, 0);
    QCOMPARE(figures.unverifiedPasses, 0);
    QCOMPARE(figures.unaccounted, 0);
    // These two keep the zeros above from meaning nothing: some runs must really have passed, and
    // some faults must really have been put in.
    QVERIFY(figures.passed > 0);
    QVERIFY(figures.faulted > 0);
}

// This main creates a QCoreApplication only, so no test here may create a widget; the settings
// model works on HeadlessControls instead.
QTEST_GUILESS_MAIN(TestProduction)
#include "tst_production.moc"
