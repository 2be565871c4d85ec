// ChildTie on Windows: the child goes into a job object that kills its processes when its last
// handle closes. The handle is held here; the system closes it when this process ends, however
// it ends.
#include "app/child_tie.h"

#include <QProcess>
#include <windows.h>

namespace ktxqz {

struct ChildTie::Handle {
    HANDLE job = nullptr;
    ~Handle()
    {
        if (job)
            ::CloseHandle(job);
    }
};

ChildTie::ChildTie() : m_handle(std::make_unique<Handle>())
{
    m_handle->job = ::CreateJobObjectW(nullptr, nullptr);
    if (!m_handle->job)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(m_handle->job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        ::CloseHandle(m_handle->job);
        m_handle->job = nullptr;
    }
}

ChildTie::~ChildTie() = default;

void ChildTie::prepare(QProcess&) {}

void ChildTie::started(QProcess& process)
{
    if (!m_handle->job)
        return;
    const HANDLE child =
        ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
    if (!child)
        return;
    ::AssignProcessToJobObject(m_handle->job, child);
    ::CloseHandle(child);
}

} // namespace ktxqz
