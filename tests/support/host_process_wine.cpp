// Under wine a Windows program may start a Linux program (wine runs it natively), but gets no
// handle to wait on or end it. So a short shell script runs it and leaves its status in a
// file, and long-running programs end when their stop file appears.
#include "support/host_process.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace quillory::test {
namespace {

template <typename Function>
Function wine_function(const char* name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto found = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
    if (found == nullptr) throw std::runtime_error("these tests start Linux programs and run only under wine");
    return found;
}

// Single quotes for sh: every byte stands for itself, so any path (in any script) passes.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::filesystem::path scratch_file(const std::string& what) {
    static std::atomic<int> count{0};
    wchar_t folder[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    return std::filesystem::path(folder) /
           ("quillory-host-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count) + "-" + what);
}

// Starts `sh script`; the script's text is written byte for byte, so its arguments arrive
// unchanged whatever code page wine would use for a command line.
void start_script(const std::string& text) {
    const auto script = scratch_file("script.sh");
    std::ofstream(script, std::ios::binary) << text;
    // Wine reads a Linux program's command line back as UTF-8.
    const int wide_size = MultiByteToWideChar(CP_UTF8, 0, host_path(script).c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, host_path(script).c_str(), -1, wide.data(), wide_size);
    wide.resize(wide.size() - 1);
    std::wstring command = L"Z:\\bin\\sh \"" + wide + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) == 0) {
        throw std::runtime_error("cannot start a host program (error " + std::to_string(GetLastError()) + ")");
    }
    if (process.hThread != nullptr) CloseHandle(process.hThread);
    if (process.hProcess != nullptr) CloseHandle(process.hProcess);
}

std::string command_line(const std::vector<std::string>& argv) {
    std::string line;
    for (const auto& arg : argv) line += quoted(arg) + " ";
    return line;
}

}  // namespace

std::string host_path(const std::filesystem::path& path) {
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    static const auto to_unix = wine_function<ToUnix>("wine_get_unix_file_name");
    char* unix_path = to_unix(path.wstring().c_str());
    if (unix_path == nullptr) throw std::runtime_error("no host path for a Windows path");
    std::string out(unix_path);
    HeapFree(GetProcessHeap(), 0, unix_path);
    return out;
}

int run_host(const std::vector<std::string>& argv) {
    const auto status_file = scratch_file("status");
    const auto partial = host_path(status_file) + ".partial";
    // Written then renamed, so a half-written status is never read.
    start_script(command_line(argv) + ">/dev/null 2>&1\necho $? > " + quoted(partial) + "\nmv " + quoted(partial) +
                 " " + quoted(host_path(status_file)) + "\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(status_file)) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("a host program did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int status = -1;
    std::ifstream(status_file) >> status;
    std::error_code ignored;
    std::filesystem::remove(status_file, ignored);
    return status;
}

HostProcess::HostProcess(const std::vector<std::string>& argv, const std::filesystem::path& stop_file)
    : stop_file_(stop_file) {
    // Nothing inherited: a test that dies must not leave the runner waiting on our output.
    start_script("exec " + command_line(argv) + "</dev/null >/dev/null 2>&1\n");
}

// The program takes its stop file away as it ends; wait for that, so that nothing of the
// program outlives the test (nor holds its folder or its output open).
HostProcess::~HostProcess() {
    std::ofstream(stop_file_) << "stop\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::filesystem::exists(stop_file_) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace quillory::test
