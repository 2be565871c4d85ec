/*
 * Both public functions compare names as text first and go further only when the text does not
 * settle it. Local names are turned into canonical file paths through the given list, and those
 * paths are compared; network names are parsed and compared by TCP port, then host, then address.
 * A local name and a network name never count as one port. No result is kept between calls, so an
 * answer holds only for the moment of the call.
 */
#include "ports/port_names.h"

#include "link/network_address.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>

namespace ktxqz {

namespace {

// The device a local port name leads to: a name of `ports` its record's system location, any
// other its own path; links followed. Empty when it leads nowhere.
QString localDevice(const QString& name, const QList<PortRecord>& ports)
{
    QString path = name;
    if (const auto listed = findPort(ports, name); listed && !listed->systemLocation.isEmpty())
        path = listed->systemLocation;
    return QFileInfo(path).canonicalFilePath();
}

// A literal address is returned without a lookup. Otherwise fromName() blocks the caller until the
// lookup ends, and a failed one gives an empty list, which matches nothing.
QList<QHostAddress> addressesOf(const QString& host)
{
    const QHostAddress literal(host);
    if (!literal.isNull())
        return {literal};
    return QHostInfo::fromName(host).addresses();
}

} // namespace

std::optional<PortRecord> namedPortRecord(const QString& name, const QList<PortRecord>& ports)
{
    if (isNetworkPortName(name)) {
        const auto listed = findPort(ports, name);
        return listed ? *listed : networkPortRecord(name);
    }
    if (const auto listed = findPort(ports, name))
        return listed;
    // The name is not in the list here, so it is resolved as a file path, a relative one against
    // the current directory.
    const QString device = localDevice(name, ports);
    if (device.isEmpty())
        return std::nullopt;
    for (const PortRecord& port : ports) {
        if (isNetworkPortName(port.name) || localDevice(port.name, ports) != device)
            continue;
        // The copy keeps the adapter's details but takes the name as the user spelled it.
        PortRecord record = port;
        record.name = name;
        return record;
    }
    PortRecord record;
    record.name = name;
    record.systemLocation = device;
    return record;
}

bool leadToOnePort(const QString& a, const QString& b, const QList<PortRecord>& ports)
{
    if (QString::compare(a, b, kPortNameCase) == 0)
        return true;
    const bool networkA = isNetworkPortName(a);
    if (networkA != isNetworkPortName(b))
        return false;
    if (!networkA) {
        const QString device = localDevice(a, ports);
        // Two names that lead nowhere both give an empty path; without the emptiness test they
        // would pass for one port.
        return !device.isEmpty() && device == localDevice(b, ports);
    }
    const auto first = parseNetworkPort(a);
    const auto second = parseNetworkPort(b);
    if (!first || !second || first->port != second->port)
        return false;
    if (first->host.compare(second->host, Qt::CaseInsensitive) == 0)
        return true;
    const QList<QHostAddress> addresses = addressesOf(first->host);
    for (const QHostAddress& address : addressesOf(second->host))
        for (const QHostAddress& other : addresses)
            if (address.isEqual(other, QHostAddress::TolerantConversion))
                return true;
    return false;
}

} // namespace ktxqz
