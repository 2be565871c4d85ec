/*
 * Gathers port records from the system and from KTXQZ_PORTS, merges them into one sorted list,
 * ranks that list for a search, and words it as text or JSON. availablePorts() runs the gathering
 * chain: the variable is split into paths, the paths become records, and listPorts() joins them to
 * the system's. probeOrder() and portsToAsk() then work on copies of such a list. No state is
 * shared; each call that needs the system or the file system asks it afresh.
 */
#include "ports/port_records.h"

#include "link/network_address.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>

namespace ktxqz {

namespace {

// Ranks up to kUsbAdapterRank are asked by default, and higher ones only when built-in ports are
// wanted. A new rank therefore also decides, by its side of that limit, whether its ports are
// written to unasked.
constexpr int kExtraPortRank = 0;
constexpr int kUsbAdapterRank = 1;

// How likely a port is to lead to the keypad; lower is asked first.
int probeRank(const PortRecord& port)
{
    // Named for the purpose: in KTXQZ_PORTS, or a network port the user added.
    if (port.extra || isNetworkPortName(port.name))
        return kExtraPortRank;
    // The vendor id alone marks a USB adapter; the product id is not needed for the rank.
    if (port.vendorId)
        return kUsbAdapterRank;
    if (!port.description.isEmpty() || !port.manufacturer.isEmpty())
        return 2;
    return 3;
}

QString hexId(quint16 id)
{
    // Padded with zeros to four digits: 0x403 gives "0403".
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

QJsonValue idValue(const std::optional<quint16>& id)
{
    return id ? QJsonValue(hexId(*id)) : QJsonValue(QJsonValue::Null);
}

bool samePort(const PortRecord& a, const PortRecord& b)
{
    if (QString::compare(a.name, b.name, kPortNameCase) == 0)
        return true;
    // Records without a location must not match on it, or all of them would merge into one port.
    return !a.systemLocation.isEmpty() &&
           QString::compare(a.systemLocation, b.systemLocation, kPortNameCase) == 0;
}

} // namespace

bool portNameLess(const QString& a, const QString& b)
{
    // Ignores case on every platform, unlike kPortNameCase. On Unix ttyS0 and ttys0 thus compare
    // equal for sorting but remain two ports.
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

QList<PortRecord> sortPorts(QList<PortRecord> ports)
{
    std::stable_sort(ports.begin(), ports.end(), [](const PortRecord& a, const PortRecord& b) {
        return portNameLess(a.name, b.name);
    });
    return ports;
}

QStringList namesOf(const QList<PortRecord>& ports)
{
    QStringList names;
    for (const PortRecord& port : ports)
        names << port.name;
    return names;
}

QList<PortRecord> systemPortRecords()
{
    QList<PortRecord> records;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortRecord record;
        record.name = info.portName();
        record.systemLocation = info.systemLocation();
        record.description = info.description();
        record.manufacturer = info.manufacturer();
        record.serialNumber = info.serialNumber();
        // Qt gives 0 for an id it does not have, so the check keeps an absent id from being shown
        // as 0000.
        if (info.hasVendorIdentifier())
            record.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            record.productId = info.productIdentifier();
        records << record;
    }
    return records;
}

QStringList extraPortPaths(const QString& value, QChar separator)
{
    // A network port's name holds colons of its own (rfc2217://door-12:4001), so where the
    // separator is a colon an entry that starts as one is taken up to the end of its port.
    static const QRegularExpression networkEntry(
        QStringLiteral(R"(\G(?:rfc2217|socket)://(?:\[[^\]]*\]|[^:\[]*)(?::[0-9]*)?)"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList paths;
    qsizetype at = 0;
    // `at` may equal the size, for an empty value or after a trailing separator. That last pass
    // finds an empty entry, adds nothing and moves `at` past the end.
    while (at <= value.size()) {
        qsizetype end = value.indexOf(separator, at);
        if (separator == u':') {
            const QRegularExpressionMatch match = networkEntry.match(value, at);
            if (match.hasMatch())
                end = value.indexOf(separator, at + match.capturedLength());
        }
        if (end < 0)
            end = value.size();
        if (end > at)
            paths << value.mid(at, end - at);
        at = end + 1;
    }
    return paths;
}

PortRecord networkPortRecord(const QString& name)
{
    PortRecord record;
    record.name = name;
    record.systemLocation = name;
    record.description = QStringLiteral("network");
    return record;
}

QList<PortRecord> extraPortRecords(const QStringList& paths)
{
    QList<PortRecord> records;
    // The place counts every path given, including those skipped below. If the first of two paths
    // leads nowhere, the second still gets extraOrder 1, so the numbers may have gaps.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString& path = paths.at(i);
        if (isNetworkPortName(path)) {
            // Whether a server answers there is known only once it is opened.
            PortRecord record = networkPortRecord(path);
            record.extra = true;
            record.extraOrder = int(i);
            records << record;
            continue;
        }
        // The file the path leads to, its links followed; none when nothing is there.
        const QString target = QFileInfo(path).canonicalFilePath();
        if (target.isEmpty())
            continue;
        PortRecord record;
        record.name = path;
        record.systemLocation = target;
        record.extra = true;
        record.extraOrder = int(i);
        records << record;
    }
    return records;
}

QList<PortRecord> listPorts(const QList<PortRecord>& system, const QList<PortRecord>& extras)
{
    QList<PortRecord> ports;
    // The system's list has to come first, because a record is added only when none already kept
    // is the same port. The extra path /dev/ttyUSB0 is dropped when the system lists ttyUSB0 at
    // that location.
    for (const QList<PortRecord>* from : {&system, &extras})
        for (const PortRecord& record : *from)
            if (std::none_of(ports.cbegin(), ports.cend(),
                             [&](const PortRecord& known) { return samePort(known, record); }))
                ports << record;
    return sortPorts(std::move(ports));
}

QList<PortRecord> availablePorts()
{
    // An unset variable reads as an empty string and so adds no ports.
    return listPorts(systemPortRecords(),
                     extraPortRecords(extraPortPaths(qEnvironmentVariable(kExtraPortsVariable),
                                                     QDir::listSeparator())));
}

QList<PortRecord> probeOrder(const QList<PortRecord>& ports)
{
    QList<PortRecord> order = ports;
    std::stable_sort(order.begin(), order.end(), [](const PortRecord& a, const PortRecord& b) {
        if (probeRank(a) != probeRank(b))
            return probeRank(a) < probeRank(b);
        // Whoever wrote KTXQZ_PORTS put the likeliest port first.
        return a.extra && b.extra && a.extraOrder < b.extraOrder;
    });
    return order;
}

ProbePlan portsToAsk(const QList<PortRecord>& ports, bool askBuiltIn)
{
    ProbePlan plan;
    for (const PortRecord& port : probeOrder(ports)) {
        // Each port goes into exactly one of the two lists. Without `askBuiltIn`, a ttyUSB0 with a
        // vendor id is asked, while a ttyS0 with no details has rank 3 and is left alone.
        if (askBuiltIn || probeRank(port) <= kUsbAdapterRank)
            plan.asked << port;
        else
            plan.notAsked << port;
    }
    return plan;
}

// Looks at names only, never at locations, and follows no links; a caller that wants the device
// behind a name has to resolve it itself. The first match is returned as a copy.
std::optional<PortRecord> findPort(const QList<PortRecord>& ports, const QString& name)
{
    for (const PortRecord& record : ports)
        if (QString::compare(record.name, name, kPortNameCase) == 0)
            return record;
    return std::nullopt;
}

QString adapterText(const PortRecord& port)
{
    QString text = port.description.isEmpty() ? port.manufacturer : port.description;
    // The ids are shown only when both are known. With neither description nor manufacturer they
    // stand alone, as "0403:6001", without brackets.
    if (port.vendorId && port.productId) {
        const QString ids = hexId(*port.vendorId) + u':' + hexId(*port.productId);
        text = text.isEmpty() ? ids : text + QStringLiteral(" (") + ids + u')';
    }
    // Only a last resort: an extra network port already has the description "network" and keeps
    // that.
    if (text.isEmpty() && port.extra)
        text = QStringLiteral("from ") + QLatin1String(kExtraPortsVariable);
    return text;
}

QString adapterOfPort(const QList<PortRecord>& ports, const QString& port)
{
    // A device's link (/dev/serial/by-id/...) names the same port as its target.
    const auto target = [](const QString& name) {
        const QString canonical = QFileInfo(name).canonicalFilePath();
        // Falling back to the name matters when nothing is there: two missing files would both
        // give an empty path and so look like one device.
        return canonical.isEmpty() ? name : canonical;
    };
    // The first record that matches decides. The plain comparisons come before the one that reads
    // the file system, so a listed name is found even when it is no path.
    for (const PortRecord& record : ports)
        if (record.name.compare(port, kPortNameCase) == 0 || record.systemLocation == port ||
            (!record.systemLocation.isEmpty() && target(record.systemLocation) == target(port)))
            return adapterText(record);
    return {};
}

QString portLabel(const PortRecord& port)
{
    const QString adapter = adapterText(port);
    return adapter.isEmpty() ? port.name : port.name + QStringLiteral(" \u2014 ") + adapter;
}

QByteArray portsJson(const QList<PortRecord>& ports)
{
    QJsonArray array;
    // QJsonObject keeps its keys sorted, so the output has them in alphabetical order, not in the
    // order written here. Unknown texts come out as empty strings, unknown ids as null, and an
    // empty list as an empty array.
    for (const PortRecord& port : ports)
        array.append(QJsonObject{
            {QStringLiteral("name"), port.name},
            {QStringLiteral("system_location"), port.systemLocation},
            {QStringLiteral("description"), port.description},
            {QStringLiteral("manufacturer"), port.manufacturer},
            {QStringLiteral("serial_number"), port.serialNumber},
            {QStringLiteral("vendor_id"), idValue(port.vendorId)},
            {QStringLiteral("product_id"), idValue(port.productId)},
            {QStringLiteral("extra"), port.extra},
        });
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace ktxqz
