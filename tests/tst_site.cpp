// The site folder without a window: door labels and station names as file names, door records,
// the journal (two stations writing into one folder at once, two git clones merged), and the
// drift check's judgement and its run against simulated keypads.
#include "link/line_factory.h"
#include "model/fields.h"
#include "sim/keypad_simulator.h"
#include "site/door_record.h"
#include "site/fleet_check.h"
#include "site/journal.h"
#include "site/site_folder.h"
#include "temporary_home.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace ktxqz;

// QFETCH and QTest::addColumn store their values in QVariant, which needs these two types
// registered as metatypes. judge_data() passes both of them to judge() as columns.
Q_DECLARE_METATYPE(ktxqz::Image)
Q_DECLARE_METATYPE(QList<ktxqz::JournalEntry>)

namespace {

// A read of a keypad of revision "a" holding `bytes`.
KeypadRead readOf(const Image& bytes)
{
    // The result and the locations both speak of revision 'a'. They have to agree with
    // recordedEntry(), or a door check would compare a different set of locations from the one the
    // journal recorded.
    KeypadRead read;
    read.result = TransactionResult(LinkError::None, 38, 38).withKeypad('1', 'a');
    read.bytes = bytes;
    read.locations = sendLocations('a', true);
    return read;
}

// The image is taken by value, so the caller's copy stays as it was and calls can be nested to
// change several bytes. The location is not range-checked, and the byte keeps only its low 8 bits.
Image withByte(Image image, int location, int byte)
{
    image[std::size_t(location)] = std::uint8_t(byte);
    return image;
}

// The entry names door "12", the label that judge() checks. A test about another door must
// overwrite it. The station is left unset because the Journal that appends the entry supplies it.
JournalEntry recordedEntry(const QString& action, const Image& state)
{
    JournalEntry entry;
    entry.action = action;
    entry.door = QStringLiteral("12");
    entry.state = state;
    entry.stateLocations = sendLocations('a', true);
    return entry;
}

// Runs git in `folder`; its exit status (-1 when it did not run).
int git(const QString& folder, const QStringList& arguments)
{
    // The -c options give commits an identity even where git has none configured, and they must
    // come before the subcommand. A failed start, a crash or a run longer than 60 seconds gives
    // -1, so comparing with 0 catches these as well as git's own failures.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Test"),
                              QStringLiteral("-c"), QStringLiteral("user.email=test@example.org")} +
                      arguments);
    if (!process.waitForFinished(60000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls each one once per row of
// its _data() partner. The tests that write files each make their own temporary folder, so none
// depends on what another left behind.
class TestSite : public QObject {
    Q_OBJECT

private slots:
    void doorLabels_data();
    void doorLabels();
    void stationFileNames_data();
    void stationFileNames();
    void doorRecordRoundTrip();
    void doorRecordRefused_data();
    void doorRecordRefused();
    void journalKeepsEveryField();
    void journalSkipsDamagedLines();
    void twoStationsAtOnce();
    void gitClonesMerge();
    void judge_data();
    void judge();
    void exitStatus_data();
    void exitStatus();
    void checkAgainstKeypads();

private:
    TemporaryHome m_home;
};

void TestSite::doorLabels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("valid");
    QTest::newRow("digits") << "12" << true;
    QTest::newRow("words and dots") << "North Gate 1.2_b-3" << true;
    QTest::newRow("empty") << "" << false;
    // Each character is fine on its own here, so the length alone must cause the refusal.
    QTest::newRow("65 characters") << QString(65, u'a') << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("back slash") << "a\\b" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("leading dot") << ".hidden" << false;
    QTest::newRow("trailing space") << "door " << false;
    QTest::newRow("colon") << "C:door" << false;
    // A letter outside ASCII is refused in a door label, while stationFileNames_data() expects one
    // in a station name to be encoded.
    QTest::newRow("not ASCII") << QStringLiteral("T\u00fcr") << false;
}

void TestSite::doorLabels()
{
    QFETCH(QString, label);
    QFETCH(bool, valid);
    // doorLabelProblem() returns text describing what is wrong, and an empty text means the label
    // is accepted.
    QCOMPARE(doorLabelProblem(label).isEmpty(), valid);
}

void TestSite::stationFileNames_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("default form") << "alice@bench-pc"
                                  << "alice@bench-pc";
    // Only the leading dot is encoded, which is enough to stop the name from meaning the parent
    // folder. Both slashes are encoded, so the result is one file name and not a path.
    QTest::newRow("path") << "../x/y"
                          << "%2e.%2fx%2fy";
    QTest::newRow("space") << "van 3"
                           << "van%203";
    // The encoding works on UTF-8 bytes: the single letter U+00FC becomes the two bytes c3 and bc,
    // hence two escapes.
    QTest::newRow("not ASCII") << QStringLiteral("J\u00fcrgen") << "J%c3%bcrgen";
    // An empty station still needs a usable file name, so it gets one that is not empty.
    QTest::newRow("empty") << ""
                           << "%00";
}

void TestSite::stationFileNames()
{
    QFETCH(QString, station);
    QFETCH(QString, fileName);
    QCOMPARE(stationFileName(station), fileName);
}

void TestSite::doorRecordRoundTrip()
{
    QTemporaryDir dir;
    const SiteFolder site(dir.path());
    DoorRecord door;
    door.label = QStringLiteral("North 12");
    // The percent sign and the line break are there on purpose. The record is text with one "name
    // = value" per line, so a port written as it stands could break the line or be mistaken for an
    // escape.
    door.port = QStringLiteral("rfc2217://door-12:4001/%\n");
    door.image = withByte(DefaultImage, 6, 30);
    // saveDoor() returns something that tests true on failure, so the negation means the record
    // was written. Journal::append() is used the same way below.
    QVERIFY(!saveDoor(site, door));
    QString problem;
    const std::optional<DoorRecord> read = readDoor(site, door.label, &problem);
    QVERIFY2(read, qPrintable(problem));
    QCOMPARE(read->port, door.port);
    QCOMPARE(read->image, door.image); // exactly: 255 and 0 at 005 show as one list item
    // The qualification is needed because the test slot of the same name hides the library
    // function inside this class.
    QCOMPARE(ktxqz::doorLabels(site), QStringList{door.label});
    // A label without a record gives an empty optional and a reason, so callers can tell an absent
    // record from a damaged one by the text.
    QVERIFY(!readDoor(site, QStringLiteral("13"), &problem));
    QVERIFY(problem.contains(QStringLiteral("no intended record")));
}

void TestSite::doorRecordRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    DoorRecord door;
    door.label = QStringLiteral("12");
    // Every row is made by damaging one valid record, so each differs from an accepted file in a
    // single way. The markers searched for must match what doorFileBytes() writes: if one is not
    // found, its row no longer tests the damage it names.
    const QByteArray whole = doorFileBytes(door);
    QTest::newRow("no block") << whole.left(whole.indexOf("[QZ keypad DOOR]"));
    QTest::newRow("block cut off") << whole.left(whole.indexOf("Port = "));
    // The bytes before 119 are still there, so a parser that filled in the missing ones with
    // defaults would fail this row.
    QTest::newRow("bytes cut off") << whole.left(whole.indexOf("Byte119 = "));
    QByteArray badByte = whole;
    // The digits go in front of the value already there, so 8 would become 9998. Whatever the
    // value was, the result is above 255 and cannot be a byte.
    badByte.replace("Byte024 = ", "Byte024 = 999");
    QTest::newRow("a byte out of range") << badByte;
    // Dropping everything up to the first line break removes just the header line and leaves the
    // door block whole.
    QTest::newRow("no settings header") << whole.mid(whole.indexOf('\n') + 1);
}

void TestSite::doorRecordRefused()
{
    QFETCH(QByteArray, bytes);
    QString problem;
    QVERIFY(!parseDoorFile(bytes, &problem));
    QVERIFY(!problem.isEmpty());
}

void TestSite::journalKeepsEveryField()
{
    QTemporaryDir dir;
    const SiteFolder site(dir.path());
    JournalEntry entry = recordedEntry(QStringLiteral("send"), withByte(DefaultImage, 6, 3));
    entry.operatorName = QStringLiteral("alice");
    entry.port = QStringLiteral("/dev/ttyUSB0");
    entry.adapter = QStringLiteral("FT232R USB UART (0403:6001)");
    entry.series = QStringLiteral("1a");
    entry.result = QStringLiteral("ok");
    entry.backup = QStringLiteral("backups/alice/x.ktx_qz");
    // Each change is a location, the value before and the value after: location 6 went from 7 to
    // 3.
    entry.changes = {{6, 7, 3}, {24, 8, 26}};
    Journal journal(site, QStringLiteral("alice@van"));
    QVERIFY(!journal.append(entry));
    const QList<JournalEntry> read = readJournals(site);
    QCOMPARE(read.size(), 1);
    // The entry never had its station set, so this value can only have come from the Journal's
    // constructor.
    QCOMPARE(read[0].station, QStringLiteral("alice@van"));
    QCOMPARE(read[0].adapter, entry.adapter);
    QCOMPARE(read[0].backup, entry.backup);
    QCOMPARE(read[0].changes, entry.changes);
    QCOMPARE(read[0].stateLocations, entry.stateLocations);
    // Only the locations marked in stateLocations are compared. The others carry no recorded
    // value, so a reader must test the mark before using a byte of the state.
    for (int i = 0; i < kMemorySize; ++i)
        if (entry.stateLocations.test(std::size_t(i)))
            QCOMPARE((*read[0].state)[std::size_t(i)], (*entry.state)[std::size_t(i)]);
    // Times are read back in UTC, so journals from stations in different time zones can be put in
    // one order.
    QCOMPARE(read[0].time, entry.time.toUTC());
}

void TestSite::journalSkipsDamagedLines()
{
    QTemporaryDir dir;
    const SiteFolder site(dir.path());
    Journal journal(site, QStringLiteral("a"));
    QVERIFY(!journal.append(recordedEntry(QStringLiteral("get"), DefaultImage)));
    QFile file(journal.path());
    QVERIFY(file.open(QIODevice::Append));
    // The fragment has no closing brace and no line break, as after a crash during a write. The
    // entry before it must still be read, and the fragment counted as skipped.
    file.write("{\"time\": \"2026-12-17T08:00:00.000Z\", \"act"); // a run cut off mid-line
    file.close();
    int skipped = 0;
    QCOMPARE(readJournals(site, &skipped).size(), 1);
    QCOMPARE(skipped, 1);
}

void TestSite::twoStationsAtOnce()
{
    QTemporaryDir dir;
    const SiteFolder site(dir.path());
    constexpr int kEntries = 1000;
    const auto station = [&site](const QString& name) {
        // Each thread copies the site and the name and builds its own Journal, so the two share
        // only the folder on disk. That makes them behave like two separate programs.
        return QThread::create([site, name] {
            Journal journal(site, name);
            for (int i = 0; i < kEntries; ++i) {
                JournalEntry entry = recordedEntry(QStringLiteral("get"), DefaultImage);
                // The port carries the entry's running number, which the order check below relies
                // on.
                entry.port = QString::number(i);
                // A failed append just ends the thread, since the test macros are not used off the
                // main thread here. The failure shows later as too few entries.
                if (journal.append(entry))
                    return;
            }
        });
    };
    std::unique_ptr<QThread> a(station(QStringLiteral("a")));
    std::unique_ptr<QThread> b(station(QStringLiteral("b")));
    a->start();
    b->start();
    QVERIFY(a->wait(120000) && b->wait(120000));
    // Starting at -1 means that the 0 expected below must have been written by readJournals().
    int skipped = -1;
    const QList<JournalEntry> entries = readJournals(site, &skipped);
    QCOMPARE(skipped, 0);
    QCOMPARE(entries.size(), 2 * kEntries);
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        // Counts up only when the wanted number comes next for this station. Numbers read as 0, 2,
        // 1 would stop at 2, because the entry numbered 2 had already gone by, so a swap fails as
        // surely as a loss.
        int next = 0;
        for (const JournalEntry& entry : entries)
            if (entry.station == name && entry.port == QString::number(next))
                ++next;
        QCOMPARE(next, kEntries); // every entry, in its station's order
    }
}

void TestSite::gitClonesMerge()
{
    QTemporaryDir dir;
    const QString origin = dir.filePath(QStringLiteral("origin"));
    QVERIFY(QDir().mkpath(origin));
    QCOMPARE(git(origin, {QStringLiteral("init"), QStringLiteral("-q")}), 0);
    DoorRecord door;
    door.label = QStringLiteral("12");
    // The commit needs at least one file, and it gives both clones a common ancestor to merge
    // from.
    QVERIFY(!saveDoor(SiteFolder(origin), door));
    QCOMPARE(git(origin, {QStringLiteral("add"), QStringLiteral(".")}), 0);
    QCOMPARE(
        git(origin, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("doors")}), 0);
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        QCOMPARE(git(dir.path(), {QStringLiteral("clone"), QStringLiteral("-q"), origin, name}), 0);
        const QString clone = dir.filePath(name);
        // Each station works twice, in two runs: more than one file of its own.
        for (int run = 0; run < 2; ++run) {
            // A new Journal for each run stands for a restarted program. Both clones later hold
            // journal files the other has never seen, which is what the merge has to join.
            Journal journal(SiteFolder(clone), name);
            for (int i = 0; i < 3; ++i)
                QVERIFY(!journal.append(recordedEntry(QStringLiteral("send"), DefaultImage)));
        }
        QCOMPARE(git(clone, {QStringLiteral("add"), QStringLiteral(".")}), 0);
        QCOMPARE(git(clone, {QStringLiteral("commit"), QStringLiteral("-qm"), name}), 0);
    }
    const QString b = dir.filePath(QStringLiteral("b"));
    // The pull goes straight from clone a into clone b. --no-rebase asks for a real merge and
    // --no-edit keeps git from opening an editor. A conflict would make git exit with a nonzero
    // status and fail the comparison.
    QCOMPARE(git(b, {QStringLiteral("pull"), QStringLiteral("-q"), QStringLiteral("--no-rebase"),
                     QStringLiteral("--no-edit"), dir.filePath(QStringLiteral("a"))}),
             0);
    int skipped = -1;
    // Two stations, two runs each and three entries a run make 12.
    QCOMPARE(readJournals(SiteFolder(b), &skipped).size(), 12);
    QCOMPARE(skipped, 0);
}

void TestSite::judge_data()
{
    QTest::addColumn<Image>("keypad");
    QTest::addColumn<QList<JournalEntry>>("journal");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("drifted");
    QTest::addColumn<int>("outside");

    // This must stay equal to the image judge() gives its door record, since the expected drift
    // counts are measured against it.
    const Image intended = withByte(DefaultImage, 6, 30);
    const Image other = withByte(intended, 7, 3);
    const JournalEntry sent = recordedEntry(QStringLiteral("send"), intended);
    const JournalEntry checked = recordedEntry(QStringLiteral("check"), other);
    // The states travel as plain integers because DoorState is not registered as a metatype in
    // this file.
    const int inSync = int(DoorState::InSync), drifted = int(DoorState::Drifted),
              outside = int(DoorState::ChangedOutside);
    QTest::newRow("in sync, no journal") << intended << QList<JournalEntry>{} << inSync << 0 << 0;
    QTest::newRow("in sync as sent") << intended << QList<JournalEntry>{sent} << inSync << 0 << 0;
    QTest::newRow("drifted, no journal") << other << QList<JournalEntry>{} << drifted << 1 << 0;
    // Drift compares the keypad with the intended record, and outside compares it with the last
    // recorded state. Here both hold the intended image, so the one change at location 7 counts
    // once in each.
    QTest::newRow("changed after the send")
        << other << QList<JournalEntry>{sent} << outside << 1 << 1;
    // The check saw the changed image and came after the send, yet it must not become the state to
    // compare with. If it did, the outside count would drop to 0 and the change would look
    // accounted for once somebody had checked.
    QTest::newRow("a check explains nothing")
        << other << QList<JournalEntry>{sent, checked} << outside << 1 << 1;
    JournalEntry gotOther = recordedEntry(QStringLiteral("get"), other);
    // A get does replace the recorded state. The keypad now matches the journal, so nothing is
    // outside, but it still differs from the intended record in one location.
    QTest::newRow("a get recorded it")
        << other << QList<JournalEntry>{sent, gotOther} << drifted << 1 << 0;
    QTest::newRow("location 100 counts too")
        << withByte(intended, 100, 9) << QList<JournalEntry>{sent} << outside << 1 << 1;
    QTest::newRow("a location no keypad has is not compared")
        << withByte(intended, 110, 9) << QList<JournalEntry>{sent} << inSync << 0 << 0;
    // Location 10 is not in the set for revision a, so the differing byte is ignored in both
    // comparisons.
    QTest::newRow("a location revision a lacks is not compared")
        << withByte(intended, 10, 9) << QList<JournalEntry>{sent} << inSync << 0 << 0;
    // This entry is later than the send to door 12. Were the door not looked at, its image would
    // become the recorded state and location 7 would be reported as changed outside.
    JournalEntry otherDoor = recordedEntry(QStringLiteral("send"), other);
    otherDoor.door = QStringLiteral("13");
    QTest::newRow("another door's entry")
        << intended << QList<JournalEntry>{sent, otherDoor} << inSync << 0 << 0;
}

void TestSite::judge()
{
    QFETCH(Image, keypad);
    QFETCH(QList<JournalEntry>, journal);
    QFETCH(int, state);
    QFETCH(int, drifted);
    QFETCH(int, outside);
    DoorRecord door;
    door.label = QStringLiteral("12");
    door.image = withByte(DefaultImage, 6, 30);
    // The journal is first reduced to the last state recorded for this door, and the judgement
    // then weighs the record, the read and that state together.
    const DoorCheck check = judgeDoor(door, readOf(keypad), lastRecordedState(journal, door.label));
    QCOMPARE(int(check.state), state);
    QCOMPARE(check.drift.size(), drifted);
    QCOMPARE(check.outside.size(), outside);
}

void TestSite::exitStatus_data()
{
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("status");
    using S = DoorState;
    // An empty list of checks is a success, the same as all doors in sync.
    QTest::newRow("none") << QList<int>{} << 0;
    QTest::newRow("all in sync") << QList<int>{int(S::InSync), int(S::InSync)} << 0;
    QTest::newRow("drifted") << QList<int>{int(S::InSync), int(S::Drifted)} << 4;
    QTest::newRow("changed outside") << QList<int>{int(S::ChangedOutside)} << 4;
    // The order of precedence is not the numeric order: unreachable (3) wins over drift (4), which
    // wins over a missing record (2). Taking the largest status would get this row wrong.
    QTest::newRow("unreachable beats drift")
        << QList<int>{int(S::Drifted), int(S::Unreachable)} << 3;
    QTest::newRow("no record") << QList<int>{int(S::InSync), int(S::NoIntendedRecord)} << 2;
    QTest::newRow("drift beats no record")
        << QList<int>{int(S::NoIntendedRecord), int(S::Drifted)} << 4;
}

void TestSite::exitStatus()
{
    QFETCH(QList<int>, states);
    QFETCH(int, status);
    QList<DoorCheck> checks;
    for (int state : states)
        checks.append(DoorCheck{}), checks.last().state = DoorState(state);
    QCOMPARE(fleetCheckStatus(checks), status);
}

void TestSite::checkAgainstKeypads()
{
    // Doors in every state: two keypads (one holding what was intended, one changed by hand
    // after its send), a port where nothing answers, a door without a record and one without
    // a port. The read is the keypad's own, made now.
    QTemporaryDir dir;
    const SiteFolder site(dir.filePath(QStringLiteral("site")));
    const Image intended = withByte(DefaultImage, 6, 30);
    sim::SimulatorOptions options;
    options.memory = intended;
    sim::KeypadSimulator good(options), changed(options);
    QVERIFY(good.start() && changed.start());
    // The memory is changed only after both simulators have started from the same options, so the
    // two keypads differ in location 40 alone.
    changed.setMemory(withByte(intended, 40, 0x12));

    const auto addDoor = [&](const QString& label, const QString& port) {
        DoorRecord door;
        door.label = label;
        door.port = port;
        door.image = intended;
        // QVERIFY returns from the lambda only. A failed save is still recorded as a failure, but
        // the test goes on to the next door.
        QVERIFY(!saveDoor(site, door));
    };
    addDoor(QStringLiteral("good"), good.portPath());
    addDoor(QStringLiteral("changed"), changed.portPath());
    addDoor(QStringLiteral("gone"), dir.filePath(QStringLiteral("no-such-port")));
    addDoor(QStringLiteral("portless"), QString());
    // Without this entry the door would be judged as drifted, because a change from outside can be
    // told only against a recorded state.
    JournalEntry sent = recordedEntry(QStringLiteral("send"), intended);
    sent.door = QStringLiteral("changed");
    QVERIFY(!Journal(site, QStringLiteral("a")).append(sent));

    const QStringList labels{QStringLiteral("good"), QStringLiteral("changed"),
                             QStringLiteral("gone"), QStringLiteral("none"),
                             QStringLiteral("portless")};
    // The function that opens a line is passed in, so the checks run over real serial lines to the
    // simulators' ports. The results are expected in the order of the labels.
    const QList<DoorCheck> checks = checkDoors(
        site, labels, readJournals(site), [](const QString& port) { return makeSerialLine(port); });
    // A door with no record and a door whose record has no port end in the same state, since
    // neither can be checked.
    const QList<DoorState> expected{DoorState::InSync, DoorState::ChangedOutside,
                                    DoorState::Unreachable, DoorState::NoIntendedRecord,
                                    DoorState::NoIntendedRecord};
    QCOMPARE(checks.size(), expected.size());
    for (qsizetype i = 0; i < checks.size(); ++i) {
        QCOMPARE(checks[i].door, labels[i]);
        // Comparing the texts makes a failure print the names of the states instead of numbers.
        QCOMPARE(doorStateText(checks[i].state), doorStateText(expected[i]));
    }
    // The value before is the one recorded by the send and the value after is the one read from
    // the keypad, so the change reads from the journal to the present.
    QCOMPARE(checks[1].outside, (QList<LocationChange>{{40, intended[40], 0x12}}));
    QVERIFY(!checks[2].reason.isEmpty());
    // The list holds a changed door and two without a usable record as well, but the unreachable
    // one decides the status.
    QCOMPARE(fleetCheckStatus(checks), 3);
}

// No window is created, so the test runs without a display. The moc output is included at the end
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSite)
#include "tst_site.moc"
