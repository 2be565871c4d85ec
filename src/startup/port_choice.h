// Which serial port the window starts with: the one remembered from the last run when it is
// still there, otherwise the first one the system lists.
#pragma once

#include <QString>
#include <QStringList>

namespace ktxqz {

// The names of the serial ports the system lists (COM1, ttyUSB0 ...), unsorted.
QStringList systemPortNames();

// Port names sorted as text without regard to case, so COM10 comes before COM2.
QStringList sortPortNames(QStringList names);

struct PortChoice {
    QString port;   // the port the next transaction opens; empty when there is none
    int index = -1; // the list item selected; -1 when the list is empty
};

// Whether the platform tells port names apart by letter case: Windows does not (COM3 and com3
// are one port), Unix systems do (ttyS0 and ttys0 are two devices).
#ifdef Q_OS_WIN
inline constexpr Qt::CaseSensitivity kPortNameCase = Qt::CaseInsensitive;
#else
inline constexpr Qt::CaseSensitivity kPortNameCase = Qt::CaseSensitive;
#endif

// `ports` in list order. A saved name matching an item without regard to case selects that
// item. Where port names ignore case the saved spelling is kept as the port; where they do
// not, the item's own name is the port, so the port opened is the one the list shows.
PortChoice choosePort(const QStringList& ports, const QString& saved,
                      Qt::CaseSensitivity portNames = kPortNameCase);

// Where the chosen port is remembered between runs.
class PortMemory {
public:
    virtual ~PortMemory() = default;
    virtual QString load() = 0; // empty when nothing is remembered
    virtual void save(const QString& port) = 0;
};

// Remembers the port in the user's native settings, organisation "Vantrel", application
// "KTX-QZ", value "ComPort". Failures are silent: the port is simply not remembered.
class NativePortMemory final : public PortMemory {
public:
    QString load() override;
    void save(const QString& port) override;
};

} // namespace ktxqz
