/*
 * Sorts the port names, picks the one to start with and remembers it between runs. choosePort
 * works only on what it is given, while NativePortMemory opens the native settings anew in each
 * call and keeps no state. When they do not open, loads give empty values and saves do nothing.
 */
#include "startup/port_choice.h"

#include "startup/native_settings.h"

#include <algorithm>

namespace ktxqz {

QStringList sortPortNames(QStringList names)
{
    // Stable, so names that portNameLess ranks equal keep the order they came in.
    std::stable_sort(names.begin(), names.end(), portNameLess);
    return names;
}

PortChoice choosePort(const QStringList& ports, const QString& saved, Qt::CaseSensitivity portNames)
{
    if (ports.isEmpty())
        return {};
    // The first match wins: with COM1 and COM3 listed, a saved "com3" gives index 1.
    for (qsizetype i = 0; i < ports.size(); ++i)
        if (QString::compare(ports.at(i), saved, Qt::CaseInsensitive) == 0)
            // Where names differ by case only (ttyS0 and ttys0 on Unix), the saved spelling
            // would open another device than the one the list shows selected.
            return {portNames == Qt::CaseInsensitive ? saved : ports.at(i), static_cast<int>(i)};
    return {ports.first(), 0};
}

namespace {

constexpr char kPortValue[] = "ComPort";
constexpr char kNetworkPortsValue[] = "NetworkPorts";

} // namespace

QString NativePortMemory::load()
{
    const auto settings = openNativeSettings();
    const QVariant value = settings ? settings->value(kPortValue) : QVariant();
    return value.canConvert<QString>() ? value.toString() : QString();
}

void NativePortMemory::save(const QString& port)
{
    if (const auto settings = openNativeSettings())
        settings->setValue(kPortValue, port);
}

QStringList NativePortMemory::loadNetworkPorts()
{
    const auto settings = openNativeSettings();
    return settings ? settings->value(kNetworkPortsValue).toStringList() : QStringList();
}

void NativePortMemory::saveNetworkPorts(const QStringList& ports)
{
    if (const auto settings = openNativeSettings())
        settings->setValue(kNetworkPortsValue, ports);
}

} // namespace ktxqz
