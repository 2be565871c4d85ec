// Drops the user's input to one window: key presses, shortcuts, clicks, the wheel. A keypad
// transaction blocks the window, so what the user did meanwhile waits in the queue; the gate
// lets none of it start a second transaction or change a value once the first has ended.
#pragma once

#include <QObject>

class QWidget;

namespace ktxqz {

class InputGate final : public QObject {
public:
    enum class Until {
        Destroyed,    // closed until destroyed
        PressHandled, // closed to the mouse press being handled now; gone once it is
    };

    InputGate(QWidget* window, Until until);
    ~InputGate() override;
    InputGate(const InputGate&) = delete;
    InputGate& operator=(const InputGate&) = delete;

    // The user's input to the window among the events waiting now, dropped; the rest run.
    void dropQueuedInput();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isForWindow(QObject* watched) const;

    QWidget* m_window;
    Until m_until;
};

} // namespace ktxqz
