#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/json.hpp"
#include "support/temp_dir.hpp"

namespace quillory::test {

// A certificate authority made for one test run, with a certificate for 127.0.0.1 it signed
// (tests/support/make_test_ca.sh, shared with the end-to-end harness).
class TestCa {
public:
    TestCa(const std::filesystem::path& folder, const std::string& name) : folder_(folder), name_(name) {
        const auto script = std::filesystem::path(QUILLORY_ACCOUNT_SERVER).parent_path() / "make_test_ca.sh";
        const std::string command = "'" + script.string() + "' '" + folder.string() + "' '" + name + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("failed: " + command);
        }
    }

    // The server certificate for 127.0.0.1 signed by this CA: {certificate, key}.
    [[nodiscard]] std::pair<std::string, std::string> server_for_localhost() const {
        return {file("server.pem"), file("server.key")};
    }

    [[nodiscard]] std::string pem() const { return file("ca.pem"); }
    [[nodiscard]] std::string pem_text() const {
        std::ifstream in(pem());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    [[nodiscard]] std::string file(const std::string& suffix) const { return (folder_ / (name_ + "-" + suffix)).string(); }

    std::filesystem::path folder_;
    std::string name_;
};

// The scripted HTTPS server of tests/support/account_server.py on 127.0.0.1.
class AccountServer {
public:
    AccountServer(const std::filesystem::path& folder, const std::pair<std::string, std::string>& certificate)
        : script_(folder / ("script-" + std::to_string(++count()) + ".json")),
          log_(folder / ("requests-" + std::to_string(count()) + ".jsonl")) {
        const auto port_file = folder / ("port-" + std::to_string(count()));
        answer_all({});
        pid_ = fork();
        if (pid_ == 0) {
            execl("/usr/bin/python3", "python3", QUILLORY_ACCOUNT_SERVER, "--cert", certificate.first.c_str(), "--key",
                  certificate.second.c_str(), "--script", script_.c_str(), "--log", log_.c_str(), "--port-file",
                  port_file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200 && !std::filesystem::exists(port_file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::ifstream(port_file) >> port_;
        if (port_ == 0) {
            throw std::runtime_error("the account server did not start");
        }
    }
    AccountServer(const AccountServer&) = delete;
    AccountServer& operator=(const AccountServer&) = delete;
    ~AccountServer() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    [[nodiscard]] std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/api/v1"; }

    // Path below /api/v1 -> {"status": ..., "body": ..., ...}.
    void answer_all(const Json& by_path) {
        Json script = Json::object();
        for (const auto& [path, answer] : by_path.items()) {
            script["/api/v1" + path] = answer;
        }
        std::ofstream(script_) << script.dump();
    }

    void answer(const std::string& path, long status, const std::string& body, bool truncate = false) {
        answer_all({{path, {{"status", status}, {"body", body}, {"truncate", truncate}}}});
    }

    // Every request seen so far, oldest first.
    std::vector<Json> requests() const {
        std::vector<Json> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) {
            out.push_back(Json::parse(line));
        }
        return out;
    }

private:
    static int& count() {
        static int n = 0;
        return n;
    }

    std::filesystem::path script_;
    std::filesystem::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace quillory::test

namespace quillory::test {

// One CA and one account server for a whole test suite: certificates take a moment to make.
class SharedAccountServer {
public:
    static void start(const std::string& ca_name) {
        dir() = std::make_unique<TempDir>();
        const TestCa ca(dir()->path(), ca_name);
        ca_pem() = ca.pem_text();
        server() = std::make_unique<AccountServer>(dir()->path(), ca.server_for_localhost());
    }
    static void stop() {
        server().reset();
        dir().reset();
    }

    static std::unique_ptr<TempDir>& dir() {
        static std::unique_ptr<TempDir> d;
        return d;
    }
    static std::string& ca_pem() {
        static std::string pem;
        return pem;
    }
    static std::unique_ptr<AccountServer>& server() {
        static std::unique_ptr<AccountServer> s;
        return s;
    }
};

}  // namespace quillory::test
