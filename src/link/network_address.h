// The port names that lead to a serial device server over TCP: rfc2217://HOST:PORT (telnet
// with the COM-PORT-OPTION of RFC 2217, the server sets the line) and socket://HOST:PORT (raw
// bytes, the server's line already set for the keypad). HOST is a name, an IPv4 address or an
// IPv6 address in brackets.
#pragma once

#include <QString>
#include <optional>

namespace ktxqz {

enum class NetworkScheme { Rfc2217, Raw };

struct NetworkAddress {
    NetworkScheme scheme = NetworkScheme::Raw;
    QString host; // without brackets
    quint16 port = 0;
};

// Whether `name` is meant as a network port: it starts with rfc2217:// or socket:// (in any
// letter case), well formed or not.
bool isNetworkPortName(const QString& name);

// The address in `name`, or nothing with the reason in `error` when it is not a well-formed
// network port name.
std::optional<NetworkAddress> parseNetworkPort(const QString& name, QString* error = nullptr);

// The name written back from its parts: "rfc2217://door-12:4001", "socket://[::1]:4000".
QString networkPortName(const NetworkAddress& address);

} // namespace ktxqz
