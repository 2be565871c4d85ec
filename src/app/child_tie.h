// A child process that ends with this one, however this one ends: closed, crashed or killed by
// a signal (TERM, HUP, even KILL), which runs none of this process's own clean-up. Without it
// a simulator started by the window would live on, re-parented, holding its pseudo-terminal.
// Each platform has its own means, in its own file: on Linux the child asks for a signal when
// its parent dies (child_tie_unix.cpp), on Windows the child goes into a job object that ends
// its processes when the job's last handle, held here, closes (child_tie_win.cpp).
#pragma once

#include <memory>

class QProcess;

namespace ktxqz {

class ChildTie final {
public:
    ChildTie();
    ~ChildTie();
    ChildTie(const ChildTie&) = delete;
    ChildTie& operator=(const ChildTie&) = delete;

    // Before `process` starts: what the child must do itself.
    void prepare(QProcess& process);
    // Once `process` has started: what this process must do for it.
    void started(QProcess& process);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle; // the platform's own, where it needs one
};

} // namespace ktxqz
