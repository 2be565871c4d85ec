// File > Save Settings and Load Settings in the main window, and a settings file named on the
// command line: the dialogs, questions and messages, the names written, and what a load changes.
#include "app/qt_prompter.h"
#include "file_nodes.h"
#include "file_size_limit.h"
#include "files/file_access.h"
#include "files/settings_file.h"
#include "settings_file_names.h"
#include "test_window.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace ktxqz;

// Drives the main window's save and load paths with prompts answered by the test. A test queues
// file names and yes/no answers in the window's prompter, calls SaveSettingsClick or
// LoadSettingsClick, or opens the window with arguments, and then compares the recorded prompts,
// the bytes on disk, the controls and the memory image. Names and answers have to be queued before
// the click that uses them. Each test has a temporary folder of its own, so files never carry over
// from one to the next.
class TestFilesWindow : public QObject {
    Q_OBJECT

private slots:
    void saveNames_data();
    void saveNames();
    void saveKeepsTheLastName();
    void overwriteAsked();
    void saveFailures();
    void loadFromMenu();
    void loadLeavesTheWindowAsItWas();
    void saveOntoADevice();
    void loadRefusesEndlessInput_data();
    void loadRefusesEndlessInput();
    void commandLine_data();
    void commandLine();
    void commandLineFileNameThatIsNotUtf8();
    void fileDialogMatchesEitherCase();
};

namespace {

// The save prompt and the open prompt must both carry exactly this text.
// fileDialogMatchesEitherCase also gives it to a real dialog, where the lower-case pattern has to
// match "B.KTX_QZ" as well.
const QString kFilter = QStringLiteral("KTX-QZ Settings File (*.ktx_qz)");

// Gives a marker for a file that cannot be opened, so a missing file fails the caller's comparison
// visibly instead of looking like an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces whatever the file held. The buffered bytes reach the file when `file` is destroyed at
// the return, before the window opens it.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Puts the header and an empty line before the entries, which must bring their own line ends;
// tests use both LF and CRLF.
QByteArray settingsFile(const QByteArray& entries)
{
    return "[QZ keypad SETTINGS FILES]\n\n" + entries;
}

} // namespace

void TestFilesWindow::saveNames_data()
{
    addSettingsFileNameRows(); // chosen within a fresh folder that holds a folder "x.ktx_qz"
    // Streams into columns the call above must already have added, under the names that
    // saveNames() fetches. This chosen name has no extension and gains one.
    QTest::newRow("Unicode name") << "Zugang Süd ✓"
                                  << "Zugang Süd ✓.ktx_qz";
}

void TestFilesWindow::saveNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("x.ktx_qz"));
    TestWindow t;
    TMain& w = t.open();
    // The window starts with 10 here, so finding 25 in the file proves that the edit was saved and
    // not the default.
    t.child<QLineEdit>("MemEdit006")->setText("25");

    t.prompter.fileNames.enqueue(dir.filePath(chosen));
    w.SaveSettingsClick();
    // writeSettings() would follow any change of format, so this alone shows only that the file
    // matches the controls. The literal line checked next pins the format itself.
    QCOMPARE(readAll(dir.filePath(saved)), writeSettings(w.boundControls()));
    QVERIFY(readAll(dir.filePath(saved)).contains("\nMemory006 = 25\n"));
    QCOMPARE(t.prompter.records.size(), 1); // the dialog only: no question, no message
    QCOMPARE(t.prompter.records.first().kind, PromptRecord::Kind::SaveFile);
    QCOMPARE(t.prompter.records.first().text, kFilter);
}

void TestFilesWindow::saveKeepsTheLastName()
{
    QTemporaryDir dir;
    TestWindow t;
    TMain& w = t.open();
    t.prompter.fileNames.enqueue(dir.filePath("plan"));
    w.SaveSettingsClick();
    t.prompter.fileNames.enqueue(std::nullopt); // cancelled: nothing happens
    w.SaveSettingsClick();
    // A second cancel is needed because only the name offered after a cancel can show whether
    // cancelling cleared it.
    t.prompter.fileNames.enqueue(std::nullopt);
    w.SaveSettingsClick();
    // The typed "plan" is remembered with its extension: the first dialog starts empty, and the
    // two after it both propose "plan.ktx_qz".
    QCOMPARE(t.prompter.saveInitialNames,
             (QStringList{"", dir.filePath("plan.ktx_qz"), dir.filePath("plan.ktx_qz")}));
    QVERIFY(t.prompter.messages().isEmpty());

    // A fresh window starts without a name.
    TestWindow other;
    other.prompter.fileNames.enqueue(std::nullopt);
    other.open().SaveSettingsClick();
    QCOMPARE(other.prompter.saveInitialNames, QStringList{""});
}

void TestFilesWindow::overwriteAsked()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plan.ktx_qz");
    QVERIFY(writeAll(path, "old"));
    TestWindow t;
    TMain& w = t.open();

    // No file called "plan" exists, so the question can only come from a check made after the
    // extension is added.
    t.prompter.fileNames.enqueue(dir.filePath("plan"));
    t.prompter.answers.enqueue(false);
    w.SaveSettingsClick();
    QCOMPARE(readAll(path), QByteArray("old"));
    // Two records: the save dialog, then the question. Answering no ends the save without any
    // further prompt.
    QCOMPARE(t.prompter.records.size(), 2);
    const PromptRecord question = t.prompter.records.last();
    QCOMPARE(question.kind, PromptRecord::Kind::Question);
    QCOMPARE(question.caption, "Warning");
    QCOMPARE(question.text, "Overwrite existing file?");
    QCOMPARE(question.icon, Prompter::Icon::Question);
    QVERIFY(t.prompter.messages().isEmpty());
    // The name is remembered even though nothing was written.
    QCOMPARE(t.prompter.saveInitialNames.size(), 1);

    t.prompter.fileNames.enqueue(path);
    t.prompter.answers.enqueue(true);
    w.SaveSettingsClick();
    QCOMPARE(t.prompter.saveInitialNames.last(), path);
    QCOMPARE(readAll(path), writeSettings(w.boundControls()));
    QVERIFY(t.prompter.messages().isEmpty());
}

void TestFilesWindow::saveFailures()
{
    QTemporaryDir dir;
    TestWindow t;
    TMain& w = t.open();

    // A folder where the file should be: not a file to overwrite, and it cannot be created.
    QVERIFY(QDir(dir.path()).mkpath("taken.ktx_qz/inside"));
    // No answer is queued, because a folder must lead straight to the error and not to the
    // overwrite question.
    t.prompter.fileNames.enqueue(dir.filePath("taken.ktx_qz"));
    w.SaveSettingsClick();
    QCOMPARE(t.prompter.messages().size(), 1);
    QCOMPARE(t.prompter.messages().last().caption, "Error");
    QCOMPARE(t.prompter.messages().last().text, "Error opening file for writing");
    QCOMPARE(t.prompter.messages().last().icon, Prompter::Icon::Error);
    // The inner folder still being there shows that the failed save did not remove or replace the
    // folder in its way.
    QVERIFY(QFileInfo(dir.filePath("taken.ktx_qz/inside")).isDir());

    // The disk fills up during the write: the message, and the old file whole.
    const QString path = dir.filePath("plan.ktx_qz");
    // 28 bytes of header and 20 lines of 15 bytes make 328 bytes, so an old file that was
    // truncated or partly overwritten would differ clearly.
    const QByteArray previous = settingsFile(QByteArray("Memory006 = 77\n").repeated(20));
    QVERIFY(writeAll(path, previous));
    t.prompter.fileNames.enqueue(path);
    t.prompter.answers.enqueue(true);
    {
        // The block confines the limit's lifetime to this one save; the checks after it run once
        // the object is gone.
        FileSizeLimit full(64);
        QVERIFY(full.isActive());
        w.SaveSettingsClick();
    }
    // Messages add up over the whole test: one from the folder above, and this one.
    QCOMPARE(t.prompter.messages().size(), 2);
    QCOMPARE(t.prompter.messages().last().caption, "Error");
    QCOMPARE(t.prompter.messages().last().text, "Error writing to settings file");
    QCOMPARE(t.prompter.messages().last().icon, Prompter::Icon::Error);
    QCOMPARE(readAll(path), previous);
    // QDir::Files leaves out the folder "taken.ktx_qz", so a partial file left beside the old one
    // would show as a second entry.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"plan.ktx_qz"});
}

void TestFilesWindow::loadFromMenu()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Zugang Süd.ktx_qz");
    // "ff" is the value of an eight-byte range with its highest byte first: 040 to 046 become 0
    // and 047 becomes 255. Lower-case digits are accepted, though the control shows "FF".
    QVERIFY(writeAll(path, settingsFile("Memory006 = 25\nMemory000 = 7\nMemory040-047 = ff\n")));
    TestWindow t;
    TMain& w = t.open();

    t.prompter.fileNames.enqueue(std::nullopt);
    w.LoadSettingsClick();
    QCOMPARE(w.model().MemoryImage(), DefaultImage);

    t.prompter.fileNames.enqueue(path);
    w.LoadSettingsClick();
    // One record for the cancelled dialog and one for the accepted one; a successful load adds no
    // prompt.
    QCOMPARE(t.prompter.records.size(), 2);
    QCOMPARE(t.prompter.records.last().kind, PromptRecord::Kind::OpenFile);
    QCOMPARE(t.prompter.records.last().text, kFilter);
    QVERIFY(t.prompter.messages().isEmpty());
    QCOMPARE(t.child<QLineEdit>("MemEdit006")->text(), "25");
    QCOMPARE(t.child<QComboBox>("MemList000")->currentText(), "Green & Red LED + Buzzer");
    QCOMPARE(t.child<QLineEdit>("MemEdit040_047h")->text(), "FF");
    Image expected = DefaultImage;
    expected[6] = 25;
    expected[0] = 7;
    // Stops before 47 because the default image already holds the 255 that "ff" puts there.
    for (int i = 40; i < 47; ++i)
        expected[static_cast<std::size_t>(i)] = 0;
    QCOMPARE(w.model().MemoryImage(), expected);

    // A file that cannot be opened is reported with its name as chosen.
    const QString missing = dir.filePath("gone ✓.ktx_qz");
    t.prompter.fileNames.enqueue(missing);
    w.LoadSettingsClick();
    QCOMPARE(t.prompter.messages().size(), 1);
    QCOMPARE(t.prompter.messages().first().caption, "KTX-QZ keypad programmer");
    QCOMPARE(t.prompter.messages().first().text,
             QStringLiteral("Error opening file '%1' for reading").arg(missing));
    QCOMPARE(t.prompter.messages().first().icon, Prompter::Icon::Error);
    QCOMPARE(w.model().MemoryImage(), expected);

    // Control characters in the name are shown, not passed on.
    t.prompter.fileNames.enqueue(dir.filePath("gone\x1b[2J\n.ktx_qz"));
    w.LoadSettingsClick();
    QCOMPARE(t.prompter.messages().size(), 2);
    // Each control character turns into four visible ones: the line feed becomes a backslash
    // followed by x0A. The message therefore stays on one line.
    QCOMPARE(t.prompter.messages().last().text,
             QStringLiteral("Error opening file '%1' for reading")
                 .arg(dir.filePath("gone\\x1B[2J\\x0A.ktx_qz")));
}

void TestFilesWindow::loadLeavesTheWindowAsItWas()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("site.ktx_qz");
    QVERIFY(writeAll(path, settingsFile("Memory006 = 25\nMemory024 = 20\n")));
    TestWindow t;
    TMain& w = t.open();
    // QApplication::focusWidget() is null unless one of the application's windows is active, so
    // the focus check below depends on this.
    t.showActive();
    auto* pages = t.child<QTabWidget>("PageControl1");
    pages->setCurrentIndex(2);
    auto* timeout = t.child<QLineEdit>("MemEdit006");
    auto* bits = t.child<QLineEdit>("MemEdit024");
    w.moveFocusTo(t.child<QComboBox>("MemList060t5"));

    t.prompter.fileNames.enqueue(path);
    w.LoadSettingsClick();
    QCOMPARE(pages->currentIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), t.child<QComboBox>("MemList060t5"));
    QCOMPARE(bits->text(), "20");
    QCOMPARE(w.model().MemoryImage()[24], 20);

    // The change guards judge typing again afterwards.
    pages->setCurrentIndex(0);
    // A widget on a hidden page does not take the focus until it is shown, which is why page 0 is
    // selected first.
    timeout->setFocus();
    timeout->selectAll();
    // The selected 25 is replaced by "3", then "30"; the last 0 would make 300 and is refused
    // without a message. If a load left the guards off, the text would read "300".
    QTest::keyClicks(timeout, "300");
    QCOMPARE(timeout->text(), "30");
    QVERIFY(t.prompter.messages().isEmpty());
}

void TestFilesWindow::saveOntoADevice()
{
    // A name that holds a character device (here one that works as the null device): the save
    // writes into it, and it stays a device.
    QTemporaryDir dir;
    const QString node = dir.filePath("sink.ktx_qz");
    QVERIFY(nodes::makeNullDevice(node));
    TestWindow t;
    TMain& w = t.open();
    t.prompter.fileNames.enqueue(node);
    t.prompter.answers.enqueue(true); // "Overwrite existing file?"
    w.SaveSettingsClick();
    QVERIFY(t.prompter.messages().isEmpty());
    // Writing to a temporary file and renaming it over the name would leave a regular file here,
    // so a device has to be written in place.
    QCOMPARE(int(nodes::kindOf(node)), int(nodes::Kind::CharacterDevice));
    // QDir lists device files only with QDir::System; without it the list would be empty.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{"sink.ktx_qz"});
}

// The message column is a template whose %1 the test fills with the path, since the folder's name
// is known only at run time.
void TestFilesWindow::loadRefusesEndlessInput_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("fromCommandLine");
    QTest::addColumn<QString>("message"); // %1: the file's name

    const QString notRegular =
        QStringLiteral("Error opening file '%1' for reading\n\nIt is not a regular file.");
    QTest::newRow("menu, zero device") << "device" << false << notRegular;
    QTest::newRow("menu, FIFO") << "FIFO" << false << notRegular;
    QTest::newRow("command line, zero device") << "device" << true << notRegular;
    QTest::newRow("menu, larger than the limit")
        << "large" << false << "'%1' is larger than a settings file can be.";
    QTest::newRow("command line, no header in reach")
        << "junk" << true << "'%1' is not a QZ keypad settings file.";
}

void TestFilesWindow::loadRefusesEndlessInput()
{
    QFETCH(QString, source);
    QFETCH(bool, fromCommandLine);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("input.ktx_qz");
    // Declared outside the branch so that the FIFO is still being fed while the window loads. It
    // is destroyed before `dir`, which was declared earlier.
    std::unique_ptr<nodes::EndlessFifoWriter> writer;
    if (source == "device") {
        QVERIFY(nodes::makeZeroDevice(path));
    } else if (source == "FIFO") {
        QVERIFY(nodes::makeFifo(path));
        writer = std::make_unique<nodes::EndlessFifoWriter>(path, settingsFile("Memory006 = 9\n"));
    } else if (source == "large") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(settingsFile("Memory006 = 9\n")) > 0);
        // One byte over the limit. The file starts with a good header and entry, so its size is
        // the only ground for refusing it.
        QVERIFY(file.resize(SettingsFileSizeLimit + 1)); // sparse
    } else {
        // The spaces push the header to offset SettingsHeaderReach, just past where it is looked
        // for, although valid settings follow.
        QVERIFY(
            writeAll(path, QByteArray(SettingsHeaderReach, ' ') + settingsFile("Memory006 = 9\n")));
    }

    TestWindow t;
    // With a path in the arguments the load takes place inside open(), so the message is already
    // recorded when it returns.
    TMain& w = t.open(fromCommandLine ? QStringList{path} : QStringList{});
    if (!fromCommandLine) {
        t.prompter.fileNames.enqueue(path);
        w.LoadSettingsClick();
    }
    QCOMPARE(t.prompter.messages().size(), 1);
    QCOMPARE(t.prompter.messages().first().caption, "KTX-QZ keypad programmer");
    QCOMPARE(t.prompter.messages().first().text, message.arg(path));
    QCOMPARE(t.prompter.messages().first().icon, Prompter::Icon::Error);
    // Every source except the device carries "Memory006 = 9"; the default 10 shows that none of it
    // was applied before the refusal.
    QCOMPARE(t.child<QLineEdit>("MemEdit006")->text(), "10");
    QCOMPARE(w.model().MemoryImage(), DefaultImage);
}

void TestFilesWindow::commandLineFileNameThatIsNotUtf8()
{
    // "café" named on a Latin-1 system: the byte E9 alone. The window's command line keeps the
    // name's bytes, so the file loads.
    QTemporaryDir dir;
    // E9 would begin a three-byte sequence in UTF-8, and the "." after it cannot continue one, so
    // the name is no valid UTF-8.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xe9.ktx_qz";
    const QByteArray content = settingsFile("Memory006 = 25\n");
    // Qt cannot list or remove such a name: the test removes it itself.
    const auto removeRaw = qScopeGuard([&] { ::unlink(raw.constData()); });
    QVERIFY(nodes::writeRawFile(raw, content));

    // argv needs writable characters, as main() gets them, so both strings are held in arrays that
    // outlive the call. The count 2 leaves out the closing null pointer.
    QByteArray program("ktx-qz");
    QByteArray argument = raw;
    char* argv[] = {program.data(), argument.data(), nullptr};
    TestWindow t;
    TMain& w = t.open(commandLineArguments(2, argv));
    QVERIFY(t.prompter.messages().isEmpty());
    QCOMPARE(t.child<QLineEdit>("MemEdit006")->text(), "25");
    QCOMPARE(w.model().MemoryImage()[6], 25);
}

// The file sets 060 to item 2 in each row, but the value lands only if the switch comes before the
// file name: item 2 is then byte 232. With the switch last, the panels do show, yet the control
// keeps item 0 and the location 255, because the file was loaded first.
void TestFilesWindow::commandLine_data()
{
    QTest::addColumn<bool>("switchFirst");
    QTest::addColumn<bool>("switchLast");
    QTest::addColumn<int>("item");     // MemList060t5 after start-up
    QTest::addColumn<int>("location"); // MemoryImage at 060
    QTest::newRow("file alone") << false << false << 0 << 255;
    QTest::newRow("undocumented options first") << true << false << 2 << 232;
    QTest::newRow("undocumented options after the file") << false << true << 0 << 255;
}

void TestFilesWindow::commandLine()
{
    QFETCH(bool, switchFirst);
    QFETCH(bool, switchLast);
    QTemporaryDir dir;
    const QString path = dir.filePath("Réglages.ktx_qz");
    // The entries end in CRLF, and the carriage return must not become part of a value.
    QVERIFY(writeAll(path, settingsFile("Memory006 = 25\r\nMemory060 = 2\r\nMemory103 = 9\r\n")));

    QStringList arguments{path};
    if (switchFirst)
        arguments.prepend("/showundocumented");
    if (switchLast)
        arguments.append("/showundocumented");
    TestWindow t;
    TMain& w = t.open(arguments);
    QVERIFY(t.prompter.records.isEmpty());
    QTEST(t.child<QComboBox>("MemList060t5")->currentIndex(), "item");
    QTEST(int(w.model().MemoryImage()[60]), "location");
    // Controls on hidden panels load like all others.
    QCOMPARE(t.child<QLineEdit>("MemEdit006")->text(), "25");
    QCOMPARE(t.child<QLineEdit>("MemEdit103")->text(), "9");
    QCOMPARE(w.model().MemoryImage()[6], 25);
    QCOMPARE(w.model().MemoryImage()[103], 9);
    QCOMPARE(w.undocumentedVisible(), switchFirst || switchLast);

    // A file that is not there: the message, and the window starts with the defaults.
    TestWindow missing;
    // The switch and the file name are handled independently: a failed load changes no location
    // even with the undocumented panels shown.
    TMain& m = missing.open({"/showundocumented", dir.filePath("gone.ktx_qz")});
    QCOMPARE(missing.prompter.messages().size(), 1);
    QCOMPARE(
        missing.prompter.messages().first().text,
        QStringLiteral("Error opening file '%1' for reading").arg(dir.filePath("gone.ktx_qz")));
    QCOMPARE(m.model().MemoryImage(), DefaultImage);
}

void TestFilesWindow::fileDialogMatchesEitherCase()
{
    QTemporaryDir dir;
    // Three names match in different cases. "e.ktx_qz.old" checks that the pattern has to match up
    // to the end of the name.
    for (const char* name : {"a.ktx_qz", "B.KTX_QZ", "c.Ktx_Qz", "d.txt", "e.ktx_qz.old"})
        QVERIFY(writeAll(dir.filePath(name), "x"));
    QFileDialog dialog;
    setUpFileDialog(dialog, kFilter);
    dialog.setDirectory(dir.path());
    dialog.show();
    // The model belongs to the dialog Qt builds from its own widgets; a native dialog would have
    // none, and there would be no rows to inspect.
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    const QModelIndex folder = model->index(dir.path());
    // QFileSystemModel reads folders in a background thread, so the count has to be awaited; a
    // plain comparison could run while it is still 0.
    QTRY_COMPARE(model->rowCount(folder), 3);
    QStringList shown;
    for (int row = 0; row < model->rowCount(folder); ++row)
        shown << model->fileName(model->index(row, 0, folder));
    // The model's order is not what is tested. QStringList sorts by character code, which puts "B"
    // before "a".
    shown.sort();
    QCOMPARE(shown, (QStringList{"B.KTX_QZ", "a.ktx_qz", "c.Ktx_Qz"}));
    // Matching either case must not change the filter the user reads.
    QCOMPARE(dialog.nameFilters(), QStringList{kFilter});
    dialog.close();
}

// Creates a QApplication, which the widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFilesWindow)
#include "tst_files_window.moc"
