#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillory::test {

// Programs of the machine the tests run on (the test CA's script, the account server): the
// same Linux programs whether the tests run natively or as Windows programs under wine.

// The path as those programs see it.
std::string host_path(const std::filesystem::path& path);

// Runs argv[0] with its arguments to the end, its output discarded; its exit status.
int run_host(const std::vector<std::string>& argv);

// A program left running until the object goes. `stop_file` is a file the program watches
// for and ends on seeing: under wine the test has no other way to end a Linux process.
class HostProcess {
public:
    HostProcess(const std::vector<std::string>& argv, const std::filesystem::path& stop_file);
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;
    ~HostProcess();

private:
    std::filesystem::path stop_file_;
    long pid_ = -1;
};

}  // namespace quillory::test
