/*
 * Recognises, parses and rebuilds the names of serial ports reached over TCP. The prefix decides
 * whether a name is a network one at all; the parser then has QUrl split it and refuses whatever
 * goes beyond host and port. networkPortName turns a parsed address back into a name.
 */
#include "link/network_address.h"

#include <QHostAddress>
#include <QUrl>

namespace ktxqz {

namespace {

constexpr char kRfc2217Prefix[] = "rfc2217://";
constexpr char kRawPrefix[] = "socket://";

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

bool isNetworkPortName(const QString& name)
{
    return name.startsWith(QLatin1String(kRfc2217Prefix), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String(kRawPrefix), Qt::CaseInsensitive);
}

std::optional<NetworkAddress> parseNetworkPort(const QString& name, QString* error)
{
    if (!isNetworkPortName(name)) {
        fail(error, QStringLiteral("not rfc2217://HOST:PORT or socket://HOST:PORT"));
        return std::nullopt;
    }
    NetworkAddress address;
    address.scheme = name.startsWith(QLatin1String(kRfc2217Prefix), Qt::CaseInsensitive)
                         ? NetworkScheme::Rfc2217
                         : NetworkScheme::Raw;
    const QUrl url(name, QUrl::StrictMode);
    const bool bare = url.isValid() && url.userInfo().isEmpty() &&
                      (url.path().isEmpty() || url.path() == u"/") && !url.hasQuery() &&
                      !url.hasFragment();
    if (!bare || url.host().isEmpty()) {
        fail(error, QStringLiteral("give it as %1HOST:PORT")
                        .arg(QLatin1String(address.scheme == NetworkScheme::Rfc2217 ? kRfc2217Prefix
                                                                                    : kRawPrefix)));
        return std::nullopt;
    }
    // QUrl gives -1 when the name has no port, so the lower bound catches a missing port as well
    // as 0.
    if (url.port() < 1 || url.port() > 65535) {
        fail(error, QStringLiteral("the TCP port is missing or not 1 to 65535"));
        return std::nullopt;
    }
    address.host = url.host(QUrl::FullyDecoded);
    address.port = static_cast<quint16>(url.port());
    return address;
}

QString networkPortName(const NetworkAddress& address)
{
    // An IPv6 host contains colons itself, so it goes in brackets to keep the port distinct: "::1"
    // with port 4000 becomes "[::1]:4000".
    const QString host = address.host.contains(u':') ? u'[' + address.host + u']' : address.host;
    return QStringLiteral("%1%2:%3")
        .arg(QLatin1String(address.scheme == NetworkScheme::Rfc2217 ? kRfc2217Prefix : kRawPrefix),
             host)
        .arg(address.port);
}

} // namespace ktxqz
