// The serial ports the tool offers: what the system knows of each (its adapter's description,
// maker, serial number, USB vendor and product id), the extra ports named in KTXQZ_PORTS, the
// list in the window's order, the order a search for the keypad asks them in, and the texts
// that name them. The listing and the orders are pure functions over records, so every rule is
// tested on a table of made-up ports.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ktxqz {

// Whether the platform tells port names apart by letter case: Windows does not (COM3 and com3
// are one port), Unix systems do (ttyS0 and ttys0 are two devices).
#ifdef Q_OS_WIN
inline constexpr Qt::CaseSensitivity kPortNameCase = Qt::CaseInsensitive;
#else
inline constexpr Qt::CaseSensitivity kPortNameCase = Qt::CaseSensitive;
#endif

// The environment variable that adds ports the system does not list: paths separated as PATH
// separates them (":" on Unix, ";" on Windows).
inline constexpr char kExtraPortsVariable[] = "KTXQZ_PORTS";

struct PortRecord {
    QString name;           // what the list shows, the port memory keeps and the line opens
    QString systemLocation; // the device: /dev/ttyUSB0, \\.\COM3, or an extra port's path
    QString description;    // the adapter as it calls itself: "FT232R USB UART"
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId; // USB ids, when the port sits on a USB adapter
    std::optional<quint16> productId;
    bool extra = false;  // named in KTXQZ_PORTS, not listed by the system
    int extraOrder = -1; // an extra port's place in KTXQZ_PORTS, from 0

    friend bool operator==(const PortRecord&, const PortRecord&) = default;
};

// Where the port list comes from: the system and KTXQZ_PORTS in the tool, a table in tests.
using PortSource = std::function<QList<PortRecord>()>;

// The order of the port names in every list the tool shows: as text without regard to case,
// so COM10 comes before COM2; names that compare equal keep the order they came in.
bool portNameLess(const QString& a, const QString& b);
// `ports` in the order of portNameLess.
QList<PortRecord> sortPorts(QList<PortRecord> ports);
// The ports' names, in their order.
QStringList namesOf(const QList<PortRecord>& ports);

// The ports the system lists, as it lists them.
QList<PortRecord> systemPortRecords();
// The paths in a KTXQZ_PORTS value, in its order; empty entries are skipped. Network ports
// (rfc2217://HOST:PORT, socket://HOST:PORT) are entries too, their own colons kept.
QStringList extraPortPaths(const QString& value, QChar separator);
// A record for a network port (rfc2217://HOST:PORT, socket://HOST:PORT): its name is its
// system location, its adapter "network", so the list shows "rfc2217://door-12:4001 — network".
PortRecord networkPortRecord(const QString& name);
// Records for the extra ports that are there now (a network port is always kept): each named by its
// path as given, its system location the file it leads to (so a link to a listed device is known
// for that device), its extraOrder its place in `paths`. A path that leads nowhere is no port there
// now: it is left out, so that it is not offered, not named among the ports there now, and, when it
// goes while the window is open, shown as gone like any other port.
QList<PortRecord> extraPortRecords(const QStringList& paths);

// The list the window and the command-line tool show: the system's ports and the extra ones,
// each once, in the order of portNameLess. A port named twice (by name, in the platform's
// letter case, or by the device it leads to) keeps its first record, the system's before an
// extra one.
QList<PortRecord> listPorts(const QList<PortRecord>& system, const QList<PortRecord>& extras);

// The ports of the system and of KTXQZ_PORTS, as listPorts() gives them.
QList<PortRecord> availablePorts();

// The order a search for the keypad asks the ports in, most likely first: the ports named in
// KTXQZ_PORTS (put there for the purpose) in the order given there, then USB adapters, then
// ports whose adapter the system describes otherwise, then the bare built-in ports; within the
// last three, the list's order.
QList<PortRecord> probeOrder(const QList<PortRecord>& ports);

// The ports a search asks, and the ones it leaves alone.
struct ProbePlan {
    QList<PortRecord> asked;    // in probeOrder()
    QList<PortRecord> notAsked; // in probeOrder()
};

// Which of `ports` a search asks. Only USB adapters and the ports of KTXQZ_PORTS unless
// `askBuiltIn`: a built-in port may be the machine's serial console or a modem, and the request
// written to it is not for them to read. With `askBuiltIn`, every port.
ProbePlan portsToAsk(const QList<PortRecord>& ports, bool askBuiltIn);

// The record named `name` in `ports` (compared in the platform's letter case), if any.
std::optional<PortRecord> findPort(const QList<PortRecord>& ports, const QString& name);

// What the system knows of the port's adapter: "FT232R USB UART (0403:6001)"; empty when
// it knows nothing.
QString adapterText(const PortRecord& port);
// The adapter of `port` (a name or a system location) as `adapterText` says it from `ports`;
// empty when the list does not have it or the system knows nothing.
QString adapterOfPort(const QList<PortRecord>& ports, const QString& port);
// A list item: the name and, when known, the adapter: "ttyUSB0 — FT232R USB UART (0403:6001)".
QString portLabel(const PortRecord& port);

// The ports as a JSON array of objects with the keys name, system_location, description,
// manufacturer, serial_number, vendor_id and product_id (four hexadecimal digits, or null), and
// extra; indented, ending in a line feed.
QByteArray portsJson(const QList<PortRecord>& ports);

} // namespace ktxqz
