// Watch mode: keypads are programmed as they are plugged in. Each look at the port list (the
// hot-plug detection the window's port list uses: the list of the system's ports and
// KTXQZ_PORTS, looked at again and again) notes the ports that went and asks the new ones for
// a keypad. A port whose keypad was programmed is not asked again until it has gone from the
// list: a keypad is programmed once, and a new keypad on that port is never taken for it.
#pragma once

#include "ports/port_probe.h"
#include "ports/port_records.h"
#include "production/values_csv.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ktxqz::production {

class PortWatch {
public:
    // Watches the ports `source` lists that a search asks (USB adapters and KTXQZ_PORTS; every
    // port with `askBuiltIn`), or only those named in `only` when it is not empty, each found
    // by the device it leads to as a run on named ports opens it (namedPortRecord): a port is
    // there whenever its name leads to a device, listed or not, and is reported by that name.
    PortWatch(PortSource source, QStringList only, bool askBuiltIn);

    // The named ports (`only`) that lead nowhere now, in their order.
    QStringList missingNamedPorts() const;

    // One look: forgets the ports that went, asks the new ones (and, once a second, those that
    // did not answer as a keypad) and returns the keypads found, in the order asked. A keypad
    // returned is taken: its port is not asked again until markDone() and then until it goes.
    QList<ProbeAnswer> poll();
    // The keypad on `port` is done with; its port waits to be unplugged.
    void markDone(const QString& port);
    // The keypad on `port` is in hand already (written again on resume): not asked until
    // markDone().
    void markTaken(const QString& port);

private:
    // The ports watched now: of the list, or those named.
    QList<PortRecord> watched(const QList<PortRecord>& listed) const;

    enum class PortState { Taken, Done, NoKeypad };
    struct Seen {
        PortState state = PortState::NoKeypad;
        QElapsedTimer since; // NoKeypad: when it was last asked
    };

    PortSource m_source;
    QStringList m_only;
    bool m_askBuiltIn = false;
    QHash<QString, Seen> m_seen;
};

// The rows of a values CSV in the order keypads are found: a row that names a port goes to the
// first keypad found there, the others to keypads in turn. Without a CSV there is no end to
// the rows (each keypad gets the settings file alone).
class RowQueue {
public:
    explicit RowQueue(const ValuesTable* table);
    // The row for a keypad found on `port`, and takes it; nothing when the rows are used up.
    std::optional<const ValuesRow*> take(const QString& port);
    // Every row has been taken.
    bool exhausted() const;

private:
    const ValuesTable* m_table = nullptr;
    QList<bool> m_taken;
};

} // namespace ktxqz::production
