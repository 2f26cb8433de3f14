// The immediate commands on a thread of their own, as the program runs them.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/command_thread.hpp"
#include "support/command_harness.hpp"
#include "support/store_holder.hpp"

namespace quillory::test {
namespace {

using namespace std::chrono_literals;

// Answers as they arrive, from whichever thread gives them.
class Answers {
public:
    Responder to(std::string name) {
        return [this, name = std::move(name)](Answer answer) {
            const std::lock_guard lock(mutex_);
            texts_.push_back(name + (answer.ok ? " ok " : " error ") + answer.json);
            changed_.notify_all();
        };
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return texts_.size() >= count; });
    }
    std::vector<std::string> texts() const {
        const std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> texts_;
};

TEST(CommandThread, TheCallerNeverWaitsForABusyStoreAndTheCommandsAnswerInArrivalOrder) {
    Answers answers;
    auto started = CommandThread::start();
    ASSERT_TRUE(started);
    const std::shared_ptr<CommandThread> commands(std::move(*started));
    CommandHarness store(nullptr, [commands](std::function<void()> work) { commands->post(std::move(work)); });
    // The commands wait on the holder for as long as the test could need, not SQLite's seconds.
    set_busy_timeout(store.db(), 60'000);
    StoreHolder holder(store.folder() / db::file_name);

    EXPECT_TRUE(store.send("add_word", R"({"word":"chat","meaning":"cat","topic":"French"})", answers.to("add_word")));
    EXPECT_TRUE(store.send("toggle_topic", R"({"topic":"French"})", answers.to("toggle_topic")));
    EXPECT_TRUE(store.send("get_topics", "{}", answers.to("get_topics")));
    // Answered by the caller at once, while the commands before it still wait for the store.
    EXPECT_FALSE(store.send("no_such_command", "{}", answers.to("no_such_command")));
    EXPECT_TRUE(answers.texts().empty());

    holder.release();
    ASSERT_TRUE(answers.wait_for(3));
    const std::string topics = R"([{"id":1,"topic":"French","is_active":true}])";
    EXPECT_EQ(answers.texts(), (std::vector<std::string>{"add_word ok null", "toggle_topic ok true",
                                                         "get_topics ok " + topics}));
}

}  // namespace
}  // namespace quillory::test
