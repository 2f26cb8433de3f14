/*
 * Runs programs as direct children through fork and exec: run_host waits for its child's status,
 * while a HostProcess keeps its child's pid until the destructor kills it.
 */
#include "support/host_process.hpp"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace quillory::test {
namespace {

pid_t spawn(const std::vector<std::string>& argv, bool quiet) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));  // NOLINT: execv's signature
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(args[0], args.data());
        // Reached only when execv fails; _exit skips the exit handlers and unflushed stdio copied
        // from the parent, and run_host then returns 127.
        _exit(127);
    }
    if (pid < 0) throw std::runtime_error("fork failed");
    return pid;
}

}  // namespace

std::string host_path(const std::filesystem::path& path) { return path.string(); }

int run_host(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv, true);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status, so it gives 128.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

HostProcess::HostProcess(const std::vector<std::string>& argv, const std::filesystem::path& stop_file)
    : stop_file_(stop_file), pid_(spawn(argv, false)) {}

HostProcess::~HostProcess() {
    kill(static_cast<pid_t>(pid_), SIGKILL);
    // Reaps the killed child, which would otherwise stay a zombie while the tests run.
    waitpid(static_cast<pid_t>(pid_), nullptr, 0);
}

}  // namespace quillory::test
