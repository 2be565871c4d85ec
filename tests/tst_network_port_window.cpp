// Keypad > Add Network Port...: the dialog checks the address before it closes, every control
// has an accessible name, Enter adds and Esc closes; the port added shows in the port box as
// "rfc2217://door-12:4001 — network", is picked, and is remembered beside the port.
#include "app/network_port_dialog.h"
#include "app/port_combo_box.h"
#include "test_window.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace ktxqz;

namespace {

// A port memory that keeps the network ports too.
class NetworkPortMemory final : public PortMemory {
public:
    QString port;
    QStringList network;
    QString load() override { return port; }
    void save(const QString& name) override { port = name; }
    QStringList loadNetworkPorts() override { return network; }
    void saveNetworkPorts(const QStringList& ports) override { network = ports; }
};

} // namespace

class TestNetworkPortWindow : public QObject {
    Q_OBJECT

private slots:
    void dialogChecksTheAddress_data();
    void dialogChecksTheAddress();
    void dialogKeysAndNames();
    void addedPortIsListedAndRemembered();
};

void TestNetworkPortWindow::dialogChecksTheAddress_data()
{
    QTest::addColumn<int>("kind"); // 0 rfc2217://, 1 socket://
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("name");    // accepted with this name
    QTest::addColumn<QString>("problem"); // or kept open, saying this
    QTest::newRow("rfc2217") << 0 << "door-12" << 4001 << "rfc2217://door-12:4001"
                             << "";
    QTest::newRow("socket, spaces trimmed") << 1 << " 10.0.0.7 " << 4000 << "socket://10.0.0.7:4000"
                                            << "";
    QTest::newRow("IPv6") << 1 << "::1" << 23 << "socket://[::1]:23"
                          << "";
    QTest::newRow("no host") << 0 << "" << 4001 << ""
                             << "Give the host: its name or address.";
    QTest::newRow("a path") << 0 << "door/12" << 4001 << ""
                            << "The host door/12 is no host name or address.";
    QTest::newRow("a line break, shown escaped")
        << 0 << "door\n12" << 4001 << ""
        << "The host door\\x0A12 is no host name or address.";
}

void TestNetworkPortWindow::dialogChecksTheAddress()
{
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, name);
    QFETCH(QString, problem);
    NetworkPortDialog dialog;
    dialog.findChild<QComboBox*>(QStringLiteral("NetworkPortKind"))->setCurrentIndex(kind);
    dialog.findChild<QLineEdit*>(QStringLiteral("NetworkPortHost"))->setText(host);
    dialog.findChild<QSpinBox*>(QStringLiteral("NetworkPortNumber"))->setValue(port);
    dialog.show();
    dialog.accept();
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("NetworkPortProblem"));
    if (name.isEmpty()) {
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(label->text(), problem);
        QVERIFY(label->isVisible());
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
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        const qsizetype amp = button->text().indexOf(u'&');
        if (amp >= 0)
            mnemonics << button->text().mid(amp + 1, 1).toLower();
    }
    QCOMPARE(QSet<QString>(mnemonics.cbegin(), mnemonics.cend()).size(), mnemonics.size());

    // Enter in the host field is the default action: Add.
    auto* host = dialog.findChild<QLineEdit*>(QStringLiteral("NetworkPortHost"));
    host->setFocus();
    QTest::keyClicks(host, QStringLiteral("door-12"));
    QTest::keyClick(host, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.portName(), QStringLiteral("rfc2217://door-12:4001"));

    // Esc closes without a port.
    NetworkPortDialog other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QTest::keyClick(&other, Qt::Key_Escape);
    QVERIFY(!other.isVisible());
    QCOMPARE(other.result(), int(QDialog::Rejected));
}

void TestNetworkPortWindow::addedPortIsListedAndRemembered()
{
    windowTestHome();
    NetworkPortMemory memory;
    memory.port = QStringLiteral("COM1");
    TestPrompter prompter;
    TMain::Environment env;
    env.prompter = &prompter;
    env.portMemory = &memory;
    env.listPorts = [] {
        PortRecord com1;
        com1.name = QStringLiteral("COM1");
        return QList<PortRecord>{com1};
    };
    {
        TMain window(env, parseCommandLine({}, true));
        window.setNetworkPortAsker(
            [](QWidget*) { return QStringLiteral("rfc2217://door-12:4001"); });
        auto* add = window.findChild<QAction*>(QStringLiteral("AddNetworkPortMenuItem"));
        QVERIFY(add);
        QCOMPARE(add->text(), QStringLiteral("Add &Network Port..."));
        add->trigger();
        auto* box = window.findChild<PortComboBox*>();
        QVERIFY(box);
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("rfc2217://door-12:4001"));
        QCOMPARE(box->itemData(box->currentIndex(), Qt::ToolTipRole).toString(),
                 QStringLiteral("rfc2217://door-12:4001 \u2014 network"));
        QCOMPARE(memory.network, QStringList{QStringLiteral("rfc2217://door-12:4001")});
        // Cancelled: nothing changes.
        window.setNetworkPortAsker([](QWidget*) { return QString(); });
        add->trigger();
        QCOMPARE(box->count(), 2);
        window.close();
    }
    // The next window lists it again and starts on it, the port remembered.
    TMain again(env, parseCommandLine({}, true));
    auto* box = again.findChild<PortComboBox*>();
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentText(), QStringLiteral("rfc2217://door-12:4001"));
}

QTEST_MAIN(TestNetworkPortWindow)
#include "tst_network_port_window.moc"
