// The guarded write on its own, against the simulator on a pseudo-terminal: what each way a
// write can end leaves in its outcome (status, step, how far it came, what the keypad holds)
// and in the audit log. The history and the audit log go to a temporary folder.
#include "history/audit_log.h"
#include "history/history.h"
#include "keypad_fixture.h"
#include "session/guarded_write.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace ktxqz;

namespace {

// The observer of a headless caller: a plain progress for each step, and a stop asked at one
// point between steps.
class TestObserver final : public WriteObserver {
public:
    // Points at which this observer asks for a stop. There is none after the read-back, since no
    // step follows it.
    enum class StopAt { Never, AfterBackup, AfterWrite };
    StopAt stopAt = StopAt::Never;
    int otherKeypadAsked = 0;

    // Hands out a fresh plain progress for each step, so no progress state carries over from one
    // step to the next.
    std::unique_ptr<TransactionProgress> stepProgress(WriteStep) override
    {
        return std::make_unique<TransactionProgress>();
    }
    // Remembers the step that ended, whatever its error. stopRequested() works from this alone, so
    // a stop can take effect only once the step named by stopAt has been reported here.
    void concluded(WriteStep step, LinkError) override { m_ended = step; }
    // Stays true until another step concludes, so it does not matter how often it is asked between
    // two steps. Before the first step concludes m_ended is empty, which equals no step, and the
    // answer is false.
    bool stopRequested() override
    {
        return (stopAt == StopAt::AfterBackup && m_ended == WriteStep::Backup) ||
               (stopAt == StopAt::AfterWrite && m_ended == WriteStep::Write);
    }
    // Declines each time and counts the question, so that outcomes() can check that it was put
    // exactly once for a foreign backup and not at all otherwise.
    bool acceptOtherKeypad(const KeypadBackup&, char, char) override
    {
        ++otherKeypadAsked;
        return false;
    }

private:
    std::optional<WriteStep> m_ended;
};

// The number of requests a complete read of a keypad of revision "a" makes: its getrev and one
// readmem a location.
int readRequests()
{
    return 1 + int(presentLocations().size());
}

// How many locations a send writes. The arguments must stay the same as in firstSent(), or the
// request numbers worked out from this count would no longer fit the location expected to differ.
int sendCount()
{
    return int(sendLocations('a', false).count());
}

// The lowest location a send writes, or -1 if it writes none. The row that makes the keypad forget
// the first setmem expects exactly this location to differ, which relies on the write going
// upwards from here.
int firstSent()
{
    const LocationSet sent = sendLocations('a', false);
    for (int i = 0; i < kMemorySize; ++i)
        if (sent.test(std::size_t(i)))
            return i;
    return -1;
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
};

// QTest keeps column values in QVariant, so each enum used as a column must be known to the
// meta-type system before the addColumn and QFETCH calls below.
Q_DECLARE_METATYPE(WriteAction)
Q_DECLARE_METATYPE(WriteOutcome::Status)
Q_DECLARE_METATYPE(WriteStep)
Q_DECLARE_METATYPE(KeypadHolds)
Q_DECLARE_METATYPE(TestObserver::StopAt)

void TestSession::outcomes_data()
{
    QTest::addColumn<WriteAction>("action");
    QTest::addColumn<bool>("otherKeypad"); // a restore of exact bytes of keypad "2a"
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<TestObserver::StopAt>("stopAt");
    QTest::addColumn<WriteOutcome::Status>("status");
    QTest::addColumn<WriteStep>("step");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("due");
    QTest::addColumn<bool>("inFlight");
    QTest::addColumn<KeypadHolds>("holds");
    // The audit log's last entry: its result, or "" for no entry at all; and its written and
    // due (-1: not in the entry).
    QTest::addColumn<QString>("audit");
    // The -1 is also what outcomes() reads when the entry lacks the field, so a row with -1 checks
    // that the field is absent.
    QTest::addColumn<int>("auditWritten");

    using S = WriteOutcome::Status;
    using Stop = TestObserver::StopAt;
    const int read = readRequests();
    const int sent = sendCount();
    const int all = int(presentLocations().size());
    // Builds a fault that strikes at one request, counted from 1 over the whole run: at("silent",
    // 5) gives "silent@5".
    const auto at = [](const char* kind, int request) {
        return QStringList{QStringLiteral("%1@%2").arg(QLatin1String(kind)).arg(request)};
    };
    // Requests: the backup's read, then the write's getrev and one setmem a location, then the
    // read-back's read.
    const int firstSetmem = read + 2;
    // With 10 present locations of which 6 are sent, the backup takes requests 1 to 11, the
    // write's getrev is 12, its setmems are 13 to 18, and the read-back starts at 19.
    const int readBackGetrev = read + 1 + sent + 1;

    QTest::newRow("send ok") << WriteAction::Send << false << QStringList() << Stop::Never
                             << S::Done << WriteStep::ReadBack << sent << sent << false
                             << KeypadHolds::ReadBack << "ok" << -1;
    // The forgotten setmem still counts as written, so only the read-back reveals it. That read is
    // complete, so what the keypad holds is known from it.
    QTest::newRow("send, the read-back finds a byte kept")
        << WriteAction::Send << false << at("forget", firstSetmem) << Stop::Never << S::Mismatch
        << WriteStep::ReadBack << sent << sent << false << KeypadHolds::ReadBack << "verify_failed"
        << -1;
    // A stop here comes before anything is written: the keypad keeps its old bytes and the audit
    // log is not even created.
    QTest::newRow("interrupted after the backup")
        << WriteAction::Send << false << QStringList() << Stop::AfterBackup << S::Interrupted
        << WriteStep::Backup << 0 << 0 << false << KeypadHolds::Old << "" << -1;
    // Each location was acknowledged, so the keypad counts as holding the new bytes although
    // nothing has confirmed them. The step is already the read-back, because the write itself had
    // concluded.
    QTest::newRow("interrupted after the write")
        << WriteAction::Send << false << QStringList() << Stop::AfterWrite << S::Interrupted
        << WriteStep::ReadBack << sent << sent << false << KeypadHolds::New << "interrupted"
        << sent;
    // Request 5 is the backup's fourth readmem, after its getrev, so the failure comes before any
    // setmem.
    QTest::newRow("link failure in the backup")
        << WriteAction::Send << false << at("silent", 5) << Stop::Never << S::LinkFailed
        << WriteStep::Backup << 0 << 0 << false << KeypadHolds::Old << "" << -1;
    // Two setmems are answered and the third is not. It may or may not have reached the keypad,
    // hence 2 written, one in flight and a mixture of old and new bytes.
    QTest::newRow("link failure in the write, a request in flight")
        << WriteAction::Send << false << at("silent", firstSetmem + 2) << Stop::Never
        << S::LinkFailed << WriteStep::Write << 2 << sent << true << KeypadHolds::Mixed << "failed"
        << 2;
    // The third readmem of the read-back gets no answer. The write was complete by then, so
    // nothing is in flight.
    QTest::newRow("link failure in the read-back")
        << WriteAction::Send << false << at("silent", readBackGetrev + 3) << Stop::Never
        << S::LinkFailed << WriteStep::ReadBack << sent << sent << false << KeypadHolds::New
        << "failed" << -1;
    // A reset ends with the write step and has no read-back. It counts all present locations, not
    // just those a send would write.
    QTest::newRow("reset") << WriteAction::Reset << false << QStringList() << Stop::Never << S::Done
                           << WriteStep::Write << all << all << false << KeypadHolds::New << "ok"
                           << -1;
    // The backup is of series 2 while the simulator answers as series 1, so the observer is asked,
    // declines, and the run ends before the write.
    QTest::newRow("exact bytes of another keypad, declined")
        << WriteAction::Restore << true << QStringList() << Stop::Never << S::OtherKeypad
        << WriteStep::Backup << 0 << 0 << false << KeypadHolds::Old << "" << -1;
}

void TestSession::outcomes()
{
    QFETCH(WriteAction, action);
    QFETCH(bool, otherKeypad);
    QFETCH(QStringList, faults);
    QFETCH(TestObserver::StopAt, stopAt);
    QFETCH(WriteOutcome::Status, status);
    QFETCH(WriteStep, step);
    QFETCH(int, written);
    QFETCH(int, due);
    QFETCH(bool, inFlight);
    QFETCH(KeypadHolds, holds);
    QFETCH(QString, audit);
    QFETCH(int, auditWritten);

    // A new folder for each row, so neither a backup nor an audit log is left over from an earlier
    // one.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString backups = folder.filePath(QStringLiteral("backups"));
    const QString auditLog = folder.filePath(QStringLiteral("audit.jsonl"));

    KeypadFixture k;
    sim::SimulatorOptions options;
    // The keypad starts with other bytes than the image sent, otherwise a forgotten setmem would
    // leave no difference for the read-back to find.
    options.memory = keypadPattern();
    QVERIFY(k.start(faults, options));
    TestObserver observer;
    observer.stopAt = stopAt;
    GuardedWrite write(k.line, observer, History(backups), auditLog);
    WriteRequest request;
    request.image = windowPattern();
    request.action = action;
    request.port = k.path();
    request.program = QStringLiteral("ktx-qz-cli");
    if (otherKeypad) {
        KeypadBackup exact = backupOfRead(windowPattern(), '2', 'a', k.path(), BackupReason::Read);
        request.exact = exact;
    }
    const WriteOutcome outcome = write.run(request);

    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.step, step);
    QCOMPARE(outcome.written, written);
    // The due count is compared only once the run got past the backup; the 0 in the backup rows is
    // not checked.
    if (outcome.step != WriteStep::Backup)
        QCOMPARE(outcome.due, due);
    QCOMPARE(outcome.inFlight, inFlight);
    QCOMPARE(keypadHolds(outcome), holds);
    QCOMPARE(observer.otherKeypadAsked, otherKeypad ? 1 : 0);
    // Every write that got past its backup kept one.
    QVERIFY(!outcome.backupPath.isEmpty() || status == WriteOutcome::Status::LinkFailed);
    if (status == WriteOutcome::Status::Mismatch)
        QCOMPARE(outcome.differing, QList<int>{firstSent()});
    // With no read-back in a reset, the simulator's own memory is the evidence that the defaults
    // arrived.
    if (action == WriteAction::Reset)
        QCOMPARE(k.simulator->memory(), DefaultImage);

    QFile log(auditLog);
    if (audit.isEmpty()) {
        QVERIFY(!log.exists());
        return;
    }
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QJsonObject> entries = auditLogEntries(log.readAll(), false);
    QCOMPARE(entries.size(), 2); // "started", then the result
    QCOMPARE(entries.first().value(QStringLiteral("result")).toString(), QStringLiteral("started"));
    const QJsonObject last = entries.last();
    // The shared id ties the result to the "started" entry of the same run.
    QCOMPARE(last.value(QStringLiteral("id")), entries.first().value(QStringLiteral("id")));
    QCOMPARE(last.value(QStringLiteral("result")).toString(), audit);
    QCOMPARE(last.value(QStringLiteral("series")).toString(), QStringLiteral("1a"));
    QCOMPARE(last.value(QStringLiteral("written")).toInt(-1), auditWritten);
    QCOMPARE(last.value(QStringLiteral("in_flight")).toBool(), inFlight);
    QCOMPARE(last.value(QStringLiteral("backup")).toString(), outcome.backupPath);
    if (audit == u"verify_failed")
        QCOMPARE(last.value(QStringLiteral("differing")).toArray().size(), 1);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
