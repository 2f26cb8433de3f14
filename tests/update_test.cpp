// The update notice: version parsing, the one-pass check against the account server, and
// "get_pending_update".
#include <gtest/gtest.h>

#include "support/account_server.hpp"
#include "support/transport.hpp"
#include "support/recording_desktop.hpp"
#include "update/update.hpp"

namespace quillory::test {
namespace {

// The expected values follow a few rules: outer white space and leading lowercase v's go, text
// from the first - or + is dropped, and the rest is split at dots. A part that is missing, not a
// plain number or over 64 bits counts as 0 and leaves the others alone, so
// 18446744073709551616.7.1 gives 0, 7, 1. Parts after the third are ignored.
TEST(ParseVersion, ReadsTriplesLeniently) {
    const std::uint64_t max = 18446744073709551615ULL;
    const std::vector<std::pair<const char*, VersionTriple>> cases = {
        {"0.4.3", {0, 4, 3}},          {"v0.5.0", {0, 5, 0}},           {"1.0", {1, 0, 0}},
        {"0.4.3-beta.2", {0, 4, 3}},   {"0.4.x", {0, 4, 0}},            {"", {0, 0, 0}},
        {"vvv2.1.0", {2, 1, 0}},       {"V2.1.0", {0, 1, 0}},           {" \t\u00a0 1.2.3\u3000", {1, 2, 3}},
        {"1.2.3+build.9", {1, 2, 3}},  {"1.2+3.4", {1, 2, 0}},          {"+1.+2.+3", {0, 0, 0}},
        {"-1.2.3", {0, 0, 0}},         {"1.-2.3", {1, 0, 0}},           {"1. 2.3", {1, 0, 3}},
        {"1.2.3.4.5", {1, 2, 3}},      {"18446744073709551615.0.1", {max, 0, 1}},
        {"18446744073709551616.7.1", {0, 7, 1}},                         {"1..3", {1, 0, 3}},
        {"++1.0.0", {0, 0, 0}},        {"0x10.1.1", {0, 1, 1}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_version(text), expected) << '"' << text << '"';
    }
    // Parts compare as numbers: as text, 0.4.10 would sort before 0.4.9.
    EXPECT_GT(parse_version("0.4.10"), parse_version("0.4.9"));
}

class UpdateCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SharedAccountServer::start("update"); }
    static void TearDownTestSuite() { SharedAccountServer::stop(); }

    // Runs one check against an announced version; what was stored and what was sent.
    std::string check(const std::string& latest, bool show) { return check(latest, show, server_->base_url()); }
    // The server's answer has to be set before the check asks for it. The version compared against
    // is fixed at 0.4.3, and the result comes from the command, so it shows what pending_ holds
    // afterwards, including anything an earlier check in the same test left.
    std::string check(const std::string& latest, bool show, const std::string& base_url) {
        Json data = {{"latestVersion", latest}, {"showNotification", show}};
        server_->answer("/app-configs", 200, Json({{"success", true}, {"data", data}}).dump());
        auto api = api::ApiClient::create(base_url, test_transport(SharedAccountServer::ca_pem()));
        check_for_update(desktop_, *api, *pending_, "0.4.3");
        return answer();
    }

    // The callback must have run by the time dispatch returns: at(0) throws if no answer has
    // arrived.
    std::string answer() {
        std::vector<Answer> answers;
        dispatcher_.dispatch("get_pending_update", "{}", [&](Answer a) { answers.push_back(std::move(a)); });
        return (answers.at(0).ok ? "ok " : "error ") + answers.at(0).json;
    }

    void SetUp() override {
        states_->manage(pending_);
        add_update_commands(dispatcher_);
    }

    AccountServer* server_ = SharedAccountServer::server().get();
    RecordingDesktop desktop_;
    // One object seen from both ends: the check is handed it directly, and the command reaches it
    // through the registry.
    std::shared_ptr<PendingUpdate> pending_ = std::make_shared<PendingUpdate>();
    std::shared_ptr<StateRegistry> states_ = std::make_shared<StateRegistry>();
    Dispatcher dispatcher_{states_, nullptr};
};

// Against 0.4.3, the first three parse as equal and 0.3.9 as older; 1.0.0 is newer but has its
// notification switched off.
TEST_F(UpdateCheck, NothingHappensUnlessANewerVersionShouldBeShown) {
    for (const auto& [latest, show] : {std::pair{"0.4.3", true}, std::pair{"v0.4.3", true}, std::pair{"0.4.3-rc.1", true},
                                       std::pair{"0.3.9", true}, std::pair{"1.0.0", false}}) {
        EXPECT_EQ(check(latest, show), "ok null") << latest;
    }
    // Goes past the test server to port 1, where no answer is expected: a check that fails leaves
    // no notice and no event.
    EXPECT_EQ(check("9.9.9", true, "https://127.0.0.1:1/api/v1"), "ok null");
    EXPECT_TRUE(desktop_.events().empty());
}

TEST_F(UpdateCheck, ANewerVersionIsStoredAndAnnouncedToThePages) {
    EXPECT_EQ(check("0.4.10", true), R"(ok {"latestVersion":"0.4.10","showNotification":true})");
    EXPECT_EQ(desktop_.events(), (std::vector<RecordingDesktop::Event>{
                                     {"update-available", R"({"latestVersion":"0.4.10","showNotification":true})"}}));
    // It stays for every later call.
    EXPECT_EQ(answer(), R"(ok {"latestVersion":"0.4.10","showNotification":true})");
}

TEST_F(UpdateCheck, APoisonedNoticeStillAnnouncesButAnswersTheLockText) {
    // The exception unwinds through held while the lock is taken, which is what poisons the notice
    // for later holders.
    EXPECT_THROW(
        {
            auto held = pending_->lock();
            throw std::runtime_error("a holder failed");
        },
        std::runtime_error);
    EXPECT_EQ(check("0.5.0", true), std::string("error \"") + lock_failure_text + "\"");
    EXPECT_EQ(desktop_.events().size(), 1U);
}

}  // namespace
}  // namespace quillory::test
