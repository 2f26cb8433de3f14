#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/deck_commands.hpp"
#include "commands/learning_commands.hpp"
#include "commands/memory_model_commands.hpp"
#include "commands/speech_commands.hpp"
#include "commands/word_book_commands.hpp"
#include "commands/word_list_commands.hpp"
#include "commands/word_store_commands.hpp"
#include "core/dispatcher.hpp"
#include "core/languages.hpp"
#include "core/wake_channel.hpp"
#include "db/backups.hpp"
#include "db/word_store.hpp"
#include "learning/memory_model.hpp"
#include "platform/local_time.hpp"
#include "support/recording_desktop.hpp"
#include "support/temp_dir.hpp"

namespace quillory::test {

// The word store on a real file in a temp folder, reached the way pages reach it:
// command name and JSON text in, JSON text out.
class CommandHarness {
public:
    // Makes the SchedulerHandle that "update_settings" posts to, given the opened store.
    using SchedulerFactory = std::function<SchedulerHandle(const std::shared_ptr<DbState>&)>;

    // Wake-ups go to a channel the test reads with wake_ups().
    CommandHarness() : CommandHarness(nullptr) {}

    // With `run_in_order`, the immediate commands run there (the program's command thread) and
    // answer through send(); call() is for a dispatcher without one.
    explicit CommandHarness(const SchedulerFactory& make_scheduler, InOrderRunner run_in_order = {})
        : states_(std::make_shared<StateRegistry>()),
          dispatcher_(states_, [](Work, std::function<void()> task) { task(); }, std::move(run_in_order)) {
        auto opened = db::open_word_store(dir_.path());
        if (!opened) {
            throw std::runtime_error(opened.error());
        }
        db_ = *opened;
        states_->manage(db_);
        if (make_scheduler) {
            states_->manage(std::make_shared<SchedulerHandle>(make_scheduler(db_)));
        } else {
            auto [sender, receiver] = make_wake_channel();
            states_->manage(std::make_shared<SchedulerHandle>(SchedulerHandle{std::move(sender)}));
            wake_.emplace(std::move(receiver));
        }
        commands::add_word_store_commands(dispatcher_);
        commands::add_word_list_commands(dispatcher_);
        commands::add_word_book_commands(dispatcher_);
        commands::add_deck_commands(dispatcher_);
        commands::add_learning_commands(dispatcher_);
        commands::add_memory_model_commands(dispatcher_);
        commands::add_speech_commands(dispatcher_);
        states_->manage<Desktop>(desktop_);
        states_->manage(backup_problems_);
        states_->manage(std::make_shared<SystemLanguages>(SystemLanguages{[names = system_languages_] { return *names; }}));
        states_->manage(std::make_shared<learning::LocalClock>(learning::LocalClock{[fixed = fixed_now_] {
            return *fixed ? **fixed : platform::local_moment_now();
        }}));
    }

    // The commands' local date and time from now on: `civil_day` days after 1970-01-01 at
    // `seconds_of_day`. Until then, the platform's clock.
    void set_now(std::int64_t civil_day, std::int64_t seconds_of_day = 12 * 3600) {
        *fixed_now_ = learning::LocalMoment{civil_day, seconds_of_day};
    }

    // The system's preferred interface languages from now on, as the system names them.
    void set_system_languages(std::vector<std::string> names) { *system_languages_ = std::move(names); }

    // Where the commands' events go.
    [[nodiscard]] RecordingDesktop& desktop() const { return *desktop_; }

    // Answer text as the page sees it: "ok <json>" or "error <json string>".
    std::string call(const std::string& name, const std::string& args = "{}") {
        std::vector<Answer> answers;
        const bool known = dispatcher_.dispatch(name, args, [&](Answer a) { answers.push_back(std::move(a)); });
        if (!known) {
            EXPECT_TRUE(answers.empty());
            return "not found";
        }
        EXPECT_EQ(answers.size(), 1U) << name << " " << args;
        if (answers.size() != 1) {
            return "no single answer";
        }
        return (answers[0].ok ? "ok " : "error ") + answers[0].json;
    }

    // The call as the event loop makes it: false for a name that is no command.
    bool send(const std::string& name, const std::string& args, Responder respond) {
        return dispatcher_.dispatch(name, args, std::move(respond));
    }

    // Raw SQL on the shared connection, for setting up states pages cannot reach.
    void sql(const std::string& text) {
        auto connection = db_->lock();
        ASSERT_TRUE(connection);
        auto done = (*connection)->execute_batch(text.c_str());
        ASSERT_TRUE(done) << done.error();
    }

    // First column of the first row as text ("NULL" for a NULL).
    std::string scalar(const std::string& query) {
        auto connection = db_->lock();
        EXPECT_TRUE(connection);
        std::optional<std::string> first;
        auto keep_first = [](void* out, int, char** values, char**) {
            auto& slot = *static_cast<std::optional<std::string>*>(out);
            if (!slot) {
                slot = values[0] != nullptr ? values[0] : "NULL";
            }
            return 0;
        };
        EXPECT_EQ(sqlite3_exec((*connection)->handle(), query.c_str(), keep_first, &first, nullptr), SQLITE_OK)
            << query;
        return first.value_or("no row");
    }

    // Wake-ups posted since the last look.
    int wake_ups() {
        int count = 0;
        while (wake_ && wake_->receive_for(std::chrono::steady_clock::duration::zero()) == WakeEvent::Woken) {
            ++count;
        }
        return count;
    }

    // Opens the book again from its file, as the next start would; `while_closed` runs between.
    void reopen(const std::function<void()>& while_closed = {}) {
        auto connection = db_->lock();
        ASSERT_TRUE(connection);
        { const db::Connection closing = std::move(**connection); }
        if (while_closed) while_closed();
        auto opened = db::open_word_book(dir_.path());
        ASSERT_TRUE(opened) << opened.error();
        **connection = std::move(*opened);
    }

    [[nodiscard]] const std::filesystem::path& folder() const { return dir_.path(); }
    [[nodiscard]] DbState& db() { return *db_; }
    // What the daily copy's failures are kept in, as the program's hourly copy keeps them.
    [[nodiscard]] db::BackupProblems& backup_problems() { return *backup_problems_; }

private:
    TempDir dir_;
    std::shared_ptr<StateRegistry> states_;
    Dispatcher dispatcher_;
    std::optional<WakeReceiver> wake_;
    std::shared_ptr<DbState> db_;
    std::shared_ptr<db::BackupProblems> backup_problems_ = std::make_shared<db::BackupProblems>();
    std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
    std::shared_ptr<std::optional<learning::LocalMoment>> fixed_now_ =
        std::make_shared<std::optional<learning::LocalMoment>>();
    std::shared_ptr<std::vector<std::string>> system_languages_ = std::make_shared<std::vector<std::string>>();
};

}  // namespace quillory::test
