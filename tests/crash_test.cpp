// A process killed in the middle of a burst of writes loses no answered word.
#include <csignal>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/word_store_commands.hpp"
#include "core/wake_channel.hpp"
#include "db/word_store.hpp"
#include "support/command_harness.hpp"

namespace quillory::test {
namespace {

// Runs in the forked child until it is killed. Words w0, w1, w2 and so on go through the real
// dispatcher, and the index of each one answered ok is then written to ack_fd, so the parent
// learns of a word only after its answer. Exit codes 2 (no store) and 3 (refused word or short
// write) mark an end of its own.
[[noreturn]] void add_words_forever(const std::filesystem::path& folder, int ack_fd) {
    auto states = std::make_shared<StateRegistry>();
    auto store = db::open_word_store(folder);
    if (!store) {
        _exit(2);
    }
    states->manage(*store);
    auto [sender, receiver] = make_wake_channel();
    states->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{sender}));
    Dispatcher dispatcher(states, nullptr);
    commands::add_word_store_commands(dispatcher);
    for (std::int32_t i = 0;; ++i) {
        bool ok = false;
        dispatcher.dispatch("add_word",
                            R"({"word":"w)" + std::to_string(i) + R"(","meaning":"m","topic":"burst"})",
                            [&](Answer a) { ok = a.ok; });
        // Only an answered word is acknowledged, exactly as a page would learn of it.
        if (!ok || write(ack_fd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) {
            // _exit skips the exit handlers and stream buffers that fork copied from the test
            // program.
            _exit(3);
        }
    }
}

TEST(NothingLost, SigkillMidBurstKeepsEveryAnsweredWordAndAnIntactFile) {
    const TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        add_words_forever(dir.path(), fds[1]);
    }
    // While the parent held its own write end, the last read loop would wait forever instead of
    // meeting the end of the pipe.
    close(fds[1]);

    std::set<std::int32_t> answered;
    std::int32_t ack = 0;
    while (answered.size() < 400 && read(fds[0], &ack, sizeof ack) == static_cast<ssize_t>(sizeof ack)) {
        answered.insert(ack);
    }
    // SIGKILL cannot be caught, so the child closes nothing. A child that had already ended is
    // still unreaped, so kill succeeds and WIFSIGNALED tells the difference.
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own: " << status;
    // Answers already on their way count too.
    while (read(fds[0], &ack, sizeof ack) == static_cast<ssize_t>(sizeof ack)) {
        answered.insert(ack);
    }
    close(fds[0]);
    ASSERT_GE(answered.size(), 400U);

    auto store = db::open_word_store(dir.path());
    ASSERT_TRUE(store) << store.error();
    auto connection = (*store)->lock();
    std::set<std::int32_t> stored;
    std::string integrity;
    auto collect = [](void* out, int, char** values, char**) {
        // Skips the leading w: "w17" is stored as 17.
        static_cast<std::set<std::int32_t>*>(out)->insert(std::stoi(values[0] + 1));
        return 0;
    };
    auto first = [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0];
        return 0;
    };
    ASSERT_EQ(sqlite3_exec((*connection)->handle(), "PRAGMA integrity_check", first, &integrity, nullptr), SQLITE_OK);
    EXPECT_EQ(integrity, "ok");
    ASSERT_EQ(sqlite3_exec((*connection)->handle(), "SELECT word FROM words", collect, &stored, nullptr), SQLITE_OK);
    // Checked one way only: the kill may fall between storing a word and acknowledging it, so the
    // store may hold more than was answered.
    for (const auto word : answered) {
        EXPECT_TRUE(stored.contains(word)) << "answered word w" << word << " is gone";
    }
}

}  // namespace
}  // namespace quillory::test
