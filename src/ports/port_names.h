// The ports a user names: the port a name leads to, whatever its spelling, and whether two
// names lead to one port. A name is compared by the device it leads to, not as text, so a link,
// a path spelled another way or a host named another way is known for the port it is.
#pragma once

#include "ports/port_records.h"

#include <QList>
#include <QString>
#include <optional>

namespace ktxqz {

// The port `name` leads to, as a list of named ports shows it: `name` itself with what
// `ports` knows of the device it leads to. A network name is always there; a local name is
// there when it names a port of `ports` or leads to the same device as one (its links
// followed: "/dev/ttyUSB0" or a /dev/serial/by-id/ link for the system's "ttyUSB0", "/tmp//q1"
// for the extra port "/tmp/q1"), or when it leads to a file at all (a pseudo-terminal the list
// does not name). Nothing when it leads nowhere now.
std::optional<PortRecord> namedPortRecord(const QString& name, const QList<PortRecord>& ports);

// Whether `a` and `b` lead to one port: the same name, the same device (links followed; a
// name of `ports` by its system location), or network ports at the same TCP port of one host
// (host names are looked up, and compared by their addresses, only when the TCP ports match
// and the names differ).
bool leadToOnePort(const QString& a, const QString& b, const QList<PortRecord>& ports);

} // namespace ktxqz
