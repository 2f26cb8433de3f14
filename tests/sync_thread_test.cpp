// The sync thread on a clock the test moves: when passes run (soon after a local change or a
// file arrived, once a minute while on, never while off), what follows a pass (the reminders
// woken, the pages told, the folders watched) and how it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/utf8.hpp"
#include "db/word_store.hpp"
#include "support/recording_desktop.hpp"
#include "support/temp_dir.hpp"
#include "support/test_clock.hpp"
#include "sync/sync_thread.hpp"

namespace quillory {
namespace {

using namespace std::chrono_literals;
using sync::SyncThreadState;

// Every state the thread entered, in order; waited on by count.
class StateLog {
public:
    // Called from the observer on the sync thread while the test waits in wait_for, so each access
    // to the list goes through the mutex.
    void add(SyncThreadState state) {
        const std::lock_guard lock(mutex_);
        states_.push_back(state);
        changed_.notify_all();
    }
    // Whether the thread has entered `state` `times` times in all, waiting up to 30 s of real time.
    bool wait_for(SyncThreadState state, std::size_t times) {
        // The predicate counts the whole history and is checked before sleeping, so a state
        // entered before this call is not missed. Counts are since the start: a test that has
        // waited for 1 waits for 2 next.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return count_locked(state) >= times; });
    }
    std::size_t count(SyncThreadState state) {
        const std::lock_guard lock(mutex_);
        return count_locked(state);
    }

private:
    // The caller holds mutex_. The mutex is not recursive, so the predicate in wait_for, which
    // runs with the lock held, uses this and not count().
    std::size_t count_locked(SyncThreadState state) const {
        return static_cast<std::size_t>(std::count(states_.begin(), states_.end(), state));
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SyncThreadState> states_;
};

// A pass that answers what the test set, in the state the test set.
class FakePasses : public sync::Passes {
public:
    // Held by both the fixture and the pass object, so a test can still set answers after the
    // service has taken ownership of that object.
    struct Shared {
        std::mutex mutex;
        // Good for one pass: pass() takes it and leaves an empty outcome behind.
        sync::PassOutcome outcome;
        sync::SyncState state;
        // Unlike the outcome it stays set, and runs in each pass on the thread that makes the
        // pass.
        std::function<void()> during;
        int passes = 0;
    };
    explicit FakePasses(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    sync::PassOutcome pass() override {
        std::function<void()> during;
        sync::PassOutcome outcome;
        {
            // Everything is taken in one locked step, so a test that sets an outcome has it land
            // wholly in one pass or wholly in a later one.
            const std::lock_guard lock(shared_->mutex);
            ++shared_->passes;
            during = shared_->during;
            outcome = std::exchange(shared_->outcome, {});
        }
        // Run after the lock is released: a callback that took the same mutex would otherwise
        // deadlock, and a slow one would block passes() and state().
        if (during) during();
        return outcome;
    }
    [[nodiscard]] sync::SyncState state() const override {
        const std::lock_guard lock(shared_->mutex);
        return shared_->state;
    }

private:
    std::shared_ptr<Shared> shared_;
};

// Keeps each list it is given and the latest callback. The members are public, so a test takes the
// mutex itself before reading them or calling the callback.
class RecordingWatch : public sync::FolderWatch {
public:
    void watch(std::vector<std::filesystem::path> folders, std::function<void()> on_change) override {
        const std::lock_guard lock(mutex);
        lists.push_back(std::move(folders));
        changed = std::move(on_change);
    }
    std::mutex mutex;
    std::vector<std::vector<std::filesystem::path>> lists;
    std::function<void()> changed;
};

class SyncThreadTest : public ::testing::Test {
protected:
    // Turns syncing on by naming a folder; with keeping false the folder stays empty, which is
    // what off means here. The state is written without the lock, which holds only because the
    // thread does not exist yet.
    void start(bool keeping, std::shared_ptr<DbState> db = nullptr) {
        if (keeping) passes_->state.folder = path_to_utf8(dir_.path());
        // The folder test creates a directory with this same name and expects it to be left out of
        // the watched list.
        passes_->state.computer_id = std::string(32, 'a');
        auto [sender, receiver] = make_wake_channel();
        // The sending end goes to the service, and the receiving end stays here so a test can see
        // whether a pass woke the reminders.
        reminders_.emplace(std::move(receiver));
        sync::SyncThreadOptions options;
        // The callables capture the shared pointers by value, not the fixture, so the log and
        // clock live as long as the service's thread may use them.
        options.observer = [log = log_](SyncThreadState state) { log->add(state); };
        // Timed waits go to the test's clock, so a minute's wait ends when the test expires it and
        // no real minute goes by.
        options.wait_for = [clock = clock_](WakeReceiver& r, std::chrono::steady_clock::duration limit) {
            return clock->wait(r, limit);
        };
        options.steady_now = [clock = clock_] { return clock->now(); };
        auto started = sync::SyncService::start(
            {std::make_unique<FakePasses>(passes_), desktop_, std::move(sender), watch_, std::move(db)}, options);
        ASSERT_TRUE(started) << started.error();
        service_ = std::move(*started);
    }
    int passes() {
        const std::lock_guard lock(passes_->mutex);
        return passes_->passes;
    }
    // Counts from the start of the fixture, so a test compares with a count taken before the step
    // it checks.
    std::size_t sync_events() {
        std::size_t count = 0;
        for (const auto& event : desktop_->events()) count += event.name == "sync-changed" ? 1U : 0U;
        return count;
    }

    test::TempDir dir_;
    std::shared_ptr<test::TestClock> clock_ = std::make_shared<test::TestClock>();
    std::shared_ptr<StateLog> log_ = std::make_shared<StateLog>();
    std::shared_ptr<FakePasses::Shared> passes_ = std::make_shared<FakePasses::Shared>();
    std::shared_ptr<test::RecordingDesktop> desktop_ = std::make_shared<test::RecordingDesktop>();
    std::shared_ptr<RecordingWatch> watch_ = std::make_shared<RecordingWatch>();
    std::optional<WakeReceiver> reminders_;
    // Declared last, so the fixture lets go of the service before the folder, clock and log it was
    // started with.
    std::shared_ptr<sync::SyncService> service_;
};

TEST_F(SyncThreadTest, OffOnePassAtStartThenNothingButTheSettingsWakeIt) {
    start(false);
    ASSERT_TRUE(log_->wait_for(SyncThreadState::Idle, 1));
    EXPECT_EQ(passes(), 1);
    // A change and a file: woken, and idle again without a pass.
    service_->local_changed();
    // Waiting for the second Idle shows that the wake was handled. Without it the pass count below
    // could still be 1 merely because the thread had not run yet.
    ASSERT_TRUE(log_->wait_for(SyncThreadState::Idle, 2));
    service_->files_arrived();
    ASSERT_TRUE(log_->wait_for(SyncThreadState::Idle, 3));
    EXPECT_EQ(passes(), 1);
    EXPECT_EQ(clock_->waits(), 0U) << "no timed wait while off";
    // Turned on: the pass asked for runs before pass_now answers, and a minute's poll follows.
    {
        // The thread is running now, so unlike in start() the state is changed under the lock.
        const std::lock_guard lock(passes_->mutex);
        passes_->state.folder = path_to_utf8(dir_.path());
    }
    ASSERT_TRUE(service_->pass_now(30s));
    EXPECT_EQ(passes(), 2);
    EXPECT_EQ(service_->state().folder, path_to_utf8(dir_.path()));
    const auto poll = clock_->next_wait();
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->length, std::chrono::steady_clock::duration(1min));
}

TEST_F(SyncThreadTest, OnAPassAfterEachBatchOfChangesEachArrivalAndEachMinute) {
    start(true);
    ASSERT_TRUE(log_->wait_for(SyncThreadState::Passing, 1));
    auto poll = clock_->next_wait();
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->length, std::chrono::steady_clock::duration(1min));

    struct Case {
        const char* what;
        std::function<void()> nudge;
    };
    // Each case must add exactly one pass, so the three changes in a row show that changes within
    // the same second are gathered.
    const std::vector<Case> cases = {
        {"a local change", [this] { service_->local_changed(); }},
        {"three local changes in a row", [this] {
             for (int i = 0; i < 3; ++i) service_->local_changed();
         }},
        {"a file arrived", [this] { service_->files_arrived(); }},
        {"the watched folders changed", [this] {
             const std::lock_guard lock(watch_->mutex);
             watch_->changed();
         }},
    };
    // Read once the minute's wait has begun, so the pass at the start is already counted.
    int expected = passes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier waits are set aside, so the next one read is the one the nudge causes and not a
        // minute's poll.
        clock_->skip_begun();
        c.nudge();
        const auto batch = clock_->next_wait();
        ASSERT_TRUE(batch);
        EXPECT_EQ(batch->length, std::chrono::steady_clock::duration(1s)) << "a second for what follows";
        EXPECT_EQ(passes(), expected) << "no pass before the second is up";
        clock_->expire(*batch);
        ++expected;
        // A new wait begins only after the pass is over, so the count below is not read too early.
        const auto next = clock_->next_wait();
        ASSERT_TRUE(next);
        EXPECT_EQ(passes(), expected) << "one pass for the batch";
        EXPECT_EQ(next->length, std::chrono::steady_clock::duration(1min));
    }
    // Nothing happens: a pass each minute.
    clock_->skip_begun();
    service_->local_changed();
    clock_->expire_next();
    for (int minute = 0; minute < 3; ++minute) {
        const auto wait = clock_->next_wait();
        ASSERT_TRUE(wait);
        EXPECT_EQ(wait->length, std::chrono::steady_clock::duration(1min));
        clock_->expire(*wait);
    }
    // The last expiry still has its pass to run; the count is settled once another wait has begun.
    ASSERT_TRUE(clock_->wait_begun());
    // One pass for the local change and three for the minutes. From 1 at the start, the four cases
    // bring expected to 5, so the total is 9.
    EXPECT_EQ(passes(), expected + 4);
}

TEST_F(SyncThreadTest, WhatAPassChangedWakesTheRemindersAndTellsThePages) {
    struct Case {
        const char* what;
        sync::PassOutcome outcome;
        bool reminders;
        bool pages;
    };
    // The flags stand for words, settings and state, in that order. Either of the first two wakes
    // the reminders, and any of the three tells the pages.
    const std::vector<Case> cases = {
        {"words came", {true, false, false}, true, true},
        {"the learner's settings came", {false, true, false}, true, true},
        {"only the state changed (a computer seen, a file unread)", {false, false, true}, false, true},
        {"nothing new", {false, false, false}, false, false},
    };
    start(true);
    ASSERT_TRUE(log_->wait_for(SyncThreadState::Passing, 1));
    ASSERT_TRUE(clock_->next_wait());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t told = sync_events();
        {
            const std::lock_guard lock(passes_->mutex);
            // No timed wait is expired in this test, so the pass that uses up this outcome is the
            // one pass_now asks for.
            passes_->outcome = c.outcome;
        }
        ASSERT_TRUE(service_->pass_now(30s));
        EXPECT_EQ(sync_events(), told + (c.pages ? 1 : 0));
        // The scheduler's channel holds a message or not; a wait of no length tells which.
        EXPECT_EQ(reminders_->receive_for(0s), c.reminders ? WakeEvent::Woken : WakeEvent::TimedOut);
    }
}

TEST_F(SyncThreadTest, WatchesTheFolderAndEveryOtherComputersFolderAsTheyComeAndGo) {
    const auto ours = dir_.path() / "quillory";
    // Named after the computer id set in start(), so this is the computer's own folder; the one
    // below belongs to another computer.
    std::filesystem::create_directories(ours / std::string(32, 'a'));
    std::filesystem::create_directories(ours / std::string(32, 'c'));
    start(true);
    ASSERT_TRUE(log_->wait_for(SyncThreadState::Passing, 1));
    ASSERT_TRUE(clock_->next_wait());
    const auto last = [this] {
        const std::lock_guard lock(watch_->mutex);
        // Gives an empty list when nothing was watched yet, since back() on an empty vector is
        // undefined.
        return watch_->lists.empty() ? std::vector<std::filesystem::path>{} : watch_->lists.back();
    };
    const auto lists = [this] {
        const std::lock_guard lock(watch_->mutex);
        return watch_->lists.size();
    };
    // Its own folder is left out: only this computer writes there.
    EXPECT_EQ(last(), (std::vector<std::filesystem::path>{dir_.path(), ours, ours / std::string(32, 'c')}));
    ASSERT_TRUE(service_->pass_now(30s));
    EXPECT_EQ(lists(), 1U) << "the same folders are not armed again";

    std::filesystem::create_directories(ours / std::string(32, 'b'));
    ASSERT_TRUE(service_->pass_now(30s));
    // The comparison includes order: b was created after c but is listed before it, so the list
    // goes by name and not by age.
    EXPECT_EQ(last(), (std::vector<std::filesystem::path>{dir_.path(), ours, ours / std::string(32, 'b'),
                                                          ours / std::string(32, 'c')}));
    // The folder goes (a drive unmounted): the folder it was in is watched for its coming back.
    const auto moved = dir_.path().parent_path() / (dir_.path().filename().string() + "-away");
    // A rename to a sibling takes away all the watched paths at once and leaves their parent in
    // place.
    std::filesystem::rename(dir_.path(), moved);
    ASSERT_TRUE(service_->pass_now(30s));
    EXPECT_EQ(last(), std::vector<std::filesystem::path>{dir_.path().parent_path()});
    std::filesystem::rename(moved, dir_.path());
    ASSERT_TRUE(service_->pass_now(30s));
    // Back to the chosen folder, ours, b and c; the computer's own folder is still left out.
    EXPECT_EQ(last().size(), 4U);
}

TEST_F(SyncThreadTest, EveryCommitButItsOwnIsALocalChange) {
    auto db = db::open_word_store(dir_.path());
    ASSERT_TRUE(db) << db.error();
    // Locks the store for one statement and lets go on return. It returns nothing because
    // ASSERT_TRUE leaves the function with a bare return.
    const auto write = [store = *db](const char* sql) {
        auto connection = store->lock();
        ASSERT_TRUE(connection);
        const auto done = (*connection)->execute_batch(sql);
        ASSERT_TRUE(done) << done.error();
    };
    // What it applies is written on its own thread, and wakes it for nothing.
    passes_->during = [write] { write("UPDATE settings SET interval_minutes = interval_minutes + 1 WHERE id = 1"); };
    start(true, *db);
    ASSERT_TRUE(log_->wait_for(SyncThreadState::Passing, 1));
    auto wait = clock_->next_wait();
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->length, std::chrono::steady_clock::duration(1min));

    clock_->skip_begun();
    write("INSERT INTO topics (topic, is_active) VALUES ('local', 0)");
    wait = clock_->next_wait();
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->length, std::chrono::steady_clock::duration(1s));
    clock_->expire(*wait);
    wait = clock_->next_wait();
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->length, std::chrono::steady_clock::duration(1min)) << "its own commit is no change";
    EXPECT_EQ(passes(), 2);

    // A backup restored opens a connection of its own in the place of the one watched: told so,
    // the thread passes at once and watches the new one.
    {
        auto connection = (*db)->lock();
        ASSERT_TRUE(connection);
        // Opens the same file again and moves the result into the store's place, so later calls to
        // write() commit on the new connection. The block ends the lock before the service is
        // told.
        auto reopened = db::Connection::open((*connection)->file_name(), db::open_flags);
        ASSERT_TRUE(reopened) << reopened.error();
        **connection = std::move(*reopened);
    }
    clock_->skip_begun();
    service_->book_replaced();
    // The third pass, after those for the start and the first topic. No wait was expired for it,
    // so it did not sit out the second that a local change does.
    ASSERT_TRUE(log_->wait_for(SyncThreadState::Passing, 3));
    wait = clock_->next_wait();
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->length, std::chrono::steady_clock::duration(1min));
    write("INSERT INTO topics (topic, is_active) VALUES ('restored', 0)");
    wait = clock_->next_wait();
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->length, std::chrono::steady_clock::duration(1s)) << "a commit on the new connection is a change";
    clock_->expire(*wait);
    ASSERT_TRUE(log_->wait_for(SyncThreadState::Passing, 4));

    // Stopped: the thread ends, and a commit no longer reaches it.
    service_->stop();
    ASSERT_TRUE(log_->wait_for(SyncThreadState::Ended, 1));
    // The write itself must still succeed with the thread gone.
    write("INSERT INTO topics (topic, is_active) VALUES ('after', 0)");
    EXPECT_FALSE(service_->pass_now(1s));
    // Four in all: the start, the first topic, the replaced book and the restored topic. Neither
    // the last commit nor the refused pass_now added one.
    EXPECT_EQ(passes(), 4);
}

}  // namespace
}  // namespace quillory
