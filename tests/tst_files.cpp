// Settings files without a window, writing: the writer's bytes, the names a save gets, saving
// over an existing file, onto what is not a regular file and under names that are not UTF-8,
// and a FIFO that no reader opens.
#include "file_nodes.h"
#include "file_size_limit.h"
#include "files/file_access.h"
#include "files/settings_file.h"
#include "files_fixture.h"
#include "settings_file_names.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace ktxqz;

class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void exampleFileByteForByte();
    void writerTakesValuesAsTheControlsHoldThem();
    void imageWriterMatchesTheControls_data();
    void imageWriterMatchesTheControls();
    void saveName_data();
    void saveName();
    void saveWritesUnicodePaths();
    void failedSaveKeepsTheOldFile();
    void saveOntoWhatIsNotARegularFile_data();
    void saveOntoWhatIsNotARegularFile();
    void fifoWithoutReader_data();
    void fifoWithoutReader();
    void fitToWrite_data();
    void fitToWrite();
    void fileNamesThatAreNotUtf8_data();
    void fileNamesThatAreNotUtf8();
};

namespace {

// What the default controls write, which is the documented example file.
constexpr char kExample[] = "[QZ keypad SETTINGS FILES]\n"
                            "\n"
                            "Memory000 = 1\n"
                            "Memory001 = 2\n"
                            "Memory002 = 4\n"
                            "Memory003 = 1\n"
                            "Memory006 = 10\n"
                            "Memory008 = 0\n"
                            "Memory004 = 2\n"
                            "Memory005 = 0\n"
                            "Memory007 = 0\n"
                            "Memory024 = 8\n"
                            "Memory025 = 16\n"
                            "Memory026 = 12\n"
                            "Memory027 = 12\n"
                            "Memory028 = 2\n"
                            "Memory020-023 = 1\n"
                            "Memory029 = 0\n"
                            "Memory033 = 255\n"
                            "Memory034 = 0\n"
                            "Memory035 = 255\n"
                            "Memory036 = 255\n"
                            "Memory040-047 = FFFFFFFFFFFFFFFF\n"
                            "Memory032 = 0\n"
                            "Memory060 = 0\n"
                            "Memory061 = 0\n"
                            "Memory100 = 0\n"
                            "Memory102 = 0\n"
                            "Memory103 = 1\n"
                            "Memory101 = 62\n";

} // namespace

void TestFiles::exampleFileByteForByte()
{
    Keypad keypad;
    QCOMPARE(keypad.file(), QByteArray(kExample));
    QCOMPARE(settingsFileHeader().size(), 26);
}

void TestFiles::writerTakesValuesAsTheControlsHoldThem()
{
    Keypad keypad;
    keypad.control("MemList000").setItemIndex(7);
    keypad.control("MemList005t1").setItemIndex(2);
    keypad.control("MemList060t5").setItemIndex(-1);        // no selection
    keypad.control("MemEdit007").setText("007");            // as typed, not yet stored
    keypad.control("MemEdit006").setText("12a");            // a paste that does not read
    keypad.control("MemEdit040_047h").setText("ff");        // small letters stay
    keypad.control("MemEdit020_023").setText("4294967295"); // the widest decimal field
    keypad.control("MemEdit025").setText("");               // emptied, not yet left

    QByteArray expected(kExample);
    expected.replace("Memory000 = 1\n", "Memory000 = 7\n");
    expected.replace("Memory005 = 0\n", "Memory005 = 2\n");
    expected.replace("Memory060 = 0\n", "Memory060 = -1\n");
    expected.replace("Memory007 = 0\n", "Memory007 = 007\n");
    expected.replace("Memory006 = 10\n", "Memory006 = 12a\n");
    expected.replace("Memory040-047 = FFFFFFFFFFFFFFFF\n", "Memory040-047 = ff\n");
    expected.replace("Memory020-023 = 1\n", "Memory020-023 = 4294967295\n");
    expected.replace("Memory025 = 16\n", "Memory025 = \n");
    QCOMPARE(keypad.file(), expected);
    // MemoryImage plays no part: the values come from the controls.
    QCOMPARE(keypad.model.MemoryImage(), DefaultImage);
}

void TestFiles::imageWriterMatchesTheControls_data()
{
    QTest::addColumn<Bytes>("changes"); // location -> byte, over DefaultImage
    QTest::addColumn<bool>("undocumented");
    QTest::addColumn<QByteArray>("entry060");
    const Bytes changed{
        {0, 9},                                    // a byte beyond the plain list: its last item
        {6, 42},  {24, 200},                       // an edit above its range, shown as held
        {20, 0},  {21, 1},   {22, 0},   {23, 2},   // four bytes, one decimal value
        {43, 1},  {47, 171},                       // a hexadecimal field
        {29, 77}, {32, 212}, {60, 232}, {102, 101} // translated lists, 29 matching no entry
    };
    QTest::newRow("factory defaults") << Bytes{} << false << QByteArray("Memory060 = 0");
    QTest::newRow("factory defaults, undocumented")
        << Bytes{} << true << QByteArray("Memory060 = 0");
    QTest::newRow("changed image") << changed << false << QByteArray("Memory060 = -1");
    QTest::newRow("changed image, undocumented") << changed << true << QByteArray("Memory060 = 2");
}

void TestFiles::imageWriterMatchesTheControls()
{
    QFETCH(Bytes, changes);
    QFETCH(bool, undocumented);
    Image image = DefaultImage;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        image[std::size_t(it.key())] = std::uint8_t(it.value());
    // The controls' way: show the image, then write what the controls hold.
    Keypad keypad;
    if (undocumented)
        keypad.model.offerCustomPreamble();
    keypad.model.ShowImage(image);
    const QByteArray written = writeSettings(image, undocumented);
    QCOMPARE(written, keypad.file());
    QFETCH(QByteArray, entry060);
    QVERIFY(written.contains('\n' + entry060 + '\n'));
    if (changes.isEmpty())
        QCOMPARE(written, QByteArray(kExample));
}

void TestFiles::saveName_data()
{
    addSettingsFileNameRows();
    QTest::newRow("other extension") << "plan.txt"
                                     << "plan.txt.ktx_qz";
}

void TestFiles::saveName()
{
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    QCOMPARE(withSettingsExtension(chosen), saved);
    // The same under a full path whose folder name holds the extension: only the file name counts.
    const QString folder = QStringLiteral("/home/x.ktx_qz/");
    QCOMPARE(withSettingsExtension(folder + chosen), folder + saved);
}

void TestFiles::saveWritesUnicodePaths()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Réglages ✓ 設定"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Zugang Süd.ktx_qz");

    Keypad saved;
    saved.enter("MemEdit006", "25");
    QString error;
    QCOMPARE(saveSettingsFile(path, saved.controls, &error), SaveResult::Saved);
    QVERIFY(error.isEmpty());
    QCOMPARE(readAll(path), saved.file());
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"Zugang Süd.ktx_qz"});

    Keypad loaded;
    const auto report = loadSettingsFile(path, loaded.model);
    QVERIFY(report);
    QVERIFY(report->headerFound);
    QCOMPARE(report->entriesApplied, 28);
    QCOMPARE(loaded.control("MemEdit006").text(), "25");
    QCOMPARE(loaded.model.MemoryImage()[6], 25);
}

void TestFiles::failedSaveKeepsTheOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Keypad keypad;
    keypad.enter("MemEdit006", "25");
    QString error;

    // A folder where the file should be: nothing can be created, and the folder stays.
    const QString folder = dir.filePath("taken.ktx_qz");
    QVERIFY(QDir().mkpath(folder + "/inside"));
    QCOMPARE(saveSettingsFile(folder, keypad.controls, &error), SaveResult::OpenFailed);
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(folder + "/inside").isDir());

    // A missing folder.
    QCOMPARE(saveSettingsFile(dir.filePath("missing/plan.ktx_qz"), keypad.controls),
             SaveResult::OpenFailed);

    // The disk fills up while writing: the previous file stays whole and nothing is left over.
    const QString path = dir.filePath("plan.ktx_qz");
    const QByteArray previous(kExample);
    QVERIFY(writeAll(path, previous));
    {
        FileSizeLimit full(100);
        QVERIFY(full.isActive());
        error.clear();
        QCOMPARE(saveSettingsFile(path, keypad.controls, &error), SaveResult::WriteFailed);
    }
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(path), previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"plan.ktx_qz"});

    // With room again the same save goes through.
    QCOMPARE(saveSettingsFile(path, keypad.controls), SaveResult::Saved);
    QCOMPARE(readAll(path), keypad.file());
}

void TestFiles::saveOntoWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("result"); // SaveResult
    QTest::addColumn<int>("kindAfter");
    QTest::addColumn<QString>("reason");

    const auto row = [](const char* name, SaveResult result, nodes::Kind after,
                        const char* reason = "") {
        QTest::newRow(name) << QString::fromLatin1(name) << int(result) << int(after)
                            << QString::fromLatin1(reason);
    };
    // Written into, as a shell's ">" would, and left what it is.
    row("character device", SaveResult::Saved, nodes::Kind::CharacterDevice);
    row("FIFO", SaveResult::Saved, nodes::Kind::Fifo);
    row("link to a character device", SaveResult::Saved, nodes::Kind::CharacterDevice);
    // Refused with a reason, and left alone.
    row("socket", SaveResult::OpenFailed, nodes::Kind::Socket, "it is a socket, not a file");
    row("folder", SaveResult::OpenFailed, nodes::Kind::Directory, "it is a folder, not a file");
    // Written through to the file it points at, which is replaced atomically.
    row("link to a file", SaveResult::Saved, nodes::Kind::Regular);
}

void TestFiles::saveOntoWhatIsNotARegularFile()
{
    QFETCH(QString, what);
    QFETCH(int, result);
    QFETCH(int, kindAfter);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Keypad keypad;
    keypad.enter("MemEdit006", "25");

    const QString node = dir.filePath("node");
    std::unique_ptr<nodes::Socket> socket;
    std::unique_ptr<nodes::FifoReader> reader;
    QString target = node; // what the save names
    if (what == "character device") {
        QVERIFY(nodes::makeNullDevice(node));
    } else if (what == "FIFO") {
        QVERIFY(nodes::makeFifo(node));
        reader = std::make_unique<nodes::FifoReader>(node);
    } else if (what == "socket") {
        socket = std::make_unique<nodes::Socket>(node);
        QVERIFY(socket->isBound());
    } else if (what == "folder") {
        QVERIFY(QDir().mkpath(node));
    } else if (what.startsWith("link")) {
        if (what.endsWith("device"))
            QVERIFY(nodes::makeNullDevice(node));
        else
            QVERIFY(writeAll(node, "old"));
        target = dir.filePath("link.ktx_qz");
        QVERIFY(QFile::link(node, target));
    }

    QString error;
    QCOMPARE(int(saveSettingsFile(target, keypad.controls, &error)), result);
    QCOMPARE(int(nodes::kindOf(node)), kindAfter);
    if (!reason.isEmpty())
        QCOMPARE(error, reason);
    if (reader)
        QCOMPARE(reader->bytes(), keypad.file());
    if (what == "link to a file") {
        QVERIFY(QFileInfo(target).isSymLink());
        QCOMPARE(readAll(node), keypad.file());
    }
    // Nothing was left beside it.
    QStringList expected{"node"};
    if (target != node)
        expected.prepend("link.ktx_qz");
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
             expected);
}

void TestFiles::fifoWithoutReader_data()
{
    QTest::addColumn<int>("readerAtCheck"); // the check that starts a reader; 0: none does
    QTest::addColumn<int>("result");        // WriteResult
    QTest::newRow("interrupted before any reader came") << 0 << int(WriteResult::Interrupted);
    QTest::newRow("a reader came while it waited") << 2 << int(WriteResult::Written);
}

void TestFiles::fifoWithoutReader()
{
    QFETCH(int, readerAtCheck);
    QFETCH(int, result);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("fifo");
    QVERIFY(nodes::makeFifo(path));
    const QByteArray bytes = withHeader("Memory006 = 25\n");

    // The wait asks the check between its tries: a reader starts at one of them, or, with none,
    // the third check says the wait was interrupted.
    int checks = 0;
    std::unique_ptr<nodes::FifoReader> reader;
    const auto interrupted = [&] {
        ++checks;
        if (checks == readerAtCheck)
            reader = std::make_unique<nodes::FifoReader>(path);
        return readerAtCheck == 0 && checks == 3;
    };
    QString error;
    QCOMPARE(int(writeFileBytes(path, bytes, &error, interrupted)), result);
    QCOMPARE(int(nodes::kindOf(path)), int(nodes::Kind::Fifo));
    if (reader) {
        QCOMPARE(reader->bytes(), bytes);
    } else {
        QCOMPARE(checks, 3);
        // Nothing holds the FIFO open for writing and nothing waits in it.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        char byte = 0;
        QCOMPARE(::read(fd, &byte, 1), ssize_t(0));
        ::close(fd);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"fifo"});
}

void TestFiles::fitToWrite_data()
{
    // What the load reads, at most `limit` bytes of it; a missing file does not open.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<SettingsFitness>("fitness");
    const qint64 whole = SettingsFileSizeLimit;
    QTest::newRow("header and entries")
        << withHeader("Memory006 = 25\n") << whole << true << SettingsFitness::Fit;
    // Today a header alone is the defaults, written as such: the rule keeps that.
    QTest::newRow("header alone") << withHeader("") << whole << true << SettingsFitness::Fit;
    QTest::newRow("damaged lines after the header")
        << withHeader("Memory006 = 25\nMemory0x7 = \xff\n") << whole << true
        << SettingsFitness::Fit;
    QTest::newRow("does not open") << QByteArray() << whole << false << SettingsFitness::Unreadable;
    QTest::newRow("empty") << QByteArray() << whole << true << SettingsFitness::HeaderMissing;
    QTest::newRow("entries without the header")
        << QByteArray("Memory006 = 25\n") << whole << true << SettingsFitness::HeaderMissing;
    QTest::newRow("no header in the first 64 KiB")
        << QByteArray(SettingsHeaderReach + 10, 'x') + withHeader("Memory006 = 25\n") << whole
        << true << SettingsFitness::HeaderOutOfReach;
    QTest::newRow("more than the size limit") << withHeader("Memory006 = 25\nMemory007 = 3\n")
                                              << qint64(40) << true << SettingsFitness::TooLarge;
}

void TestFiles::fitToWrite()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, limit);
    QFETCH(bool, opens);
    QFETCH(SettingsFitness, fitness);
    Keypad keypad;
    std::optional<LoadReport> report;
    if (opens) {
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        report = loadSettings(buffer, keypad.model, limit);
    }
    QCOMPARE(settingsFitness(report), fitness);
}

void TestFiles::fileNamesThatAreNotUtf8_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("Latin-1 e acute") << QByteArray("caf\xe9.ktx_qz");
    QTest::newRow("stray continuation bytes") << QByteArray("\x80\xbf plan.ktx_qz");
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf b.ktx_qz");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80.ktx_qz");
    QTest::newRow("cut-off sequence") << QByteArray("euro \xe2\x82.ktx_qz");
    QTest::newRow("valid UTF-8 beside a stray byte") << QByteArray("S\xc3\xbc"
                                                                   "d \xff.ktx_qz");
}

void TestFiles::fileNamesThatAreNotUtf8()
{
    QFETCH(QByteArray, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray raw = QFile::encodeName(dir.path()) + '/' + name;
    const QByteArray savedRaw = raw + ".saved";
    // Qt cannot list or remove these names: the test removes them itself.
    const auto removeRaw = qScopeGuard([&] {
        ::unlink(raw.constData());
        ::unlink(savedRaw.constData());
    });
    const QByteArray content = withHeader("Memory006 = 25\n");
    QVERIFY(nodes::writeRawFile(raw, content));

    // The name as a command line hands it over.
    QByteArray program("ktx-qz");
    QByteArray argument = raw;
    char* argv[] = {program.data(), argument.data(), nullptr};
    const QStringList arguments = commandLineArguments(2, argv);
    QCOMPARE(arguments.size(), 1);
    const QString decoded = arguments.first();
    QCOMPARE(encodeFileName(decoded), raw);
    QCOMPARE(fileKindOf(decoded), FileKind::Regular);

    Keypad keypad;
    QString error;
    const auto report = loadSettingsFile(decoded, keypad.model, &error);
    QVERIFY2(report, qPrintable(error));
    QCOMPARE(report->entriesApplied, 1);
    QCOMPARE(keypad.model.MemoryImage()[6], 25);

    // Saved under such a name, the file gets exactly those bytes as its name; a second save
    // replaces it and leaves nothing beside it.
    const QString saved = decodeFileName(savedRaw);
    QCOMPARE(saveSettingsFile(saved, keypad.controls), SaveResult::Saved);
    QCOMPARE(saveSettingsFile(saved, keypad.controls), SaveResult::Saved);
    struct stat info {};
    QCOMPARE(::stat(savedRaw.constData(), &info), 0);
    QCOMPARE(qint64(info.st_size), keypad.file().size());
    QCOMPARE(::access((savedRaw + ".ktx-qz-saving").constData(), F_OK), -1);
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
