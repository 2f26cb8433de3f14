// Start at sign-in on Linux: the XDG autostart entry, written, read and removed for real in a
// configuration folder of the test's own.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "commands/autostart_commands.hpp"
#include "core/dispatcher.hpp"
#include "platform/autostart.hpp"
#include "support/temp_dir.hpp"

namespace quillory::test {
namespace {

// What the system says now; a failure to read is a failed test.
bool enabled_now() {
    const auto enabled = platform::autostart_enabled();
    EXPECT_TRUE(enabled) << enabled.error();
    // After a failed read this gives false instead of dereferencing an empty result; the
    // expectation above has already failed the test, so that false cannot pass for "off".
    return enabled && *enabled;
}

// GoogleTest builds a new fixture for each test, so no entry carries over from one to the next.
// TearDown runs before dir_ is destroyed, so the variable is gone before the folder it names.
class Autostart : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    std::filesystem::path entry() const { return dir_.path() / "autostart" / "com.quillory.desktop.desktop"; }
    // Opens the file afresh on each call, so it sees the latest write. A missing entry gives an
    // empty text.
    std::string entry_text() const {
        std::ifstream in(entry());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Takes the first line that begins with the key, whatever its group, and returns the value as
    // written, escapes included. Matching from the line's start keeps "Exec" from finding
    // "TryExec=".
    std::string value_of(const std::string& key) const {
        std::istringstream in(entry_text());
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
        }
        // Text that no expected value equals, so a failed comparison names the missing key.
        return "no " + key + " line";
    }
    std::string exec_line() const { return value_of("Exec"); }
    void write_entry(const std::string& text) const {
        std::filesystem::create_directories(entry().parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // anything reads it; opening it also empties an earlier entry.
        std::ofstream(entry()) << text;
    }

    TempDir dir_;
};

TEST_F(Autostart, TheEntryStartsTheProgramInTheBackgroundAndGoesAgain) {
    EXPECT_EQ(enabled_now(), false);
    ASSERT_TRUE(platform::set_autostart(true, "/usr/bin/quillory"));
    EXPECT_EQ(exec_line(), "/usr/bin/quillory --background");
    EXPECT_NE(entry_text().find("[Desktop Entry]\nType=Application\nName=Quillory\n"), std::string::npos);
    EXPECT_EQ(enabled_now(), true);
    // Written again over itself, then removed; removing what is not there is no failure.
    ASSERT_TRUE(platform::set_autostart(true, "/usr/bin/quillory"));
    ASSERT_TRUE(platform::set_autostart(false, "/usr/bin/quillory"));
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(enabled_now(), false);
    EXPECT_TRUE(platform::set_autostart(false, "/usr/bin/quillory"));
    // Nothing left behind in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(entry().parent_path()));
}

// Exec goes through two layers: quoting puts a backslash before a double quote, dollar, backtick
// or backslash, then the file format doubles each backslash. So one backslash in the path becomes
// four in Exec, but two in TryExec, which has the second layer alone. A percent sign is doubled in
// Exec, where it would start a field code, and stays single in TryExec.
TEST_F(Autostart, ProgramPathsAreQuotedAsTheExecKeyWantsAndNamedAsTryExecWants) {
    struct Case {
        const char* program;
        const char* exec;
        const char* try_exec;
    };
    for (const Case& c : {
             Case{"/opt/Quillory/quillory", "/opt/Quillory/quillory --background", "/opt/Quillory/quillory"},
             Case{"/home/zoë/Apps/My Tools/quillory", R"("/home/zoë/Apps/My Tools/quillory" --background)",
                  "/home/zoë/Apps/My Tools/quillory"},
             Case{"/tmp/a\"b$c`d\\e/quillory", R"("/tmp/a\\"b\\$c\\`d\\\\e/quillory" --background)",
                  R"(/tmp/a"b$c`d\\e/quillory)"},
             Case{"/tmp/100%/quillory", "/tmp/100%%/quillory --background", "/tmp/100%/quillory"},
             // A crafted folder name cannot add keys of its own.
             Case{"/tmp/a\nExec=evil\r/quillory", R"("/tmp/a\nExec=evil\r/quillory" --background)",
                  R"(/tmp/a\nExec=evil\r/quillory)"},
         }) {
        ASSERT_TRUE(platform::set_autostart(true, c.program));
        EXPECT_EQ(exec_line(), c.exec) << c.program;
        EXPECT_EQ(value_of("TryExec"), c.try_exec) << c.program;
        // The inner search finds the first Exec line and the outer one starts a character later,
        // so a match would be a second key. TryExec has no line break right before "Exec=" and is
        // not counted.
        EXPECT_EQ(entry_text().find("\nExec=", entry_text().find("\nExec=") + 1), std::string::npos) << c.program;
    }
}

// Linux adds " (deleted)" to the link to a running program whose file was replaced. It is cut at
// the end of the path alone: a folder called "my (deleted) apps" keeps its name.
TEST(AutostartProgram, AProgramReplacedWhileRunningIsNamedByItsPath) {
    EXPECT_EQ(platform::program_file("/usr/bin/quillory (deleted)"), "/usr/bin/quillory");
    EXPECT_EQ(platform::program_file("/usr/bin/quillory"), "/usr/bin/quillory");
    EXPECT_EQ(platform::program_file("/opt/my (deleted) apps/quillory"), "/opt/my (deleted) apps/quillory");
}

TEST_F(Autostart, EntriesMadeOrSwitchedOffOutsideTheProgramAreWhatCounts) {
    struct Case {
        const char* text;
        bool enabled;
    };
    for (const Case& c : {
             Case{"[Desktop Entry]\nType=Application\nExec=quillory\n", true},
             Case{"[Desktop Entry]\nExec=quillory\nHidden=true\n", false},
             Case{"[Desktop Entry]\nExec=quillory\nX-GNOME-Autostart-enabled=false\n", false},
             // Keys of another group are not the entry's.
             Case{"[Desktop Entry]\nExec=quillory\n[Desktop Action x]\nHidden=true\n", true},
         }) {
        // Replaces the previous case's text whole, so a Hidden line from one case cannot switch
        // off the next.
        write_entry(c.text);
        EXPECT_EQ(enabled_now(), c.enabled) << c.text;
    }
}

TEST_F(Autostart, AFolderThatCannotBeMadeIsAnErrorText) {
    // A plain file holding the name blocks the folder whatever the user's rights, so the test also
    // works for root.
    std::ofstream(dir_.path() / "autostart") << "a file where the folder belongs";
    const auto done = platform::set_autostart(true, "/usr/bin/quillory");
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().find("cannot create " + (dir_.path() / "autostart").string()), std::string::npos)
        << done.error();
}

TEST_F(Autostart, TheCommandsWriteThisProgramAndReadTheSystem) {
    // Runs each task at once on the calling thread, so the answer has arrived when dispatch
    // returns; call relies on this, as its responder writes to a local by reference.
    Dispatcher dispatcher(std::make_shared<StateRegistry>(), [](Work, std::function<void()> task) { task(); });
    commands::add_autostart_commands(dispatcher);
    const auto call = [&](const std::string& name, const std::string& args) {
        std::string out;
        dispatcher.dispatch(name, args, [&](Answer a) { out = (a.ok ? "ok " : "error ") + a.json; });
        return out;
    };
    EXPECT_EQ(call("get_autostart", "{}"), "ok false");
    EXPECT_EQ(call("set_autostart", R"({"enabled":true})"), "ok null");
    EXPECT_EQ(call("get_autostart", "{}"), "ok true");
    // Compares with the bare path, which holds while the test program's own path has nothing Exec
    // would quote or escape, such as a space.
    EXPECT_EQ(exec_line(), platform::executable_path()->string() + " --background");
    EXPECT_EQ(call("set_autostart", R"({"enabled":false})"), "ok null");
    EXPECT_EQ(call("get_autostart", "{}"), "ok false");
    // A text where a boolean belongs is refused; comparing the six characters of the prefix leaves
    // the message's wording free.
    EXPECT_EQ(call("set_autostart", R"({"enabled":"yes"})").substr(0, 6), "error ");
}

}  // namespace
}  // namespace quillory::test
