// The main window's port list: the ports the system lists as the port box shows them, the
// port the next keypad transaction opens, the memory of the last port, and reading the list
// again when adapters come and go.
#pragma once

#include "ports/port_records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;

namespace ktxqz {

class PortComboBox;
class PortMemory;

class PortList final : public QObject {
    Q_OBJECT

public:
    // The list is read from `listPorts` and shown in `box`; the port chosen is remembered in
    // `memory`. While `busy` says true (a transaction holds the port) the list is not read.
    PortList(PortComboBox& box, PortMemory& memory, PortSource listPorts,
             std::function<bool()> busy);

    // At start: reads the list and chooses the remembered port, or the first one. A port named
    // on the command line (`extraPort`, empty for none) is used for this run instead.
    void restore(const QString& extraPort);
    // Reads the list again when something comes or goes in `deviceFolder` (where the system
    // makes its device nodes; empty: not watched) and every `pollMilliseconds` (0: never).
    void watch(const QString& deviceFolder, int pollMilliseconds);

    // The port the next keypad transaction opens (empty when the system has none).
    QString current() const { return m_comPort; }
    // The list as last read.
    const QList<PortRecord>& ports() const { return m_ports; }
    // Every port the box lists that a keypad can be on, the list read afresh where it may be:
    // the system's, the network ports added, a port named on the command line and the
    // simulated keypad's (described as "simulated keypad"); not a chosen port that has gone.
    QList<PortRecord> listed();
    // The system's list read afresh, in the list's order, without showing it.
    QList<PortRecord> readPorts() const;

    // Reads the port list again and shows it; the selected port stays selected, and stays in
    // the list marked as gone when it is no longer there. Does nothing while a transaction
    // runs or the list is dropped down.
    void refresh();
    // Once a transaction has ended: the list is read again if something came or went
    // meanwhile, after the events waiting now.
    void refreshIfStale();

    // The port at `index` of the box, picked by the user, is used from now on.
    void choose(int index);
    // Selects the port named `name` in the box as if the user had picked it; nothing when
    // the box does not list it.
    void chooseByName(const QString& name);
    // Adds the network port `name` to the list and remembers it beside the port, then picks
    // it; a name already listed is only picked.
    void addNetworkPort(const QString& name);
    // The network ports the user added, as remembered.
    QStringList networkPorts() const { return m_networkPorts; }
    // Forgets the network port `name` and takes it off the list; when it was the port chosen,
    // the port is chosen again as at start.
    void removeNetworkPort(const QString& name);
    // Lists `port`, the simulated keypad's pseudo-terminal, marked as simulated, and selects
    // it for this run; the port remembered stays the one chosen before.
    void useSimulated(const QString& port);
    // At close: remembers the port picked, or the one remembered at start when --port chose
    // the port of this run.
    void saveChoice();

signals:
    // The box has been filled; the keypad buttons that need a port follow `havePort`.
    void filled(bool havePort);

private:
    void fill();

    PortComboBox& m_box;
    PortMemory& m_memory;
    PortSource m_listPorts;
    std::function<bool()> m_busy;
    QString m_comPort;
    QList<PortRecord> m_ports;  // the list as last read
    QStringList m_networkPorts; // the network ports the user added, as remembered
    QString m_commandLinePort;  // --port's port that the system did not list at start
    QString m_simulatedPort;    // the simulated keypad's port, listed while it runs
    QTimer* m_portPoll = nullptr;
    QTimer* m_portsChanged = nullptr; // a change in the device folder, read once it settles
    bool m_portsStale = false;        // a change came while the list could not be read
    QString m_portToRemember; // the port written at close when --port chose one for this run
    bool m_portFromCommandLine = false;
};

} // namespace ktxqz
