// Several simulated keypads at once, each on its own pseudo-terminal with its own link name and
// memory file, and each one "unplugged" (its terminal closed and its link removed, as when an
// adapter is pulled out: an open port sees the line hang up, a new open finds nothing) and
// "plugged" in again (a new terminal under the same link). A keypad plugged in again keeps
// its memory only through its memory file; without one it comes back as a new keypad at the
// factory defaults (or the memory it was given), as another keypad put on the same adapter.
#pragma once

#include "sim/keypad_simulator.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace ktxqz::sim {

// The options of keypad `number` (from 1): the link and memory file names with "%n" replaced by
// the number, or the number appended where they hold no "%n".
SimulatorOptions numberedOptions(SimulatorOptions options, int number);

class KeypadRack {
public:
    explicit KeypadRack(std::vector<SimulatorOptions> keypads);

    int count() const { return int(m_options.size()); }
    // Plugs keypad `index` (from 0) in: a new terminal, answering on a thread of its own.
    // Nothing when it is plugged in already.
    bool plug(int index, QString* error = nullptr);
    void unplug(int index);
    bool isPlugged(int index) const { return bool(m_keypads.at(std::size_t(index))); }
    // The keypad while it is plugged in; null otherwise.
    KeypadSimulator* keypad(int index) const { return m_keypads.at(std::size_t(index)).get(); }
    // What to open: the link when there is one, else the terminal (empty while unplugged).
    QString portName(int index) const;
    // A control file's text: the numbers (from 1) it lists are unplugged, the others plugged.
    // Words that are not such numbers are ignored. False when a plug failed.
    bool applyControl(const QByteArray& text, QString* error = nullptr);

private:
    std::vector<SimulatorOptions> m_options;
    std::vector<std::unique_ptr<KeypadSimulator>> m_keypads;
};

} // namespace ktxqz::sim
