// The keypad history, the audit log and the comparisons, headless: file names, the bound on the
// folder, lines of the log as written and as read, and which controls differ between images.
#include "files/settings_file.h"
#include "history/audit_log.h"
#include "history/compare.h"
#include "history/history.h"
#include "model/conversion.h"
#include "model/fields.h"
#include "temporary_home.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>

using namespace ktxqz;

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void fileNames_data();
    void fileNames();
    void savesWhatWasRead();
    void keepsTheNewestAndOnlyItsOwn();
    void readsInOneMillisecondKeepBoth();
    void unwritableFolder();

    void auditLineFields();
    void auditLineText_data();
    void auditLineText();
    void auditLogAppendsAndRefuses();

    void imageDifferences_data();
    void imageDifferences();

private:
    TemporaryHome m_home;
};

void TestHistory::initTestCase()
{
    QVERIFY(m_home.isValid());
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
    const QString at = QStringLiteral("20261216T083817.123Z_");
    QTest::newRow("letters and digits") << '1' << 'a' << at + "1a.ktx_qz";
    QTest::newRow("a slash from a garbled reply") << '/' << 'a' << at + "x2fa.ktx_qz";
    QTest::newRow("dots") << '.' << '.' << at + "x2ex2e.ktx_qz";
    QTest::newRow("a control character") << '\x1b' << 'Z' << at + "x1bZ.ktx_qz";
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

void TestHistory::savesWhatWasRead()
{
    QTemporaryDir dir;
    const History history(dir.filePath(QStringLiteral("nested/backups")));
    Image image = DefaultImage;
    image[24] = 26;
    image[6] = 30;
    QString error;
    const auto saved = history.save(image, '1', 'a', QDateTime::currentDateTimeUtc(), &error);
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(history.newest(), *saved);
    QFile file(*saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes, imageSettingsBytes(image));
    // An ordinary settings file: it loads back to the same values.
    HeadlessControls controls;
    SettingsModel model(controls);
    model.ResetToDefaults();
    QVERIFY(loadSettings(bytes, model).headerFound);
    QCOMPARE(int(model.MemoryImage()[24]), 26);
    QCOMPARE(int(model.MemoryImage()[6]), 30);
}

void TestHistory::keepsTheNewestAndOnlyItsOwn()
{
    QTemporaryDir dir;
    const History history(dir.path(), 3);
    // A file of the user's own in the folder is neither counted nor removed.
    QFile own(dir.filePath(QStringLiteral("site.ktx_qz")));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.close();
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    QStringList saved;
    for (int i = 0; i < 5; ++i)
        saved << *history.save(DefaultImage, '1', 'a', start.addSecs(i * 60));
    QCOMPARE(history.files(), saved.mid(2));
    QVERIFY(own.exists());
    // A read older than everything kept is itself the oldest: the bound removes it at once.
    history.save(DefaultImage, '1', 'a', start.addDays(-1));
    QCOMPARE(history.files(), saved.mid(2));
}

void TestHistory::readsInOneMillisecondKeepBoth()
{
    QTemporaryDir dir;
    const History history(dir.path());
    const QDateTime when = QDateTime::currentDateTimeUtc();
    Image other = DefaultImage;
    other[6] = 99;
    const auto first = history.save(DefaultImage, '1', 'a', when);
    const auto second = history.save(other, '1', 'a', when);
    QVERIFY(first && second && *first != *second);
    QCOMPARE(history.files(), (QStringList{*first, *second}));
}

void TestHistory::unwritableFolder()
{
    QTemporaryDir dir;
    // A file where the folder belongs.
    QFile blocker(dir.filePath(QStringLiteral("backups")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    QVERIFY(!History(blocker.fileName()).save(DefaultImage, '1', 'a', {}, &error));
    QVERIFY2(error.contains(blocker.fileName()), qPrintable(error));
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
    QCOMPARE(json.value("host").toString(), QSysInfo::machineHostName());
    // Without a backup or read-back nothing is known of the changes: no field, not an empty list.
    QVERIFY(!json.contains("changes"));
    QVERIFY(!json.contains("backup"));
    const QString time = json.value("time").toString();
    QVERIFY2(time.contains(QRegularExpression(R"(^2026-12-1\dT\d\d:\d\d:17\.250[+-]\d\d:\d\d$)")),
             qPrintable(time));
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
    QTest::newRow("a failed reset")
        << QByteArray(R"({"time":"T","action":"reset","result":"failed","error_code":1,)"
                      R"("error":"Unable to open COM9.\n\nPort may be in use","user":"ann",)"
                      R"("host":"pc","program":"ktx-qz-cli","port":"COM9","series":""})")
        << "T reset failed (1: Unable to open COM9. Port may be in use) by ann on pc with "
           "ktx-qz-cli, port COM9";
    QTest::newRow("nothing changed")
        << QByteArray(R"({"time":"T","action":"restore","result":"ok","changes":[]})")
        << "T restore ok, nothing changed";
    QTest::newRow("not JSON") << QByteArray("garbage\n") << "(unreadable line) garbage";
    QTest::newRow("JSON but no object") << QByteArray("[1]") << "(unreadable line) [1]";
}

void TestHistory::auditLineText()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, text);
    QCOMPARE(ktxqz::auditLineText(line), text);
}

void TestHistory::auditLogAppendsAndRefuses()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/audit.jsonl"));
    AuditEntry entry;
    entry.action = QStringLiteral("send");
    QVERIFY(!appendAuditEntry(entry, path));
    entry.action = QStringLiteral("reset");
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
    QVERIFY(refused && refused->contains(folder));
    const QString fifo = dir.filePath(QStringLiteral("fifo.jsonl"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(appendAuditEntry(entry, fifo));
}

void TestHistory::imageDifferences_data()
{
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("byte");
    QTest::addColumn<bool>("undocumented");
    QTest::addColumn<QStringList>("expected"); // key, caption, before, after

    QTest::newRow("an edit") << 24 << 26 << false
                             << QStringList{"024", "No. Bits in Site Code", "8", "26"};
    Image siteCode = DefaultImage;
    siteCode[22] = 1;
    QTest::newRow("a byte of a range")
        << 22 << 1 << false
        << QStringList{"020-023", "Site Code",
                       QString::number(FieldValue(DefaultImage, *Field::of(20, 23))),
                       QString::number(FieldValue(siteCode, *Field::of(20, 23)))};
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
    QTest::newRow("two bytes of one item")
        << 5 << 0 << false
        << QStringList{"005", "Force Delvo or Weigand mode", "Select via Pink Wire (byte 255)",
                       "Select via Pink Wire (byte 0)"};
    QTest::newRow("a plain list") << 0 << 4 << false
                                  << QStringList{"000", "Blue wire control",
                                                 QString::fromUtf8(kWireItems[DefaultImage[0]]),
                                                 "Buzzer"};
    QTest::newRow("an undocumented location, not sent") << 103 << 9 << false << QStringList{};
    QTest::newRow("an undocumented location, sent")
        << 103 << 9 << true
        << QStringList{"103", "Operate time (seconds) when * key pressed",
                       QString::number(DefaultImage[103]), "9"};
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
    QStringList got;
    for (const Difference& d : found)
        got << d.key << d.caption << d.before << d.after;
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
