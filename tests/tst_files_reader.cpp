// Settings files without a window, reading: the reader over every kind of line a file may
// hold, whole or a byte at a time, input that never ends or cannot be opened, and the round
// trip through a file.
#include "file_nodes.h"
#include "files/settings_file.h"
#include "files/settings_reader.h"
#include "files_fixture.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <sys/ioctl.h>

using namespace ktxqz;

// Feeds settings input to new Keypads and checks what ends up in the controls, in MemoryImage and
// in the load report. Qt Test runs a slot once for each row of the _data slot that shares its
// name, so the rows hold the cases and the slot holds the steps. Input arrives as a path given to
// loadSettingsFile, as a device or bytes given to loadSettings, or piece by piece through a
// SettingsReader. The endless cases rely on EndlessFifoWriter, so a separate test shows that the
// writer can be destroyed while its FIFO is stuck. The tests share no state and can run in any
// order.
class TestFilesReader : public QObject {
    Q_OBJECT

private slots:
    void fileThatCannotBeOpened();
    void endlessInputEnds_data();
    void endlessInputEnds();
    void endlessFifoWriterAlwaysEnds_data();
    void endlessFifoWriterAlwaysEnds();

    void reader_data();
    void reader();
    void roundTrip();
};

namespace {

// N is deduced from the array and counts the literal's closing NUL, which N - 1 drops again.
// Building the QByteArray from the pointer alone would stop at the first NUL and cut the test
// input short.
template <std::size_t N> QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1); // keeps NUL bytes inside the text
}

} // namespace

// One keypad goes through all the failing loads, so the two comparisons at the end show that none
// of them changed a control or a byte of the image.
void TestFilesReader::fileThatCannotBeOpened()
{
    QTemporaryDir dir;
    Keypad keypad;
    QString error;
    QVERIFY(!loadSettingsFile(dir.filePath("missing.ktx_qz"), keypad.model, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!loadSettingsFile(dir.path(), keypad.model)); // a folder
    // No name: the tool's own reason, and no warning of Qt's printed before its message.
    QVERIFY(!loadSettingsFile(QString(), keypad.model, &error));
    // The error string still holds the reason from the missing file, so this also shows that a
    // later failure replaces an earlier message.
    QCOMPARE(error, QStringLiteral("no file name was given"));
    QCOMPARE(keypad.values(), Keypad().values());
    QCOMPARE(keypad.model.MemoryImage(), DefaultImage);
}

// The source text picks the branch in endlessInputEnds, by whole name, by the start "FIFO" or by
// the end "header". A new name that matches no branch there falls into the last one, which writes
// a file of junk before the header.
void TestFilesReader::endlessInputEnds_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("headerFound");
    QTest::addColumn<bool>("headerOutOfReach");
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<int>("entriesApplied");

    QTest::newRow("zero device") << "zero device" << false << true << false << 0;
    QTest::newRow("FIFO of zeros") << "FIFO" << false << true << false << 0;
    // The entry ahead of the zeros counts as applied although the load ends as too large: with a
    // stream the excess shows only after the entry has been read.
    QTest::newRow("FIFO, header and then zeros without end")
        << "FIFO with header" << true << false << true << 1;
    // The file begins with a valid header and entry, yet neither is to be reported. Its size alone
    // decides, before any content takes effect, unlike the FIFO above.
    QTest::newRow("regular file one byte over the limit")
        << "large file" << false << false << true << 0;
    QTest::newRow("header after the reach") << "late header" << false << true << false << 0;
    QTest::newRow("header just within the reach")
        << "header in reach" << true << false << false << 1;
}

void TestFilesReader::endlessInputEnds()
{
    QFETCH(QString, source);
    QFETCH(bool, headerFound);
    QFETCH(bool, headerOutOfReach);
    QFETCH(bool, tooLarge);
    QFETCH(int, entriesApplied);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("input.ktx_qz");
    const QByteArray entry = withHeader("Memory006 = 25\n");
    // Declared after dir and therefore destroyed before it, so the writer is gone by the time the
    // folder holding its FIFO is removed.
    std::unique_ptr<nodes::EndlessFifoWriter> writer;
    if (source == "zero device") {
        QVERIFY(nodes::makeZeroDevice(path));
    } else if (source.startsWith("FIFO")) {
        QVERIFY(nodes::makeFifo(path));
        // With the header variant the writer gets a complete header and entry to send first; with
        // an empty head it sends just zeros.
        writer = std::make_unique<nodes::EndlessFifoWriter>(
            path, source.endsWith("header") ? entry : QByteArray());
    } else if (source == "large file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(entry), entry.size());
        QVERIFY(file.resize(SettingsFileSizeLimit + 1)); // sparse: no disk space taken
    } else {
        // Offsets count from 0, so SettingsHeaderReach bytes of junk put the header's first byte
        // just outside the reach, and one byte less puts it on the last offset inside. It is where
        // the header starts that counts, since in the second case nearly all of it lies beyond the
        // reach and it is still found.
        const qint64 junk = SettingsHeaderReach - (source == "late header" ? 0 : 1);
        QVERIFY(writeAll(path, QByteArray(junk, 'x') + entry));
    }

    Keypad keypad;
    std::optional<LoadReport> report;
    if (source == "FIFO with header") {
        // Endless input past the header ends at the size limit. Reading the real limit's
        // 256 MiB takes minutes under the sanitizers; the rule is the same at 1 MiB.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        report = loadSettings(file, keypad.model, qint64(1024) * 1024);
    } else {
        report = loadSettingsFile(path, keypad.model);
    }
    // Input that is cut off still yields a report, with flags saying why; an empty optional is for
    // input that could not be opened. The checks below dereference it, so this one has to come
    // first.
    QVERIFY(report);
    QCOMPARE(report->headerFound, headerFound);
    QCOMPARE(report->headerOutOfReach, headerOutOfReach);
    QCOMPARE(report->tooLarge, tooLarge);
    QCOMPARE(report->entriesApplied, entriesApplied);
}

void TestFilesReader::endlessFifoWriterAlwaysEnds_data()
{
    QTest::addColumn<bool>("reader");
    // The writer waits in its open for a reader that never comes.
    QTest::newRow("no reader ever") << false;
    // The writer has filled the pipe and a reader still holds the FIFO open without reading,
    // as when the code under test has closed its end and another open came before the writer
    // saw it go.
    QTest::newRow("full pipe, reader holds it open") << true;
}

// Destroys the writer on a second thread and waits for that with a time limit, because a
// destructor that hangs on this thread could not be turned into a test failure.
void TestFilesReader::endlessFifoWriterAlwaysEnds()
{
    QFETCH(bool, reader);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("fifo");
    QVERIFY(nodes::makeFifo(path));
    // No head: whole blocks of zeros fill the pipe to its capacity exactly.
    auto writer = std::make_unique<nodes::EndlessFifoWriter>(path, QByteArray());
    int fd = -1;
    // Keeps the reading end open until the function returns, which is after the writer has been
    // destroyed. Closing it earlier would release a writer stuck on the full pipe and the row
    // would no longer test the stop. It also closes the descriptor when a check returns early.
    const auto closeReader = qScopeGuard([&] {
        if (fd >= 0)
            ::close(fd);
    });
    if (reader) {
        // Opening a FIFO for reading without O_NONBLOCK waits until a writer has it open; with the
        // flag it returns at once, whichever side comes first.
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
        QVERIFY(capacity > 0);
        int queued = 0;
        // FIONREAD gives the number of unread bytes. Once that equals the capacity, another write
        // has no room, which is the state this row needs before the writer is destroyed. Nothing
        // here reads from fd, so the pipe stays full.
        QTRY_VERIFY_WITH_TIMEOUT(::ioctl(fd, FIONREAD, &queued) == 0 && queued == capacity, 30000);
    }
    // Ended by the writer's stop flag, seen within one poll; the bound only keeps a writer that
    // never ends from hanging the test.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    // release() hands the writer to the thread, so the unique_ptr here holds nothing and cannot
    // delete it a second time. The promise is set after the delete, so a ready future means that
    // the destructor has returned.
    std::thread destroy([w = writer.release(), ended] {
        delete w;
        ended->set_value();
    });
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A std::thread that is still joinable when destroyed ends the whole program, so it is
        // detached before QFAIL returns from the function.
        destroy.detach();
        QFAIL("the writer did not end");
    }
    destroy.join();
}

// Both maps list differences from a new keypad, and empty maps mean that the load changes nothing.
// The test also expects an applied entry exactly when values is not empty, so a row whose entry
// sets a control to what it already holds must still list that control.
void TestFilesReader::reader_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<Values>("values"); // the controls that change
    QTest::addColumn<Bytes>("image");   // the MemoryImage bytes that change

    // The factory value of Memory006 is 10 and that of Memory007 is 0, so 25 and 3 can only come
    // from the file.
    const Values timeout25{{"MemEdit006", "25"}};
    const Bytes byte25{{6, 25}};
    const Values both{{"MemEdit006", "25"}, {"MemEdit007", "3"}};
    const Bytes bothBytes{{6, 25}, {7, 3}};

    // The header.
    QTest::newRow("empty file") << QByteArray() << Values{} << Bytes{};
    QTest::newRow("no header") << QByteArray("Memory006 = 25\n") << Values{} << Bytes{};
    QTest::newRow("header in small letters")
        << QByteArray("[qz keypad settings files]\n\nMemory006 = 25\n") << Values{} << Bytes{};
    QTest::newRow("header of another kind")
        << QByteArray("[QZ keypad SETTINGS FILE]\n\nMemory006 = 25\n") << Values{} << Bytes{};
    QTest::newRow("file ends inside the header")
        << QByteArray("[QZ keypad SETT") << Values{} << Bytes{};
    QTest::newRow("header without its bracket")
        << QByteArray("[QZ keypad SETTINGS FILES\nMemory006 = 25\n") << Values{} << Bytes{};
    QTest::newRow("long header") << QByteArray("[" + QByteArray(200, 'Q') + "]\nMemory006 = 25\n")
                                 << Values{} << Bytes{};
    QTest::newRow("text before the header")
        << QByteArray("saved by hand\r\n[QZ keypad SETTINGS FILES]\nMemory006 = 25\n") << timeout25
        << byte25;
    QTest::newRow("entry on the header's line")
        << QByteArray("[QZ keypad SETTINGS FILES]Memory006 = 25\n") << timeout25 << byte25;
    QTest::newRow("text after the header")
        << QByteArray("[QZ keypad SETTINGS FILES] saved today\nMemory006 = 25\n") << timeout25
        << byte25;
    QTest::newRow("entry after the header on its line")
        << QByteArray("[QZ keypad SETTINGS FILES] Memory006 = 25\n") << timeout25 << byte25;
    QTest::newRow("header twice") << withHeader("[QZ keypad SETTINGS FILES]\nMemory006 = 25\n")
                                  << timeout25 << byte25;

    // Lines.
    QTest::newRow("LF line ends") << withHeader("Memory006 = 25\nMemory007 = 3\n") << both
                                  << bothBytes;
    QTest::newRow("CR line ends")
        << QByteArray("[QZ keypad SETTINGS FILES]\r\rMemory006 = 25\rMemory007 = 3\r") << both
        << bothBytes;
    QTest::newRow("CR LF line ends")
        << QByteArray("[QZ keypad SETTINGS FILES]\r\n\r\nMemory006 = 25\r\nMemory007 = 3\r\n")
        << both << bothBytes;
    QTest::newRow("blank lines and leading white space")
        << withHeader("\n\n  \t\v Memory006 = 25\n\r\n\t\tMemory007 = 3\n") << both << bothBytes;
    QTest::newRow("last line without a line end")
        << withHeader("Memory007 = 3\nMemory006 = 25") << both << bothBytes;
    QTest::newRow("prefix in any case")
        << withHeader("MEMORY006 = 25\nmEmOrY007 = 3\n") << both << bothBytes;
    QTest::newRow("worked example")
        << withHeader("  memory006 = 25 (seconds)\n") << timeout25 << byte25;
    // The good entry stands last to show that ignored lines do not stop the reader. Location 21
    // lies inside the field 020-023 but is not its first location, and a range has to match a
    // field's own range, so 020-022 finds nothing.
    QTest::newRow("other lines ignored")
        << withHeader("; a note\nMem006 = 1\nMemory 006 = 1\nMemory6 = 1\nMemory00\nMemory010 = "
                      "5\nMemory021 = 7\nMemory020-022 = 7\nMemory006-007 = 7\nMemory020-02\n"
                      "Memory006 = 25\n")
        << timeout25 << byte25;
    // A refused value leaves the earlier one in place: 300 does not pass, so Memory006 stays at
    // 20, while both values for Memory007 pass and the later 3 replaces the 1.
    QTest::newRow("last one that passes wins")
        << withHeader("Memory006 = 20\nMemory006 = 300\nMemory007 = 1\nMemory007 = 3\n")
        << Values{{"MemEdit006", "20"}, {"MemEdit007", "3"}} << Bytes{{6, 20}, {7, 3}};

    // Which control a key finds.
    QTest::newRow("key alone selects item 0")
        << withHeader("Memory000\n") << Values{{"MemList000", "0"}} << Bytes{{0, 0}};
    // The four bytes run from the most significant at 20 to the least significant at 23. The
    // factory value 1 and the new value 7 differ only in the last, so one changed byte is listed.
    QTest::newRow("first location of a range")
        << withHeader("Memory020 = 7\n") << Values{{"MemEdit020_023", "7"}} << Bytes{{23, 7}};
    QTest::newRow("range key") << withHeader("Memory020-023 = 4294967295\n")
                               << Values{{"MemEdit020_023", "4294967295"}}
                               << Bytes{{20, 255}, {21, 255}, {22, 255}, {23, 255}};
    // The factory value is all FF, so the zero bytes in front of 1F are changes too and must be
    // listed. The control shows the digits in capitals.
    QTest::newRow("first location of the hexadecimal range")
        << withHeader("Memory040 = 1f\n") << Values{{"MemEdit040_047h", "1F"}}
        << Bytes{{40, 0}, {41, 0}, {42, 0}, {43, 0}, {44, 0}, {45, 0}, {46, 0}, {47, 31}};
    // The list item and the stored byte differ here: item 2 of this translated list stores 202.
    QTest::newRow("table suffix not needed")
        << withHeader("Memory005 = 2\n") << Values{{"MemList005t1", "2"}} << Bytes{{5, 202}};
    // Item 2 is there only after offerCustomPreamble, which this test does not call, so the entry
    // is dropped.
    QTest::newRow("item the list does not offer")
        << withHeader("Memory060 = 2\n") << Values{} << Bytes{};

    // Ranges.
    QTest::newRow("edit above its maximum")
        << withHeader("Memory024 = 33\n") << Values{} << Bytes{};
    QTest::newRow("edit at its maximum")
        << withHeader("Memory024 = 32\n") << Values{{"MemEdit024", "32"}} << Bytes{{24, 32}};
    QTest::newRow("edit below its minimum") << withHeader("Memory025 = 7\n") << Values{} << Bytes{};
    // This is 2 to the power of 32, one more than four bytes can hold. It must be refused and not
    // wrap round to 0.
    QTest::newRow("range above its maximum")
        << withHeader("Memory020-023 = 4294967296\n") << Values{} << Bytes{};
    QTest::newRow("list past its last item")
        << withHeader("Memory000 = 8\n") << Values{} << Bytes{};
    QTest::newRow("list's last item")
        << withHeader("Memory000 = 7\n") << Values{{"MemList000", "7"}} << Bytes{{0, 7}};

    // Numbers.
    QTest::newRow("leading zeros") << withHeader("Memory006 = 025\n") << timeout25 << byte25;
    QTest::newRow("hexadecimal value")
        << withHeader("Memory040-047 = ff\n") << Values{{"MemEdit040_047h", "FF"}}
        << Bytes{{40, 0}, {41, 0}, {42, 0}, {43, 0}, {44, 0}, {45, 0}, {46, 0}, {47, 255}};
    // Five zeros stand before the sixteen digits. They do not count towards the width, so the
    // number still fills the eight bytes exactly.
    QTest::newRow("sixteen hexadecimal digits after zeros")
        << withHeader("Memory040-047 = 00000123456789abcdef0\n")
        << Values{{"MemEdit040_047h", "123456789ABCDEF0"}}
        << Bytes{{40, 0x12}, {41, 0x34}, {42, 0x56}, {43, 0x78},
                 {44, 0x9A}, {45, 0xBC}, {46, 0xDE}, {47, 0xF0}};
    // Seventeen digits do not fit in 64 bits, so the number reads as 0. That is within the field's
    // range, so the entry is applied and clears all eight bytes.
    QTest::newRow("seventeen hexadecimal digits are 0")
        << withHeader("Memory040-047 = 1FFFFFFFFFFFFFFFF\n") << Values{{"MemEdit040_047h", "0"}}
        << Bytes{{40, 0}, {41, 0}, {42, 0}, {43, 0}, {44, 0}, {45, 0}, {46, 0}, {47, 0}};
    QTest::newRow("hexadecimal digits in a decimal edit")
        << withHeader("Memory006 = 1F\n") << Values{{"MemEdit006", "1"}} << Bytes{{6, 1}};
    QTest::newRow("text after the number")
        << withHeader("Memory006 = 25 s\n") << timeout25 << byte25;
    // The reader skips ahead to the first digit, so the minus sign is lost with the words and the
    // value is 25.
    QTest::newRow("text before the number")
        << withHeader("Memory006 = about -25\n") << timeout25 << byte25;
    QTest::newRow("no digits in an edit")
        << withHeader("Memory006 = none\n") << Values{{"MemEdit006", "0"}} << Bytes{{6, 0}};
    QTest::newRow("no digits in a list")
        << withHeader("Memory000 = none\n") << Values{{"MemList000", "0"}} << Bytes{{0, 0}};
    QTest::newRow("twenty nines are 0") << withHeader("Memory006 = 99999999999999999999\n")
                                        << Values{{"MemEdit006", "0"}} << Bytes{{6, 0}};
    // The largest signed 64-bit number can still be read, so it fails the range check and the
    // control keeps its value. One more cannot be read, becomes 0 and passes the check, so the
    // next row does change the control.
    QTest::newRow("largest signed value is out of range")
        << withHeader("Memory006 = 9223372036854775807\n") << Values{} << Bytes{};
    QTest::newRow("one above the largest signed value is 0")
        << withHeader("Memory006 = 9223372036854775808\n") << Values{{"MemEdit006", "0"}}
        << Bytes{{6, 0}};

    // What no writer produces.
    QTest::newRow("long line keeps its start")
        << withHeader("Memory006 = 25" + QByteArray(200, ' ') + "x\nMemory007 = 3\n") << both
        << bothBytes;
    // Eleven characters of key and equals sign plus 70 spaces put the number behind 81 characters,
    // past what is kept of a line. What remains has no digits and reads as 0, like "none" above,
    // and the next line is read as usual.
    QTest::newRow("number beyond the line limit is cut off")
        << withHeader("Memory006 =" + QByteArray(70, ' ') + "25\nMemory007 = 3\n")
        << Values{{"MemEdit006", "0"}, {"MemEdit007", "3"}} << Bytes{{6, 0}, {7, 3}};
    QTest::newRow("line of a megabyte")
        << withHeader("Memory006 = 25" + QByteArray(1 << 20, 'x') + "\nMemory007 = 3") << both
        << bothBytes;
    // The literal is split after \0 because the 5 would otherwise become part of the octal escape.
    // The number ends at the NUL, giving 2 and not 25, and a NUL in front of a key keeps that line
    // from matching.
    QTest::newRow("NUL bytes") << withHeader(bytes("Memory006 = 2\0"
                                                   "5\n\0Memory007 = 3\n"))
                               << Values{{"MemEdit006", "2"}} << Bytes{{6, 2}};
    QTest::newRow("binary before the header")
        << bytes("\x7f\x45\x4c\x46\0\0\xff\xfe\n[QZ keypad SETTINGS FILES]\n\xff\x80\0\x01\n"
                 "Memory006 = 25\n")
        << timeout25 << byte25;
}

void TestFilesReader::reader()
{
    QFETCH(QByteArray, contents);
    QFETCH(Values, values);
    QFETCH(Bytes, image);

    Values expectedValues = Keypad().values();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // operator[] would quietly add a misspelled control name, so the row's names are checked
        // first and a wrong one is named in the failure.
        QVERIFY2(expectedValues.contains(it.key()), qPrintable(it.key()));
        expectedValues[it.key()] = it.value();
    }
    Image expectedImage = DefaultImage;
    for (auto it = image.cbegin(); it != image.cend(); ++it)
        expectedImage[static_cast<std::size_t>(it.key())] = static_cast<std::uint8_t>(it.value());

    Keypad whole;
    const LoadReport report = loadSettings(QByteArrayView(contents), whole.model);
    QCOMPARE(whole.values(), expectedValues);
    QCOMPARE(whole.model.MemoryImage(), expectedImage);
    QCOMPARE(report.entriesApplied > 0, !values.isEmpty());

    // A byte at a time gives the same: nothing depends on where the reads fall.
    Keypad piecewise;
    SettingsReader reader(piecewise.model);
    for (const char c : contents)
        reader.feed(QByteArrayView(&c, 1));
    // Without a line end the reader cannot tell that a line is complete, so finish() has to come
    // before the results are compared. The row whose last line has no line end depends on it.
    reader.finish();
    QCOMPARE(piecewise.values(), expectedValues);
    QCOMPARE(piecewise.model.MemoryImage(), expectedImage);
    QCOMPARE(reader.report().entriesApplied, report.entriesApplied);
    QCOMPARE(reader.report().headerFound, report.headerFound);

    // Edits still go to their change guard afterwards.
    for (int i = 0; i < whole.controls.count(); ++i)
        QCOMPARE(whole.controls.at(i).changeHandler(), ChangeHandler::MemEditChange);
}

// Saves one keypad, loads the file into another and compares controls, image and written bytes.
// The values entered cover plain and translated lists, decimal and hexadecimal edits and a field
// of several bytes.
void TestFilesReader::roundTrip()
{
    Keypad before;
    before.enter("MemList000", "7");
    before.enter("MemList005t1", "2");
    before.enter("MemList008t2", "3");
    before.enter("MemList028", "0");
    before.enter("MemEdit006", "007"); // stored as 7; the text keeps its zeros
    before.enter("MemEdit020_023", "4294967295");
    before.enter("MemEdit025", ""); // becomes the minimum, 8
    before.enter("MemEdit040_047h", "abc");
    before.enter("MemEdit101", "0");
    before.enter("MemList102t4", "1");
    // The loader leaves every control it sets, so a translated list still showing the factory
    // byte 255 as its item 0 stores 0. Leave every control here too, as a user tabbing through.
    for (int i = 0; i < before.controls.count(); ++i)
        QVERIFY(!before.model.runExitHandler(before.controls.at(i)));

    QTemporaryDir dir;
    const QString path = dir.filePath("site.ktx_qz");
    QCOMPARE(saveSettingsFile(path, before.controls), SaveResult::Saved);

    Keypad after;
    QVERIFY(loadSettingsFile(path, after.model));
    Values expected = before.values();
    expected["MemEdit006"] = "7"; // the loader shows the number it stored
    QCOMPARE(after.values(), expected);
    // The image needs no correction for Memory006, since the texts 007 and 7 both store the byte
    // 7.
    QCOMPARE(after.model.MemoryImage(), before.model.MemoryImage());
    // The first keypad still writes 007 as its control shows it, so its bytes are adjusted in that
    // one entry before they are compared with the second keypad's.
    QCOMPARE(after.file(),
             writeSettings(before.controls).replace("Memory006 = 007", "Memory006 = 7"));
}

QTEST_GUILESS_MAIN(TestFilesReader)
#include "tst_files_reader.moc"
