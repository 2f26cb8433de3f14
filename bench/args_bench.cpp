// How long the dispatcher takes over arguments shaped to be costly: many keys, deep nesting,
// text at the size bound. Each is the median of five calls. Prints figures; asserts nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/word_list_commands.hpp"
#include "commands/word_store_commands.hpp"
#include "core/dispatcher.hpp"
#include "core/wake_channel.hpp"
#include "db/word_store.hpp"

namespace {

using namespace quillory;

// An object of `keys` distinct keys of five letters, each with the value 0, then `rest`.
std::string many_keys(std::size_t keys, const std::string& rest) {
    std::string text = "{";
    for (std::size_t i = 0; i < keys; ++i) {
        char key[] = "\"aaaaa\":0,";
        // Writes i in base 26 with the lowest digit last; key[0] is the quote, so at runs from 5
        // down to 1. For i = 27 the digits are 1 and 1, giving aaabb. Keys stay distinct up to
        // 26^5 = 11,881,376, above the million used here.
        for (std::size_t n = i, at = 5; at > 0; n /= 26, --at) key[at] = static_cast<char>('a' + n % 26);
        text += key;
    }
    // Each key ends in a comma, so rest has to hold at least one member for the object to be valid
    // JSON.
    return text + rest + "}";
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / ("quillory-args-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    auto db = db::open_word_store(folder);
    if (!db) {
        std::fprintf(stderr, "cannot open the store: %s\n", db.error().c_str());
        return 1;
    }
    auto states = std::make_shared<StateRegistry>();
    states->manage(*db);
    // The receiver is not read here, but naming it keeps it alive until main returns.
    auto [sender, receiver] = make_wake_channel();
    states->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{std::move(sender)}));
    // The task runs on the calling thread, so the time taken around dispatch includes the
    // command's work.
    Dispatcher dispatcher(states, [](Work, std::function<void()> task) { task(); });
    commands::add_word_store_commands(dispatcher);
    commands::add_word_list_commands(dispatcher);

    const std::string word = R"("word":"w","meaning":"m","topic":"t")";
    struct Shape {
        const char* what;
        const char* command;
        std::string args;
    };
    // The padding keys come before the real members, so a parser has to get through them first. At
    // 10 bytes a key, a million keys make about 10 MB. The nested arrays are closed again, so that
    // text is deep but well-formed.
    const std::vector<Shape> shapes = {
        {"add_word, 100,000 keys", "add_word", many_keys(100'000, word)},
        {"import_words, 1,000,000 keys", "import_words", many_keys(1'000'000, R"("text":"a,b","topic":null,"dryRun":true)")},
        {"add_word, 60,000 levels", "add_word", "{" + word + R"(,"x":)" + std::string(60'000, '[') + std::string(60'000, ']') + "}"},
        {"add_word, 1 MiB past its bound", "add_word", R"({"word":")" + std::string(2U << 20U, 'w') + "\"}"},
        {"import_words, a 64 MiB list", "import_words",
         R"({"topic":null,"dryRun":true,"text":")" + std::string(commands::max_list_bytes, 'x') + "\"}"},
    };
    for (const Shape& shape : shapes) {
        std::vector<double> took;
        std::string answer;
        for (int round = 0; round < 5; ++round) {
            const auto start = std::chrono::steady_clock::now();
            dispatcher.dispatch(shape.command, shape.args, [&](Answer a) { answer = a.json.substr(0, 60); });
            took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        // Once sorted, index 2 of the five times is the median, which one slow round cannot shift
        // far.
        std::sort(took.begin(), took.end());
        std::printf("%-32s %9zu bytes %9.1f ms  %s\n", shape.what, shape.args.size(), took[2], answer.c_str());
    }
    std::filesystem::remove_all(folder);
    return 0;
}
