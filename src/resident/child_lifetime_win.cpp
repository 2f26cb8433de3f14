#include "resident/child_lifetime.hpp"

#include <windows.h>

#include <memory>

#include <QObject>
#include <QProcess>

namespace quillory::shell {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// One job for the program's life: the system closes its handle when the program ends, however it
// ends, and the job then ends every process in it.
HANDLE ending_job() {
    static const Handle job = [] {
        Handle made(CreateJobObjectW(nullptr, nullptr));
        if (!made) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (SetInformationJobObject(made.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) == 0) {
            made.reset();
        }
        return made;
    }();
    return job.get();
}

}  // namespace

void end_with_this_process(QProcess& process) {
    // Put in the job as soon as it exists, before its web engine starts processes of its own,
    // which then belong to the job too.
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        HANDLE job = ending_job();
        if (job == nullptr) return;
        const Handle child(OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                                       static_cast<DWORD>(process.processId())));
        if (child) AssignProcessToJobObject(job, child.get());
    });
}

}  // namespace quillory::shell
