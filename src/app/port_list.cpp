#include "app/port_list.h"

#include "app/port_combo_box.h"
#include "startup/port_choice.h"

#include <QAbstractItemView>
#include <QFileSystemWatcher>
#include <QTimer>

namespace ktxqz {

namespace {

// How long the device folder must stay unchanged before the port list is read again.
constexpr int kDeviceSettleMilliseconds = 300;

} // namespace

PortList::PortList(PortComboBox& box, PortMemory& memory, PortSource listPorts,
                   std::function<bool()> busy)
    : m_box(box), m_memory(memory), m_listPorts(std::move(listPorts)), m_busy(std::move(busy))
{
    connect(&m_box, &PortComboBox::aboutToShowPopup, this, &PortList::refresh);
    connect(&m_box, &PortComboBox::popupHidden, this, [this] {
        if (m_portsStale)
            refresh();
    });
}

void PortList::restore(const QString& extraPort)
{
    m_networkPorts = m_memory.loadNetworkPorts();
    m_ports = readPorts();

    const PortChoice choice = choosePort(namesOf(m_ports), m_memory.load());
    m_comPort = choice.port;
    m_memory.save(m_comPort);
    m_portToRemember = m_comPort;

    // A port named on the command line is used for this run; the remembered one stays.
    if (!extraPort.isEmpty()) {
        m_comPort = extraPort;
        // One the system does not list (a pseudo-terminal) is listed for the run; one it
        // lists is an ordinary port, which can go like any other.
        if (!findPort(m_ports, extraPort))
            m_commandLinePort = extraPort;
        m_portFromCommandLine = true;
    }
    fill();
}

void PortList::watch(const QString& deviceFolder, int pollMilliseconds)
{
    // Adapters plugged in or pulled out while the window is open show up without a restart:
    // the system's device folder is watched where there is one, and the list polled where
    // asked. An adapter makes several nodes in a row; the list is read once they have settled.
    if (!deviceFolder.isEmpty()) {
        m_portsChanged = new QTimer(this);
        m_portsChanged->setSingleShot(true);
        m_portsChanged->setInterval(kDeviceSettleMilliseconds);
        connect(m_portsChanged, &QTimer::timeout, this, &PortList::refresh);
        auto* watcher = new QFileSystemWatcher(QStringList{deviceFolder}, this);
        connect(watcher, &QFileSystemWatcher::directoryChanged, m_portsChanged,
                qOverload<>(&QTimer::start));
    }
    if (pollMilliseconds > 0) {
        m_portPoll = new QTimer(this);
        m_portPoll->setInterval(pollMilliseconds);
        connect(m_portPoll, &QTimer::timeout, this, &PortList::refresh);
        m_portPoll->start();
    }
}

QList<PortRecord> PortList::readPorts() const
{
    QList<PortRecord> ports = m_listPorts ? m_listPorts() : QList<PortRecord>();
    // The network ports the user added, after the system's (one also in KTXQZ_PORTS is
    // listed once).
    for (const QString& name : m_networkPorts)
        if (!findPort(ports, name))
            ports << networkPortRecord(name);
    // The list's order whatever the source gives.
    return sortPorts(std::move(ports));
}

QList<PortRecord> PortList::listed()
{
    refresh();
    QList<PortRecord> ports;
    for (int i = 0; i < m_box.count(); ++i) {
        const QString name = m_box.itemText(i);
        if (const auto record = findPort(m_ports, name)) {
            ports << *record;
            continue;
        }
        if (name != m_simulatedPort && name != m_commandLinePort)
            continue; // the chosen port that has gone
        PortRecord record;
        record.name = name;
        record.systemLocation = name;
        if (name == m_simulatedPort)
            record.description = QStringLiteral("simulated keypad");
        else
            record.extra = true;
        ports << record;
    }
    return ports;
}

void PortList::addNetworkPort(const QString& name)
{
    if (!m_networkPorts.contains(name, kPortNameCase)) {
        m_networkPorts << name;
        m_memory.saveNetworkPorts(m_networkPorts);
    }
    refresh();
    chooseByName(name);
}

void PortList::removeNetworkPort(const QString& name)
{
    if (m_networkPorts.removeAll(name) == 0)
        return;
    m_memory.saveNetworkPorts(m_networkPorts);
    if (QString::compare(m_comPort, name, kPortNameCase) == 0) {
        const QList<PortRecord> ports = readPorts();
        m_comPort = choosePort(namesOf(ports), m_memory.load()).port;
        m_portToRemember = m_comPort;
        m_portFromCommandLine = false;
    }
    refresh();
}

void PortList::fill()
{
    const QSignalBlocker blocker(m_box);
    m_box.clear();
    int selected = -1;
    QString tip;
    for (const PortRecord& port : m_ports) {
        // The item selected at start is the one choosePort() gave; where names ignore case
        // m_comPort may be spelt otherwise than the item.
        if (selected < 0 && QString::compare(port.name, m_comPort, kPortNameCase) == 0) {
            selected = m_box.count();
            tip = portLabel(port);
        }
        m_box.addPort(port.name, portLabel(port), false);
    }
    if (selected < 0 && !m_comPort.isEmpty()) {
        // The selected port is not listed: one named on the command line (a pseudo-terminal,
        // say), or one that went while the window was open. It stays selected, and the box
        // says which it is rather than switching to another port.
        const bool simulated = m_comPort == m_simulatedPort;
        const bool gone = m_comPort != m_commandLinePort && !simulated;
        tip = gone ? m_comPort + QStringLiteral(" \u2014 not there any more (unplugged?)")
                   : m_comPort;
        if (simulated)
            tip = m_comPort + QStringLiteral(" \u2014 simulated keypad");
        selected = m_box.count();
        m_box.addPort(m_comPort, tip, gone);
        if (simulated)
            m_box.setItemData(selected, QStringLiteral("Sim."), PortComboBox::BoxTextRole);
    }
    m_box.setCurrentIndex(selected);
    m_box.setToolTip(tip);

    emit filled(m_box.count() > 0);
}

void PortList::refresh()
{
    // Never while the port is in use, nor under the user's eyes while the list is open; the
    // list is read once the transaction has ended or the list has closed.
    if (m_busy() || m_box.view()->isVisible()) {
        m_portsStale = true;
        return;
    }
    m_portsStale = false;
    QList<PortRecord> ports = readPorts();
    if (ports == m_ports)
        return;
    m_ports = std::move(ports);
    if (m_comPort.isEmpty() && !m_ports.isEmpty()) {
        // The first port to appear in a window that had none is chosen as at start.
        m_comPort = choosePort(namesOf(m_ports), m_memory.load()).port;
        m_portToRemember = m_comPort;
    }
    fill();
}

void PortList::refreshIfStale()
{
    if (m_portsStale)
        QTimer::singleShot(0, this, &PortList::refresh);
}

void PortList::choose(int index)
{
    if (index < 0)
        return;
    m_comPort = m_box.itemText(index);
    m_box.setToolTip(m_box.itemData(index, Qt::ToolTipRole).toString());
    m_portToRemember = m_comPort;
    m_portFromCommandLine = false;
}

void PortList::chooseByName(const QString& name)
{
    const int index = m_box.findText(name);
    if (index >= 0) {
        m_box.setCurrentIndex(index);
        choose(index);
    }
}

void PortList::useSimulated(const QString& port)
{
    if (!m_portFromCommandLine)
        m_portToRemember = m_comPort;
    m_simulatedPort = port;
    m_comPort = port;
    m_portFromCommandLine = true; // a pseudo-terminal of this run is never remembered
    fill();
}

void PortList::saveChoice()
{
    m_memory.save(m_portFromCommandLine ? m_portToRemember : m_comPort);
}

} // namespace ktxqz
