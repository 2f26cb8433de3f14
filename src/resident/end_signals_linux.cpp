#include "resident/end_signals.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>

namespace quillory::shell {
namespace {

constexpr std::array end_signals = {SIGTERM, SIGINT, SIGHUP};

// The pipe's end the handler writes to; -1 while nobody listens. A handler may run on any
// thread and may call nothing but what is async-signal-safe: it writes one byte and returns.
std::atomic<int> wake_fd{-1};

extern "C" void on_end_signal(int signal) {
    const int saved = errno;
    const int fd = wake_fd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<char>(signal);
        // A full pipe already holds a request, which is all the reader needs.
        static_cast<void>(::write(fd, &byte, 1));
    }
    errno = saved;
}

class PipeEndSignals final : public EndSignals {
public:
    PipeEndSignals(int read_fd, int write_fd, QObject* context, std::function<void()> quit)
        : read_fd_(read_fd), write_fd_(write_fd), notifier_(read_fd, QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, context, [this, quit = std::move(quit)] {
            std::array<char, 16> drained{};
            while (::read(read_fd_, drained.data(), drained.size()) > 0) {
            }
            if (asked_) return;
            asked_ = true;
            quit();
        });
    }
    PipeEndSignals(const PipeEndSignals&) = delete;
    PipeEndSignals& operator=(const PipeEndSignals&) = delete;
    ~PipeEndSignals() override {
        for (const int signal : end_signals) std::signal(signal, SIG_DFL);
        wake_fd.store(-1);
        notifier_.setEnabled(false);
        ::close(write_fd_);
        ::close(read_fd_);
    }

private:
    int read_fd_;
    int write_fd_;
    QSocketNotifier notifier_;
    bool asked_ = false;
};

}  // namespace

Result<std::unique_ptr<EndSignals>> listen_for_end_signals(QObject* context, std::function<void()> quit) {
    std::array<int, 2> fds{};
    // Close-on-exec: the programs this one starts never hold its wake-up.
    if (::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return fail(std::string("cannot make the signals' pipe: ") + std::strerror(errno));
    }
    auto listener = std::make_unique<PipeEndSignals>(fds[0], fds[1], context, std::move(quit));
    wake_fd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    // Once heard, the signal's default comes back: a second one ends a program whose end hangs.
    action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
    for (const int signal : end_signals) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            return fail(std::string("cannot hear signal ") + std::to_string(signal) + ": " + std::strerror(errno));
        }
    }
    return std::unique_ptr<EndSignals>(std::move(listener));
}

}  // namespace quillory::shell
