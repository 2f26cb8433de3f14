// Sign-in, sign-out and the restore pass against the HTTPS test server and gnome-keyring.
#include <future>

#include <gtest/gtest.h>

#include "support/account_server.hpp"
#include "support/transport.hpp"
#include "support/recording_desktop.hpp"
#include "user/session.hpp"

namespace quillory::test {
namespace {

// The server gives the id as the number 7, while the commands answer it as the string "7", so the
// expected user below is deliberately not a copy of this body.
const std::string me_body =
    R"({"success":true,"data":{"userData":{"id":7,"email":"ada@example.com","role":"user","isEmailVerified":true}}})";
const std::string ada = R"({"id":"7","email":"ada@example.com","role":"user","isEmailVerified":true})";

Json ok(const std::string& body) { return {{"status", 200}, {"body", body}}; }
Json status(long code) { return {{"status", code}, {"body", "refused"}}; }
// Ties the answer to the exact header "Bearer <token>", so a test that receives it has also shown
// which token was sent.
Json me_for(const std::string& token, const Json& answer) { return {{"by_auth", {{"Bearer " + token, answer}}}}; }
Json sign_in(const std::string& access, const std::string& refresh) {
    return ok(Json({{"success", true}, {"data", {{"accessToken", access}, {"refreshToken", refresh}}}}).dump());
}
// Carries no refresh token, unlike the sign-in answer, so after a renewal the stored refresh token
// has to be the one from before.
Json refreshed(const std::string& access) {
    return ok(Json({{"success", true}, {"data", {{"accessToken", access}}}}).dump());
}

// Fails writes on demand, passing everything else to the real store.
class RefusingBackend final : public tokens::CredentialBackend {
public:
    explicit RefusingBackend(std::shared_ptr<tokens::CredentialBackend> real) : real_(std::move(real)) {}
    Result<void> write(const std::string& entry, const std::string& secret) override {
        // Two tests compare this text in full, each behind its own prefix, so a change here must
        // be made there too.
        if (refuse_writes) return fail("Platform secure storage failure: the test refuses");
        return real_->write(entry, secret);
    }
    std::optional<std::string> read(const std::string& entry) override { return real_->read(entry); }
    Result<void> remove(const std::string& entry) override { return real_->remove(entry); }
    // Looked up at each write, so a test can switch it between two calls. Reads and removals
    // ignore it and still show what the real store holds.
    bool refuse_writes = false;

private:
    std::shared_ptr<tokens::CredentialBackend> real_;
};

class Session : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SharedAccountServer::start("session"); }
    static void TearDownTestSuite() { SharedAccountServer::stop(); }

    void SetUp() override {
        // The platform's store outlives the fixture and even the process, so entries left by an
        // interrupted run are removed before a test looks at it.
        tokens_->clear_tokens();
        // The commands work on the same objects the fixture holds, so what restore() does to the
        // tokens or the user shows in the next call().
        states_->manage(api_);
        states_->manage(tokens_);
        states_->manage(user_);
        add_session_commands(dispatcher_);
        // One server serves the whole suite and its request list keeps growing; this index marks
        // where the current test's part begins.
        seen_before_ = server_->requests().size();
    }
    void TearDown() override { tokens_->clear_tokens(); }

    // Gives the outcome and the JSON as one string, such as "ok null", so one comparison checks
    // both. The command runs on another thread, and the future blocks until it answers, without a
    // time limit.
    std::string call(const std::string& name, const std::string& args = "{}") {
        std::promise<std::string> answer;
        dispatcher_.dispatch(name, args, [&](Answer a) { answer.set_value((a.ok ? "ok " : "error ") + a.json); });
        return answer.get_future().get();
    }

    void restore() { restore_session(desktop_, *api_, *tokens_, *user_); }

    std::optional<tokens::StoredTokens> stored() { return tokens_->load_tokens(); }

    // Paths requested since the test began, with the Authorization header when there was one.
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        const auto all = server_->requests();
        for (std::size_t i = seen_before_; i < all.size(); ++i) {
            // The first seven characters of the path are cut, so the compared lines begin at
            // "/users". A token or a body follows after a space, as in "/users/me Bearer good".
            std::string line = all[i]["path"].get<std::string>().substr(7);
            for (const auto& h : all[i]["headers"]) {
                if (h[0] == "Authorization") line += " " + h[1].get<std::string>();
            }
            if (!all[i]["body"].get<std::string>().empty()) line += " " + all[i]["body"].get<std::string>();
            out.push_back(line);
        }
        return out;
    }

    AccountServer* server_ = SharedAccountServer::server().get();
    // Members are built in the order they are declared: the transport must stay above the client
    // that takes it, the backend above the token store, and the registry above the dispatcher.
    std::shared_ptr<WatchedTransport> transport_ =
        std::make_shared<WatchedTransport>(test_transport(SharedAccountServer::ca_pem()));
    std::shared_ptr<api::ApiClient> api_ =
        std::make_shared<api::ApiClient>(*api::ApiClient::create(server_->base_url(), transport_));
    std::shared_ptr<RefusingBackend> backend_ = std::make_shared<RefusingBackend>(tokens::make_platform_backend());
    std::shared_ptr<tokens::TokenStore> tokens_ = std::make_shared<tokens::TokenStore>(backend_);
    std::shared_ptr<UserState> user_ = std::make_shared<UserState>();
    std::shared_ptr<StateRegistry> states_ = std::make_shared<StateRegistry>();
    // Ignores the kind of work and gives each task a thread of its own, so commands never run on
    // the test's thread.
    Dispatcher dispatcher_{states_, [](Work, std::function<void()> task) { std::thread(std::move(task)).detach(); }};
    RecordingDesktop desktop_;
    std::size_t seen_before_ = 0;
};

// Compared with the whole list of events, so a second announcement fails a test just as a missing
// one does.
const std::vector<RecordingDesktop::Event> one_event = {{"auth-state-changed", "null"}};

TEST_F(Session, RestoreWithoutTokensAsksNothingAndAnnouncesOnce) {
    restore();
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(desktop_.events(), one_event);
    EXPECT_EQ(call("get_user_data"), "ok null");
}

TEST_F(Session, RestoreWithValidTokensSignsTheUserIn) {
    ASSERT_TRUE(tokens_->save_tokens("good", "keep"));
    server_->answer_all({{"/users/me", me_for("good", ok(me_body))}});
    // Stored tokens alone sign nobody in; the user appears only after the pass has asked the
    // server.
    EXPECT_EQ(call("get_user_data"), "ok null");
    restore();
    EXPECT_EQ(requests(), std::vector<std::string>{"/users/me Bearer good"});
    EXPECT_EQ(desktop_.events(), one_event);
    EXPECT_EQ(call("get_user_data"), "ok " + ada);
}

TEST_F(Session, ARefusedAccessTokenIsRenewedOnceAndStored) {
    ASSERT_TRUE(tokens_->save_tokens("stale", "refresh-1"));
    server_->answer_all({{"/users/me", {{"by_auth", {{"Bearer stale", status(401)}, {"Bearer fresh", ok(me_body)}}}}},
                         {"/users/refresh-token", refreshed("fresh")}});
    restore();
    EXPECT_EQ(requests(), (std::vector<std::string>{"/users/me Bearer stale",
                                                    R"(/users/refresh-token {"refreshToken":"refresh-1"})",
                                                    "/users/me Bearer fresh"}));
    EXPECT_EQ(stored()->access_token, "fresh");
    EXPECT_EQ(stored()->refresh_token, "refresh-1");
    EXPECT_EQ(call("get_user_data"), "ok " + ada);
}

TEST_F(Session, ARefusedRefreshDeletesBothTokensButOtherFailuresKeepThem) {
    ASSERT_TRUE(tokens_->save_tokens("stale", "refresh-1"));
    // Neither the 404 nor the 500 says that the refresh token is refused, so both tokens must
    // survive this pass. Only the 401 from the refresh in the second pass deletes them.
    server_->answer_all({{"/users/me", status(404)}, {"/users/refresh-token", status(500)}});
    restore();
    EXPECT_EQ(stored()->access_token, "stale");  // kept for the next start
    EXPECT_EQ(call("get_user_data"), "ok null");

    server_->answer_all({{"/users/me", status(401)}, {"/users/refresh-token", status(401)}});
    restore();
    // Each entry is read by itself from the backend, so one left behind would be noticed.
    EXPECT_FALSE(backend_->read(tokens::access_entry));
    EXPECT_FALSE(backend_->read(tokens::refresh_entry));
    // Two passes ran, and each announces once whatever its outcome.
    EXPECT_EQ(desktop_.events().size(), 2U);
    EXPECT_EQ(call("get_user_data"), "ok null");
}

TEST_F(Session, OneStoredTokenAloneMakesNoRequestAndDeletesNothing) {
    ASSERT_TRUE(tokens_->save_access_token("lonely"));
    restore();
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(backend_->read(tokens::access_entry), "lonely");
    EXPECT_EQ(desktop_.events(), one_event);
}

TEST_F(Session, ASavingFailureOfTheRenewedTokenIsReportedAndTheUserStillSignedIn) {
    ASSERT_TRUE(tokens_->save_tokens("stale", "refresh-1"));
    server_->answer_all({{"/users/me", {{"by_auth", {{"Bearer stale", status(401)}, {"Bearer fresh", ok(me_body)}}}}},
                         {"/users/refresh-token", refreshed("fresh")}});
    // Set only after save_tokens, which still had to write the stale pair.
    backend_->refuse_writes = true;
    ::testing::internal::CaptureStderr();
    restore();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "failed to persist refreshed access token: Platform secure storage failure: the test refuses\n");
    // The store keeps the old token although the session went on with the fresh one, so the next
    // start would have to renew again.
    EXPECT_EQ(stored()->access_token, "stale");
    EXPECT_EQ(call("get_user_data"), "ok " + ada);
}

TEST_F(Session, LoginFailsAtEachStepWithItsTextAndKeepsWhatTheStepsBeforeDid) {
    server_->answer_all({{"/users/sign-in", {{"status", 401}, {"body", R"({"message":"Wrong password"})"}}}});
    EXPECT_EQ(call("login", R"({"email":"ada@example.com","password":"nope"})"),
              R"(error "SERVER_ERROR_401: Wrong password")");
    EXPECT_FALSE(backend_->read(tokens::access_entry));

    server_->answer_all({{"/users/sign-in", sign_in("new", "new-r")}});
    // The sign-in itself now succeeds, so the error can only come from storing its tokens.
    backend_->refuse_writes = true;
    EXPECT_EQ(call("login", R"({"email":"ada@example.com","password":"pw"})"),
              R"(error "KEYRING_ERROR: Platform secure storage failure: the test refuses")");
    backend_->refuse_writes = false;

    server_->answer_all({{"/users/sign-in", sign_in("new", "new-r")}, {"/users/me", status(503)}});
    EXPECT_EQ(call("login", R"({"email":"ada@example.com","password":"pw"})"), R"(error "SERVER_ERROR_503: refused")");
    EXPECT_EQ(stored()->access_token, "new");  // the next start will try them
    EXPECT_EQ(call("get_user_data"), "ok null");
    EXPECT_EQ(call("login", R"({"email":"ada@example.com"})"), R"(error "command login missing required key password")");
}

TEST_F(Session, LoginAndLogoutWithoutASecretOnTheStandardStreams) {
    server_->answer_all({{"/users/sign-in", sign_in("access-secret", "refresh-secret")},
                         {"/users/me", me_for("access-secret", ok(me_body))}});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const std::string in = call("login", R"({"email":" ada@example.com ","password":"  pass-secret "})");
    const std::string out = call("logout");
    // Both captures end before the first EXPECT, since a failure's message goes to standard output
    // and would be swallowed.
    const std::string streams = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(in, "ok " + ada);
    EXPECT_EQ(out, "ok null");
    // The page's texts went to the server as they were, untrimmed.
    EXPECT_EQ(requests().front(), R"(/users/sign-in {"email":" ada@example.com ","password":"  pass-secret "})");
    // The password is searched for without its surrounding spaces, so a trimmed copy would be
    // found as well.
    for (const char* secret : {"access-secret", "refresh-secret", "pass-secret"}) {
        EXPECT_EQ(streams.find(secret), std::string::npos) << secret;
    }
    EXPECT_FALSE(stored());
    EXPECT_EQ(call("get_user_data"), "ok null");
    // Signing out with nobody signed in is no error.
    EXPECT_EQ(call("logout"), "ok null");
}

TEST_F(Session, ASignInDuringTheRestorePassIsNotUndone) {
    // The restore pass waits on the server for its stale token while the user signs in.
    ASSERT_TRUE(tokens_->save_tokens("stale", "stale-r"));
    Json slow_refusal = status(401);
    // Holds the refusal back so that the whole sign-in fits in while the pass is still waiting.
    slow_refusal["delay"] = 1.5;
    server_->answer_all({{"/users/me", {{"by_auth", {{"Bearer stale", slow_refusal}, {"Bearer new", ok(me_body)}}}}},
                         {"/users/refresh-token", status(401)},
                         {"/users/sign-in", sign_in("new", "new-r")}});
    // Counted before the pass starts, so the wait below is for a request made after this point.
    const std::size_t seen = transport_->count();
    // The async policy is needed: a deferred task would not start before get(), and the wait for
    // its request would fail.
    auto pass = std::async(std::launch::async, [this] { restore(); });
    ASSERT_TRUE(transport_->wait_for("/users/me", seen));
    EXPECT_EQ(call("login", R"({"email":"ada@example.com","password":"pw"})"), "ok " + ada);
    pass.get();
    EXPECT_EQ(call("get_user_data"), "ok " + ada);
    EXPECT_EQ(stored()->access_token, "new");
    EXPECT_EQ(stored()->refresh_token, "new-r");
    // The one event is the pass's own: the desktop is handed to restore_session and is not among
    // the managed states.
    EXPECT_EQ(desktop_.events(), one_event);
}

}  // namespace
}  // namespace quillory::test
