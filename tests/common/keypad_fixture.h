// A keypad simulator on a pseudo-terminal, the real serial line to it, a headless settings
// model and a transaction progress that records what it was told: everything a link test needs
// to run a transaction end to end through QSerialPort.
#pragma once

#include "link/framing.h"
#include "link/serial_port_line.h"
#include "link/transactions.h"
#include "model/fields.h"
#include "model/settings_model.h"
#include "sim/keypad_simulator.h"

#include <QtTest>
#include <memory>

// A transaction's progress, recorded: every position, the maximum, the moments the port opened
// and closed, and the getrev answer, which it keeps in the model and shows as the window's
// series box does.
class RecordingProgress final : public ktxqz::TransactionProgress {
public:
    RecordingProgress(ktxqz::SerialLine& line, ktxqz::SettingsModel& model)
        : m_line(line), m_model(model)
    {
    }

    bool refuseStart = false; // portOpened() gives the transaction up

    int maximum = 100;
    QList<int> positions;                  // every position set, in order
    int opened = 0;                        // how often the port opened
    int closed = 0;                        // how often it closed again
    int constantAtOpen = 0;                // the line's read constant as the port opened
    bool openAtEveryStep = true;           // the port was open at every step after the first
    bool closedWhenSaid = true;            // the line was closed each time portClosed() was called
    QString series = QStringLiteral("xx"); // the series box: "1a", or empty after a failure
    QList<ktxqz::LinkError> answers;       // the getrev answers, in order

    void setMaximum(int m) override { maximum = m; }
    void setPosition(int p) override
    {
        positions << p;
        if (p > 0)
            openAtEveryStep = openAtEveryStep && m_line.connected();
    }
    bool portOpened() override
    {
        ++opened;
        constantAtOpen = m_line.readTotalConstant();
        return !refuseStart;
    }
    void keypadAnswered(const ktxqz::GetrevReply& reply) override
    {
        answers << reply.code;
        ktxqz::storeSeriesRevision(reply, m_model);
        series = reply.code == ktxqz::LinkError::None ? m_model.seriesText() : QString();
    }
    void portClosed() override
    {
        ++closed;
        closedWhenSaid = closedWhenSaid && !m_line.connected();
    }

private:
    ktxqz::SerialLine& m_line;
    ktxqz::SettingsModel& m_model;
};

struct KeypadFixture {
    std::unique_ptr<ktxqz::sim::KeypadSimulator> simulator;
    ktxqz::SerialPortLine line;
    ktxqz::HeadlessControls controls;
    ktxqz::SettingsModel model{controls};
    RecordingProgress view{line, model};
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
