// "get_sync_state" and "set_sync_folder" on real word books in temp folders, each with its sync
// thread and the real engine: what is refused, what two computers on one folder see of each
// other and of each other's words, stopping, and a copied book taking an id of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/sync_commands.hpp"
#include "commands/word_store_commands.hpp"
#include "core/dispatcher.hpp"
#include "core/json.hpp"
#include "core/utf8.hpp"
#include "db/word_store.hpp"
#include "platform/computer.hpp"
#include "support/recording_desktop.hpp"
#include "support/temp_dir.hpp"
#include "sync/sync_thread.hpp"

namespace quillory {
namespace {

using namespace std::chrono_literals;

// One computer: its data folder, word book, sync thread and commands.
class Computer {
public:
    // Throws on either failure, so a test stops with the error's own text. A constructor that
    // throws runs no destructor, which is why the destructor may use service_ without a check.
    explicit Computer(const std::filesystem::path& data) {
        auto opened = db::open_word_store(data);
        if (!opened) throw std::runtime_error(opened.error());
        db_ = *opened;
        auto started = sync::SyncService::start({sync::engine_passes(db_), desktop_, std::nullopt, nullptr, db_});
        if (!started) throw std::runtime_error(started.error());
        service_ = *started;
        // The store and the service are put in the registry before the constructor ends, so they
        // are there by the time a test can call a command.
        states_->manage(db_);
        states_->manage(service_);
        commands::add_sync_commands(dispatcher_);
        commands::add_word_store_commands(dispatcher_);
    }
    Computer(const Computer&) = delete;
    Computer& operator=(const Computer&) = delete;
    // Stops the service while all the members are still alive. The copied-book test counts on this
    // too: the end of its inner block is what stops the first computer before its folder is
    // copied.
    ~Computer() { service_->stop(); }

    // The answer: {"ok": bool, "value": the JSON answered}.
    Json call(const std::string& name, const Json& args = Json::object()) {
        // The callback holds this vector by reference, which works because dispatcher_ runs its
        // tasks inside dispatch: the answer is in by the time dispatch returns. Collecting into a
        // vector shows a command that answers twice as well as one that does not answer.
        std::vector<Answer> answers;
        EXPECT_TRUE(dispatcher_.dispatch(name, to_json_text(args), [&](Answer a) { answers.push_back(std::move(a)); }));
        EXPECT_EQ(answers.size(), 1U);
        if (answers.size() != 1) return Json();
        return Json{{"ok", answers[0].ok}, {"value", parse_json_bounded(answers[0].json)}};
    }
    // Drops "ok", so a refused command would hand its error text on as the state; tests that care
    // about refusal look at call's whole answer.
    Json state() { return call("get_sync_state")["value"]; }
    // Everything pending written and everything arrived read, before the test looks.
    void pass() { ASSERT_TRUE(service_->pass_now(30s)); }
    // One "topic: word" string for each word, for example "French: chat", with the topics in the
    // order get_topics answers them and the words of each sorted ascending, so a test can compare
    // the whole list at once.
    std::vector<std::string> words() {
        std::vector<std::string> found;
        // Each answer held while its items are walked.
        const Json topics = call("get_topics")["value"];
        for (const auto& topic : topics) {
            // A null search asks for the topic's words without a filter.
            const Json params = {{"params", {{"topicId", topic["id"]}, {"sortField", "word"}, {"sortDirection", "asc"}, {"search", nullptr}}}};
            const Json words = call("get_words", params)["value"];
            for (const auto& word : words) {
                found.push_back(topic["topic"].get<std::string>() + ": " + word["word"].get<std::string>());
            }
        }
        return found;
    }

private:
    std::shared_ptr<DbState> db_;
    std::shared_ptr<test::RecordingDesktop> desktop_ = std::make_shared<test::RecordingDesktop>();
    std::shared_ptr<sync::SyncService> service_;
    std::shared_ptr<StateRegistry> states_ = std::make_shared<StateRegistry>();
    // Runs each task at once on the calling thread, whatever kind of Work it is. The initializer
    // reads states_, so states_ has to stay declared above it.
    Dispatcher dispatcher_{states_, [](Work, std::function<void()> task) { task(); }};
};

// Names come in the order Json walks them, which is what the first test below compares.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items()) names.push_back(key);
    return names;
}

// Computers are locals of the test bodies and so are destroyed before dir_, which means their
// services have stopped by the time the folders are removed.
class SyncCommandsTest : public ::testing::Test {
protected:
    test::TempDir dir_;
    // Built from dir_, so it must stay declared after it. The word books lie beside this folder,
    // not in it.
    std::filesystem::path folder_ = dir_.path() / "Sync";
    // The folder has to be there first: set_sync_folder refuses one that does not exist, as the
    // cases below show.
    void SetUp() override { std::filesystem::create_directories(folder_); }
};

TEST_F(SyncCommandsTest, OffTheHostsNameAndNothingElse) {
    Computer desk(dir_.path() / "desk");
    const Json state = desk.state();
    const std::vector<std::string> order = {"folder", "computer", "computers", "upToDate", "problem"};
    const auto names = keys(state);
    // Keys beyond the five are allowed and left unchecked; the size is asserted first because the
    // next line takes begin() + 5.
    ASSERT_GE(names.size(), order.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5), order);
    EXPECT_TRUE(state["folder"].is_null());
    EXPECT_EQ(state["computer"]["name"], platform::host_name());
    EXPECT_EQ(state["computers"], Json::array());
    EXPECT_TRUE(state["problem"].is_null());
}

// All cases run against one desk, and its state is read again after each, so a refusal that had
// still saved its folder would show at that very case.
TEST_F(SyncCommandsTest, RefusedFoldersAndNamesChangeNothing) {
    Computer desk(dir_.path() / "desk");
    const auto file = dir_.path() / "a-file";
    std::ofstream(file) << "not a folder";
    const std::string folder = path_to_utf8(folder_);
    struct Case {
        const char* what;
        Json args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a relative path", {{"folder", "Sync"}, {"computerName", nullptr}},
         "A folder to keep in step through is named by its full path: Sync"},
        {"a folder that is not there", {{"folder", folder + "/gone"}, {"computerName", nullptr}},
         "There is no folder at " + folder + "/gone"},
        {"a file", {{"folder", path_to_utf8(file)}, {"computerName", nullptr}}, "There is no folder at " + path_to_utf8(file)},
        {"an empty name", {{"folder", folder}, {"computerName", ""}}, "A computer's name is 1 to 100 characters, on one line"},
        {"a name of two lines", {{"folder", folder}, {"computerName", "desk\nlaptop"}},
         "A computer's name is 1 to 100 characters, on one line"},
        {"a name of 101 characters", {{"folder", folder}, {"computerName", std::string(101, 'x')}},
         "A computer's name is 1 to 100 characters, on one line"},
        {"no name given at all", {{"folder", folder}}, "command set_sync_folder missing required key computerName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(desk.call("set_sync_folder", c.args), (Json{{"ok", false}, {"value", c.error}}));
        EXPECT_TRUE(desk.state()["folder"].is_null());
    }
    // Four of the cases name the real folder with a bad or missing name, so this shows that the
    // name is checked before anything is made in the folder.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "quillory"));
    // 100 characters of any script is a name.
    std::string hundred;
    // Each "é" is two bytes in UTF-8, so this name is 200 bytes long and still accepted, while 101
    // bytes of "x" were refused above: the limit counts characters, not bytes.
    for (int i = 0; i < 100; ++i) hundred += "é";
    EXPECT_EQ(desk.call("set_sync_folder", {{"folder", folder}, {"computerName", hundred}})["value"]["computer"]["name"], hundred);
}

TEST_F(SyncCommandsTest, TwoComputersOnOneFolderSeeEachOtherAndEachOthersWordsAndStopLeavesAllAsItWas) {
    Computer desk(dir_.path() / "desk");
    Computer laptop(dir_.path() / "laptop");
    const std::string folder = path_to_utf8(folder_);
    const Json on_desk = desk.call("set_sync_folder", {{"folder", folder}, {"computerName", "desk"}})["value"];
    EXPECT_EQ(on_desk["folder"], folder);
    EXPECT_EQ(on_desk["computer"]["name"], "desk");
    EXPECT_EQ(on_desk["computers"], Json::array());
    // No pass() stands between the two commands, yet the laptop's answer must already list the
    // desk. The desk, which joined first, had an empty list.
    const Json on_laptop = laptop.call("set_sync_folder", {{"folder", folder}, {"computerName", "laptop"}})["value"];
    EXPECT_NE(on_laptop["computer"]["id"], on_desk["computer"]["id"]);
    ASSERT_EQ(on_laptop["computers"].size(), 1U);
    EXPECT_EQ(on_laptop["computers"][0]["name"], "desk");
    EXPECT_EQ(desk.state()["computer"], on_desk["computer"]) << "the state asked for is the one answered";

    ASSERT_TRUE(desk.call("add_word", {{"word", "chat"}, {"meaning", "cat"}, {"topic", "French"}})["ok"]);
    // The order matters: the desk's pass writes the word, and the laptop's then reads it. The
    // other way round the laptop would find nothing yet.
    desk.pass();
    laptop.pass();
    EXPECT_EQ(laptop.words(), std::vector<std::string>{"French: chat"});
    // The laptop joined after the desk's answer was given, so the desk passes once more before its
    // list is checked for it.
    desk.pass();
    ASSERT_EQ(desk.state()["computers"].size(), 1U);
    EXPECT_EQ(desk.state()["computers"][0]["name"], "laptop");

    // Renamed, keeping its folder; then stopped, keeping its name, its words and its files.
    EXPECT_EQ(desk.call("set_sync_folder", {{"folder", folder}, {"computerName", "study"}})["value"]["computer"]["name"], "study");
    // The two nulls do different things: a null folder stops keeping in step, while a null name
    // keeps the one already set, here "study".
    const Json stopped = desk.call("set_sync_folder", {{"folder", nullptr}, {"computerName", nullptr}})["value"];
    EXPECT_TRUE(stopped["folder"].is_null());
    EXPECT_EQ(stopped["computer"]["name"], "study");
    EXPECT_EQ(desk.words(), std::vector<std::string>{"French: chat"});
    // A computer's files lie in a folder named by its id, not by its name, so the renaming above
    // did not move them.
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "quillory" / on_desk["computer"]["id"].get<std::string>()));
    // While off, its words stay here.
    ASSERT_TRUE(desk.call("add_word", {{"word", "chien"}, {"meaning", "dog"}, {"topic", "French"}})["ok"]);
    // Asking for a pass while sync is off must still succeed, and must write nothing for the
    // laptop to find.
    desk.pass();
    laptop.pass();
    EXPECT_EQ(laptop.words(), std::vector<std::string>{"French: chat"});
}

TEST_F(SyncCommandsTest, ACopiedWordBookIsAnotherComputer) {
    std::string first_id;
    {
        Computer desk(dir_.path() / "desk");
        // The id is kept outside the block because the desk is gone by the time it is compared.
        first_id = desk.call("set_sync_folder", {{"folder", path_to_utf8(folder_)}, {"computerName", "desk"}})["value"]["computer"]["id"];
    }
    // Takes the whole data folder, so the copy starts out holding the first book's id, name and
    // sync folder.
    std::filesystem::copy(dir_.path() / "desk", dir_.path() / "copy", std::filesystem::copy_options::recursive);
    Computer copy(dir_.path() / "copy");
    // Told at its start, before it wrote anything under the id it was copied with.
    const Json state = copy.state();
    EXPECT_EQ(state["folder"], path_to_utf8(folder_));
    EXPECT_NE(state["computer"]["id"], first_id);
    EXPECT_EQ(state["computer"]["name"], "desk") << "the name comes with the book";
}

}  // namespace
}  // namespace quillory
