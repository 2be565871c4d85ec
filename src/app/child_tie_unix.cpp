// ChildTie on Unix systems: the child, between fork and exec, asks the kernel for SIGTERM when
// its parent ends (Linux's parent-death signal). The simulator ends on SIGTERM as on any end
// signal. A parent that ended before the request took effect is caught by its process id.
#include "app/child_tie.h"

#include <QProcess>
#include <csignal>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace ktxqz {

namespace {

#ifdef __linux__
// Runs in the child between fork and exec: only async-signal-safe calls.
void endWithParent(pid_t parent)
{
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent)
        ::_exit(127);
}
#else
// Other Unix systems have no parent-death signal; the window stops the child when it closes.
void endWithParent(pid_t) {}
#endif

} // namespace

struct ChildTie::Handle {};

ChildTie::ChildTie() = default;
ChildTie::~ChildTie() = default;

void ChildTie::prepare(QProcess& process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] { endWithParent(parent); });
}

void ChildTie::started(QProcess&) {}

} // namespace ktxqz
