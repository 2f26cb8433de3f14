#include "api/process_transport.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "api/fetch_wire.hpp"

extern char** environ;  // NOLINT: POSIX names it so

namespace quillory::api {
namespace {

// A descriptor closed with its owner.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    [[nodiscard]] int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

class SpawnActions {
public:
    SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    [[nodiscard]] bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class ProcessTransport final : public HttpTransport {
public:
    ProcessTransport(std::string program, std::string extra_ca_pem)
        : program_(std::move(program)), extra_ca_pem_(std::move(extra_ca_pem)) {}

    [[nodiscard]] HttpOutcome perform(const HttpRequest& request) const override {
        std::array<int, 2> ends{};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
            return said("cannot make a socket pair", errno);
        }
        Fd ours(ends[0]);
        Fd theirs(ends[1]);
        SpawnActions actions;
        // dup2 onto descriptor 3 leaves the copy open across exec; nothing else of ours goes along.
        if (!actions.ok() || ::posix_spawn_file_actions_adddup2(actions.get(), theirs.get(), fetch_socket_fd) != 0 ||
            ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
            ::posix_spawn_file_actions_addclosefrom_np(actions.get(), fetch_socket_fd + 1) != 0) {
            return said("cannot prepare the fetch helper's start", errno);
        }
        std::string program = program_;
        std::string parent = std::to_string(::getpid());
        std::array<char*, 3> argv{program.data(), parent.data(), nullptr};
        pid_t pid = 0;
        if (const int error = ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
            error != 0) {
            return said("cannot start the fetch helper " + program_, error);
        }
        theirs.reset();
        const bool sent = write_fetch_message(ours.get(), encode_order({request, extra_ca_pem_})) &&
                          ::shutdown(ours.get(), SHUT_WR) == 0;
        const auto heard = sent ? read_fetch_message(ours.get()) : std::nullopt;
        ours.reset();
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const auto outcome = heard ? decode_outcome(*heard) : std::nullopt;
        // A helper that died or said something else answered nothing.
        return outcome ? *outcome : HttpOutcome(ApiError::network());
    }

private:
    // A transport that cannot even start a helper is a broken install or an exhausted system:
    // said once, and every such call is a network error.
    HttpOutcome said(const std::string& what, int error) const {
        if (!told_.exchange(true)) {
            std::fprintf(stderr, "quillory: %s: %s\n", what.c_str(), std::strerror(error));
        }
        return ApiError::network();
    }

    std::string program_;
    std::string extra_ca_pem_;
    mutable std::atomic<bool> told_{false};
};

}  // namespace

std::optional<std::string> read_fetch_message(int fd) {
    std::string out;
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
        const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return out;
        if (out.size() + static_cast<std::size_t>(got) > max_fetch_message_bytes) return std::nullopt;
        out.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

bool write_fetch_message(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

Result<std::shared_ptr<const HttpTransport>> make_process_transport(std::string program, std::string extra_ca_pem) {
    // A helper missing is not checked for here: every feature but the account's works without
    // it, and the account's requests answer a network error, the reason said at the first.
    return std::shared_ptr<const HttpTransport>(
        std::make_shared<ProcessTransport>(std::move(program), std::move(extra_ca_pem)));
}

}  // namespace quillory::api
