#include "commands/sync_commands.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "core/utf8.hpp"
#include "db/sync_store.hpp"
#include "db/word_store.hpp"
#include "platform/computer.hpp"
#include "sync/sync_thread.hpp"

namespace quillory::commands {
namespace {

// The longest name a computer goes by, in characters: a host name is at most 64 bytes.
constexpr std::size_t most_name_characters = 100;
// How long "set_sync_folder" waits for the pass that follows before it answers the state as
// it stands; a pass that takes longer tells the pages "sync-changed" when it ends.
constexpr auto pass_wait = std::chrono::seconds(30);

std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    return count;
}

std::optional<std::string> name_problem(const std::string& name) {
    bool control = false;
    for (const char c : name) control = control || static_cast<unsigned char>(c) < 0x20U || c == 0x7F;
    if (name.empty() || control || characters(name) > most_name_characters) {
        return "A computer's name is 1 to 100 characters, on one line";
    }
    return std::nullopt;
}

std::optional<std::string> folder_problem(const std::string& folder) {
    const auto path = path_from_utf8(folder);
    if (!path.is_absolute()) return "A folder to keep in step through is named by its full path: " + echo_sent(folder);
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) return "There is no folder at " + echo_sent(folder);
    return std::nullopt;
}

// The state the service last saw; before its first pass, what the store says of this computer.
Outcome answer_state(sync::SyncService& service, DbState& db) {
    sync::SyncState state = service.state();
    if (state.computer_id.empty()) {
        auto connection = db.lock();
        if (!connection) return std::move(connection).take_error();
        auto settings = db::sync_settings(**connection);
        if (!settings) return std::move(settings).take_error();
        state.folder = settings->folder;
        state.computer_id = settings->computer_id;
        state.computer_name = settings->computer_name;
    }
    // Named only once keeping in step was first turned on: until then the host's name stands.
    if (state.computer_name.empty()) state.computer_name = platform::host_name();
    return to_json_text(sync::sync_state_json(state));
}

Outcome get_state(const Call& call) {
    auto in = call.read(state<sync::SyncService>("sync"), state<DbState>("state"));
    if (!in) return std::move(in).take_error();
    const auto& [service, db] = *in;
    return answer_state(*service, *db);
}

Outcome set_folder(const Call& call) {
    auto in = call.read(state<sync::SyncService>("sync"), state<DbState>("state"),
                        arg<std::optional<std::string>>("folder"), arg<std::optional<std::string>>("computerName"));
    if (!in) return std::move(in).take_error();
    const auto& [service, db, folder, name] = *in;
    if (folder) {
        if (auto problem = folder_problem(*folder)) return fail(*problem);
    }
    if (name) {
        if (auto problem = name_problem(*name)) return fail(*problem);
    }
    {
        auto connection = db->lock();
        if (!connection) return std::move(connection).take_error();
        auto set = db::set_sync_settings(**connection, folder, name, platform::host_name(), sync::machine_key(**connection));
        if (!set) return std::move(set).take_error();
    }
    static_cast<void>(service->pass_now(pass_wait));
    return answer_state(*service, *db);
}

}  // namespace

void add_sync_commands(Dispatcher& dispatcher) {
    dispatcher.add({"get_sync_state", Mode::Immediate, get_state});
    dispatcher.add({"set_sync_folder", Mode::Task, set_folder});
}

}  // namespace quillory::commands
