// Settings files without a window: the writer's bytes, saving over an existing file, the reader
// over every kind of line a file may hold, and the round trip through a file.
#include "file_nodes.h"
#include "file_size_limit.h"
#include "files/file_access.h"
#include "files/settings_file.h"
#include "files/settings_reader.h"
#include "settings_file_names.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <sys/ioctl.h>

using namespace ktxqz;

using Values = QMap<QString, QString>; // control name -> edit text or list item index
using Bytes = QMap<int, int>;          // location -> MemoryImage byte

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
    void fileThatCannotBeOpened();
    void saveOntoWhatIsNotARegularFile_data();
    void saveOntoWhatIsNotARegularFile();
    void endlessInputEnds_data();
    void endlessInputEnds();
    void endlessFifoWriterAlwaysEnds_data();
    void endlessFifoWriterAlwaysEnds();
    void fifoWithoutReader_data();
    void fifoWithoutReader();
    void fileNamesThatAreNotUtf8_data();
    void fileNamesThatAreNotUtf8();

    void reader_data();
    void reader();
    void roundTrip();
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

// A control set and its model, as the command-line tool holds them.
struct Keypad {
    HeadlessControls controls;
    SettingsModel model{controls};

    BoundControl& control(const QString& name)
    {
        BoundControl* c = controls.find(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return *c;
    }
    // Sets a control as a user would and leaves it, so MemoryImage follows.
    void enter(const QString& name, const QString& value)
    {
        BoundControl& c = control(name);
        if (name.startsWith(u"MemEdit"))
            c.setText(value);
        else
            c.setItemIndex(value.toInt());
        QVERIFY(!model.runExitHandler(c));
    }
    Values values()
    {
        Values result;
        for (int i = 0; i < controls.count(); ++i) {
            BoundControl& c = controls.at(i);
            result[c.name()] =
                c.name().startsWith(u"MemEdit") ? c.text() : QString::number(c.itemIndex());
        }
        return result;
    }
    QByteArray file() { return writeSettings(controls); }
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

template <std::size_t N> QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1); // keeps NUL bytes inside the text
}

QByteArray withHeader(const QByteArray& body)
{
    return QByteArray("[QZ keypad SETTINGS FILES]\n\n") + body;
}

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

void TestFiles::fileThatCannotBeOpened()
{
    QTemporaryDir dir;
    Keypad keypad;
    QString error;
    QVERIFY(!loadSettingsFile(dir.filePath("missing.ktx_qz"), keypad.model, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!loadSettingsFile(dir.path(), keypad.model)); // a folder
    QTest::ignoreMessage(QtWarningMsg, "QFSFileEngine::open: No file name specified");
    QVERIFY(!loadSettingsFile(QString(), keypad.model));
    QCOMPARE(keypad.values(), Keypad().values());
    QCOMPARE(keypad.model.MemoryImage(), DefaultImage);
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

void TestFiles::endlessInputEnds_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("headerFound");
    QTest::addColumn<bool>("headerOutOfReach");
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<int>("entriesApplied");

    QTest::newRow("zero device") << "zero device" << false << true << false << 0;
    QTest::newRow("FIFO of zeros") << "FIFO" << false << true << false << 0;
    QTest::newRow("FIFO, header and then zeros without end")
        << "FIFO with header" << true << false << true << 1;
    QTest::newRow("regular file one byte over the limit")
        << "large file" << false << false << true << 0;
    QTest::newRow("header after the reach") << "late header" << false << true << false << 0;
    QTest::newRow("header just within the reach")
        << "header in reach" << true << false << false << 1;
}

void TestFiles::endlessInputEnds()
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
    std::unique_ptr<nodes::EndlessFifoWriter> writer;
    if (source == "zero device") {
        QVERIFY(nodes::makeZeroDevice(path));
    } else if (source.startsWith("FIFO")) {
        QVERIFY(nodes::makeFifo(path));
        writer = std::make_unique<nodes::EndlessFifoWriter>(
            path, source.endsWith("header") ? entry : QByteArray());
    } else if (source == "large file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(entry), entry.size());
        QVERIFY(file.resize(SettingsFileSizeLimit + 1)); // sparse: no disk space taken
    } else {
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
    QVERIFY(report);
    QCOMPARE(report->headerFound, headerFound);
    QCOMPARE(report->headerOutOfReach, headerOutOfReach);
    QCOMPARE(report->tooLarge, tooLarge);
    QCOMPARE(report->entriesApplied, entriesApplied);
}

void TestFiles::endlessFifoWriterAlwaysEnds_data()
{
    QTest::addColumn<bool>("reader");
    // The writer waits in its open for a reader that never comes.
    QTest::newRow("no reader ever") << false;
    // The writer has filled the pipe and a reader still holds the FIFO open without reading,
    // as when the code under test has closed its end and another open came before the writer
    // saw it go.
    QTest::newRow("full pipe, reader holds it open") << true;
}

void TestFiles::endlessFifoWriterAlwaysEnds()
{
    QFETCH(bool, reader);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("fifo");
    QVERIFY(nodes::makeFifo(path));
    // No head: whole blocks of zeros fill the pipe to its capacity exactly.
    auto writer = std::make_unique<nodes::EndlessFifoWriter>(path, QByteArray());
    int fd = -1;
    const auto closeReader = qScopeGuard([&] {
        if (fd >= 0)
            ::close(fd);
    });
    if (reader) {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
        QVERIFY(capacity > 0);
        int queued = 0;
        QTRY_VERIFY_WITH_TIMEOUT(::ioctl(fd, FIONREAD, &queued) == 0 && queued == capacity, 30000);
    }
    // Ended by the writer's stop flag, seen within one poll; the bound only keeps a writer that
    // never ends from hanging the test.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread destroy([w = writer.release(), ended] {
        delete w;
        ended->set_value();
    });
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        destroy.detach();
        QFAIL("the writer did not end");
    }
    destroy.join();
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

void TestFiles::reader_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<Values>("values"); // the controls that change
    QTest::addColumn<Bytes>("image");   // the MemoryImage bytes that change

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
    QTest::newRow("other lines ignored")
        << withHeader("; a note\nMem006 = 1\nMemory 006 = 1\nMemory6 = 1\nMemory00\nMemory010 = "
                      "5\nMemory021 = 7\nMemory020-022 = 7\nMemory006-007 = 7\nMemory020-02\n"
                      "Memory006 = 25\n")
        << timeout25 << byte25;
    QTest::newRow("last one that passes wins")
        << withHeader("Memory006 = 20\nMemory006 = 300\nMemory007 = 1\nMemory007 = 3\n")
        << Values{{"MemEdit006", "20"}, {"MemEdit007", "3"}} << Bytes{{6, 20}, {7, 3}};

    // Which control a key finds.
    QTest::newRow("key alone selects item 0")
        << withHeader("Memory000\n") << Values{{"MemList000", "0"}} << Bytes{{0, 0}};
    QTest::newRow("first location of a range")
        << withHeader("Memory020 = 7\n") << Values{{"MemEdit020_023", "7"}} << Bytes{{23, 7}};
    QTest::newRow("range key") << withHeader("Memory020-023 = 4294967295\n")
                               << Values{{"MemEdit020_023", "4294967295"}}
                               << Bytes{{20, 255}, {21, 255}, {22, 255}, {23, 255}};
    QTest::newRow("first location of the hexadecimal range")
        << withHeader("Memory040 = 1f\n") << Values{{"MemEdit040_047h", "1F"}}
        << Bytes{{40, 0}, {41, 0}, {42, 0}, {43, 0}, {44, 0}, {45, 0}, {46, 0}, {47, 31}};
    QTest::newRow("table suffix not needed")
        << withHeader("Memory005 = 2\n") << Values{{"MemList005t1", "2"}} << Bytes{{5, 202}};
    QTest::newRow("item the list does not offer")
        << withHeader("Memory060 = 2\n") << Values{} << Bytes{};

    // Ranges.
    QTest::newRow("edit above its maximum")
        << withHeader("Memory024 = 33\n") << Values{} << Bytes{};
    QTest::newRow("edit at its maximum")
        << withHeader("Memory024 = 32\n") << Values{{"MemEdit024", "32"}} << Bytes{{24, 32}};
    QTest::newRow("edit below its minimum") << withHeader("Memory025 = 7\n") << Values{} << Bytes{};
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
    QTest::newRow("sixteen hexadecimal digits after zeros")
        << withHeader("Memory040-047 = 00000123456789abcdef0\n")
        << Values{{"MemEdit040_047h", "123456789ABCDEF0"}}
        << Bytes{{40, 0x12}, {41, 0x34}, {42, 0x56}, {43, 0x78},
                 {44, 0x9A}, {45, 0xBC}, {46, 0xDE}, {47, 0xF0}};
    QTest::newRow("seventeen hexadecimal digits are 0")
        << withHeader("Memory040-047 = 1FFFFFFFFFFFFFFFF\n") << Values{{"MemEdit040_047h", "0"}}
        << Bytes{{40, 0}, {41, 0}, {42, 0}, {43, 0}, {44, 0}, {45, 0}, {46, 0}, {47, 0}};
    QTest::newRow("hexadecimal digits in a decimal edit")
        << withHeader("Memory006 = 1F\n") << Values{{"MemEdit006", "1"}} << Bytes{{6, 1}};
    QTest::newRow("text after the number")
        << withHeader("Memory006 = 25 s\n") << timeout25 << byte25;
    QTest::newRow("text before the number")
        << withHeader("Memory006 = about -25\n") << timeout25 << byte25;
    QTest::newRow("no digits in an edit")
        << withHeader("Memory006 = none\n") << Values{{"MemEdit006", "0"}} << Bytes{{6, 0}};
    QTest::newRow("no digits in a list")
        << withHeader("Memory000 = none\n") << Values{{"MemList000", "0"}} << Bytes{{0, 0}};
    QTest::newRow("twenty nines are 0") << withHeader("Memory006 = 99999999999999999999\n")
                                        << Values{{"MemEdit006", "0"}} << Bytes{{6, 0}};
    QTest::newRow("largest signed value is out of range")
        << withHeader("Memory006 = 9223372036854775807\n") << Values{} << Bytes{};
    QTest::newRow("one above the largest signed value is 0")
        << withHeader("Memory006 = 9223372036854775808\n") << Values{{"MemEdit006", "0"}}
        << Bytes{{6, 0}};

    // What no writer produces.
    QTest::newRow("long line keeps its start")
        << withHeader("Memory006 = 25" + QByteArray(200, ' ') + "x\nMemory007 = 3\n") << both
        << bothBytes;
    QTest::newRow("number beyond the line limit is cut off")
        << withHeader("Memory006 =" + QByteArray(70, ' ') + "25\nMemory007 = 3\n")
        << Values{{"MemEdit006", "0"}, {"MemEdit007", "3"}} << Bytes{{6, 0}, {7, 3}};
    QTest::newRow("line of a megabyte")
        << withHeader("Memory006 = 25" + QByteArray(1 << 20, 'x') + "\nMemory007 = 3") << both
        << bothBytes;
    QTest::newRow("NUL bytes") << withHeader(bytes("Memory006 = 2\0"
                                                   "5\n\0Memory007 = 3\n"))
                               << Values{{"MemEdit006", "2"}} << Bytes{{6, 2}};
    QTest::newRow("binary before the header")
        << bytes("\x7f\x45\x4c\x46\0\0\xff\xfe\n[QZ keypad SETTINGS FILES]\n\xff\x80\0\x01\n"
                 "Memory006 = 25\n")
        << timeout25 << byte25;
}

void TestFiles::reader()
{
    QFETCH(QByteArray, contents);
    QFETCH(Values, values);
    QFETCH(Bytes, image);

    Values expectedValues = Keypad().values();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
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
    reader.finish();
    QCOMPARE(piecewise.values(), expectedValues);
    QCOMPARE(piecewise.model.MemoryImage(), expectedImage);
    QCOMPARE(reader.report().entriesApplied, report.entriesApplied);
    QCOMPARE(reader.report().headerFound, report.headerFound);

    // Edits still go to their change guard afterwards.
    for (int i = 0; i < whole.controls.count(); ++i)
        QCOMPARE(whole.controls.at(i).changeHandler(), ChangeHandler::MemEditChange);
}

void TestFiles::roundTrip()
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
    QCOMPARE(after.model.MemoryImage(), before.model.MemoryImage());
    QCOMPARE(after.file(),
             writeSettings(before.controls).replace("Memory006 = 007", "Memory006 = 7"));
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
