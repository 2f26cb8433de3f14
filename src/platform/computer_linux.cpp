/*
 * Asks the system afresh on each call and answers a failure with an empty string, not an error.
 */
#include <unistd.h>

#include <array>

#include <fstream>
#include <string>

#include "platform/computer.hpp"

namespace quillory::platform {

std::string host_name() {
    std::array<char, 256> name{};
    // The byte held back stays zero, so even a name cut to fit ends inside the array.
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    return std::string(name.data());
}

std::string machine_id() {
    // systemd's, else D-Bus's older place for the same id.
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(file);
        std::string id;
        if (in && std::getline(in, id) && !id.empty()) return id;
    }
    return {};
}

}  // namespace quillory::platform
