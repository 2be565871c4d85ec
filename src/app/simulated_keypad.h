// The simulated keypad of Keypad > Use Simulated Keypad and --demo: the project's simulator
// (ktx-qz-sim) started as a child process on a pseudo-terminal of its own, so that a newcomer
// without a keypad can try every command. It is stopped, by the process id it was started
// with, when this object goes (the window closes), and ends by itself when the window's
// process ends in any other way (killed by a signal, crashed).
#pragma once

#include "app/child_tie.h"

#include <QProcess>
#include <QString>

namespace ktxqz {

class SimulatedKeypad final {
public:
    // `program` is the simulator's executable.
    explicit SimulatedKeypad(QString program);
    ~SimulatedKeypad();
    SimulatedKeypad(const SimulatedKeypad&) = delete;
    SimulatedKeypad& operator=(const SimulatedKeypad&) = delete;

    // Starts the simulator and waits, up to kStartMilliseconds, for the pseudo-terminal it
    // prints. True when it runs; otherwise `error` says why and nothing is left running.
    bool start(QString* error);
    bool running() const;
    // The simulated keypad's port (a pseudo-terminal path), empty when it does not run.
    QString port() const { return m_port; }
    // The process id of the simulator started, 0 when none runs.
    qint64 processId() const;
    // Ends the simulator started (SIGTERM to its process id; killed if it has not ended after
    // kStopMilliseconds). Nothing when none runs.
    void stop();

    static QString defaultProgram(const QString& executableFolder);

private:
    static constexpr int kStartMilliseconds = 5000;
    static constexpr int kStopMilliseconds = 3000;

    QString m_program;
    ChildTie m_tie; // outlives the process below
    QProcess m_process;
    QString m_port;
};

} // namespace ktxqz
