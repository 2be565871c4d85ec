// Program Many's journal and Continue a Run... against simulated keypads: a window run writes
// its report while it goes on and `report verify` passes on it; the operator is asked once and
// remembered; a run stopped with a row in hand goes on with only the rows not passed, the row
// in hand settled first on the port that had it; a settings file or values CSV changed since
// the run began is refused with nothing written.
#include "app/program_many_dialog.h"
#include "files/settings_file.h"
#include "history/audit_log.h"
#include "production/run_journal.h"
#include "resume_soak.h"
#include "sim/keypad_simulator.h"
#include "site/journal.h"
#include "site/site_folder.h"
#include "startup/window_options.h"
#include "temporary_home.h"
#include "test_prompter.h"
#include "version/application_identity.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktxqz;
using namespace ktxqz::production;

namespace {

// The operator remembered as the window's option memory would.
class OperatorMemory final : public OptionMemory {
public:
    QString name;
    WindowOptions load() override { return {}; }
    void save(const WindowOptions&) override {}
    QString loadOperator() override { return name; }
    void saveOperator(const QString& answer) override { name = answer; }
};

int countSetmem(const sim::KeypadSimulator& keypad)
{
    int count = 0;
    for (const sim::Exchange& exchange : keypad.exchanges()) {
        QByteArray request = exchange.request;
        for (char& c : request)
            c = char(c & 0x7F);
        count += request.contains("setmem") ? 1 : 0;
    }
    return count;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Keeps the file's first `count` lines: what a kill right after them leaves.
bool keepLines(const QString& path, int count)
{
    const QList<QByteArray> lines = fileLines(path);
    return count <= lines.size() && writeFile(path, lines.mid(0, count).join('\n') + '\n');
}

QList<QStringList> journalRows(const QString& path)
{
    const auto journal = readJournal(path, nullptr);
    return journal ? journal->rows : QList<QStringList>();
}

// The rows of the report that say `result` for the CSV row `row`.
int rowsSaying(const QString& path, const QString& result, int row)
{
    int count = 0;
    for (const QStringList& cells : journalRows(path))
        count += cells.value(ColResult) == result && cells.value(ColRow).toInt() == row ? 1 : 0;
    return count;
}

// What a kill once `row`'s write had begun leaves: the report ends with its writing row, the
// audit log with its started entry.
bool cutAfterWriteBegan(const QString& report, int row)
{
    const auto journal = readJournal(report, nullptr);
    if (!journal)
        return false;
    int writing = -1;
    for (int i = 0; i < journal->rows.size(); ++i)
        if (journal->rows.at(i).value(ColResult) == u"writing" &&
            journal->rows.at(i).value(ColRow).toInt() == row)
            writing = i;
    const QString log = auditLogPath();
    const QList<QByteArray> audit = fileLines(log);
    int started = -1;
    for (int i = 0; i < audit.size(); ++i) {
        const QJsonObject entry = QJsonDocument::fromJson(audit.at(i)).object();
        if (entry.value(QStringLiteral("result")).toString() == u"started" &&
            entry.value(QStringLiteral("identity")).toObject().value(QStringLiteral("row")) == row)
            started = i;
    }
    return writing >= 0 && started >= 0 && keepLines(report, journal->lines.at(writing)) &&
           keepLines(log, started + 1);
}

} // namespace

class TestProgramManyResume : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windowRunIsAJournalThatVerifies();
    void continueGoesOnWithTheRowsNotPassed_data();
    void continueGoesOnWithTheRowsNotPassed();
    void changedInputsAreRefused_data();
    void changedInputsAreRefused();
    void siteRunNamesItsDoors_data();
    void siteRunNamesItsDoors();

private:
    // A dialog over `keypads`, sending the settings file with the values CSV, the report
    // `report`.
    std::unique_ptr<ProgramManyDialog>
    dialogFor(const std::vector<std::unique_ptr<sim::KeypadSimulator>>& keypads,
              const QString& report, const QString& siteFolder = QString());
    static void tick(ProgramManyDialog& dialog, const QStringList& ports);
    static void click(ProgramManyDialog& dialog, const char* name);
    // Waits until the run has ended and the dialog has shown it (Start is back).
    static bool ended(ProgramManyDialog& dialog);
    // `ktx-qz-cli report verify`: its exit status.
    static int verify(const QString& report);
    std::vector<std::unique_ptr<sim::KeypadSimulator>> keypads(int count);
    // Writes the settings file and the values CSV of three rows.
    void writeInputs(int value6 = 30,
                     const QByteArray& rows = "label;007\nOne;7\nTwo;8\nThree;9\n");

    TemporaryHome m_home;
    QTemporaryDir m_dir;
    TestPrompter m_prompter;
    OperatorMemory m_memory;
    QString m_settings;
    QString m_values;
};

void TestProgramManyResume::initTestCase()
{
    QVERIFY(m_home.isValid() && m_dir.isValid());
    applyApplicationIdentity();
    m_settings = withSettingsExtension(m_dir.filePath(QStringLiteral("door")));
    m_values = m_dir.filePath(QStringLiteral("rows.csv"));
}

void TestProgramManyResume::writeInputs(int value6, const QByteArray& rows)
{
    Image image = DefaultImage;
    image[6] = quint8(value6);
    QVERIFY(writeFile(m_settings, writeSettings(image, false)));
    QVERIFY(writeFile(m_values, rows));
}

std::vector<std::unique_ptr<sim::KeypadSimulator>> TestProgramManyResume::keypads(int count)
{
    std::vector<std::unique_ptr<sim::KeypadSimulator>> made;
    for (int i = 0; i < count; ++i) {
        auto keypad = std::make_unique<sim::KeypadSimulator>();
        if (keypad->start())
            made.push_back(std::move(keypad));
    }
    return made;
}

std::unique_ptr<ProgramManyDialog>
TestProgramManyResume::dialogFor(const std::vector<std::unique_ptr<sim::KeypadSimulator>>& keypads,
                                 const QString& report, const QString& siteFolder)
{
    ProgramManyDialog::Setup s;
    s.siteFolder = siteFolder;
    QStringList ports;
    for (const auto& keypad : keypads)
        ports << keypad->portPath();
    s.listPorts = [ports] {
        QList<PortRecord> records;
        for (const QString& port : ports) {
            PortRecord record;
            record.name = record.systemLocation = port;
            record.extra = true;
            records << record;
        }
        return records;
    };
    s.prompter = &m_prompter;
    s.options = &m_memory;
    auto dialog = std::make_unique<ProgramManyDialog>(std::move(s));
    dialog->findChild<QLineEdit*>(QStringLiteral("ProgramManySettingsFile"))->setText(m_settings);
    dialog->findChild<QRadioButton*>(QStringLiteral("ProgramManyFileValues"))->setChecked(true);
    dialog->findChild<QLineEdit*>(QStringLiteral("ProgramManyValuesFile"))->setText(m_values);
    dialog->findChild<QLineEdit*>(QStringLiteral("ProgramManyReportFile"))->setText(report);
    dialog->show();
    return dialog;
}

void TestProgramManyResume::tick(ProgramManyDialog& dialog, const QStringList& ports)
{
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ProgramManyPorts"));
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ports.contains(list->item(i)->data(Qt::UserRole).toString())
                                         ? Qt::Checked
                                         : Qt::Unchecked);
}

void TestProgramManyResume::click(ProgramManyDialog& dialog, const char* name)
{
    dialog.findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
}

bool TestProgramManyResume::ended(ProgramManyDialog& dialog)
{
    auto* start = dialog.findChild<QAbstractButton*>(QStringLiteral("ProgramManyStart"));
    // Ended by: Start enabled again, which the dialog does once it has closed the journal.
    return QTest::qWaitFor([&] { return !dialog.running() && start->isEnabled(); }, 60000);
}

int TestProgramManyResume::verify(const QString& report)
{
    QProcess cli;
    cli.start(QStringLiteral(KTXQZ_CLI_PATH),
              {QStringLiteral("report"), QStringLiteral("verify"), report});
    if (!cli.waitForFinished(60000))
        return -1;
    if (cli.exitCode() != 0)
        qWarning().noquote() << cli.readAllStandardOutput() << cli.readAllStandardError();
    return cli.exitCode();
}

void TestProgramManyResume::windowRunIsAJournalThatVerifies()
{
    writeInputs();
    auto made = keypads(2);
    QCOMPARE(int(made.size()), 2);
    const QString report = m_dir.filePath(QStringLiteral("journal.csv"));
    m_memory.name.clear();
    QFile::remove(auditLogPath());
    m_prompter.records.clear();
    m_prompter.offeredTexts.clear();
    m_prompter.texts.enqueue(QStringLiteral("Dana Reyes"));
    auto dialog = dialogFor(made, report);
    tick(*dialog, {made[0]->portPath(), made[1]->portPath()});
    click(*dialog, "ProgramManyStart");
    QVERIFY(ended(*dialog));
    // Asked once, the login name offered, and remembered.
    QCOMPARE(m_prompter.recordsOf(PromptRecord::Kind::Text).size(), 1);
    QCOMPARE(m_prompter.offeredTexts, QStringList{currentUserName()});
    QCOMPARE(m_memory.name, QStringLiteral("Dana Reyes"));
    // The run's row, then a start, a writing and a pass row per keypad, each with the operator.
    const QList<QStringList> rows = journalRows(report);
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows.first().value(ColResult), QStringLiteral("run"));
    for (int row : {1, 2})
        for (const char* result : {"start", "writing", "pass"})
            QCOMPARE(rowsSaying(report, QString::fromLatin1(result), row), 1);
    for (const QStringList& cells : rows)
        QCOMPARE(cells.value(ColOperator), QStringLiteral("Dana Reyes"));
    // And in every audit entry of the run's keypads.
    int entries = 0;
    for (const QByteArray& line : fileLines(auditLogPath())) {
        const QJsonObject identity =
            QJsonDocument::fromJson(line).object().value(QStringLiteral("identity")).toObject();
        if (identity.isEmpty())
            continue;
        ++entries;
        QCOMPARE(identity.value(QStringLiteral("operator")).toString(),
                 QStringLiteral("Dana Reyes"));
    }
    QCOMPARE(entries, 4); // started and ended, per keypad
    QCOMPARE(verify(report), 0);
    // A picture of the dialog after a run, to look at, where one is asked for.
    if (const QString folder = qEnvironmentVariable("KTXQZ_SCREENSHOT_DIR"); !folder.isEmpty())
        dialog->grab().save(QDir(folder).filePath(QStringLiteral("program-many-journal.png")));

    // A second run, and a new dialog, ask no more: the name is remembered.
    m_prompter.answers.enqueue(true); // replace the report
    click(*dialog, "ProgramManyStart");
    QVERIFY(ended(*dialog));
    dialog.reset();
    auto again = dialogFor(made, report);
    tick(*again, {made[0]->portPath()});
    m_prompter.answers.enqueue(true);
    click(*again, "ProgramManyStart");
    QVERIFY(ended(*again));
    QCOMPARE(m_prompter.recordsOf(PromptRecord::Kind::Text).size(), 1);
    QCOMPARE(journalRows(report).value(1).value(ColOperator), QStringLiteral("Dana Reyes"));
    QCOMPARE(verify(report), 0);

    // Another name remembered meanwhile (Options > Operator...) is the next start's.
    m_memory.name = QStringLiteral("Sam Ortiz");
    m_prompter.answers.enqueue(true);
    click(*again, "ProgramManyStart");
    QVERIFY(ended(*again));
    QCOMPARE(m_prompter.recordsOf(PromptRecord::Kind::Text).size(), 1);
    QCOMPARE(journalRows(report).value(1).value(ColOperator), QStringLiteral("Sam Ortiz"));
}

enum class AfterStop { HoldsRow, HoldsBackup, AnotherKeypad };

void TestProgramManyResume::continueGoesOnWithTheRowsNotPassed_data()
{
    QTest::addColumn<AfterStop>("after");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("writtenAgain"); // the keypad that had the row gets setmem again
    QTest::newRow("keypad holds the row: passed by one read")
        << AfterStop::HoldsRow
        << QStringLiteral("1 rows skipped as done; 1 in hand settled (1 passed by a read, 0 by "
                          "the audit log, 0 written again, 0 gone and queued again); 1 rows left.")
        << false;
    QTest::newRow("keypad holds its backup: written again")
        << AfterStop::HoldsBackup
        << QStringLiteral("1 rows skipped as done; 1 in hand settled (0 passed by a read, 0 by "
                          "the audit log, 1 written again, 0 gone and queued again); 1 rows left.")
        << true;
    QTest::newRow("another keypad there: the row queued again")
        << AfterStop::AnotherKeypad
        << QStringLiteral("1 rows skipped as done; 1 in hand settled (0 passed by a read, 0 by "
                          "the audit log, 0 written again, 1 gone and queued again); 2 rows left.")
        << true;
}

void TestProgramManyResume::continueGoesOnWithTheRowsNotPassed()
{
    QFETCH(AfterStop, after);
    QFETCH(QString, said);
    QFETCH(bool, writtenAgain);
    writeInputs();
    QFile::remove(auditLogPath());
    auto made = keypads(3);
    QCOMPARE(int(made.size()), 3);
    const QString a = made[0]->portPath(), b = made[1]->portPath(), c = made[2]->portPath();
    const QString report = m_dir.filePath(QStringLiteral("stopped.csv"));
    QFile::remove(report);
    auto dialog = dialogFor(made, report);
    // Row 1 on the first keypad; then, gone on with, row 2 on the second.
    tick(*dialog, {a});
    click(*dialog, "ProgramManyStart");
    QVERIFY(ended(*dialog));
    const Image before = made[1]->memory();
    tick(*dialog, {b});
    m_prompter.fileNames.enqueue(report);
    click(*dialog, "ProgramManyContinue");
    QVERIFY(ended(*dialog));
    QCOMPARE(int(made[1]->memory()[7]), 8);

    // A kill once row 2's write had begun.
    QVERIFY(cutAfterWriteBegan(report, 2));
    if (after == AfterStop::HoldsBackup) {
        made[1]->setMemory(before);
    } else if (after == AfterStop::AnotherKeypad) {
        Image other = before;
        other[7] = 77;
        made[1]->setMemory(other);
    }
    const int setmemA = countSetmem(*made[0]);
    const int setmemB = countSetmem(*made[1]);

    tick(*dialog, {a, b, c});
    m_prompter.fileNames.enqueue(report);
    click(*dialog, "ProgramManyContinue");
    QVERIFY(ended(*dialog));
    const QString shown = dialog->findChild<QLabel*>(QStringLiteral("ProgramManySending"))->text();
    QVERIFY2(shown.contains(said), qPrintable(shown));
    QCOMPARE(countSetmem(*made[0]), setmemA); // row 1 passed: never written again
    QCOMPARE(countSetmem(*made[1]) > setmemB, writtenAgain);
    QCOMPARE(int(made[1]->memory()[7]), 8);
    QCOMPARE(int(made[1]->memory()[6]), 30);
    QCOMPARE(int(made[2]->memory()[7]), 9);
    for (int row : {1, 2, 3})
        QCOMPARE(rowsSaying(report, QStringLiteral("pass"), row), 1);
    QCOMPARE(verify(report), 0);
}

void TestProgramManyResume::changedInputsAreRefused_data()
{
    QTest::addColumn<int>("value6");
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("said");
    QTest::newRow("settings file changed")
        << 31 << QByteArray("label;007\nOne;7\nTwo;8\nThree;9\n")
        << QStringLiteral("is not the settings file the run began with");
    QTest::newRow("values CSV changed")
        << 30 << QByteArray("label;007\nOne;7\nTwo;18\nThree;9\n")
        << QStringLiteral("is not the values CSV the run began with");
}

void TestProgramManyResume::changedInputsAreRefused()
{
    QFETCH(int, value6);
    QFETCH(QByteArray, rows);
    QFETCH(QString, said);
    writeInputs();
    auto made = keypads(2);
    QCOMPARE(int(made.size()), 2);
    const QString report = m_dir.filePath(QStringLiteral("changed.csv"));
    QFile::remove(report);
    auto dialog = dialogFor(made, report);
    tick(*dialog, {made[0]->portPath()});
    click(*dialog, "ProgramManyStart");
    QVERIFY(ended(*dialog));
    writeInputs(value6, rows);
    const QList<QByteArray> kept = fileLines(report);
    tick(*dialog, {made[0]->portPath(), made[1]->portPath()});
    m_prompter.records.clear();
    m_prompter.fileNames.enqueue(report);
    click(*dialog, "ProgramManyContinue");
    const QList<PromptRecord> messages = m_prompter.messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().text.contains(said), qPrintable(messages.first().text));
    QVERIFY(messages.first().text.endsWith(QStringLiteral("Nothing was written.")));
    QVERIFY(!dialog->running());
    QCOMPARE(countSetmem(*made[1]), 0);
    QCOMPARE(fileLines(report), kept);
}

QTEST_MAIN(TestProgramManyResume)
void TestProgramManyResume::siteRunNamesItsDoors_data()
{
    QTest::addColumn<bool>("journalBlocked");
    QTest::newRow("journal written") << false;
    // A file where the journal's folder should be: no entry can be written.
    QTest::newRow("journal blocked") << true;
}

void TestProgramManyResume::siteRunNamesItsDoors()
{
    QFETCH(bool, journalBlocked);
    writeInputs();
    auto made = keypads(2);
    QCOMPARE(int(made.size()), 2);
    QTemporaryDir siteDir;
    QVERIFY(siteDir.isValid());
    const SiteFolder site(siteDir.path());
    if (journalBlocked)
        QVERIFY(writeFile(site.journalFolder(), "not a folder"));
    m_memory.name = QStringLiteral("Dana Reyes");
    m_prompter.records.clear();
    auto dialog = dialogFor(made, QString(), site.root());
    tick(*dialog, {made[0]->portPath(), made[1]->portPath()});
    click(*dialog, "ProgramManyStart");
    QVERIFY(ended(*dialog));
    // The keypads are written either way.
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("ProgramManyTable"));
    for (int row : {0, 1})
        QCOMPARE(table->item(row, 3)->text(), QStringLiteral("passed"));
    const QList<PromptRecord> warnings = m_prompter.recordsOf(PromptRecord::Kind::Message);
    if (journalBlocked) {
        // Said once the run has ended, naming each keypad's port.
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().text.startsWith(u"The site's journal could not take the write"));
        for (const auto& keypad : made)
            QVERIFY(warnings.first().text.contains(keypad->portPath() + u':'));
        return;
    }
    QVERIFY(warnings.isEmpty());
    // Each row's label is its keypad's door, with the run's operator.
    QStringList doors;
    for (const JournalEntry& entry : readJournals(site)) {
        QCOMPARE(entry.action, QStringLiteral("send"));
        QCOMPARE(entry.operatorName, QStringLiteral("Dana Reyes"));
        doors << entry.door;
    }
    doors.sort();
    QCOMPARE(doors, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
}

#include "tst_program_many_resume.moc"
