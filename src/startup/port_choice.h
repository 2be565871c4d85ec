// Which serial port the window starts with: the one remembered from the last run when it is
// still there, otherwise the first one the system lists.
#pragma once

#include "ports/port_records.h"

#include <QString>
#include <QStringList>

namespace ktxqz {

// Port names in the order of portNameLess: as text without regard to case, so COM10 comes
// before COM2.
QStringList sortPortNames(QStringList names);

struct PortChoice {
    QString port;   // the port the next transaction opens; empty when there is none
    int index = -1; // the list item selected; -1 when the list is empty
};

// `ports` in list order. A saved name matching an item without regard to case selects that
// item. Where port names ignore case the saved spelling is kept as the port; where they do
// not, the item's own name is the port, so the port opened is the one the list shows.
PortChoice choosePort(const QStringList& ports, const QString& saved,
                      Qt::CaseSensitivity portNames = kPortNameCase);

// Where the chosen port is remembered between runs.
class PortMemory {
public:
    virtual ~PortMemory() = default;
    virtual QString load() = 0; // empty when nothing is remembered
    virtual void save(const QString& port) = 0;
    // The network ports the user added (Keypad > Add Network Port...), in the order added;
    // a memory that keeps none gives none.
    virtual QStringList loadNetworkPorts() { return {}; }
    virtual void saveNetworkPorts(const QStringList& ports) { Q_UNUSED(ports); }
};

// Remembers the port in the user's native settings, organisation "Vantrel", application
// "KTX-QZ", value "ComPort", and the network ports beside it in "NetworkPorts". Failures are
// silent: the port is simply not remembered.
class NativePortMemory final : public PortMemory {
public:
    QString load() override;
    void save(const QString& port) override;
    QStringList loadNetworkPorts() override;
    void saveNetworkPorts(const QStringList& ports) override;
};

} // namespace ktxqz
