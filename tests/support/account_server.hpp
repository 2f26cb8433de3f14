#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "support/host_process.hpp"
#include "support/temp_dir.hpp"

namespace quillory::test {

// A certificate authority made for one test run, with a certificate for localhost it signed
// (tests/support/make_test_ca.sh, shared with the end-to-end harness).
class TestCa {
public:
    TestCa(const std::filesystem::path& folder, const std::string& name) : folder_(folder), name_(name) {
        // A host path already: the script is the host's.
        const std::string script = std::string(QUILLORY_ACCOUNT_SERVER).substr(
                                       0, std::string(QUILLORY_ACCOUNT_SERVER).rfind('/')) +
                                   "/make_test_ca.sh";
        if (run_host({"/bin/sh", script, host_path(folder), name}) != 0) {
            throw std::runtime_error("making the test CA " + name + " failed");
        }
    }

    // The server certificate for localhost signed by this CA: {certificate, key}.
    [[nodiscard]] std::pair<std::string, std::string> server_for_localhost() const {
        return {file("server.pem"), file("server.key")};
    }

    [[nodiscard]] std::string pem_text() const {
        std::ifstream in(folder_ / (name_ + "-ca.pem"));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    // As the account server, a host program, reads it.
    [[nodiscard]] std::string file(const std::string& suffix) const { return host_path(folder_ / (name_ + "-" + suffix)); }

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
        process_ = std::make_unique<HostProcess>(
            std::vector<std::string>{"/usr/bin/python3", QUILLORY_ACCOUNT_SERVER, "--cert", certificate.first, "--key",
                                     certificate.second, "--script", host_path(script_), "--log", host_path(log_),
                                     "--port-file", host_path(port_file), "--stop-file",
                                     host_path(folder / ("stop-" + std::to_string(count())))},
            folder / ("stop-" + std::to_string(count())));
        // Generous: a loaded machine, or wine, can take seconds to start Python.
        for (int i = 0; i < 1200 && !std::filesystem::exists(port_file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::ifstream(port_file) >> port_;
        if (port_ == 0) {
            throw std::runtime_error("the account server did not start");
        }
    }
    AccountServer(const AccountServer&) = delete;
    AccountServer& operator=(const AccountServer&) = delete;
    ~AccountServer() = default;

    // By name, as the real server is reached: the Windows build's TLS checks names, not addresses.
    [[nodiscard]] std::string base_url() const { return "https://localhost:" + std::to_string(port_) + "/api/v1"; }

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
    std::unique_ptr<HostProcess> process_;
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
