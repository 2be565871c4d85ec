/*
 * Keeps two vectors in step by index: the options, which stay for the rack's lifetime, and the
 * running simulators, where a null slot means unplugged. All slots start null; applyControl()
 * brings every one to the wanted state through plug() and unplug(), and may be repeated with the
 * same text.
 */
#include "sim/keypad_rack.h"

#include <QList>
#include <QSet>

namespace ktxqz::sim {

namespace {

// An empty name means the feature is off and must stay empty. For keypad 2, "kp%n.mem" gives
// "kp2.mem" and "kp" gives "kp2".
QString numbered(const QString& name, int number)
{
    if (name.isEmpty())
        return name;
    const QString text = QString::number(number);
    return name.contains(QLatin1String("%n")) ? QString(name).replace(QLatin1String("%n"), text)
                                              : name + text;
}

} // namespace

SimulatorOptions numberedOptions(SimulatorOptions options, int number)
{
    options.linkPath = numbered(options.linkPath, number);
    options.memoryFile = numbered(options.memoryFile, number);
    options.logFile = numbered(options.logFile, number);
    return options;
}

// The slots are sized from m_options, which is declared first and so already filled; `keypads` has
// been moved from by then.
KeypadRack::KeypadRack(std::vector<SimulatorOptions> keypads)
    : m_options(std::move(keypads)), m_keypads(m_options.size())
{
}

bool KeypadRack::plug(int index, QString* error)
{
    auto& slot = m_keypads.at(std::size_t(index));
    if (slot)
        return true;
    // Built outside the slot, so a failed start leaves it null and a later plug() can try again.
    // The options are copied, so request numbers and faults start afresh.
    auto keypad = std::make_unique<KeypadSimulator>(m_options.at(std::size_t(index)));
    if (!keypad->start(error))
        return false;
    slot = std::move(keypad);
    return true;
}

void KeypadRack::unplug(int index)
{
    // The simulator's end closes the terminal (the far end sees a hang-up) and removes the link.
    m_keypads.at(std::size_t(index)).reset();
}

QString KeypadRack::portName(int index) const
{
    const QString& link = m_options.at(std::size_t(index)).linkPath;
    if (!link.isEmpty())
        return link;
    const KeypadSimulator* keypad = this->keypad(index);
    return keypad ? keypad->portPath() : QString();
}

bool KeypadRack::applyControl(const QByteArray& text, QString* error)
{
    QSet<int> unplugged;
    for (const QByteArray& word : text.simplified().split(' ')) {
        bool ok = false;
        const int number = word.toInt(&ok);
        if (ok && number >= 1 && number <= count())
            unplugged.insert(number - 1);
    }
    // plug() stands before the && so that one failure doesn't keep the remaining keypads from
    // being plugged in.
    bool plugged = true;
    for (int i = 0; i < count(); ++i) {
        if (unplugged.contains(i))
            unplug(i);
        else
            plugged = plug(i, error) && plugged;
    }
    return plugged;
}

} // namespace ktxqz::sim
