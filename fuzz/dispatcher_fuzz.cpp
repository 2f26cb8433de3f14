// Random command names and argument texts into the dispatcher: every known name answers
// exactly once, unknown names are handed back, the file stays intact, no error quotes much of
// what it was sent and nothing nested past the bound is taken.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "commands/learning_commands.hpp"
#include "commands/speech_commands.hpp"
#include "commands/word_list_commands.hpp"
#include "commands/word_store_commands.hpp"
#include "core/desktop.hpp"
#include "core/wake_channel.hpp"
#include "db/word_store.hpp"
#include "learning/memory_model.hpp"

namespace {

using namespace quillory;

constexpr std::string_view names[] = {"add_word",         "get_words",          "update_word",     "delete_word",
                                      "get_topics",       "toggle_topic",       "get_settings",    "update_settings",
                                      "get_words_page",   "get_word_position",  "get_known_words", "set_word_known",
                                      "get_preferences",  "update_preferences", "get_progress",    "grade_word",
                                      "undo_grade",       "get_word_memory",    "get_voices",      "get_topic_languages",
                                      "set_topic_language", "speak",            "stop_speaking",   "import_words",
                                      "export_words",     "rename_topic",       "delete_topic"};

// Events of the commands go nowhere; two voices speak whatever they are given.
class QuietDesktop final : public Desktop {
public:
    Result<std::vector<Voice>> voices() override { return std::vector<Voice>{{"fr-FR", "Marie"}, {"en-GB", "Alan"}}; }
    Result<void> speak(const std::string& /*text*/, const Voice* /*voice*/) override { return {}; }
    void emit_event(const std::string& /*event*/, const std::string& /*payload_json*/) override {}
    Result<void> show_notification(const std::string& /*title*/, const std::string& /*body*/) override { return {}; }
    void spawn(Work /*work*/, std::function<void()> task) override { task(); }
    void show_main_window() override {}
    void exit(int /*status*/) override {}
};

struct World {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quillory-fuzz-" + std::to_string(getpid()));
    std::shared_ptr<DbState> db;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<WakeReceiver> receiver;
    std::uint64_t runs = 0;

    World() {
        std::filesystem::remove_all(folder);
        auto store = db::open_word_store(folder);
        if (!store) {
            std::fprintf(stderr, "cannot open the store: %s\n", store.error().c_str());
            std::abort();
        }
        db = *store;
        auto states = std::make_shared<StateRegistry>();
        states->manage(db);
        states->manage<Desktop>(std::make_shared<QuietDesktop>());
        // A fixed day, so every run of an input grades the same way.
        states->manage(std::make_shared<learning::LocalClock>(learning::LocalClock{[] { return learning::LocalMoment{20000, 43200}; }}));
        auto [sender, wake] = make_wake_channel();
        states->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{std::move(sender)}));
        receiver = std::make_unique<WakeReceiver>(std::move(wake));
        dispatcher = std::make_unique<Dispatcher>(states, [](Work, std::function<void()> task) { task(); });
        commands::add_word_store_commands(*dispatcher);
        commands::add_learning_commands(*dispatcher);
        commands::add_speech_commands(*dispatcher);
        commands::add_word_list_commands(*dispatcher);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

World& world() {
    static World instance;
    return instance;
}

void check_integrity(World& w) {
    auto connection = w.db->lock();
    if (!connection) {
        std::abort();
    }
    std::string result;
    auto first = [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] != nullptr ? values[0] : "NULL";
        return 0;
    };
    sqlite3_exec((*connection)->handle(), "PRAGMA integrity_check", first, &result, nullptr);
    if (result != "ok") {
        std::fprintf(stderr, "integrity_check: %s\n", result.c_str());
        std::abort();
    }
}

}  // namespace

// Input: first byte picks a known name (or, past the table, uses the text up to the
// first newline as the name); the rest is the argument text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    World& w = world();
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string name;
    std::string args;
    // Most first bytes pick a name of the table; the rest leave room for names of any text.
    static_assert(std::size(names) * 8 < 256);
    if (data[0] < std::size(names) * 8) {
        name = names[data[0] % std::size(names)];
        args = input;
    } else {
        const auto cut = input.find('\n');
        name = input.substr(0, cut);
        args = cut == std::string_view::npos ? "" : input.substr(cut + 1);
    }

    // Containers opened before the text first closes one: a lower bound of its depth.
    std::size_t opened = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const char c = args[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++opened;
        } else {
            if (c == ']' || c == '}') break;
        }
    }
    int answers = 0;
    const bool known = w.dispatcher->dispatch(name, args, [&](const Answer& answer) {
        ++answers;
        if (answer.json.empty()) {
            std::abort();
        }
        // An error quotes at most a bounded share of what it was sent.
        if (!answer.ok && answer.json.size() > 1024) {
            std::fprintf(stderr, "an error of %zu bytes from %s\n", answer.json.size(), name.c_str());
            std::abort();
        }
        // Whatever else is wrong with it, text that opens more levels than allowed is refused.
        if (opened > max_args_depth && answer.ok) {
            std::fprintf(stderr, "%zu levels accepted by %s\n", opened, name.c_str());
            std::abort();
        }
    });
    bool is_command = false;
    for (auto candidate : names) {
        is_command = is_command || candidate == name;
    }
    if (!known && unknown_command_text(name).size() > 1024) {
        std::abort();
    }
    if (known != is_command || answers != (known ? 1 : 0)) {
        std::fprintf(stderr, "dispatch(%s) known=%d answers=%d\n", name.c_str(), known, answers);
        std::abort();
    }
    while (w.receiver->receive_for(std::chrono::steady_clock::duration::zero()) == WakeEvent::Woken) {
    }
    if (++w.runs % 512 == 0) {
        check_integrity(w);
    }
    return 0;
}
