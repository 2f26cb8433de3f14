#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "quillory/identity.hpp"
#include "platform/data_folder.hpp"
#include "shell/single_instance.hpp"

namespace quillory::shell {
namespace {

// A folder only we can enter: ours, not a link, and closed to group and others.
bool is_private_folder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// Our own folder under the data folder, for desktops without a runtime folder.
Result<std::filesystem::path> own_private_folder() {
    const auto data = platform::app_data_folder();
    if (!data) return fail(data.error());
    const auto folder = *data / "instance";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail("cannot create " + folder.string() + ": " + std::strerror(errno));
    }
    struct stat info {};
    // Made by us earlier with a looser mode (umask, a copied home): close it again.
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
        ::chmod(folder.c_str(), 0700);
    }
    if (!is_private_folder(folder.string())) {
        return fail(folder.string() + " is not a folder that only this user can enter");
    }
    return folder;
}

}  // namespace

Result<InstancePlace> instance_place() {
    const auto place = [](const std::filesystem::path& socket, const std::filesystem::path& lock,
                          const std::filesystem::path& windows) {
        return InstancePlace{QString::fromStdString(socket.string()), QString::fromStdString(lock.string()),
                             QString::fromStdString(windows.string())};
    };
    // The desktop's runtime folder is private and emptied at log-out; one that is not
    // private is not trusted.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && is_private_folder(runtime)) {
        const std::filesystem::path folder(runtime);
        const std::string name(identity::identifier);
        return place(folder / (name + ".instance"), folder / (name + ".lock"), folder / (name + ".windows"));
    }
    // Short names: a socket's whole path must fit in 107 bytes.
    auto own = own_private_folder();
    if (!own) return std::move(own).take_error();
    return place(*own / "socket", *own / "lock", *own / "windows");
}

}  // namespace quillory::shell
