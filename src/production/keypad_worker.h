// One keypad's worker: a thread of its own that makes its own line to the port, a settings
// model holding the keypad's values, and runs the guarded write on them, telling the run each
// step and location as it goes.
#pragma once

#include "production/program_run.h"

#include <QThread>
#include <memory>

namespace ktxqz::production {

class KeypadWorker {
public:
    // Starts the thread at once.
    KeypadWorker(ProgramRun& run, int index, KeypadJob job);
    ~KeypadWorker(); // waits for the thread
    KeypadWorker(const KeypadWorker&) = delete;
    KeypadWorker& operator=(const KeypadWorker&) = delete;

private:
    void work();

    ProgramRun& m_run;
    const int m_index;
    const KeypadJob m_job;
    // A QThread, not a bare thread: the serial port's notifiers need one Qt knows.
    std::unique_ptr<QThread> m_thread;
};

} // namespace ktxqz::production
