#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quillory::test {

// A private D-Bus session for the whole test process, optionally with gnome-keyring's
// Secret Service on it, unlocked with an empty password. Nothing of the user's own
// session or keyring is touched: the bus, its address and the keyring files are ours.
class PrivateSecretService : public ::testing::Environment {
public:
    explicit PrivateSecretService(bool with_keyring) : with_keyring_(with_keyring) {}

    void SetUp() override {
        setenv("HOME", dir_.path().c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
        bus_ = spawn({"dbus-daemon", "--nofork", "--print-address=1", "--config-file=" QUILLORY_TEST_SUPPORT_DIR "/session-bus.conf"},
                     &address_);
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        if (with_keyring_) {
            std::string ignored;
            // The newline on standard input is the (empty) password that creates and unlocks the keyring.
            keyring_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, &ignored, "\n");
            for (int i = 0; i < 1200 && !secrets_owned(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!secrets_owned()) {
                throw std::runtime_error("gnome-keyring did not take org.freedesktop.secrets");
            }
        }
    }

    void TearDown() override {
        for (const pid_t pid : {keyring_, bus_}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }

private:
    static bool secrets_owned() {
        return std::system("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                           "org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets >/dev/null 2>&1") == 0;
    }

    // Starts a program; its first line of output goes to first_line, `input` to its standard input.
    static pid_t spawn(std::initializer_list<const char*> argv, std::string* first_line, const char* input = nullptr) {
        int out[2];
        int in[2];
        if (pipe(out) != 0 || pipe(in) != 0) throw std::runtime_error("pipe failed");
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(in[0], STDIN_FILENO);
            // The daemons' chatter is not the test's output.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDERR_FILENO);
            close(out[0]);
            close(in[1]);
            std::vector<char*> args;
            for (const char* a : argv) args.push_back(const_cast<char*>(a));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        if (input != nullptr) {
            static_cast<void>(write(in[1], input, std::char_traits<char>::length(input)));
        }
        close(in[1]);
        if (first_line != nullptr && std::string(*argv.begin()) == "dbus-daemon") {
            char c = 0;
            while (read(out[0], &c, 1) == 1 && c != '\n') first_line->push_back(c);
        }
        close(out[0]);
        return pid;
    }

    bool with_keyring_;
    TempDir dir_;
    pid_t bus_ = -1;
    pid_t keyring_ = -1;
    std::string address_;
};

}  // namespace quillory::test
