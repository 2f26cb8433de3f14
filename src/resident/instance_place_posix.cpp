#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "quillory/identity.hpp"
#include "platform/data_folder.hpp"
#include "resident/single_instance.hpp"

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

// A socket's whole path must fit in sun_path (108 bytes with its NUL); our longest name is
// "windows".
constexpr std::size_t most_folder_bytes = 107 - sizeof("/windows");

// A private folder of short path for a data folder whose own path is too long: made once in
// the temporary folder and recorded in the data folder, so every later launch finds it again.
// Launches racing here agree on the first record written; the others' folders go again.
Result<std::filesystem::path> short_private_folder(const std::filesystem::path& own) {
    const auto record = own / "short-place";
    const auto recorded = [&]() -> std::optional<std::filesystem::path> {
        std::ifstream in(record);
        std::string path;
        if (!std::getline(in, path) || path.size() > most_folder_bytes || !is_private_folder(path)) return std::nullopt;
        return std::filesystem::path(path);
    };
    // Each round ends with a record, ours or a racing launch's, unless a record keeps going
    // away under us; a few rounds are plenty for any number of launches at once.
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        if (auto found = recorded()) return *found;

        std::error_code ignored;
        std::string pattern = (std::filesystem::temp_directory_path(ignored) / "quillory-XXXXXX").string();
        if (pattern.size() > most_folder_bytes) pattern = "/tmp/quillory-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            return fail("cannot create a folder like " + pattern + ": " + std::strerror(errno));
        }
        const std::filesystem::path made(pattern);
        // A record in our private folder: a link made only if none is there yet.
        const auto draft = own / ("short-place." + std::to_string(::getpid()));
        bool written = false;
        {
            std::ofstream out(draft, std::ios::trunc);
            out << made.string() << "\n";
            out.close();
            written = !out.fail();
        }
        const int linked = written ? ::link(draft.c_str(), record.c_str()) : -1;
        const int link_error = errno;
        std::filesystem::remove(draft, ignored);
        if (linked == 0) return made;
        std::filesystem::remove(made, ignored);
        if (!written) return fail("cannot write " + draft.string());
        // Only a record already there is worth another look; any other failure stays.
        if (link_error != EEXIST) {
            return fail("cannot record the folder in " + record.string() + ": " + std::strerror(link_error));
        }
        if (auto found = recorded()) return *found;
        // A record that names no private folder of ours (gone with a reboot's cleaning of /tmp, or
        // not ours): replaced by this launch's.
        std::filesystem::remove(record, ignored);
    }
    return fail("the record " + record.string() + " kept changing while this launch wrote its own");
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
    const std::string name(identity::identifier);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && is_private_folder(runtime) &&
                                                              std::string_view(runtime).size() + name.size() < most_folder_bytes) {
        const std::filesystem::path folder(runtime);
        return place(folder / (name + ".instance"), folder / (name + ".lock"), folder / (name + ".windows"));
    }
    auto own = own_private_folder();
    if (!own) return std::move(own).take_error();
    // The lock stays in the data folder, whatever its length: launches take turns there before
    // they look for the sockets.
    if (own->string().size() <= most_folder_bytes) return place(*own / "socket", *own / "lock", *own / "windows");
    auto short_folder = short_private_folder(*own);
    if (!short_folder) return std::move(short_folder).take_error();
    return place(*short_folder / "socket", *own / "lock", *short_folder / "windows");
}

}  // namespace quillory::shell
