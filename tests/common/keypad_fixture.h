// A keypad simulator on a pseudo-terminal, the real serial line to it, a headless settings
// model and a transaction view that records what it was shown: everything a link test needs
// to run a transaction end to end through QSerialPort.
#pragma once

#include "link/framing.h"
#include "link/serial_port_line.h"
#include "link/transaction_view.h"
#include "model/fields.h"
#include "model/settings_model.h"
#include "sim/keypad_simulator.h"

#include <QtTest>
#include <memory>

class RecordingView final : public ktxqz::TransactionView {
public:
    bool refuseFocus = false;

    int position = 0;
    int maximum = 100;
    QString series = QStringLiteral("xx");
    QList<int> positions; // every position set, in order
    bool waiting = false;
    int waits = 0;             // how often the wait cursor was put up
    bool waitingAtStep = true; // the wait cursor was up at every progress step after the first
    QList<ktxqz::KeypadButton> focused;

    int progressPosition() const override { return position; }
    void setProgressPosition(int p) override
    {
        position = p;
        positions << p;
    }
    int progressMaximum() const override { return maximum; }
    void setProgressMaximum(int m) override { maximum = m; }
    void repaintProgress() override { waitingAtStep = waitingAtStep && waiting; }
    void setSeriesText(const QString& text) override { series = text; }
    void repaintSeries() override {}
    void setWaitCursor(bool on) override
    {
        waiting = on;
        waits += on ? 1 : 0;
    }
    bool focusButton(ktxqz::KeypadButton button) override
    {
        focused << button;
        return !refuseFocus;
    }
};

struct KeypadFixture {
    std::unique_ptr<ktxqz::sim::KeypadSimulator> simulator;
    ktxqz::SerialPortLine line;
    ktxqz::HeadlessControls controls;
    ktxqz::SettingsModel model{controls};
    RecordingView view;
    bool undocumented = false; // whether a send writes the undocumented locations

    // Starts a simulator with the faults written as in its --fault option.
    bool start(const QStringList& faults = {}, ktxqz::sim::SimulatorOptions options = {})
    {
        for (const QString& text : faults) {
            QString error;
            const auto fault = ktxqz::sim::parseFault(text, &error);
            if (!fault) {
                qWarning("%s", qPrintable(error));
                return false;
            }
            options.faults.push_back(*fault);
        }
        simulator = std::make_unique<ktxqz::sim::KeypadSimulator>(options);
        QString error;
        if (!simulator->start(&error)) {
            qWarning("simulator: %s", qPrintable(error));
            return false;
        }
        line.setPortName(simulator->portPath());
        return true;
    }

    QString path() const { return simulator->portPath(); }
};

// The bytes of `text` framed as the tool frames them.
inline QByteArray framedText(const QByteArray& text)
{
    QByteArray out;
    for (char c : text)
        out += static_cast<char>(ktxqz::withOddParity(static_cast<std::uint8_t>(c)));
    return out;
}

// The locations a keypad of revision "a" has, in ascending order.
inline QList<int> presentLocations()
{
    QList<int> locations;
    for (int i = 0; i < ktxqz::kMemorySize; ++i)
        if (ktxqz::IsLocationPresent(i, 'a'))
            locations << i;
    return locations;
}

// Two memory patterns that differ from each other and from the factory defaults.
inline ktxqz::Image keypadPattern()
{
    ktxqz::Image image{};
    for (int i = 0; i < ktxqz::kMemorySize; ++i)
        image[std::size_t(i)] = std::uint8_t(i * 7 + 3);
    return image;
}

inline ktxqz::Image windowPattern()
{
    ktxqz::Image image{};
    for (int i = 0; i < ktxqz::kMemorySize; ++i)
        image[std::size_t(i)] = std::uint8_t(i * 11 + 5);
    return image;
}
