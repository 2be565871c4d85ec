// The keypad history, the audit log and the comparisons, headless: file names, the bound on the
// folder, lines of the log as written and as read, and which controls differ between images.
#include "backup_damage.h"
#include "files/settings_file.h"
#include "history/audit_log.h"
#include "history/backup_file.h"
#include "history/compare.h"
#include "history/history.h"
#include "model/conversion.h"
#include "model/fields.h"
#include "temporary_home.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace ktxqz;

// Checks, without widgets, how bytes read from a keypad are kept, judged and described.
// History::save() writes a backup, parseBackupFile() and readBackupFile() sort a file into Exact,
// SettingsOnly or Refused, and chooseLastBackup() works on the entries that result. The audit log
// tests append entries and read them back as JSON and as text, and imageDifferences() supplies the
// kind of change list such entries carry. The rule running through the backup tests is that damage
// gives a refusal with a stated problem, never a backup with fewer bytes. initTestCase() runs
// first and checks that the data folder lies in the temporary home.
class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void fileNames_data();
    void fileNames();
    void savesWhatWasRead();
    void backupFileRefused_data();
    void backupFileRefused();
    void portNamesKeptAsTheyAre();
    void keepsTheNewestAndOnlyItsOwn();
    void readsInOneMillisecondKeepBoth();
    void unwritableFolder();
    void fullDiskKeepsNoBackup();
    void damagedBackupsRefused_data();
    void damagedBackupsRefused();
    void olderBackupOnlyWhenWhole_data();
    void olderBackupOnlyWhenWhole();
    void chooseLast();
    void chooseLastStopsAtDamage_data();
    void chooseLastStopsAtDamage();

    void auditLineFields();
    void auditLineText_data();
    void auditLineText();
    void auditLogAppendsAndRefuses();
    void auditLogTellsTheTruth();

    void imageDifferences_data();
    void imageDifferences();

private:
    // A member and not a local of initTestCase(), so the temporary home exists before the first
    // test and lasts until the last one has finished.
    TemporaryHome m_home;
};

void TestHistory::initTestCase()
{
    QVERIFY(m_home.isValid());
    // QStandardPaths builds application data paths from the organization and application names, so
    // both are set before the folders are compared.
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QCoreApplication::setApplicationName(QStringLiteral("KTX-QZ"));
    // The data folder is the temporary home's, never the real user's.
    QCOMPARE(dataFolder(), m_home.dataFolder());
    QCOMPARE(backupsFolder(), m_home.backupsFolder());
    QCOMPARE(auditLogPath(), m_home.auditLog());
}

void TestHistory::fileNames_data()
{
    QTest::addColumn<char>("series");
    QTest::addColumn<char>("revision");
    QTest::addColumn<QString>("name");
    // The test passes 09:38:17.123 at an offset of 3600 seconds, which is 08:38:17.123 in
    // universal time.
    const QString at = QStringLiteral("20261216T083817.123Z_");
    QTest::newRow("letters and digits") << '1' << 'a' << at + "1a.ktx_qz";
    // A character that is no letter or digit becomes "x" and two lower-case hexadecimal digits,
    // here 2f. Left alone, the slash would split the name into a folder and a file.
    QTest::newRow("a slash from a garbled reply") << '/' << 'a' << at + "x2fa.ktx_qz";
    QTest::newRow("dots") << '.' << '.' << at + "x2ex2e.ktx_qz";
    QTest::newRow("a control character") << '\x1b' << 'Z' << at + "x1bZ.ktx_qz";
    // Where char is signed this byte is negative, and formatting it without going through an
    // unsigned type would give more than the two digits e9.
    QTest::newRow("a byte above 127") << '\xe9' << '3' << at + "xe93.ktx_qz";
}

void TestHistory::fileNames()
{
    QFETCH(char, series);
    QFETCH(char, revision);
    QFETCH(QString, name);
    // In universal time whatever the local zone, so that names sort by time.
    const QDateTime when(QDate(2026, 12, 16), QTime(9, 38, 17, 123), Qt::OffsetFromUTC, 3600);
    QCOMPARE(History::fileName(when, series, revision), name);
}

// A backup of `image` read now from keypad 1a on ttyUSB0.
static KeypadBackup backupOf(const Image& image,
                             const QDateTime& when = QDateTime::currentDateTimeUtc(),
                             BackupReason reason = BackupReason::Send, char series = '1',
                             const QString& port = QStringLiteral("/dev/ttyUSB0"))
{
    // The revision is fixed at 'a' for all backups made here. It decides which locations a backup
    // holds: 38 of them, as savesWhatWasRead() checks.
    return backupOfRead(image, series, 'a', port, reason, when);
}

void TestHistory::savesWhatWasRead()
{
    QTemporaryDir dir;
    // Neither "nested" nor "backups" exists yet, so the save has to create the whole path.
    const History history(dir.filePath(QStringLiteral("nested/backups")));
    // Bytes no control can show: 255 in lists, numbers out of their ranges.
    Image image;
    image.fill(255);
    image[24] = 99;
    image[6] = 0;
    QString error;
    const auto saved = history.save(backupOf(image), &error);
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(history.files(), QStringList{*saved});
    // Read back byte for byte, at the 38 locations revision a has.
    const BackupFile file = readBackupFile(*saved);
    QCOMPARE(file.kind, BackupFile::Kind::Exact);
    QCOMPARE(int(file.backup.locations.count()), 38);
    // Locations outside the set are skipped: the backup makes no statement about them, even though
    // the image had bytes there.
    for (int i = 0; i < kMemorySize; ++i)
        if (file.backup.locations.test(std::size_t(i)))
            QCOMPARE(file.backup.bytes[std::size_t(i)], image[std::size_t(i)]);
    QCOMPARE(file.backup.port, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(file.backup.reason, BackupReason::Send);
    // Still a settings file the window loads: the values the controls can show.
    QFile raw(*saved);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // A backup starts with the ordinary settings text and adds its own block with the exact bytes
    // after it. That order lets the settings loader read the same file.
    QVERIFY(bytes.startsWith(imageSettingsBytes(image)));
    HeadlessControls controls;
    SettingsModel model(controls);
    // The model works through the controls, so they are declared first and outlive it. The
    // defaults give the load a known starting state.
    model.ResetToDefaults();
    QVERIFY(loadSettings(bytes, model).headerFound);
}

void TestHistory::backupFileRefused_data()
{
    QTest::addColumn<QByteArray>("from"); // replaced in a good backup's bytes
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("problem");
    // 27 is as good a byte as 26, so nothing but the checksum can reveal this change.
    QTest::newRow("a changed byte")
        << QByteArray("Byte024 = 26") << QByteArray("Byte024 = 27") << "checksum does not match";
    // The checksum is wrong here too, but the reported problem is the value, so a line's value is
    // judged before the sum is compared.
    QTest::newRow("a value that is not a byte")
        << QByteArray("Byte024 = 26") << QByteArray("Byte024 = 300") << "not a byte";
    QTest::newRow("a missing location")
        << QByteArray("Byte024 = 26\n") << QByteArray() << "checksum does not match";
    // Removing just the word leaves a line without its key, which is refused for its form.
    QTest::newRow("cut before the checksum")
        << QByteArray("Checksum") << QByteArray() << "not \"KEY = VALUE\"";
    QTest::newRow("not a settings file") << QByteArray("[QZ keypad SETTINGS FILES]")
                                         << QByteArray("[something else]") << "not a QZ keypad";
}

void TestHistory::backupFileRefused()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, problem);
    Image image = DefaultImage;
    // Gives the text "Byte024 = 26" that the rows replace; the default at this location is 8.
    image[24] = 26;
    QByteArray bytes = backupFileBytes(backupOf(image));
    // Proves the backup good before it is altered, so the refusal below can only come from the
    // replacement.
    QCOMPARE(parseBackupFile(bytes).kind, BackupFile::Kind::Exact);
    // Guards the rows: if the format changed and the text no longer occurred, replace() would do
    // nothing and the test would examine an undamaged file.
    QVERIFY(bytes.contains(from));
    bytes.replace(from, to);
    const BackupFile file = parseBackupFile(bytes);
    QCOMPARE(file.kind, BackupFile::Kind::Refused);
    QVERIFY2(file.problem.contains(problem), qPrintable(file.problem));
    // Cut anywhere in the block: refused too, never taken for a backup with fewer bytes.
    const QByteArray good = backupFileBytes(backupOf(image));
    const qsizetype block = good.indexOf("[QZ keypad BACKUP]");
    // Starts one byte into the block so that some trace of it is left, and stops short of the full
    // size, where the file would be whole. Steps of 7 bytes make the cuts fall at varying places
    // within the lines.
    for (qsizetype cut = block + 1; cut < good.size(); cut += 7)
        QCOMPARE(parseBackupFile(good.left(cut)).kind, BackupFile::Kind::Refused);
    // A settings file without the block is a backup of an older version.
    QCOMPARE(parseBackupFile(imageSettingsBytes(image)).kind, BackupFile::Kind::SettingsOnly);
}

void TestHistory::portNamesKeptAsTheyAre()
{
    // A port name can hold anything: it never makes a line of its own, and comes back whole.
    for (const QString& port :
         {QStringLiteral("/dev/tty\nMemory006 = 5"), QStringLiteral("COM3"),
          QStringLiteral("/dev/caf") + QChar(0xDCE9), QStringLiteral("100% sure")}) {
        // The names cover a line feed followed by what would be a valid setting, a plain name, a
        // lone surrogate that UTF-8 cannot encode, and a percent sign.
        const QByteArray bytes = backupFileBytes(
            backupOf(DefaultImage, QDateTime::currentDateTimeUtc(), BackupReason::Read, '1', port));
        const BackupFile file = parseBackupFile(bytes);
        QCOMPARE(file.kind, BackupFile::Kind::Exact);
        QCOMPARE(file.backup.port, port);
        HeadlessControls controls;
        SettingsModel model(controls);
        model.ResetToDefaults();
        loadSettings(bytes, model);
        // If the line feed in the first name were written as it is, the loader would meet
        // "Memory006 = 5" and this location would change.
        QCOMPARE(model.MemoryImage()[6], DefaultImage[6]);
    }
}

void TestHistory::keepsTheNewestAndOnlyItsOwn()
{
    QTemporaryDir dir;
    // The second argument bounds the number of backups kept.
    const History history(dir.path(), 3);
    // A file of the user's own in the folder is neither counted nor removed.
    QFile own(dir.filePath(QStringLiteral("site.ktx_qz")));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.close();
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    QStringList saved;
    for (int i = 0; i < 5; ++i)
        saved << *history.save(backupOf(DefaultImage, start.addSecs(i * 60)));
    // Five saves a minute apart against a bound of 3: the first two go, and the entries from index
    // 2 on stay, oldest first.
    QCOMPARE(history.files(), saved.mid(2));
    QVERIFY(own.exists());
    // A read older than everything kept is itself the oldest: the bound removes it at once.
    history.save(backupOf(DefaultImage, start.addDays(-1)));
    // Removal goes by the time of the read and not by the order of saving; otherwise this last
    // save would have pushed out the backup at saved[2].
    QCOMPARE(history.files(), saved.mid(2));
}

void TestHistory::readsInOneMillisecondKeepBoth()
{
    QTemporaryDir dir;
    const History history(dir.path());
    // One time for all twelve saves, with the same keypad, so every one of them would get the same
    // name without a number to tell them apart.
    const QDateTime when = QDateTime::currentDateTimeUtc();
    Image other = DefaultImage;
    other[6] = 99;
    QStringList saved;
    // Twelve saves take the number to two digits. Compared as plain text, "-10" would sort before
    // "-2", so the order checked below requires the numbers to be compared as numbers.
    for (int i = 0; i < 12; ++i)
        saved << *history.save(backupOf(i % 2 ? other : DefaultImage, when));
    QCOMPARE(saved.size(), 12);
    QCOMPARE(history.files(), saved); // none replaced another, in the order saved
    QVERIFY2(saved.last().endsWith("_1a-12.ktx_qz"), qPrintable(saved.last()));
}

void TestHistory::unwritableFolder()
{
    QTemporaryDir dir;
    // A file where the folder belongs.
    QFile blocker(dir.filePath(QStringLiteral("backups")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    QVERIFY(!History(blocker.fileName()).save(backupOf(DefaultImage), &error));
    QVERIFY2(error.contains(blocker.fileName()), qPrintable(error));
}

void TestHistory::fullDiskKeepsNoBackup()
{
    // A file system of its own, filled up: the save must fail, and leave nothing behind.
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mountPoint));
    // Mounting needs privileges, so a refusal skips the test and does not fail it.
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("a small tmpfs cannot be mounted here (the test needs root and a kernel that "
              "allows it)");
    // Declared after `dir`, so it runs first: the folder could not be removed while something is
    // mounted in it. MNT_DETACH takes the mount away even if a file there is still open.
    const auto unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });
    QFile filler(QDir(mountPoint).filePath(QStringLiteral("filler")));
    // Unbuffered, so each write goes straight to the file system and reports at once when there is
    // no room. A buffered write would count bytes that never reach the disk.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray chunk(4096, 'x');
    // Ends at the first chunk that does not fit whole; 64k holds at most 16 chunks of 4096 bytes.
    while (filler.write(chunk) == chunk.size()) {
    }
    filler.close();
    const History history(QDir(mountPoint).filePath(QStringLiteral("backups")));
    // Made beforehand so that the save fails while writing the file and not while creating its
    // folder.
    QVERIFY(QDir().mkpath(history.folder())); // a folder takes no data block on tmpfs

    QString error;
    QVERIFY(!history.save(backupOf(DefaultImage), &error));
    QVERIFY2(error.contains("No space left on device") && error.contains(history.folder()),
             qPrintable(error));
    // QDir::Hidden is included so that a leftover temporary file whose name starts with a dot
    // would be found too.
    QCOMPARE(
        QDir(history.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList());
}

void TestHistory::damagedBackupsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    // The rows follow damage::kinds(), so a kind added there is tested here without further work;
    // one that the chain below does not name still has to be refused with some problem.
    for (const QString& kind : damage::kinds()) {
        if (kind == "FIFO" || kind == "folder")
            continue; // no bytes: see chooseLastStopsAtDamage
        // Maps a kind to a fragment of the expected problem. Several kinds share "cut off or
        // damaged", because each of them leaves text that is neither a whole backup nor whole
        // settings.
        const QString problem = kind == "CRLF"                   ? "CRLF"
                                : kind == "revision 0"           ? "revision 0"
                                : kind == "settings edited"      ? "disagree"
                                : kind == "cut in its settings"  ? "cut off or damaged"
                                : kind == "NULs over the block"  ? "cut off or damaged"
                                : kind == "header lost"          ? "cut off or damaged"
                                : kind == "BOM before the block" ? "cut off or damaged"
                                : kind == "emptied"              ? "not a QZ keypad settings file"
                                                                 : "";
        QTest::newRow(qPrintable(kind)) << kind << problem;
    }
}

void TestHistory::damagedBackupsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    Image image = DefaultImage;
    image[24] = 26;
    const QByteArray good = backupFileBytes(backupOf(image));
    QCOMPARE(parseBackupFile(good).kind, BackupFile::Kind::Exact);
    // Never a backup, and never one of an older version restored by the values it shows: a
    // lost block would send factory defaults for every line it lacks.
    const BackupFile file = parseBackupFile(damage::spoiled(good, kind));
    QCOMPARE(file.kind, BackupFile::Kind::Refused);
    QVERIFY2(!file.problem.isEmpty() && file.problem.contains(problem), qPrintable(file.problem));
    // Of all the kinds, just "emptied" may mention a settings file in its problem: with no bytes
    // left, nothing shows that the file was ever a backup.
    QVERIFY2(!file.problem.contains("settings file") || kind == "emptied",
             "restore would take it for a settings file of the user's own");
}

void TestHistory::olderBackupOnlyWhenWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("whole");
    Image image = DefaultImage;
    image[24] = 26;
    const QByteArray older = imageSettingsBytes(image);
    HeadlessControls controls;
    SettingsModel model(controls);
    // Fills the controls with the defaults, which the second row then saves through
    // writeSettings().
    model.ResetToDefaults();
    QTest::newRow("as an older version wrote it") << older << true;
    QTest::newRow("as the window saves settings") << writeSettings(controls) << true;
    // The header takes 26 characters, so 120 bytes keep it and a few settings. A good header alone
    // must not make the file count as whole.
    QTest::newRow("cut after its header") << older.left(120) << false;
    // Takes off the final line feed and the last character before it. The shortened value might
    // still read as a number, so the missing line end matters.
    QTest::newRow("cut within its last line") << older.chopped(2) << false;
    // Works on a copy, because replace() changes the array it is called on and the later rows
    // still need `older` whole.
    QTest::newRow("a line missing") << QByteArray(older).replace("Memory024 = 26\n", "") << false;
    // Appends everything from Memory024 to the end, so that line and those after it occur twice.
    QTest::newRow("a line twice") << older + older.mid(older.indexOf("Memory024")) << false;
    QTest::newRow("an empty line after it") << older + "\n" << false;
    QTest::newRow("NULs after it") << older + QByteArray(40, '\0') << false;
    QTest::newRow("a line that is no setting") << older + "Format = 1\n" << false;
}

void TestHistory::olderBackupOnlyWhenWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, whole);
    const BackupFile file = parseBackupFile(bytes);
    // Neither outcome is Exact: without the block of bytes, a file can at best be SettingsOnly.
    QCOMPARE(file.kind, whole ? BackupFile::Kind::SettingsOnly : BackupFile::Kind::Refused);
    if (!whole)
        QVERIFY2(file.problem.startsWith("it is cut off or damaged: "), qPrintable(file.problem));
}

void TestHistory::chooseLastStopsAtDamage_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString& kind : damage::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestHistory::chooseLastStopsAtDamage()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const History history(dir.path());
    const QDateTime start(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    // Two good backups of the same keypad a minute apart; the damage then goes to the newer one,
    // so there is an older one that could wrongly be chosen.
    const QString older = *history.save(backupOf(DefaultImage, start));
    const QString newest = *history.save(backupOf(DefaultImage, start.addSecs(60)));
    QVERIFY(damage::spoil(newest, kind));

    // The damaged file is listed with its problem, not passed over.
    const QList<HistoryEntry> entries = history.entries();
    QCOMPARE(entries.size(), 2);
    // entries() lists the newest first, while files() lists the oldest first.
    QCOMPARE(entries.first().path, newest);
    QCOMPARE(entries.first().file.kind, BackupFile::Kind::Refused);
    QVERIFY(!entries.first().file.problem.isEmpty());
    // --last never goes back past it to the write before.
    const LastBackupChoice choice = chooseLastBackup(entries, '1', 'a', "/dev/ttyUSB0");
    QVERIFY(!choice.chosen);
    QCOMPARE(choice.damaged.size(), 1);
    QCOMPARE(choice.damaged.first().path, newest);
    // The whole older backup is still offered as a candidate; it is just not chosen without being
    // asked for.
    QCOMPARE(choice.candidates.size(), 1);
    QCOMPARE(choice.candidates.first().path, older);
    // Another keypad's damaged file says nothing about this one.
    QVERIFY(chooseLastBackup(entries, '2', 'a', "/dev/ttyUSB0").damaged.isEmpty());
}

void TestHistory::chooseLast()
{
    QTemporaryDir dir;
    const History history(dir.path());
    const QDateTime start(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    // Saved with the default reason Send, so it records the state before a write, which is what
    // --last looks for.
    const QString beforeSend = *history.save(backupOf(DefaultImage, start));
    history.save(backupOf(DefaultImage, start.addSecs(60), BackupReason::Read)); // a get
    // A file with a backup's name that is no backup, far in the future: the time in a name
    // proves nothing, but the file may be this keypad's last backup, damaged, so --last stops.
    QFile foreign(QDir(dir.path()).filePath(QStringLiteral("29991231T235959.999Z_1a.ktx_qz")));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a settings file\n");
    foreign.close();
    LastBackupChoice choice = chooseLastBackup(history.entries(), '1', 'a', "/dev/ttyUSB0");
    QVERIFY(!choice.chosen);
    // The content names no keypad, so the "1a" in the file's name is all that can tie it to the
    // one asked about.
    QCOMPARE(choice.damaged.size(), 1);
    QCOMPARE(choice.damaged.first().path, foreign.fileName());
    // Must go before the next choice, which would otherwise stop at this file again.
    QVERIFY(foreign.remove());

    choice = chooseLastBackup(history.entries(), '1', 'a', "/dev/ttyUSB0");
    QVERIFY(choice.chosen);
    QCOMPARE(choice.chosen->path, beforeSend); // the get's read is no undo

    // Newest before a write is another keypad's: nothing chosen, this keypad's listed.
    const QString other =
        *history.save(backupOf(DefaultImage, start.addSecs(120), BackupReason::Reset, '2'));
    choice = chooseLastBackup(history.entries(), '1', 'a', "/dev/ttyUSB0");
    QVERIFY(!choice.chosen);
    // The newest backup made before a write is the one of series 2 at 120 seconds. It is reported
    // separately, so the caller can say why nothing was chosen.
    QCOMPARE(choice.newestOther->path, other);
    // One candidate and not two: the read at 60 seconds belongs to the same keypad but was not
    // made before a write.
    QCOMPARE(choice.candidates.size(), 1);
    QCOMPARE(choice.candidates.first().path, beforeSend);
    // Another port is another keypad too.
    choice = chooseLastBackup(history.entries(), '2', 'a', "/dev/ttyUSB1");
    QVERIFY(!choice.chosen);
    // Series 2 does have a backup, but it was read on ttyUSB0, so it is no candidate for ttyUSB1.
    QVERIFY(choice.candidates.isEmpty());
}

void TestHistory::auditLineFields()
{
    AuditEntry entry;
    entry.time = QDateTime(QDate(2026, 12, 16), QTime(8, 38, 17, 250), Qt::UTC);
    entry.program = QStringLiteral("ktx-qz-cli");
    entry.port = QStringLiteral("/dev/ttyUSB0");
    entry.series = QStringLiteral("1a");
    entry.action = QStringLiteral("send");
    entry.result = AuditEntry::Result::Failed;
    entry.errorCode = 2;
    entry.errorMessage = QStringLiteral("Could not read");
    entry.file = QStringLiteral("site.ktx_qz");
    const QJsonObject json = auditJson(entry);
    QCOMPARE(json.value("action").toString(), "send");
    QCOMPARE(json.value("result").toString(), "failed");
    QCOMPARE(json.value("error_code").toInt(), 2);
    // The entry sets no host; auditJson() adds the machine's name itself.
    QCOMPARE(json.value("host").toString(), QSysInfo::machineHostName());
    // Without a backup or read-back nothing is known of the changes: no field, not an empty list.
    QVERIFY(!json.contains("changes"));
    QVERIFY(!json.contains("backup"));
    const QString time = json.value("time").toString();
    // The time is written in local time with its offset, so the day, hour and minute depend on the
    // zone of the machine running the test. The seconds and milliseconds do not.
    QVERIFY2(time.contains(QRegularExpression(R"(^2026-12-1\dT\d\d:\d\d:17\.250[+-]\d\d:\d\d$)")),
             qPrintable(time));
    // Comparing QDateTime values compares instants, so the local time with its offset equals the
    // original in universal time.
    QCOMPARE(QDateTime::fromString(time, Qt::ISODateWithMs), entry.time);
}

void TestHistory::auditLineText_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("a send with its changes")
        << QByteArray(R"({"time":"T","action":"send","result":"ok","user":"ann","host":"pc",)"
                      R"("program":"ktx-qz","port":"COM3","series":"1a","file":"f.ktx_qz",)"
                      R"("backup":"b.ktx_qz","changes":[{"location":"024","caption":"No. Bits)"
                      R"( in Site Code","old":"8","new":"26"}]})")
        << "T send ok by ann on pc with ktx-qz, port COM3, keypad 1a, file f.ktx_qz, backup "
           "b.ktx_qz, 1 changed\n  024 No. Bits in Site Code: 8 -> 26";
    // Inside the raw string the two \n are JSON escapes, so the parsed message holds real line
    // breaks, which the text folds into a single space. The empty series leaves out the keypad
    // part.
    QTest::newRow("a failed reset")
        << QByteArray(R"({"time":"T","action":"reset","result":"failed","error_code":1,)"
                      R"("error":"Unable to open COM9.\n\nPort may be in use","user":"ann",)"
                      R"("host":"pc","program":"ktx-qz-cli","port":"COM9","series":""})")
        << "T reset failed (1: Unable to open COM9. Port may be in use) by ann on pc with "
           "ktx-qz-cli, port COM9";
    // An empty list of changes is a statement and gives "nothing changed"; the failed reset above
    // has no such list and says nothing about changes.
    QTest::newRow("nothing changed")
        << QByteArray(R"({"time":"T","action":"restore","result":"ok","changes":[]})")
        << "T restore ok, nothing changed";
    // The values here are JSON numbers, while those under "changes" above are strings; the text
    // has to handle both.
    QTest::newRow("a failed verification")
        << QByteArray(R"({"time":"T","action":"send","result":"verify_failed","differing":)"
                      R"([{"location":"024","caption":"No. Bits in Site Code","written":26,)"
                      R"("keypad":8}]})")
        << "T send verify_failed, 1 not as written\n  024 No. Bits in Site Code: written 26, "
           "keypad holds 8";
    QTest::newRow("not JSON") << QByteArray("garbage\n") << "(unreadable line) garbage";
    // Valid JSON is not enough: a line that holds an array is shown as unreadable, with its text
    // kept.
    QTest::newRow("JSON but no object") << QByteArray("[1]") << "(unreadable line) [1]";
    QTest::newRow("control characters and a stray byte")
        << QByteArray("\x1b[2J\xe9") << "(unreadable line) \\x1B[2J\\xE9";
}

void TestHistory::auditLineText()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    // Qualified because the test method of the same name hides the free function inside this
    // class.
    QCOMPARE(ktxqz::auditLineText(line), text);
}

void TestHistory::auditLogAppendsAndRefuses()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/audit.jsonl"));
    AuditEntry entry;
    entry.action = QStringLiteral("send");
    // The function returns a refusal on failure and nothing on success, so the negation means the
    // entry was written. The folder "data" does not exist before this call.
    QVERIFY(!appendAuditEntry(entry, path));
    entry.action = QStringLiteral("reset");
    // Setting an empty list differs from leaving the field unset, as the first entry did.
    entry.changes = QList<Difference>{};
    QVERIFY(!appendAuditEntry(entry, path));
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // two lines, each ended
    QCOMPARE(QJsonDocument::fromJson(lines[0]).object().value("action").toString(), "send");
    QCOMPARE(QJsonDocument::fromJson(lines[1]).object().value("changes").toArray(), QJsonArray());

    // A folder, or a FIFO, where the log belongs: the reason, and nothing written into it.
    const QString folder = dir.filePath(QStringLiteral("folder.jsonl"));
    QVERIFY(QDir().mkpath(folder));
    const auto refused = appendAuditEntry(entry, folder);
    QVERIFY(refused && refused->reason.contains(folder));
    const QString fifo = dir.filePath(QStringLiteral("fifo.jsonl"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for writing normally blocks until someone reads from it, and nobody does
    // here. The call has to come back with a refusal instead of hanging.
    QVERIFY(appendAuditEntry(entry, fifo));
}

void TestHistory::auditLogTellsTheTruth()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audit.jsonl"));
    // A last line cut off without its line feed: the next entry starts a line of its own.
    QFile log(path);
    QVERIFY(log.open(QIODevice::WriteOnly));
    // The second record stops inside its "result" value and has no line feed, as when a program
    // ends in the middle of a write.
    log.write(R"({"id":"a","time":"T1","action":"send","result":"ok"})"
              "\n"
              R"({"id":"b","time":"T2","action":"send","result":"start)");
    log.close();
    AuditEntry started;
    started.id = QStringLiteral("c");
    started.action = QStringLiteral("restore");
    started.result = AuditEntry::Result::Started;
    started.port = QStringLiteral("/dev/caf") + QChar(0xDCE9); // not UTF-8
    QVERIFY(!appendAuditEntry(started, path));
    // Two records share the id "d", a start and its result, while "c" keeps a start without a
    // result.
    AuditEntry ended = started;
    ended.id = QStringLiteral("d");
    AuditEntry endedResult = ended;
    endedResult.result = AuditEntry::Result::Interrupted;
    endedResult.written = 9;
    endedResult.due = 34;
    QVERIFY(!appendAuditEntry(ended, path));
    QVERIFY(!appendAuditEntry(endedResult, path));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();

    // As kept: every line valid JSON, the damaged one said to be so.
    const QList<QJsonObject> kept = auditLogEntries(bytes, false);
    // The records are a, the damaged b, the start of c, and the start and result of d.
    QCOMPARE(kept.size(), 5);
    QVERIFY(kept[1].value("damaged").toBool());
    // The lone surrogate stands for the raw byte E9 and is written as a visible escape, which
    // keeps the line valid UTF-8.
    QCOMPARE(kept[2].value("port").toString(), "/dev/caf\\xE9");
    // As read: the write that never ended is unfinished; the one that did shows once.
    const QList<QJsonObject> shown = auditLogEntries(bytes, true);
    QStringList texts;
    // Keeps the text up to the first comma, which leaves out the port and whatever follows it.
    for (const QJsonObject& entry : shown)
        texts << auditEntryText(entry).section(u',', 0, 0);
    // Four and not five, because the start of d is merged with its result. That puts c at index 2
    // and d at index 3.
    QCOMPARE(texts.size(), 4);
    QVERIFY2(texts[2].contains("restore unfinished: the program ended during this write"),
             qPrintable(texts[2]));
    QVERIFY2(texts[3].contains("restore interrupted after 9 of 34 locations"),
             qPrintable(texts[3]));
}

void TestHistory::imageDifferences_data()
{
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("byte");
    QTest::addColumn<bool>("undocumented");
    QTest::addColumn<QStringList>("expected"); // key, caption, before, after

    QTest::newRow("an edit") << 24 << 26 << false
                             << QStringList{"024", "No. Bits in Site Code", "8", "26"};
    // A second image with the same change, used to compute the expected value of the whole range:
    // one changed byte is reported as a change of the field 020-023.
    Image siteCode = DefaultImage;
    siteCode[22] = 1;
    QTest::newRow("a byte of a range")
        << 22 << 1 << false
        << QStringList{"020-023", "Site Code",
                       QString::number(FieldValue(DefaultImage, *Field::of(20, 23))),
                       QString::number(FieldValue(siteCode, *Field::of(20, 23)))};
    // 047 is the lowest byte of the eight-byte value, so the expected number is the default with
    // its last two hexadecimal digits replaced by AB.
    QTest::newRow("a hexadecimal range")
        << 47 << 0xAB << false
        << QStringList{"040-047", "Default Custom Pattern",
                       FormatFieldValue(FieldValue(DefaultImage, *Field::of(40, 47)), true),
                       FormatFieldValue(
                           (FieldValue(DefaultImage, *Field::of(40, 47)) & ~0xFFull) | 0xAB, true)};
    QTest::newRow("a translated list by its item text")
        << 5 << 202 << false
        << QStringList{"005", "Force Delvo or Weigand mode", "Select via Pink Wire",
                       "Always in Weigand mode"};
    // 255 is no item of the list (after a reset the keypad holds it), which shows its first.
    QTest::newRow("two bytes of one item, one of them none")
        << 5 << 0 << false
        << QStringList{"005", "Force Delvo or Weigand mode",
                       "255: no item; the window shows Select via Pink Wire",
                       "Select via Pink Wire (byte 0)"};
    // The text before is looked up through the default byte, so the row does not repeat what the
    // default is; byte 4 is the item "Buzzer".
    QTest::newRow("a plain list") << 0 << 4 << false
                                  << QStringList{"000", "Blue wire control",
                                                 QString::fromUtf8(kWireItems[DefaultImage[0]]),
                                                 "Buzzer"};
    // This row and the next make the same change and differ only in the flag: what is not sent to
    // the keypad is not reported as a difference.
    QTest::newRow("an undocumented location, not sent") << 103 << 9 << false << QStringList{};
    QTest::newRow("an undocumented location, sent")
        << 103 << 9 << true
        << QStringList{"103", "Operate time (seconds) when * key pressed",
                       QString::number(DefaultImage[103]), "9"};
    // Revision a has no location 050, so the change is left out even though undocumented locations
    // are included.
    QTest::newRow("a location the keypad lacks") << 50 << 9 << true << QStringList{};
}

void TestHistory::imageDifferences()
{
    QFETCH(int, location);
    QFETCH(int, byte);
    QFETCH(bool, undocumented);
    QFETCH(QStringList, expected);
    Image after = DefaultImage;
    after[std::size_t(location)] = std::uint8_t(byte);
    const QList<Difference> found = ktxqz::imageDifferences(DefaultImage, after, 'a', undocumented);
    // Four strings for each difference in one flat list. An empty expectation therefore means no
    // difference at all, and one too many would make the list longer and fail.
    QStringList got;
    for (const Difference& d : found)
        got << d.key << d.caption << d.before << d.after;
    QCOMPARE(got, expected);
}

// Starts a QCoreApplication without a GUI, so the tests run where there is no display; code that
// needs widgets cannot be tested here.
QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
