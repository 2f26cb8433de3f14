#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "core/utf8.hpp"
#include "platform/autostart.hpp"
#include "quillory/identity.hpp"

namespace quillory::platform {
namespace {

Result<std::filesystem::path> autostart_entry() {
    std::filesystem::path config;
    // A relative $XDG_CONFIG_HOME is invalid and is ignored, as the base directory rules say.
    if (const char* home = std::getenv("XDG_CONFIG_HOME"); home != nullptr && home[0] == '/') {
        config = home;
    } else if (const char* user_home = std::getenv("HOME"); user_home != nullptr && user_home[0] == '/') {
        config = std::filesystem::path(user_home) / ".config";
    } else {
        return fail("no configuration folder: neither XDG_CONFIG_HOME nor HOME is an absolute path");
    }
    return config / "autostart" / (std::string(identity::identifier) + ".desktop");
}

// One argument of an Exec line: quoted when it holds a reserved character, with the quoting
// rules of the Exec key, then the escapes every string value of the file takes.
std::string exec_argument(const std::string& argument) {
    const bool plain = argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos;
    std::string quoted;
    for (const char c : argument) {
        // The first layer: inside double quotes these four characters need a backslash. The loop
        // below then doubles every backslash, so a path a$b becomes "a\$b" here and "a\\$b" in the
        // file.
        if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
    }
    if (!plain) quoted = '"' + quoted + '"';
    std::string out;
    for (const char c : quoted) {
        // A line break or carriage return written raw would start a key of its own.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '%') {
            // A percent sign starts a field code in an Exec line; doubled, it stands for itself,
            // so 50% is written 50%%.
            out += "%%";
        } else {
            out += c;
        }
    }
    return out;
}

// A path as a string value of the file (TryExec's): only the escapes every string value takes,
// none of Exec's quoting.
std::string string_value(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += c;
        }
    }
    return out;
}

// Carriage returns go too, so an entry with CRLF line ends reads the same; a blank line gives an
// empty string.
std::string trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

Result<bool> autostart_enabled() {
    const auto entry = autostart_entry();
    if (!entry) return fail(entry.error());
    std::ifstream in(*entry);
    // An entry that cannot be opened, a missing one above all, counts as off and not as an error.
    if (!in) return false;
    bool in_main_group = false;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.starts_with('[')) {
            // Each group header sets this anew, so keys of a later group, such as an action's, are
            // passed over.
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main_group) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        // Either key alone switches the entry off, and the first match decides; the comparison is
        // exact, so "True" does not count.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return false;
        }
    }
    return true;
}

Result<void> set_autostart(bool enabled, const std::filesystem::path& program) {
    const auto entry = autostart_entry();
    if (!entry) return fail(entry.error());
    std::error_code error;
    if (!enabled) {
        std::filesystem::remove(*entry, error);
        if (error) return fail("cannot remove " + path_to_utf8(*entry) + ": " + error.message());
        return {};
    }
    std::filesystem::create_directories(entry->parent_path(), error);
    if (error) return fail("cannot create " + path_to_utf8(entry->parent_path()) + ": " + error.message());
    // Written beside the entry and renamed over it: a reader never sees half an entry.
    const auto partial = entry->parent_path() / ("." + entry->filename().string() + ".partial");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return fail("cannot write " + path_to_utf8(partial) + ": " + std::strerror(errno));
        out << "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Quillory\n"
               "Comment=Vocabulary reminders from the notification area\n"
            // A session skips the entry once the program has been removed, rather than failing to start it.
            << "TryExec=" << string_value(path_to_utf8(program)) << "\n"
            << "Exec=" << exec_argument(path_to_utf8(program)) << ' ' << background_argument << "\n"
            << "Icon=" << identity::identifier << "\n"
            << "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n";
        out.close();
        if (!out) return fail("cannot write " + path_to_utf8(partial) + ": " + std::strerror(errno));
    }
    std::filesystem::rename(partial, *entry, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return fail("cannot write " + path_to_utf8(*entry) + ": " + error.message());
    }
    return {};
}

Result<std::filesystem::path> executable_path() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return fail("cannot find the program's own file: " + error.message());
    return program_file(path.string());
}

std::filesystem::path program_file(std::string link_target) {
    constexpr std::string_view deleted = " (deleted)";
    if (link_target.ends_with(deleted)) link_target.resize(link_target.size() - deleted.size());
    return link_target;
}

}  // namespace quillory::platform
