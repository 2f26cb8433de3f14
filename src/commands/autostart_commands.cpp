#include "commands/autostart_commands.hpp"

#include <filesystem>
#include <system_error>

#include "core/utf8.hpp"
#include "platform/autostart.hpp"

namespace quillory::commands {
namespace {

Outcome get_autostart(const Call& /*call*/) {
    auto enabled = platform::autostart_enabled();
    if (!enabled) return std::move(enabled).take_error();
    return std::string(*enabled ? "true" : "false");
}

Outcome set_autostart(const Call& call) {
    auto in = call.read(arg<bool>("enabled"));
    if (!in) return std::move(in).take_error();
    const auto& [enabled] = *in;
    const auto program = platform::executable_path();
    if (!program) return fail(program.error());
    if (enabled) {
        // An entry naming a file that is not there starts nothing at the next sign-in while the
        // switch shows on: the system's reason is the answer instead.
        std::error_code missing;
        if (!std::filesystem::exists(*program, missing)) {
            return fail(path_to_utf8(*program) + ": " +
                        (missing ? missing.message() : std::make_error_code(std::errc::no_such_file_or_directory).message()));
        }
    }
    if (auto done = platform::set_autostart(enabled, *program); !done) return fail(done.error());
    return std::string("null");
}

}  // namespace

void add_autostart_commands(Dispatcher& dispatcher) {
    dispatcher.add({"get_autostart", Mode::Immediate, get_autostart});
    dispatcher.add({"set_autostart", Mode::Immediate, set_autostart});
}

}  // namespace quillory::commands
