// Peak memory of "import_words" through the dispatcher: a 60 MB list of a million lines
// (previewed, then imported) and a list refused as too large, each measured from a reset of
// the process's high-water mark. Prints figures; asserts nothing.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands/word_list_commands.hpp"
#include "core/dispatcher.hpp"
#include "core/json.hpp"
#include "core/wake_channel.hpp"
#include "db/word_store.hpp"

namespace {

using namespace quillory;

// The process's resident memory now and at its peak since the last reset, in MiB.
std::pair<double, double> memory() {
    std::ifstream status("/proc/self/status");
    double now = 0;
    double peak = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) now = std::stod(line.substr(6)) / 1024;
        if (line.starts_with("VmHWM:")) peak = std::stod(line.substr(6)) / 1024;
    }
    return {now, peak};
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string list_of(std::size_t lines, std::size_t bytes_per_line) {
    std::string text;
    text.reserve(lines * bytes_per_line);
    char line[256];
    for (std::size_t i = 0; i < lines; ++i) {
        const int n = std::snprintf(line, sizeof line, "word%07zu,a meaning %0*zu,bench\n", i,
                                    static_cast<int>(bytes_per_line - 31), i);
        text.append(line, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / ("quillory-import-memory-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    auto states = std::make_shared<StateRegistry>();
    states->manage(*db::open_word_store(folder));
    auto [sender, receiver] = make_wake_channel();
    states->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{std::move(sender)}));
    Dispatcher dispatcher(states, [](Work, std::function<void()> task) { task(); });
    commands::add_word_list_commands(dispatcher);

    const auto run = [&](const char* what, const std::string& text, bool dry_run) {
        // As a page sends it: the arguments as one JSON text.
        std::string args = to_json_text(Json{{"text", text}, {"topic", nullptr}, {"dryRun", dry_run}});
        const auto [before, ignored] = memory();
        reset_peak();
        std::string answer;
        dispatcher.dispatch("import_words", std::move(args), [&](Answer a) { answer = a.json.substr(0, 60); });
        const auto [after, peak] = memory();
        std::printf("%-34s text %5.1f MB  resident before %6.1f MiB  peak %6.1f MiB (%.1fx the text)  answer %s\n", what,
                    static_cast<double>(text.size()) / 1e6, before, peak,
                    (peak - before) * 1024 * 1024 / static_cast<double>(text.size()), answer.c_str());
    };
    const std::string accepted = list_of(1'000'000, 60);
    run("60 MB, a million lines, preview", accepted, true);
    run("60 MB, a million lines, imported", accepted, false);
    run("too many lines, refused", list_of(1'100'000, 40), true);
    std::filesystem::remove_all(folder);
}
