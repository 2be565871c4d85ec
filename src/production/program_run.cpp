/*
 * Holds the state of a run while each keypad's thread reports through update() and other threads
 * read copies of it. m_mutex guards what changes, except m_workers, which add() and the destructor
 * touch without it, so both belong to one thread. Each change raises m_changes and then wakes the
 * waiters. An index from add() stays good for the run's life, since no status is taken out.
 */
#include "production/program_run.h"

#include "production/keypad_worker.h"

#include <chrono>

namespace ktxqz::production {

QString stepText(WriteStep step)
{
    switch (step) {
    case WriteStep::Backup:
        return QStringLiteral("backup");
    case WriteStep::Write:
        return QStringLiteral("send");
    case WriteStep::ReadBack:
        break;
    }
    return QStringLiteral("verify");
}

QString stateText(const KeypadStatus& status)
{
    switch (status.state) {
    case KeypadState::Waiting:
        return QStringLiteral("waiting");
    case KeypadState::BackingUp:
        return status.due > 0 ? QStringLiteral("backing up %1/%2").arg(status.done).arg(status.due)
                              : QStringLiteral("backing up");
    case KeypadState::Sending:
        return status.due > 0 ? QStringLiteral("sending %1/%2").arg(status.done).arg(status.due)
                              : QStringLiteral("sending");
    case KeypadState::Verifying:
        return status.due > 0 ? QStringLiteral("verifying %1/%2").arg(status.done).arg(status.due)
                              : QStringLiteral("verifying");
    case KeypadState::Passed:
        return QStringLiteral("passed");
    case KeypadState::Failed:
        break;
    }
    return QStringLiteral("failed: ") + status.error;
}

ProgramRun::ProgramRun(RunSettings settings) : m_settings(std::move(settings)) {}

ProgramRun::~ProgramRun()
{
    // The workers hold a reference to this run, so they must end while its lock and statuses still
    // exist. The stop comes first, or the joins could wait for whole writes.
    requestStop();
    m_workers.clear(); // each joins its thread
}

int ProgramRun::add(KeypadJob job)
{
    int index = 0;
    bool start = true;
    {
        std::lock_guard lock(m_mutex);
        index = int(m_statuses.size());
        KeypadStatus status;
        status.job = job;
        status.step = m_settings.backup ? WriteStep::Backup : WriteStep::Write;
        if (m_stop || (m_settings.failFast && m_failed)) {
            // Accounted for all the same: the report names every keypad the run was given.
            start = false;
            status.state = KeypadState::Failed;
            status.failure = m_stop ? FailureKind::Interrupted : FailureKind::NotStarted;
            status.holds = QStringLiteral("its old values");
            status.error = m_stop ? QStringLiteral("not started: the run was stopped")
                                  : QStringLiteral("not started: another keypad failed "
                                                   "(fail-fast)");
            status.finishedAt = QDateTime::currentDateTimeUtc();
        }
        m_statuses.push_back(status);
        m_reported.push_back(false);
        if (!start)
            noteFinishedLocked(index);
        ++m_changes;
    }
    m_changed.notify_all();
    // Only now, with the status in the list, because update() indexes m_statuses without a bounds
    // check.
    if (start)
        m_workers.push_back(std::make_unique<KeypadWorker>(*this, index, std::move(job)));
    return index;
}

void ProgramRun::requestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        ++m_changes;
    }
    m_changed.notify_all();
}

bool ProgramRun::stopRequested() const
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

// A stop holds in every phase, fail-fast only before the write. When keypad 0 fails, keypad 1 in
// its write gets false from mustStop(true) and carries on, while keypad 2 in its backup gets true
// from mustStop(false).
bool ProgramRun::mustStop(bool writing) const
{
    std::lock_guard lock(m_mutex);
    return m_stop || (!writing && m_settings.failFast && m_failed);
}

QList<KeypadStatus> ProgramRun::statuses() const
{
    std::lock_guard lock(m_mutex);
    return QList<KeypadStatus>(m_statuses.begin(), m_statuses.end());
}

KeypadStatus ProgramRun::status(int index) const
{
    std::lock_guard lock(m_mutex);
    return m_statuses.at(std::size_t(index));
}

int ProgramRun::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_statuses.size());
}

bool ProgramRun::allFinished() const
{
    std::lock_guard lock(m_mutex);
    for (const KeypadStatus& status : m_statuses)
        if (!status.finished())
            return false;
    return true;
}

// Counts only changes made once the lock is taken here, so read the statuses again after a timeout
// too. Comparing the counter keeps a spurious wake-up from passing for a change.
bool ProgramRun::waitForChange(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    const quint64 seen = m_changes;
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [&] { return m_changes != seen; });
}

QList<int> ProgramRun::takeFinished()
{
    std::lock_guard lock(m_mutex);
    QList<int> taken;
    taken.swap(m_finishedOrder);
    return taken;
}

// The kinds are ranked, whatever their order in the list: one Mismatch and one Unreachable give
// ExitMismatch. A requested stop gives ExitInterrupted even when each keypad passed.
ExitCode ProgramRun::exitStatus() const
{
    std::lock_guard lock(m_mutex);
    bool interrupted = false;
    bool mismatch = false;
    bool failed = false;
    for (const KeypadStatus& status : m_statuses) {
        interrupted = interrupted || status.failure == FailureKind::Interrupted;
        mismatch = mismatch || status.failure == FailureKind::Mismatch;
        failed = failed || status.state == KeypadState::Failed;
    }
    if (interrupted || m_stop)
        return ExitInterrupted;
    if (mismatch)
        return ExitMismatch;
    return failed ? ExitLink : ExitSuccess;
}

// The caller holds m_mutex. m_reported lets a keypad into m_finishedOrder once, and m_failed is
// judged only then, so `state` and `failure` must be set in the same update().
void ProgramRun::noteFinishedLocked(int index)
{
    KeypadStatus& status = m_statuses[std::size_t(index)];
    if (!status.finished() || m_reported[std::size_t(index)])
        return;
    m_reported[std::size_t(index)] = true;
    m_finishedOrder << index;
    if (status.state == KeypadState::Failed && status.failure != FailureKind::Interrupted &&
        status.failure != FailureKind::NotStarted)
        m_failed = true;
}

} // namespace ktxqz::production
