/*
 * Finds keypads on the watched ports and deals out values rows to them. A poll takes a fresh port
 * list, drops the entries of ports that went, probes the ports whose entry allows it and stores
 * the outcome under the port's name. That entry keeps a keypad from being reported twice: the port
 * stays taken until markDone, then done until a poll finds it gone. The row queue shares no state
 * with this and tracks just which rows are used.
 */
#include "production/watch.h"

#include "ports/port_names.h"

namespace ktxqz::production {

namespace {

// How long a port that did not answer as a keypad is left before it is asked again, in ms: a
// keypad just plugged in may still be powering up.
constexpr qint64 kAskAgainAfter = 1000;

} // namespace

PortWatch::PortWatch(PortSource source, QStringList only, bool askBuiltIn)
    : m_source(std::move(source)), m_only(std::move(only)), m_askBuiltIn(askBuiltIn)
{
}

QList<PortRecord> PortWatch::watched(const QList<PortRecord>& listed) const
{
    if (m_only.isEmpty())
        return listed;
    QList<PortRecord> named;
    for (const QString& name : m_only)
        if (const auto record = namedPortRecord(name, listed))
            named << *record;
    return named;
}

QStringList PortWatch::missingNamedPorts() const
{
    const QList<PortRecord> listed = m_source ? m_source() : QList<PortRecord>();
    QStringList missing;
    for (const QString& name : m_only)
        if (!namedPortRecord(name, listed))
            missing << name;
    return missing;
}

QList<ProbeAnswer> PortWatch::poll()
{
    const QList<PortRecord> listed = m_source ? m_source() : QList<PortRecord>();
    const QList<PortRecord> ports = watched(listed);
    // Gone from the list: unplugged. A port still being programmed stays taken; its worker
    // finds the port gone and says so.
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        if (it.value().state != PortState::Taken && !findPort(ports, it.key()))
            it = m_seen.erase(it);
        else
            ++it;
    }
    // Ports named by the caller are asked as they are, without the selection portsToAsk makes.
    const QList<PortRecord> asked =
        m_only.isEmpty() ? portsToAsk(ports, m_askBuiltIn).asked : ports;
    QList<ProbeAnswer> found;
    for (const PortRecord& port : asked) {
        const auto seen = m_seen.constFind(port.name);
        // The timer is read only for a NoKeypad entry, since one made by markTaken never started
        // it. A port that missed 400 ms ago is skipped; at 1000 ms it is asked again.
        if (seen != m_seen.constEnd() &&
            (seen->state != PortState::NoKeypad || seen->since.elapsed() < kAskAgainAfter))
            continue;
        const ProbeAnswer answer = probePort(port, listed);
        Seen& entry = m_seen[port.name];
        entry.since.start();
        if (answer.outcome == ProbeOutcome::Keypad) {
            entry.state = PortState::Taken;
            found << answer;
        } else {
            entry.state = PortState::NoKeypad;
        }
    }
    return found;
}

void PortWatch::markTaken(const QString& port)
{
    m_seen[port].state = PortState::Taken;
}

void PortWatch::markDone(const QString& port)
{
    // Looked up without inserting, so an unknown name leaves no Done entry that would block its
    // port.
    const auto it = m_seen.find(port);
    if (it != m_seen.end())
        it->state = PortState::Done;
}

RowQueue::RowQueue(const ValuesTable* table)
    : m_table(table), m_taken(table ? table->rows.size() : 0, false)
{
}

std::optional<const ValuesRow*> RowQueue::take(const QString& port)
{
    if (!m_table)
        return nullptr;
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < m_taken.size() && chosen < 0; ++i)
        if (!m_taken.at(i) && m_table->rows.at(i).port.compare(port, kPortNameCase) == 0 &&
            !port.isEmpty())
            chosen = i;
    // With one row for COM3 and one naming no port, COM4 gets the second; COM5 then gets nothing,
    // though the COM3 row is still free.
    for (qsizetype i = 0; i < m_taken.size() && chosen < 0; ++i)
        if (!m_taken.at(i) && m_table->rows.at(i).port.isEmpty())
            chosen = i;
    if (chosen < 0)
        return std::nullopt;
    m_taken[chosen] = true;
    // Points into the caller's table, which must outlive the queue with its rows unchanged.
    return &m_table->rows.at(chosen);
}

bool RowQueue::exhausted() const
{
    // A table without rows is exhausted from the start.
    return m_table && !m_taken.contains(false);
}

} // namespace ktxqz::production
