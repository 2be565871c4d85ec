// Keypad > Add Network Port...: the dialog checks the address before it closes, every control
// has an accessible name, Enter adds and Esc closes; the port added shows in the port box as
// "rfc2217://door-12:4001 — network", is picked, and is remembered beside the port.
#include "app/network_port_dialog.h"
#include "app/port_combo_box.h"
#include "link/link_error.h"
#include "network_fixture.h"
#include "test_window.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace ktxqz;

namespace {

// A port memory that keeps the network ports too.
class NetworkPortMemory final : public PortMemory {
public:
    // Public so that a test can set what an earlier run left behind and read what the window
    // saved. Nothing goes to disk: two windows share a memory only by being given the same object.
    QString port;
    QStringList network;
    QString load() override { return port; }
    void save(const QString& name) override { port = name; }
    QStringList loadNetworkPorts() override { return network; }
    void saveNetworkPorts(const QStringList& ports) override { network = ports; }
};

} // namespace

// Tests the dialog alone first, then through the main window. The window tests replace the asker,
// the function that runs the dialog and returns the chosen port name, so no modal dialog waits for
// input; an empty name means that nothing was added. The port memory is handed to the window from
// outside, which lets a test look at what was saved while the window is open and start another
// window on it. The last test makes a real exchange over a local connection.
class TestNetworkPortWindow : public QObject {
    Q_OBJECT

private slots:
    void dialogChecksTheAddress_data();
    void dialogChecksTheAddress();
    void dialogKeysAndNames();
    void addedPortIsListedAndRemembered();
    void addedPortsCanBeRemoved();
    void serverThatEndsTheExchangeIsNamed();
};

void TestNetworkPortWindow::dialogChecksTheAddress_data()
{
    // The number is the item's index in the kind box, so the order of its items matters here.
    QTest::addColumn<int>("kind"); // 0 rfc2217://, 1 socket://
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");    // as typed
    QTest::addColumn<QString>("name");    // accepted with this name
    QTest::addColumn<QString>("problem"); // or kept open, saying this
    // Starts with a colon because it continues the general "is no host name or address" sentence.
    // The IPv4 text below follows the host directly and replaces that sentence.
    const QString ipv6 = QStringLiteral(": an address with colons is an IPv6 address, such as "
                                        "::1 or [::1].");
    const QString ipv4 = QStringLiteral(" is no IPv4 address: it has four numbers from 0 to 255, "
                                        "such as 192.168.1.40.");
    QTest::newRow("rfc2217") << 0 << "door-12"
                             << "4001"
                             << "rfc2217://door-12:4001"
                             << "";
    // Spaces around the host and the port are dropped before the check, and the name is built from
    // the trimmed texts.
    QTest::newRow("socket, spaces trimmed") << 1 << " 10.0.0.7 "
                                            << " 4000 "
                                            << "socket://10.0.0.7:4000"
                                            << "";
    // The name needs brackets round an IPv6 address, or its last colon could not be told from the
    // one before the TCP port. The user may leave them out; typed brackets, as in the next row,
    // are not doubled.
    QTest::newRow("IPv6") << 1 << "::1"
                          << "23"
                          << "socket://[::1]:23"
                          << "";
    QTest::newRow("IPv6 in brackets") << 1 << "[fe80::2]"
                                      << "23"
                                      << "socket://[fe80::2]:23"
                                      << "";
    QTest::newRow("highest TCP port") << 0 << "door-12"
                                      << "65535"
                                      << "rfc2217://door-12:65535"
                                      << "";
    QTest::newRow("no host") << 0 << ""
                             << "4001"
                             << ""
                             << "Give the host: its name or address.";
    QTest::newRow("a path") << 0 << "door/12"
                            << "4001"
                            << ""
                            << "The host door/12 is no host name or address.";
    // The message shows the line break as the four characters \x0A, so it stays on one line and
    // the user can see what is wrong.
    QTest::newRow("a line break, shown escaped")
        << 0 << "door\n12"
        << "4001"
        << ""
        << "The host door\\x0A12 is no host name or address.";
    // Four numbers with dots are judged as an IPv4 address and not accepted as a host name, so the
    // message can name the range that 256 breaks.
    QTest::newRow("IPv4 number above 255") << 0 << "256.1.1.1"
                                           << "4001"
                                           << ""
                                           << "The host 256.1.1.1" + ipv4;
    QTest::newRow("IPv4 of three numbers") << 0 << "10.0.7"
                                           << "4001"
                                           << ""
                                           << "The host 10.0.7" + ipv4;
    QTest::newRow("bracket not closed") << 0 << "[::1"
                                        << "4001"
                                        << ""
                                        << "The host [::1 is no host name or address" + ipv6;
    // This is what a user gets who types host and port together in the host field: the colon makes
    // it count as an attempt at an IPv6 address.
    QTest::newRow("no IPv6 address") << 0 << "door:12"
                                     << "4001"
                                     << ""
                                     << "The host door:12 is no host name or address" + ipv6;
    QTest::newRow("TCP port above 65535") << 0 << "door-12"
                                          << "99999"
                                          << ""
                                          << "The TCP port 99999 is no number from 1 to 65535.";
    // 0 is a number but below the lowest accepted port, 1. The highest, 65535, is accepted in a
    // row above.
    QTest::newRow("TCP port 0") << 0 << "door-12"
                                << "0"
                                << ""
                                << "The TCP port 0 is no number from 1 to 65535.";
    QTest::newRow("TCP port not a number") << 0 << "door-12"
                                           << "40x1"
                                           << ""
                                           << "The TCP port 40x1 is no number from 1 to 65535.";
    // With nothing typed the message says "(empty)", as it would otherwise have a gap where the
    // value belongs.
    QTest::newRow("TCP port empty") << 0 << "door-12"
                                    << ""
                                    << ""
                                    << "The TCP port (empty) is no number from 1 to 65535.";
}

void TestNetworkPortWindow::dialogChecksTheAddress()
{
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, name);
    QFETCH(QString, problem);
    NetworkPortDialog dialog;
    dialog.findChild<QComboBox*>(QStringLiteral("NetworkPortKind"))->setCurrentIndex(kind);
    // The controls are found by object name and used without a null check, so renaming one in the
    // dialog stops this test with a crash.
    dialog.findChild<QLineEdit*>(QStringLiteral("NetworkPortHost"))->setText(host);
    dialog.findChild<QLineEdit*>(QStringLiteral("NetworkPortNumber"))->setText(port);
    // The dialog must be on show before accept: otherwise it would be invisible in both cases, and
    // the checks below could not tell a refusal from a close.
    dialog.show();
    dialog.accept();
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("NetworkPortProblem"));
    // A row without a name is one that the dialog must refuse. It then stays open and its result
    // keeps the initial value, Rejected.
    if (name.isEmpty()) {
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(label->text(), problem);
        QVERIFY(label->isVisible());
        // The text is the information: a screen reader reads it, not a caption.
        QCOMPARE(label->accessibleName(), problem);
    } else {
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.portName(), name);
    }
}

void TestNetworkPortWindow::dialogKeysAndNames()
{
    NetworkPortDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Every control has an accessible name; the mnemonics differ.
    QStringList mnemonics;
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        // A label takes no part in the name check; only its mnemonic counts, as that key leads to
        // the control beside it.
        if (qobject_cast<QLabel*>(child)) {
            const QString text = static_cast<QLabel*>(child)->text();
            const qsizetype amp = text.indexOf(u'&');
            if (amp >= 0)
                mnemonics << text.mid(amp + 1, 1).toLower();
            continue;
        }
        // The parts inside a control (a spin box's own line edit) are named by the control.
        if (child->focusPolicy() != Qt::NoFocus && child->isVisibleTo(&dialog) &&
            !child->objectName().startsWith(u"qt_"))
            QVERIFY2(!child->accessibleName().isEmpty(), qPrintable(child->objectName()));
    }
    // The buttons have been through the name check above, but their mnemonics are gathered here.
    // Lower case is used because Alt+A and Alt+a are the same key.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        const qsizetype amp = button->text().indexOf(u'&');
        if (amp >= 0)
            mnemonics << button->text().mid(amp + 1, 1).toLower();
    }
    // The set drops repeats, so the sizes agree only if no letter occurs twice: H, P and H would
    // give 2 against 3.
    QCOMPARE(QSet<QString>(mnemonics.cbegin(), mnemonics.cend()).size(), mnemonics.size());

    // Enter in the host field is the default action: Add.
    auto* host = dialog.findChild<QLineEdit*>(QStringLiteral("NetworkPortHost"));
    host->setFocus();
    QTest::keyClicks(host, QStringLiteral("door-12"));
    QTest::keyClick(host, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Only the host was typed. The kind and the TCP port 4001 are what the dialog starts with, so
    // a change of those defaults shows up here.
    QCOMPARE(dialog.portName(), QStringLiteral("rfc2217://door-12:4001"));

    // Esc closes without a port.
    NetworkPortDialog other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QTest::keyClick(&other, Qt::Key_Escape);
    // This check is the one that proves Esc worked: a dialog that was never answered has the
    // result Rejected as well.
    QVERIFY(!other.isVisible());
    QCOMPARE(other.result(), int(QDialog::Rejected));
}

namespace {

// A window whose system lists COM1 only, answered by `prompter`, remembering in `memory`.
TMain::Environment com1Environment(TestPrompter& prompter, NetworkPortMemory& memory)
{
    // The environment holds plain pointers to the prompter and the memory, so both must outlive it
    // and the windows opened with it. The tests declare them first for that reason.
    TMain::Environment env;
    env.prompter = &prompter;
    env.portMemory = &memory;
    // Takes the place of the system's own port list, so the counts in the tests do not depend on
    // the computer they run on.
    env.listPorts = [] {
        PortRecord com1;
        com1.name = QStringLiteral("COM1");
        return QList<PortRecord>{com1};
    };
    return env;
}

} // namespace

void TestNetworkPortWindow::addedPortIsListedAndRemembered()
{
    windowTestHome();
    NetworkPortMemory memory;
    memory.port = QStringLiteral("COM1");
    TestPrompter prompter;
    const TMain::Environment env = com1Environment(prompter, memory);
    {
        // The command line is empty, so the port to start on comes from the memory, COM1. The
        // block ends this window's life before the second one opens.
        TMain window(env, parseCommandLine({}, true));
        // Answers in place of the user; the returned name is handled as if the dialog had been
        // accepted with it.
        window.setNetworkPortAsker(
            [](NetworkPortDialog&) { return QStringLiteral("rfc2217://door-12:4001"); });
        auto* add = window.findChild<QAction*>(QStringLiteral("AddNetworkPortMenuItem"));
        QVERIFY(add);
        QCOMPARE(add->text(), QStringLiteral("Add &Network Port..."));
        add->trigger();
        auto* box = window.findChild<PortComboBox*>();
        QVERIFY(box);
        // COM1 from the system list and the port just added.
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("rfc2217://door-12:4001"));
        // The box itself shows the bare name; the longer form with the word "network" is in the
        // item's tooltip.
        QCOMPARE(box->itemData(box->currentIndex(), Qt::ToolTipRole).toString(),
                 QStringLiteral("rfc2217://door-12:4001 \u2014 network"));
        // The list is saved as soon as the port is added, not when the window closes.
        QCOMPARE(memory.network, QStringList{QStringLiteral("rfc2217://door-12:4001")});
        // Cancelled: nothing changes.
        window.setNetworkPortAsker([](NetworkPortDialog&) { return QString(); });
        add->trigger();
        QCOMPARE(box->count(), 2);
        // Program Many offers it too, as the port box lists it.
        window.findChild<QAction*>(QStringLiteral("ProgramManyMenuItem"))->trigger();
        auto* many = window.findChild<QListWidget*>(QStringLiteral("ProgramManyPorts"));
        QVERIFY(many);
        // The names are read from the items' user data, which does not depend on how the list
        // words its texts. The system's ports come first, then the added ones.
        QStringList offered;
        for (int i = 0; i < many->count(); ++i)
            offered << many->item(i)->data(Qt::UserRole).toString();
        QCOMPARE(offered,
                 (QStringList{QStringLiteral("COM1"), QStringLiteral("rfc2217://door-12:4001")}));
        window.close();
    }
    // The next window lists it again and starts on it, the port remembered.
    TMain again(env, parseCommandLine({}, true));
    auto* box = again.findChild<PortComboBox*>();
    QCOMPARE(box->count(), 2);
    // The memory began with COM1, so starting on the network port shows that the first window
    // saved its new choice.
    QCOMPARE(box->currentText(), QStringLiteral("rfc2217://door-12:4001"));
}

void TestNetworkPortWindow::addedPortsCanBeRemoved()
{
    windowTestHome();
    NetworkPortMemory memory;
    // Two ports, so that each way of removing has one to remove. With COM1 the box starts with
    // three entries.
    memory.network = QStringList{QStringLiteral("rfc2217://door-12:4001"),
                                 QStringLiteral("socket://door-13:4000")};
    memory.port = QStringLiteral("rfc2217://door-12:4001");
    TestPrompter prompter;
    const TMain::Environment env = com1Environment(prompter, memory);
    TMain window(env, parseCommandLine({}, true));
    auto* box = window.findChild<PortComboBox*>();
    QCOMPARE(box->count(), 3);
    QCOMPARE(window.comPort(), QStringLiteral("rfc2217://door-12:4001"));
    // From the keyboard: the list of ports added before has a mnemonic, Delete removes the
    // port picked there, and so does Remove.
    bool asked = false;
    // QVERIFY cannot be used in here, as it returns without a value and this lambda must return a
    // name. A failed step returns its message instead, which the window takes for a port name and
    // the checks after the trigger find.
    window.setNetworkPortAsker([&](NetworkPortDialog& dialog) {
        asked = true;
        dialog.show();
        auto* added = dialog.findChild<QListWidget*>(QStringLiteral("NetworkPortAdded"));
        auto* remove = dialog.findChild<QPushButton*>(QStringLiteral("NetworkPortRemove"));
        bool reachable = false;
        // A mnemonic reaches the list only through a label that has the list as its buddy, since a
        // list has no caption of its own.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            reachable = reachable || (label->buddy() == added && label->text().contains(u'&'));
        if (!added || !remove || !reachable || added->count() != 2 || !added->isVisible())
            return QStringLiteral("not offered");
        added->setFocus();
        added->setCurrentRow(0);
        QTest::keyClick(added, Qt::Key_Delete);
        // The memory is checked while the dialog is still open: a removal is saved at once and
        // does not wait for the dialog to be accepted.
        if (added->count() != 1 || memory.network.size() != 1)
            return QStringLiteral("Delete removed nothing");
        // No row is picked again, so after the first removal the remaining port must be the
        // current one.
        remove->click();
        // The empty name ends the dialog as a cancel would, and the removals stay in force all the
        // same.
        return added->count() == 0 ? QString() : QStringLiteral("Remove removed nothing");
    });
    window.findChild<QAction*>(QStringLiteral("AddNetworkPortMenuItem"))->trigger();
    // Shows that the menu item did call the asker; without that, the checks inside the lambda
    // would never have run.
    QVERIFY(asked);
    QCOMPARE(box->findText(QStringLiteral("not offered")), -1);
    // Both forgotten, both off the port box; the port chosen was one of them, so the window
    // chose again as at start.
    QCOMPARE(memory.network, QStringList());
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->itemText(0), QStringLiteral("COM1"));
    QCOMPARE(window.comPort(), QStringLiteral("COM1"));
}

void TestNetworkPortWindow::serverThatEndsTheExchangeIsNamed()
{
    // A server that closes the connection in the middle of a Get: the read failure's message,
    // and below it why, without the local port's "in use" line.
    nettest::NetworkKeypad keypad;
    QVERIFY(keypad.start(sim::BridgeMode::Raw));
    nettest::StaleBytes cut;
    cut.cutAfter = 3;
    // The proxy sits between the window and the keypad and adds no delay; its one effect here is
    // the cut. The window is given the proxy's port, so that is the port the message must name.
    nettest::DelayProxy proxy(keypad.port(), std::chrono::milliseconds(0), cut);
    QVERIFY(proxy.ok());
    const QString name = QStringLiteral("socket://127.0.0.1:%1").arg(proxy.port());
    TestWindow t;
    // The port is listed as well as named on the command line, so the window opens with it chosen.
    t.ports = {name};
    TMain& window = t.open({"--port", name});
    window.findChild<QPushButton*>(QStringLiteral("GetButton"))->click();
    // The message may come some time after the click, so the macro keeps events running until it
    // is there or the wait runs out.
    QTRY_COMPARE(t.prompter.messages().size(), 1);
    const PromptRecord message = t.prompter.messages()[0];
    QCOMPARE(message.caption, linkErrorCaption(LinkError::ReadFailed));
    // The expected text is the usual read failure, an empty line, then the reason. The arg call
    // belongs to the second literal only, so the port name in the first part is not searched for
    // place markers.
    QCOMPARE(message.text,
             linkErrorText(LinkError::ReadFailed, name, false) +
                 QStringLiteral("\n\n127.0.0.1 closed the connection on TCP port %1 during the "
                                "exchange: the device behind the server may have been "
                                "unplugged, or the server restarted or gave its port to "
                                "another client.")
                     .arg(proxy.port()));
}

// These tests show real widgets, so they need a full application object, unlike tests on headless
// controls.
QTEST_MAIN(TestNetworkPortWindow)
#include "tst_network_port_window.moc"
