// The keypad link's four transactions against the keypad simulator on a pseudo-terminal,
// through the real QSerialPort code: get, send, series and reset byte for byte, the replies
// they tolerate, and what every failure leaves behind (and how soon it ends).
#include "keypad_fixture.h"
#include "link/keypad_commands.h"
#include "link/link_error.h"
#include "link/transactions.h"
#include "timing_bounds.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTest>
#include <stdexcept>

using namespace ktxqz;

namespace {

// Picks the transaction for runTransaction, and serves as a column type in the data tables, so one
// test body can cover all four.
enum class Kind { Get, Send, Series, Reset };

// What one transaction left behind, taken as soon as it returns. For a kind other than Get, `read`
// keeps its initial value, which lets the tests compare its bytes and locations without asking for
// the kind first.
struct Outcome {
    TransactionResult code = TransactionResult::notStarted();
    KeypadRead read; // a get's
    bool closedAtReturn = true;
    qint64 milliseconds = 0;
};

// Runs one transaction on the fixture's own line and view. The get reports its result inside the
// read it returns, so it is copied to `code` and callers look in one place for every kind.
Outcome runTransaction(Kind kind, KeypadFixture& k)
{
    Outcome out;
    QElapsedTimer timer;
    timer.start();
    switch (kind) {
    case Kind::Get:
        out.read = getSettings(k.line, k.view);
        out.code = out.read.result;
        break;
    case Kind::Send:
        // The bytes sent are those of MemoryImage at this moment, so a test that wants other
        // values puts them there before the call.
        out.code = sendSettings(k.line, k.view, k.model.MemoryImage(), k.undocumented);
        break;
    case Kind::Series:
        out.code = getSeriesAndRevision(k.line, k.view);
        break;
    case Kind::Reset:
        out.code = resetKeypad(k.line, k.view);
        break;
    }
    // The clock is read before the port is asked for its state, so only the transaction counts
    // towards the time limits.
    out.milliseconds = timer.elapsed();
    out.closedAtReturn = !k.line.connected();
    return out;
}

// The port opened once and closed once, before any exchange and after the last.
void verifyOpenedOnce(const KeypadFixture& k)
{
    // A failed check returns from this helper only: the test is marked as failed but its caller
    // goes on. The counts add up over the life of the fixture, so a test that runs a second
    // transaction sets them back to 0 first.
    QCOMPARE(k.view.opened, 1);
    QCOMPARE(k.view.closed, 1);
    QVERIFY(k.view.closedWhenSaid);
}

// True when nothing holds the port: it opens (lock file and all) and closes again.
bool portIsFree(const QString& path)
{
    // The probe is a second QSerialPort on the same path, so it fails to open while the line under
    // test, or another holder in this process, still has the port.
    QSerialPort probe(path);
    if (!probe.open(QIODevice::ReadWrite))
        return false;
    probe.close();
    return true;
}

// The requests in the order the simulator recorded them. The list covers every transaction since
// the fixture started, not just the last one.
QList<QByteArray> requestsOf(const sim::KeypadSimulator& simulator)
{
    QList<QByteArray> requests;
    for (const auto& e : simulator.exchanges())
        requests << e.request;
    return requests;
}

// A number as the three-digit field of a request: 6 gives "006" and 40 gives "040". A number with
// more than three digits would not be cut, so callers keep to locations and byte values.
QByteArray digits(int n)
{
    return QByteArray::number(n).rightJustified(3, '0');
}

} // namespace

// Qt Test needs the metatype to carry a Kind in a table column. The macro has to stand at global
// scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Kind)

class TestLinkTransactions : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared. One whose name ends in _data fills the table
    // for the slot named without the suffix, which then runs once for each row.
    void wholeGet();
    void wholeSend_data();
    void wholeSend();
    void seriesAndReset();
    void revisionBelowA();
    void toleratedReplies_data();
    void toleratedReplies();
    void failures_data();
    void failures();
    void unreadableValueExchangesNothing();
    void exceptionLeavesEverythingIdle();
};

// Follows a full get through three stages: the bytes on the wire, the read that is returned, and
// the model, which takes the values in two separate steps.
void TestLinkTransactions::wholeGet()
{
    KeypadFixture k;
    sim::SimulatorOptions options;
    options.memory = keypadPattern();
    QVERIFY(k.start({}, options));
    const Outcome out = runTransaction(Kind::Get, k);
    QCOMPARE(out.code, TransactionResult(LinkError::None));
    QVERIFY(out.closedAtReturn);
    verifyOpenedOnce(k);

    // 39 exchanges, byte for byte.
    const QList<int> present = presentLocations();
    // One readmem for each of these 38 locations plus the getrev in front makes the 39 exchanges
    // expected below.
    QCOMPARE(present.size(), 38);
    const auto exchanges = k.simulator->exchanges();
    QCOMPARE(int(exchanges.size()), 39);
    QCOMPARE(exchanges[0].request, framedText("@@@getrev\r"));
    QCOMPARE(exchanges[0].reply, framedText("1a\r"));
    // Exchange 0 is the getrev, so the location at index j of the list belongs to exchange j + 1.
    // Locations that are not present are skipped on the wire, which is why i and j drift apart.
    for (int j = 0; j < present.size(); ++j) {
        const int i = present[j];
        QCOMPARE(exchanges[std::size_t(j + 1)].request,
                 framedText("@@@readmem" + digits(i) + "\r"));
        QCOMPARE(exchanges[std::size_t(j + 1)].reply,
                 framedText(digits(keypadPattern()[std::size_t(i)])));
    }

    // The read holds what was read and 0 where nothing was; the model is not touched until the
    // read is stored in it, and MemoryImage waits for adoption.
    for (int i = 0; i < kMemorySize; ++i) {
        QCOMPARE(out.read.bytes[std::size_t(i)],
                 present.contains(i) ? keypadPattern()[std::size_t(i)] : 0);
        QCOMPARE(out.read.locations.test(std::size_t(i)), present.contains(i));
    }
    QCOMPARE(k.model.ReadBuffer(), Image{});
    // Storing fills ReadBuffer alone. MemoryImage has to be still at its defaults here, and takes
    // the values only when the buffer is adopted.
    storeRead(out.read, k.model);
    QCOMPARE(k.model.ReadBuffer(), out.read.bytes);
    QCOMPARE(k.model.MemoryImage(), DefaultImage);
    k.model.AdoptReadBuffer();
    QCOMPARE(k.model.MemoryImage(), k.model.ReadBuffer());
    QCOMPARE(k.controls.find("MemEdit006")->text(), QString::number(keypadPattern()[6]));

    QCOMPARE(k.view.series, "1a");
    // The bar counts locations and leaves out the getrev. It is set to 0 first and then moves by
    // one for each location, so 39 positions are reported for a maximum of 38.
    QCOMPARE(k.view.maximum, 38);
    QList<int> counted{0};
    for (int p = 1; p <= 38; ++p)
        counted << p;
    QCOMPARE(k.view.positions, counted);
    QVERIFY(k.view.openAtEveryStep);
    QCOMPARE(k.view.answers, QList<LinkError>{LinkError::None});
    QVERIFY(portIsFree(k.path()));
}

void TestLinkTransactions::wholeSend_data()
{
    // Of the 38 present locations, 34 lie below 100 and 4 at 100 or above. Hidden: 1 getrev + 34
    // writes = 35 exchanges. Shown: each of the 4 also needs a guard write, so 1 + 34 + 4 x 2 =
    // 43. The maximum is one less in both rows because the getrev is not counted.
    QTest::addColumn<bool>("undocumented");
    QTest::addColumn<int>("exchanges");
    QTest::addColumn<int>("maximum");
    QTest::newRow("panel hidden") << false << 35 << 34;
    QTest::newRow("panel shown") << true << 43 << 42;
}

void TestLinkTransactions::wholeSend()
{
    QFETCH(bool, undocumented);
    QFETCH(int, exchanges);
    QFETCH(int, maximum);
    KeypadFixture k;
    QVERIFY(k.start());
    k.undocumented = undocumented;
    k.model.MemoryImage() = windowPattern();
    const auto sent = sendSettings(k.line, k.view, k.model.MemoryImage(), k.undocumented);
    QCOMPARE(sent, TransactionResult(LinkError::None));
    // The read constant is raised while the port is open, and put back after.
    QCOMPARE(k.view.constantAtOpen, 1000);
    QCOMPARE(k.line.readTotalConstant(), 500);
    verifyOpenedOnce(k);

    QList<QByteArray> expected{framedText("@@@getrev\r")};
    // The guard is an ordinary setmem with a fixed location and value. It has to come directly
    // before every write at 100 or above, not just once before the first of them.
    const QByteArray guard =
        framedText("@@@setmem" + digits(GuardLocation) + digits(GuardValue) + "\r");
    for (int i : presentLocations()) {
        if (i >= 100 && !undocumented)
            continue;
        if (i >= 100)
            expected << guard;
        expected << framedText("@@@setmem" + digits(i) + digits(windowPattern()[std::size_t(i)]) +
                               "\r");
    }
    QCOMPARE(expected.size(), exchanges);
    QCOMPARE(requestsOf(*k.simulator), expected);
    // Exchange 1 is the getrev, whose reply is the series and revision and not an F.
    for (const auto& e : k.simulator->exchanges())
        if (e.number > 1)
            QCOMPARE(e.reply, QByteArray("F")); // the keypad took every write, guarded ones too

    const Image keypad = k.simulator->memory();
    for (int i = 0; i < kMemorySize; ++i) {
        // A location that is not present, or is held back because the panel is hidden, has to keep
        // the simulator's default value.
        const bool written = IsLocationPresent(i, 'a') && (i < 100 || undocumented);
        QCOMPARE(keypad[std::size_t(i)],
                 written ? windowPattern()[std::size_t(i)] : DefaultImage[std::size_t(i)]);
    }
    QCOMPARE(k.model.MemoryImage(), windowPattern()); // the send changes no image
    QCOMPARE(k.model.ReadBuffer(), Image{});
    QCOMPARE(k.view.maximum, maximum);
    QCOMPARE(k.view.positions.size(), maximum + 1);
    QCOMPARE(k.view.positions.last(), maximum);
    QVERIFY(k.view.openAtEveryStep);
}

// Runs two transactions on one fixture, which also shows that the line can be opened again after
// the first has closed it.
void TestLinkTransactions::seriesAndReset()
{
    KeypadFixture k;
    sim::SimulatorOptions options;
    // Neither character is the simulator's usual "1a", so a result that was merely left at a
    // default would not pass.
    options.series = '3';
    options.revision = 'c';
    options.memory = keypadPattern();
    QVERIFY(k.start({}, options));

    Outcome out = runTransaction(Kind::Series, k);
    QCOMPARE(out.code, TransactionResult(LinkError::None));
    QCOMPARE(k.view.series, "3c");
    QCOMPARE(k.model.SeriesChar(), '3');
    QCOMPARE(k.model.RevisionChar(), 'c');
    // The result carries the two characters as well, and they have to agree with those in the
    // model.
    QCOMPARE(out.code.series(), '3');
    QCOMPARE(out.code.revision(), 'c');
    QVERIFY(k.view.positions.isEmpty()); // the series leaves the bar alone
    verifyOpenedOnce(k);

    // Only the open and close counts are cleared. The answers and the simulator's exchanges still
    // include the series transaction, so the checks below allow for its one getrev.
    k.view.opened = k.view.closed = 0;
    out = runTransaction(Kind::Reset, k);
    QCOMPARE(out.code, TransactionResult(LinkError::None));
    verifyOpenedOnce(k);
    // The keypad started with the test pattern, so finding the defaults here shows that the reset
    // took effect.
    QCOMPARE(k.simulator->memory(), DefaultImage);
    QCOMPARE(requestsOf(*k.simulator).last(), framedText("@@@initmems\r"));
    QCOMPARE(k.view.maximum, 2);
    QCOMPARE(k.view.positions, (QList<int>{0, 1, 2}));
    QCOMPARE(k.view.answers.size(), 1); // the reset asks no getrev
    QVERIFY(portIsFree(k.path()));
}

void TestLinkTransactions::revisionBelowA()
{
    // A keypad whose revision comes before "a" has no location: only the getrev exchange.
    for (Kind kind : {Kind::Get, Kind::Send}) {
        KeypadFixture k;
        sim::SimulatorOptions options;
        // The backquote is 0x60 in ASCII, directly before "a" at 0x61, which makes it the closest
        // revision that still has no location.
        options.revision = '`';
        QVERIFY(k.start({}, options));
        // With the panel shown, a send that writes nothing cannot be put down to the locations
        // from 100 up being held back.
        k.undocumented = true;
        const Outcome out = runTransaction(kind, k);
        QCOMPARE(out.code, TransactionResult(LinkError::None));
        QCOMPARE(int(k.simulator->exchanges().size()), 1);
        QCOMPARE(k.view.maximum, 0);
        QCOMPARE(k.view.series, "1`");
        QCOMPARE(out.read.bytes, Image{});
        QVERIFY(out.read.locations.none());
    }
}

void TestLinkTransactions::toleratedReplies_data()
{
    // A fault is written as name@request, with a colon and a number where it takes one. Requests
    // count from 1, the getrev, and 0 stands for before the first. If 000 to 005 are all present,
    // 005 is request 7, which is why the get rows check location 5.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("value"); // the byte read at `location` by a get
    const int pattern5 = keypadPattern()[5];
    QTest::newRow("bytes waiting before a get")
        << Kind::Get << QStringList{"stale@0:20"} << 5 << pattern5;
    // A reset reads no location, so -1 turns that check off and the value goes unused.
    QTest::newRow("bytes waiting before a reset")
        << Kind::Reset << QStringList{"stale@0:20"} << -1 << 0;
    QTest::newRow("wrong parity bits")
        << Kind::Get << QStringList{"parity@1", "parity@7"} << 5 << pattern5;
    QTest::newRow("wrong parity on an F") << Kind::Reset << QStringList{"parity@1"} << -1 << 0;
    // A three-character read has 50 x 3 + 500 = 650 ms, so a reply 400 ms late still arrives in
    // time. Three characters 30 ms apart take about 90 ms and fit as well.
    QTest::newRow("late within the deadline")
        << Kind::Get << QStringList{"late@7:400"} << 5 << pattern5;
    QTest::newRow("characters 30 ms apart")
        << Kind::Get << QStringList{"slow@7:30"} << 5 << pattern5;
}

void TestLinkTransactions::toleratedReplies()
{
    QFETCH(Kind, kind);
    QFETCH(QStringList, faults);
    QFETCH(int, location);
    QFETCH(int, value);
    KeypadFixture k;
    sim::SimulatorOptions options;
    options.memory = keypadPattern();
    QVERIFY(k.start(faults, options));
    const Outcome out = runTransaction(kind, k);
    QCOMPARE(out.code, TransactionResult(LinkError::None));
    if (location >= 0)
        QCOMPARE(int(out.read.bytes[std::size_t(location)]), value);
    if (kind == Kind::Reset)
        QCOMPARE(k.simulator->memory(), DefaultImage);
}

void TestLinkTransactions::failures_data()
{
    // What each failure leaves: the code, the series box ("*" for unchanged), the series and
    // revision characters, how many locations a get had read before it failed (-1: none), and
    // how many a send had written (-1: none).
    QTest::addColumn<Kind>("kind");
    // The number in the code column is cast to LinkError: 1 when the port does not open, 2 when a
    // request cannot be written, 3 when a reply is missing or wrong.
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("port"); // "sim", "missing" or "in use"
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("atMost"); // ms the transaction may take

    // Location 040 is the 25th present location: request 26 after the getrev.
    const QStringList none;
    // With no port there is no getrev, so the series box and the characters "7q", set by the test
    // beforehand, both stay.
    QTest::newRow("get: port not opened") << Kind::Get << none << "missing" << 1 << "*"
                                          << "7q" << -1 << 200;
    QTest::newRow("get: port in use") << Kind::Get << none << "in use" << 1 << "*"
                                      << "7q" << -1 << 200;
    QTest::newRow("get: getrev not written")
        << Kind::Get << QStringList{"stall@1"} << "sim" << 2 << ""
        << "7q" << -1 << 3000;
    // Silence and a bad reply differ. With no reply at all the characters become "1a", while a
    // short, unterminated or garbled one leaves "7q". The series box is emptied in all these
    // cases.
    QTest::newRow("get: no getrev reply")
        << Kind::Get << QStringList{"silent@1"} << "sim" << 3 << ""
        << "1a" << -1 << 1000;
    QTest::newRow("get: short getrev reply")
        << Kind::Get << QStringList{"short@1"} << "sim" << 3 << ""
        << "7q" << -1 << 400;
    QTest::newRow("get: unterminated getrev reply")
        << Kind::Get << QStringList{"noterm@1"} << "sim" << 3 << ""
        << "7q" << -1 << 200;
    QTest::newRow("get: garbage for getrev")
        << Kind::Get << QStringList{"garbage@1"} << "sim" << 3 << ""
        << "7q" << -1 << 200;
    // The 24 locations before 040 were read, so they stay in the returned read although the
    // transaction failed.
    QTest::newRow("get: readmem 040 silent")
        << Kind::Get << QStringList{"silent@26"} << "sim" << 3 << "1a"
        << "1a" << 24 << 1000;
    QTest::newRow("get: readmem 040 short")
        << Kind::Get << QStringList{"short@26"} << "sim" << 3 << "1a"
        << "1a" << 24 << 400;
    // A hang-up has to be noticed when it happens: its limit is 300 ms, against 1000 ms for a
    // keypad that stays silent until the deadline.
    QTest::newRow("get: hang-up in readmem 040")
        << Kind::Get << QStringList{"hangup@26"} << "sim" << 3 << "1a"
        << "1a" << 24 << 300;
    QTest::newRow("get: readmem 040 not digits")
        << Kind::Get << QStringList{"garbage@26"} << "sim" << 3 << "1a"
        << "1a" << 24 << 300;
    // 256 is the first three-digit number that does not fit in a byte. It has to fail and not wrap
    // round to 0.
    QTest::newRow("get: readmem 040 above 255")
        << Kind::Get << QStringList{"number@26:256"} << "sim" << 3 << "1a"
        << "1a" << 24 << 300;
    // Request 25 is the one for 039. Its own value still counts as read, giving 24, and the extra
    // byte then ends the get before 040 is taken.
    QTest::newRow("get: stray carriage return after 039")
        << Kind::Get << QStringList{"stray@25"} << "sim" << 3 << "1a"
        << "1a" << 24 << 300;
    QTest::newRow("get: readmem 040 not written")
        << Kind::Get << QStringList{"stall@26"} << "sim" << 2 << "1a"
        << "1a" << 24 << 3200;

    QTest::newRow("send: port not opened") << Kind::Send << none << "missing" << 1 << "*"
                                           << "7q" << -1 << 200;
    // The limit is higher than for a get because a send raises the read constant from 500 to 1000
    // ms, so silence takes longer to be recognised.
    QTest::newRow("send: no getrev reply")
        << Kind::Send << QStringList{"silent@1"} << "sim" << 3 << ""
        << "1a" << -1 << 1500;
    QTest::newRow("send: 040 not taken")
        << Kind::Send << QStringList{"notf@26"} << "sim" << 3 << "1a"
        << "1a" << 24 << 300;
    QTest::newRow("send: 040 silent")
        << Kind::Send << QStringList{"silent@26"} << "sim" << 3 << "1a"
        << "1a" << 24 << 1500;
    QTest::newRow("send: hang-up at 040")
        << Kind::Send << QStringList{"hangup@26"} << "sim" << 3 << "1a"
        << "1a" << 24 << 300;
    QTest::newRow("send: 040 not written")
        << Kind::Send << QStringList{"stall@26"} << "sim" << 2 << "1a"
        << "1a" << 24 << 3500;
    // The getrev is request 1 and the 34 locations below 100 are requests 2 to 35, so request 36
    // is the first guard. When it is refused, location 100 is not written and 34 locations are
    // done.
    QTest::newRow("send: guard write before 100 not taken")
        << Kind::Send << QStringList{"notf@36"} << "sim" << 3 << "1a"
        << "1a" << 34 << 300;

    QTest::newRow("series: port not opened") << Kind::Series << none << "missing" << 1 << "*"
                                             << "7q" << -1 << 200;
    QTest::newRow("series: no reply") << Kind::Series << QStringList{"silent@1"} << "sim" << 3 << ""
                                      << "1a" << -1 << 1000;
    QTest::newRow("series: unterminated reply")
        << Kind::Series << QStringList{"noterm@1"} << "sim" << 3 << ""
        << "7q" << -1 << 200;
    QTest::newRow("series: getrev not written")
        << Kind::Series << QStringList{"stall@1"} << "sim" << 2 << ""
        << "7q" << -1 << 3000;

    // A reset asks no getrev, so however it fails, the series box and the characters stay as they
    // were.
    QTest::newRow("reset: port not opened") << Kind::Reset << none << "missing" << 1 << "*"
                                            << "7q" << -1 << 200;
    QTest::newRow("reset: no reply") << Kind::Reset << QStringList{"silent@1"} << "sim" << 3 << "*"
                                     << "7q" << -1 << 1000;
    QTest::newRow("reset: not F") << Kind::Reset << QStringList{"notf@1"} << "sim" << 3 << "*"
                                  << "7q" << -1 << 200;
    QTest::newRow("reset: initmems not written")
        << Kind::Reset << QStringList{"stall@1"} << "sim" << 2 << "*"
        << "7q" << -1 << 3000;
}

void TestLinkTransactions::failures()
{
    QFETCH(Kind, kind);
    QFETCH(QStringList, faults);
    QFETCH(QString, port);
    QFETCH(int, code);
    QFETCH(QString, series);
    QFETCH(QString, characters);
    QFETCH(int, done);
    QFETCH(int, atMost);

    KeypadFixture k;
    sim::SimulatorOptions options;
    options.memory = keypadPattern();
    QVERIFY(k.start(faults, options));
    // Characters that no row's keypad sends, so "7q" afterwards means that the transaction left
    // them alone.
    k.model.setSeriesRevision('7', 'q');
    k.model.MemoryImage() = windowPattern();
    // The send has to go on past 100, or the row that refuses the guard at request 36 would never
    // reach its fault.
    k.undocumented = true;
    // Only names the port. It is opened just for the "in use" rows and then holds the port until
    // the test ends, so the last check leaves those rows out.
    QSerialPort holder(k.path());
    if (port == "missing")
        k.line.setPortName(k.path() + QStringLiteral("-gone"));
    else if (port == "in use")
        QVERIFY(holder.open(QIODevice::ReadWrite));

    const Outcome out = runTransaction(kind, k);
    QCOMPARE(out.code, TransactionResult(LinkError(code)));
    QVERIFY(out.closedAtReturn);
    // Told of the port's closing exactly when told of its opening.
    QCOMPARE(k.view.opened, LinkError(code) == LinkError::OpenFailed ? 0 : 1);
    QCOMPARE(k.view.closed, k.view.opened);
    QVERIFY(k.view.closedWhenSaid);
    QVERIFY2(out.milliseconds < upperBound(atMost), qPrintable(QString::number(out.milliseconds)));
    // "xx" is what the view holds before a transaction, so it stands for a box that was not
    // touched. An empty string means that the box was cleared.
    QCOMPARE(k.view.series, series == "*" ? QStringLiteral("xx") : series);
    QCOMPARE(k.model.seriesText(), characters);
    QCOMPARE(k.line.readTotalConstant(), 500);

    // Nothing in the window's images moves; a get's read holds what came before it failed.
    QCOMPARE(k.model.MemoryImage(), windowPattern());
    QCOMPARE(k.model.ReadBuffer(), Image{});
    // A row with -1 failed before the first location, which for a get means that no location is
    // marked as read.
    QCOMPARE(int(out.read.locations.count()), kind == Kind::Get ? qMax(done, 0) : 0);
    const QList<int> present = presentLocations();
    for (int j = 0; j < present.size(); ++j) {
        const auto i = std::size_t(present[j]);
        const bool read = kind == Kind::Get && j < done;
        QCOMPARE(out.read.bytes[i], read ? keypadPattern()[i] : 0);
        // A send wrote the locations before the failing one, and none after it.
        if (kind == Kind::Send && j != done)
            QCOMPARE(k.simulator->memory()[i], j < done ? windowPattern()[i] : keypadPattern()[i]);
    }
    // After any other failure the keypad may already have carried out the reset, so its memory is
    // certain only when the port did not open.
    if (kind == Kind::Reset && LinkError(code) == LinkError::OpenFailed)
        QCOMPARE(k.simulator->memory(), keypadPattern());
    if (!k.simulator->hungUp() && port != "in use")
        QVERIFY(portIsFree(k.path()));
}

void TestLinkTransactions::unreadableValueExchangesNothing()
{
    // Given up as the port opens (in the window, a value being edited that does not read), the
    // transaction exchanges nothing.
    for (Kind kind : {Kind::Get, Kind::Send, Kind::Series, Kind::Reset}) {
        KeypadFixture k;
        QVERIFY(k.start());
        // The view turns the transaction down once the port is open, so the opening and the
        // closing are both still reported.
        k.view.refuseStart = true;
        const Outcome out = runTransaction(kind, k);
        // Not started is a result of its own, apart from success and from the link errors, so a
        // caller can tell that there is nothing to report about the link.
        QVERIFY(!out.code.started());
        QVERIFY(k.simulator->exchanges().empty());
        QVERIFY(out.closedAtReturn);
        verifyOpenedOnce(k);
        QVERIFY(k.view.answers.isEmpty());
        QCOMPARE(k.line.readTotalConstant(), 500);
        QVERIFY(portIsFree(k.path()));
    }
}

namespace {

// The real line, but the fifth read throws, as a failing layer below might.
class ThrowingLine final : public SerialLine {
public:
    // Borrows the fixture's line and passes each call on, so the real port is opened and closed
    // underneath. The wrapped line has to outlive this one.
    explicit ThrowingLine(SerialLine& line) : m_line(line) {}
    bool open() override { return m_line.open(); }
    void close() override { m_line.close(); }
    bool connected() const override { return m_line.connected(); }
    int read(char* buffer, int count) override
    {
        // Counts calls, not characters. The first four go through, and the fifth throws before it
        // reaches the real line, with the port still open.
        if (++m_reads == 5)
            throw std::runtime_error("line failed");
        return m_line.read(buffer, count);
    }
    int write(const char* buffer, int count) override { return m_line.write(buffer, count); }
    int bytesWaiting() override { return m_line.bytesWaiting(); }
    QString portName() const override { return m_line.portName(); }
    void setPortName(const QString& name) override { m_line.setPortName(name); }
    int readTotalConstant() const override { return m_line.readTotalConstant(); }
    void setReadTotalConstant(int ms) override { m_line.setReadTotalConstant(ms); }
    QString errorString() const override { return m_line.errorString(); }

private:
    SerialLine& m_line;
    int m_reads = 0;
};

} // namespace

void TestLinkTransactions::exceptionLeavesEverythingIdle()
{
    for (Kind kind : {Kind::Get, Kind::Send}) {
        KeypadFixture k;
        QVERIFY(k.start());
        ThrowingLine line(k.line);
        // The conditional runs only the transaction for this kind. Both branches give a
        // TransactionResult, which is dropped because the exception is what counts.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            kind == Kind::Get ? getSettings(line, k.view).result
                              : sendSettings(line, k.view, k.model.MemoryImage(), k.undocumented));
        // Asked of the real line, not the wrapper, to show that the closing got through while the
        // exception was on its way out.
        QVERIFY(!k.line.connected());
        verifyOpenedOnce(k); // told of the closing on the way out too
        // For the send this shows that the raised constant is put back even when the transaction
        // is left by an exception.
        QCOMPARE(k.line.readTotalConstant(), 500);
        QCOMPARE(k.model.MemoryImage(), DefaultImage);
        QVERIFY(portIsFree(k.path()));
    }
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestLinkTransactions)
#include "tst_link_transactions.moc"
