#pragma once

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace quillory::platform {

// The argument a start at sign-in carries: the program starts with its window hidden.
inline constexpr std::string_view background_argument = "--background";

// Start at sign-in, as the system keeps it, read afresh every time and never mirrored: on
// Linux the XDG autostart entry $XDG_CONFIG_HOME/autostart/<identifier>.desktop (~/.config
// when unset), on Windows the value "Quillory" of the user's Run key. An entry the user
// switched off elsewhere (Hidden=true, the Task Manager's "Disabled") counts as off.
Result<bool> autostart_enabled();

// Writes the entry, starting `program` with the background argument, or removes it.
Result<void> set_autostart(bool enabled, const std::filesystem::path& program);

// The running program's own file.
Result<std::filesystem::path> executable_path();

// The file a link to a running program names: on Linux, "/proc/self/exe" of a program whose
// file was replaced (a package upgrade) reads "<path> (deleted)"; the path is where the new one is.
std::filesystem::path program_file(std::string link_target);

}  // namespace quillory::platform
