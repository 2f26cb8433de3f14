#include "resident/child_lifetime.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QProcess>

namespace quillory::shell {

void end_with_this_process(QProcess& process) {
    // Asked in the child, between fork and exec, so no moment of its life goes unwatched; the
    // signal survives the exec. The kernel sends it when the thread that forked ends, so this is
    // started from the event loop's thread, which lives as long as the program.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ::_exit(127);
        // The parent may have gone before the request was made: then no signal will ever come.
        if (::getppid() != parent) ::_exit(127);
    });
}

}  // namespace quillory::shell
