// Made-up port records as the system lists them (a USB adapter, a built-in port, a port named
// in KTXQZ_PORTS), and a keypad simulator on a pseudo-terminal for the tests that open a port.
#pragma once

#include "ports/port_records.h"
#include "sim/keypad_simulator.h"

#include <QString>
#include <QStringList>
#include <memory>

inline ktxqz::PortRecord usb(const QString& name, const QString& description, quint16 vendor,
                             quint16 product)
{
    ktxqz::PortRecord r;
    r.name = name;
    r.systemLocation = QStringLiteral("/dev/") + name;
    r.description = description;
    r.manufacturer = QStringLiteral("FTDI");
    r.serialNumber = QStringLiteral("A10K2J3B");
    r.vendorId = vendor;
    r.productId = product;
    return r;
}

inline ktxqz::PortRecord builtIn(const QString& name, const QString& description = {})
{
    ktxqz::PortRecord r;
    r.name = name;
    r.systemLocation = QStringLiteral("/dev/") + name;
    r.description = description;
    return r;
}

inline ktxqz::PortRecord extra(const QString& path, const QString& location = {}, int order = -1)
{
    ktxqz::PortRecord r;
    r.name = path;
    r.systemLocation = location.isEmpty() ? path : location;
    r.extra = true;
    r.extraOrder = order;
    return r;
}

inline std::unique_ptr<ktxqz::sim::KeypadSimulator>
startKeypad(const QStringList& faults = {}, char series = '1', char revision = 'a')
{
    ktxqz::sim::SimulatorOptions options;
    options.series = series;
    options.revision = revision;
    for (const QString& text : faults)
        options.faults.push_back(*ktxqz::sim::parseFault(text));
    auto keypad = std::make_unique<ktxqz::sim::KeypadSimulator>(options);
    if (!keypad->start())
        return nullptr;
    return keypad;
}
