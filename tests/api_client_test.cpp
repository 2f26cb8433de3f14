// The account server client against a real HTTPS server on 127.0.0.1 with a test CA.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/api_client.hpp"
#include "api/fetch_wire.hpp"
#include "support/account_server.hpp"
#include "support/temp_dir.hpp"
#include "support/transport.hpp"

namespace quillory::test {
namespace {

using api::ApiClient;

// Drives the account client against scripted HTTPS servers on this machine and compares each
// result as one line of text. An operation goes through call(), which picks the client method, and
// describe(), which flattens the answer or error into a string that a test can match whole. The
// servers live for a whole suite, so scripted answers and the request log carry over between
// tests; a test that depends on an answer scripts it before calling, and one that reads the log
// counts from where it stood. The last tests need no server: they check the encoding between the
// program and its fetch helper, and the helper process itself.
class ApiClientTest : public ::testing::Test {
protected:
    // GoogleTest runs this once per suite, and Answers inherits it, so the servers are started and
    // stopped once for these fixture tests and once more for the status table.
    static void SetUpTestSuite() {
        SharedAccountServer::start("trusted");
        // The same kind of server, with a certificate of a CA nobody trusts.
        const TestCa stranger(SharedAccountServer::dir()->path(), "stranger");
        // Comes after start() because it uses the shared server's directory. Clients made by
        // client() are given the shared server's CA and not this one, so a connection here must
        // fail at the certificate.
        impostor() = std::make_unique<AccountServer>(SharedAccountServer::dir()->path(),
                                                     stranger.server_for_localhost());
    }
    // The impostor goes first, as it was built on the shared server's directory. The reset also
    // leaves the holder empty for the next suite's setup.
    static void TearDownTestSuite() {
        impostor().reset();
        SharedAccountServer::stop();
    }

    // A function-local static gives the static setup, the teardown and the tests one holder
    // without a definition outside the class. It is returned by reference so that setup can assign
    // it and teardown can clear it.
    static std::unique_ptr<AccountServer>& impostor() {
        static std::unique_ptr<AccountServer> server;
        return server;
    }

    // The address must be one that create() accepts, since the result is dereferenced right after
    // the check. Refused addresses are tested by calling create() directly.
    static ApiClient client(const std::string& base_url) {
        auto made = ApiClient::create(base_url, test_transport(SharedAccountServer::ca_pem()));
        EXPECT_TRUE(made) << made.error();
        return *made;
    }
    static ApiClient client() { return client(SharedAccountServer::server()->base_url()); }

    // Borrowed: SharedAccountServer keeps ownership. A fixture object is built for each test,
    // after the suite's setup, so the server exists by the time this is read.
    AccountServer* server_ = SharedAccountServer::server().get();
};

// The "ok " prefix keeps a success from ever reading like an error text such as NETWORK_ERROR.
// Callers must name T, because it cannot be deduced from a lambda passed as a std::function.
template <class T>
std::string describe(const api::ApiResult<T>& result, const std::function<std::string(const T&)>& ok) {
    if (const auto* error = std::get_if<api::ApiError>(&result)) {
        return api::error_text(*error);
    }
    return "ok " + ok(std::get<T>(result));
}

enum class Op { SignIn, Refresh, Me, AppConfigs };

// The arguments are fixed, because the status table scripts its answers by path and the
// credentials play no part in them. Tests that care about the arguments call the client
// themselves.
std::string call(const ApiClient& c, Op op) {
    switch (op) {
        case Op::SignIn:
            return describe<api::SignInData>(c.sign_in("a@b.c", "pw"),
                                              [](const auto& d) { return d.access_token + "," + d.refresh_token; });
        case Op::Refresh:
            return describe<api::RefreshData>(c.refresh_access_token("r"), [](const auto& d) { return d.access_token; });
        case Op::Me:
            // The record is converted before it is printed, so the expected text shows the id as
            // the program keeps it: a body with "id":42 comes out as "id":"42".
            return describe<api::MeData>(c.fetch_me("t"), [](const auto& d) {
                return to_json_text(api::to_json(api::to_user_record(d.user_data)));
            });
        case Op::AppConfigs:
            return describe<api::AppConfigs>(c.fetch_app_configs(),
                                              [](const auto& d) { return to_json_text(api::to_json(d)); });
    }
    // Every Op returns inside the switch, so this is reached only with a value outside the enum. A
    // new Op needs a case here and in path_of().
    return {};
}

// These are keys for the server's script and leave out the /api/v1 prefix, which does appear in
// the paths of the recorded requests.
const char* path_of(Op op) {
    switch (op) {
        case Op::SignIn: return "/users/sign-in";
        case Op::Refresh: return "/users/refresh-token";
        case Op::Me: return "/users/me";
        case Op::AppConfigs: return "/app-configs";
    }
    return "";
}

// One row of the status table. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct Case {
    const char* name;
    Op op;
    long status;
    std::string body;
    // Makes the server break the body off early, for answers whose status arrives but whose body
    // cannot be read: a 503 sent this way is expected with an empty message.
    bool truncate;
    // Must not be empty, as its last character is looked at. A closing '*' means that only the
    // text before it is compared.
    std::string expected;
};

class Answers : public ApiClientTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Answers, ClassifyIntoARecordOrAnError) {
    const Case& c = GetParam();
    // The script is JSON, whose text cannot carry bytes that are not UTF-8, and some rows send
    // such bytes on purpose. The body therefore travels as hex digits: the byte 0xE2 becomes "e2".
    server_->answer_all({{path_of(c.op), {{"body_hex", [&] {
                                               std::string hex;
                                               for (const char ch : c.body) {
                                                   // Where char is signed, 0xFF would be -1 and index
                                                   // outside the digits. As an unsigned byte it is 255,
                                                   // giving 15 and 15, so "ff".
                                                   const auto b = static_cast<unsigned char>(ch);
                                                   constexpr char digits[] = "0123456789abcdef";
                                                   hex += digits[b >> 4U];
                                                   hex += digits[b & 15U];
                                               }
                                               return hex;
                                           }()},
                                           {"status", c.status},
                                           {"truncate", c.truncate}}}});
    const std::string expected = c.expected;
    if (expected.back() == '*') {
        // The transport's own words, which differ between TLS libraries.
        const std::string answer = call(client(), c.op);
        EXPECT_EQ(answer.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
        // The pattern's '*' counts in its size, so at least two characters must follow the prefix.
        // "DECODE_ERROR: *" has 15, so the answer needs 16 or more, 14 of them the prefix.
        EXPECT_GT(answer.size(), expected.size()) << answer;
    } else {
        EXPECT_EQ(call(client(), c.op), expected);
    }
}

const std::string sign_in_ok = R"({"success":true,"message":"hi","data":{"accessToken":"A","refreshToken":"R"}})";
// The '%' stands where the id goes and has no quotes around it, so a row can put in any JSON
// value: a number, null, an object or a string that brings its own quotes.
const std::string user = R"({"success":true,"data":{"userData":{"id":%,"email":"e@x","role":"user","isEmailVerified":true}}})";

// Works on a copy, so the template keeps its '%' for the next row. The id is inserted as raw JSON:
// 42 gives "id":42, while a string id must be passed with its quotes.
std::string with_id(const std::string& id) {
    std::string body = user;
    return body.replace(body.find('%'), 1, id);
}

// Rule A shows the body's "message" alone when it is a string in a JSON object, and otherwise the
// whole body; rule B always shows the whole body. So {"message":"gone"} on a refresh 404 stays as
// it is, where a sign-in would show just the text. Broken UTF-8 is replaced by U+FFFD: one for
// each of the stray bytes FF and FE, but a single one for the cut-off sequence E2 82. "success"
// must be a boolean, yet false does not reject an answer that has data.
INSTANTIATE_TEST_SUITE_P(
    StatusTable, Answers,
    ::testing::Values(
        // Sign-in: message rule A on every error status.
        Case{"SignInOk", Op::SignIn, 200, sign_in_ok, false, "ok A,R"},
        Case{"SignIn401JsonMessage", Op::SignIn, 401, R"({"message":"Wrong password","code":7})", false,
             "SERVER_ERROR_401: Wrong password"},
        Case{"SignIn404Plain", Op::SignIn, 404, "not here", false, "SERVER_ERROR_404: not here"},
        Case{"SignIn500Plain", Op::SignIn, 500, "boom", false, "SERVER_ERROR_500: boom"},
        Case{"SignIn400MessageNotString", Op::SignIn, 400, R"({"message":5})", false,
             R"(SERVER_ERROR_400: {"message":5})"},
        Case{"SignIn400JsonArray", Op::SignIn, 400, R"([{"message":"x"}])", false,
             R"(SERVER_ERROR_400: [{"message":"x"}])"},
        Case{"SignIn503Unreadable", Op::SignIn, 503, "partial", true, "SERVER_ERROR_503: "},
        Case{"SignIn401BrokenUtf8", Op::SignIn, 401, "bad \xff\xfe end \xe2\x82", false,
             "SERVER_ERROR_401: bad \xEF\xBF\xBD\xEF\xBF\xBD end \xEF\xBF\xBD"},
        // Refresh: 401 means signed out; 404 is a server error with rule B.
        Case{"Refresh401", Op::Refresh, 401, "expired", false, "UNAUTHORIZED"},
        Case{"Refresh404", Op::Refresh, 404, R"({"message":"gone"})", false, R"(SERVER_ERROR_404: {"message":"gone"})"},
        Case{"Refresh500", Op::Refresh, 500, "down", false, "SERVER_ERROR_500: down"},
        Case{"RefreshOk", Op::Refresh, 201, R"({"success":true,"data":{"accessToken":"A2"}})", false, "ok A2"},
        // Me: 401 and 404 both mean signed out.
        Case{"Me401", Op::Me, 401, "", false, "UNAUTHORIZED"},
        Case{"Me404", Op::Me, 404, "", false, "UNAUTHORIZED"},
        Case{"Me403", Op::Me, 403, "forbidden \xc0\xaf", false, "SERVER_ERROR_403: forbidden \xEF\xBF\xBD\xEF\xBF\xBD"},
        // App configs: every error status is a server error.
        Case{"Configs401", Op::AppConfigs, 401, "who?", false, "SERVER_ERROR_401: who?"},
        Case{"Configs404", Op::AppConfigs, 404, "", false, "SERVER_ERROR_404: "},
        Case{"Configs302NoLocation", Op::AppConfigs, 302, "moved", false, "SERVER_ERROR_302: moved"},
        Case{"ConfigsOk", Op::AppConfigs, 200, R"({"success":true,"data":{"latestVersion":"0.5.0","showNotification":true}})",
             false, R"(ok {"latestVersion":"0.5.0","showNotification":true})"},
        // Envelope decoding.
        Case{"EmptyBody", Op::AppConfigs, 200, "", false, "DECODE_ERROR: error decoding response body"},
        Case{"NotJson", Op::AppConfigs, 200, "<html>", false, "DECODE_ERROR: error decoding response body"},
        Case{"NoSuccess", Op::AppConfigs, 200, R"({"data":{"latestVersion":"1","showNotification":true}})", false,
             "DECODE_ERROR: error decoding response body"},
        Case{"SuccessNotBoolean", Op::AppConfigs, 200,
             R"({"success":1,"data":{"latestVersion":"1","showNotification":true}})", false,
             "DECODE_ERROR: error decoding response body"},
        Case{"MessageNotString", Op::AppConfigs, 200,
             R"({"success":true,"message":3,"data":{"latestVersion":"1","showNotification":true}})", false,
             "DECODE_ERROR: error decoding response body"},
        Case{"SuccessFalseWithData", Op::AppConfigs, 200,
             R"({"success":false,"message":null,"data":{"latestVersion":"1","showNotification":false},"x":1})", false,
             R"(ok {"latestVersion":"1","showNotification":false})"},
        Case{"NoData", Op::AppConfigs, 200, R"({"success":true})", false, "DECODE_ERROR: missing data"},
        Case{"NullData", Op::AppConfigs, 200, R"({"success":true,"data":null})", false, "DECODE_ERROR: missing data"},
        Case{"DataWrongType", Op::AppConfigs, 200, R"({"success":true,"data":[1]})", false,
             "DECODE_ERROR: error decoding response body"},
        Case{"FieldWrongType", Op::AppConfigs, 200, R"({"success":true,"data":{"latestVersion":1,"showNotification":true}})",
             false, "DECODE_ERROR: error decoding response body"},
        Case{"BodyUnreadable", Op::AppConfigs, 200, R"({"success":true)", true,
             "DECODE_ERROR: *"},
        // The user record.
        Case{"IdNumber", Op::Me, 200, with_id("42"), false,
             R"(ok {"id":"42","email":"e@x","role":"user","isEmailVerified":true})"},
        Case{"IdFraction", Op::Me, 200, with_id("1.5"), false,
             R"(ok {"id":"1.5","email":"e@x","role":"user","isEmailVerified":true})"},
        Case{"IdString", Op::Me, 200, with_id(R"("u-7")"), false,
             R"(ok {"id":"u-7","email":"e@x","role":"user","isEmailVerified":true})"},
        Case{"IdNull", Op::Me, 200, with_id("null"), false,
             R"(ok {"id":"null","email":"e@x","role":"user","isEmailVerified":true})"},
        Case{"IdObject", Op::Me, 200, with_id(R"({"a":[1,true]})"), false,
             R"(ok {"id":"{\"a\":[1,true]}","email":"e@x","role":"user","isEmailVerified":true})"},
        Case{"NotVerifiedWhenAbsent", Op::Me, 200, R"({"success":true,"data":{"userData":{"id":1,"email":"e","role":"r"}}})",
             false, R"(ok {"id":"1","email":"e","role":"r","isEmailVerified":false})"},
        Case{"NoRole", Op::Me, 200, R"({"success":true,"data":{"userData":{"id":1,"email":"e"}}})", false,
             "DECODE_ERROR: error decoding response body"},
        Case{"NoId", Op::Me, 200, R"({"success":true,"data":{"userData":{"email":"e","role":"r"}}})", false,
             "DECODE_ERROR: error decoding response body"},
        Case{"VerifiedNotBoolean", Op::Me, 200,
             R"({"success":true,"data":{"userData":{"id":1,"email":"e","role":"r","isEmailVerified":"yes"}}})", false,
             "DECODE_ERROR: error decoding response body"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Headers the server saw, lower-cased names, in order.
std::vector<std::string> header_names(const Json& request) {
    std::vector<std::string> names;
    for (const auto& header : request["headers"]) {
        std::string name = header[0].get<std::string>();
        // tolower() is undefined for negative values other than EOF, so the character passes
        // through unsigned char. Header names are compared in lower case because HTTP ignores
        // their case.
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        names.push_back(name);
    }
    return names;
}

// Only the recorded name is lower-cased, so `name` must be passed in lower case. The first match
// wins, and "(absent)" tells a missing header from one with an empty value.
std::string header(const Json& request, const std::string& name) {
    for (const auto& h : request["headers"]) {
        std::string key = h[0].get<std::string>();
        for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (key == name) return h[1].get<std::string>();
    }
    return "(absent)";
}

TEST_F(ApiClientTest, RequestsCarryExactlyTheirBodyAndHeaders) {
    server_->answer_all({});
    // Earlier tests have left requests in the shared log, so this test's own begin at this index.
    const auto before = server_->requests().size();
    const auto c = client();
    static_cast<void>(c.sign_in("ü@b.c", "  pass \"word\" "));
    static_cast<void>(c.refresh_access_token("refresh-1"));
    static_cast<void>(c.fetch_me("access-1"));
    static_cast<void>(c.fetch_app_configs());
    const auto seen = server_->requests();
    // Stops the test before the indexing below if a request is missing. It also proves that each
    // call sent exactly one request, with no retry.
    ASSERT_EQ(seen.size(), before + 4);
    const Json& sign_in = seen[before];
    const Json& refresh = seen[before + 1];
    const Json& me = seen[before + 2];
    const Json& configs = seen[before + 3];

    EXPECT_EQ(sign_in["method"], "POST");
    EXPECT_EQ(sign_in["path"], "/api/v1/users/sign-in");
    // The whole text is compared: the password keeps its outer spaces, its quotes are escaped, and
    // the ü goes out as plain UTF-8 rather than as an escape.
    EXPECT_EQ(sign_in["body"], R"({"email":"ü@b.c","password":"  pass \"word\" "})");
    EXPECT_EQ(header(sign_in, "content-type"), "application/json");
    // The full list in order, so a header added by the HTTP library, such as accept or user-agent,
    // would fail here.
    EXPECT_EQ(header_names(sign_in), (std::vector<std::string>{"host", "content-type", "content-length"}));

    EXPECT_EQ(refresh["path"], "/api/v1/users/refresh-token");
    EXPECT_EQ(refresh["body"], R"({"refreshToken":"refresh-1"})");
    EXPECT_EQ(header_names(refresh), (std::vector<std::string>{"host", "content-type", "content-length"}));

    EXPECT_EQ(me["method"], "GET");
    EXPECT_EQ(me["path"], "/api/v1/users/me");
    EXPECT_EQ(header(me, "authorization"), "Bearer access-1");
    EXPECT_EQ(header_names(me), (std::vector<std::string>{"host", "authorization"}));

    EXPECT_EQ(configs["method"], "GET");
    EXPECT_EQ(configs["path"], "/api/v1/app-configs");
    EXPECT_EQ(header_names(configs), (std::vector<std::string>{"host"}));
}

TEST_F(ApiClientTest, UntrustedCertificatesAndUnreachableServersAreNetworkErrors) {
    EXPECT_EQ(call(client(impostor()->base_url()), Op::AppConfigs), "NETWORK_ERROR");
    // Without the test CA only the public roots are trusted.
    auto public_only = ApiClient::create(server_->base_url(), test_transport());
    ASSERT_TRUE(public_only);
    EXPECT_EQ(call(*public_only, Op::SignIn), "NETWORK_ERROR");
    // Nothing is expected to listen on port 1, so the connection itself fails, where the two calls
    // above fail on the certificate.
    EXPECT_EQ(call(client("https://127.0.0.1:1/api/v1"), Op::Me), "NETWORK_ERROR");

    // A plain http address is refused when the client is made, before any request, and the error
    // repeats the address.
    auto plain = ApiClient::create("http://127.0.0.1:1/api/v1", test_transport());
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error(), "the account server address must be an https address: http://127.0.0.1:1/api/v1");
}

TEST_F(ApiClientTest, RedirectsAreFollowedAndTheFinalAnswerCounts) {
    server_->answer_all({{"/app-configs", {{"status", 307}, {"redirect", "/api/v1/moved"}}},
                         {"/moved", {{"status", 200}, {"body", R"({"success":true,"data":{"latestVersion":"9","showNotification":true}})"}}}});
    // The version 9 occurs only in the second answer, so it shows that the 307 was followed and
    // its target decoded.
    EXPECT_EQ(call(client(), Op::AppConfigs), R"(ok {"latestVersion":"9","showNotification":true})");
}

TEST_F(ApiClientTest, RedirectsThatLeadNowhereAreNetworkErrors) {
    // Redirects to the very path that answers with the redirect, so the client must give up on the
    // loop by itself.
    const std::string self = server_->base_url() + "/app-configs";
    const std::string https_port_1 = "https://127.0.0.1:1/api/v1/app-configs";
    // Takes everything after the last colon, which is the port and what follows it, and puts plain
    // http before it: the right server reached by the wrong scheme.
    const std::string plain_http = "http://127.0.0.1:" + server_->base_url().substr(server_->base_url().rfind(':') + 1);
    for (const std::string& target : {self, https_port_1, impostor()->base_url() + "/app-configs", plain_http}) {
        server_->answer_all({{"/app-configs", {{"status", 302}, {"redirect", target}}}});
        // A redirect that cannot be completed is a network error, unlike the table's 302 without a
        // location, which is reported as SERVER_ERROR_302.
        EXPECT_EQ(call(client(), Op::AppConfigs), "NETWORK_ERROR") << target;
    }
}

TEST_F(ApiClientTest, AnswersTooLargeOrEndlessAreNetworkErrors) {
    // 1,048,577 bytes, one more than 1 MiB. Spaces are no JSON either, so getting NETWORK_ERROR
    // and not DECODE_ERROR shows that the size was refused before decoding.
    server_->answer("/app-configs", 200, std::string((1U << 20U) + 1, ' '));
    EXPECT_EQ(call(client(), Op::AppConfigs), "NETWORK_ERROR");
    // This body never ends on its own, so the call returns only because the client stops reading.
    server_->answer_all({{"/app-configs", {{"status", 200}, {"endless", true}}}});
    EXPECT_EQ(call(client(), Op::AppConfigs), "NETWORK_ERROR");
    // A large answer within the limit is still read.
    const std::string padded = R"({"success":true,"data":{"latestVersion":"1","showNotification":true},"pad":")" +
                               std::string(900000, 'x') + R"("})";
    // About 900,000 bytes, below the 1,048,576 of 1 MiB. The unknown "pad" key is ignored.
    server_->answer("/app-configs", 200, padded);
    EXPECT_EQ(call(client(), Op::AppConfigs), R"(ok {"latestVersion":"1","showNotification":true})");
}

TEST_F(ApiClientTest, DeeplyNestedAnswersAreUndecodableNotACrash) {
    // nested(3) is "[[[]]]".
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // 100,000 levels take 200,000 bytes, far below the size limit, so it is the depth that makes
    // this undecodable.
    server_->answer("/users/me", 200, with_id(nested(100000)));
    EXPECT_EQ(call(client(), Op::Me), "DECODE_ERROR: error decoding response body");
    // The sign-in's error message is looked for in the body, which is then shown as it is.
    server_->answer("/users/sign-in", 400, R"({"message":)" + nested(100000) + "}");
    // The message is no string, so the whole body is shown. The first 30 characters are the 18 of
    // "SERVER_ERROR_400: " and the 12 that open the body.
    EXPECT_EQ(call(client(), Op::SignIn).substr(0, 30), R"(SERVER_ERROR_400: {"message":[)");
    // Deep, but within reason: the id is kept as the text of its value.
    server_->answer("/users/me", 200, with_id(nested(200)));
    EXPECT_EQ(call(client(), Op::Me).substr(0, 13), R"(ok {"id":"[[[)");
}

TEST_F(ApiClientTest, CopiesServeCallsFromManyThreadsAtOnce) {
    // Each caller its own user, so an answer that went to the wrong caller would show.
    Json by_auth = Json::object();
    for (int t = 0; t < 12; ++t) {
        // Answers are chosen by the Authorization header: the token "t3" gets the user with the id
        // 3.
        by_auth["Bearer t" + std::to_string(t)] = {{"status", 200}, {"body", with_id(std::to_string(t))}};
    }
    server_->answer_all({{"/users/me", {{"by_auth", by_auth}}}});
    const ApiClient shared = client();
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 12; ++t) {
        // Each thread owns a copy of the client and of its number; only the counter is shared,
        // which is why it is atomic.
        threads.emplace_back([copy = shared, &ok, t] {
            for (int i = 0; i < 8; ++i) {
                const auto me = copy.fetch_me("t" + std::to_string(t));
                const auto* data = std::get_if<api::MeData>(&me);
                // Threads only count, and the check comes after the join. A failed call or another
                // caller's user adds nothing. The id is still the JSON number here, so it is
                // compared with Json(t).
                ok += data != nullptr && data->user_data.id == Json(t) ? 1 : 0;
            }
        });
    }
    for (auto& t : threads) t.join();
    // 12 threads with 8 calls each; a single wrong answer leaves the count below 96.
    EXPECT_EQ(ok.load(), 96);
}

// What the resident program and its fetch helper say to each other comes through byte for byte,
// and anything less than a whole message is no message.
TEST(FetchWire, OrdersAndOutcomesComeThroughWhole) {
    using api::HttpRequest;
    // The lengths are spelled out because a plain literal would end at its zero byte: "tok\0en" is
    // 6 bytes. A missing token and an empty one are both present, as the two must stay distinct.
    const std::vector<api::FetchOrder> orders = {
        {{HttpRequest::Method::Get, "https://h/api/v1/app-configs", "", std::nullopt}, ""},
        {{HttpRequest::Method::Get, "https://h/api/v1/users/me", "", std::string("tok\0en", 6)}, "-----BEGIN"},
        {{HttpRequest::Method::Post, "https://h/x", std::string("{\"a\":\"\xff\0\"}", 10), std::string()}, ""},
    };
    for (const auto& order : orders) {
        const std::string bytes = api::encode_order(order);
        EXPECT_EQ(api::decode_order(bytes), order) << order.request.url;
        // One byte short and, below, one byte too many: both must be refused, not read as far as
        // they go.
        EXPECT_EQ(api::decode_order(bytes.substr(0, bytes.size() - 1)), std::nullopt);
        EXPECT_EQ(api::decode_order(bytes + "x"), std::nullopt);
    }
    // A body that could not be read (nullopt, with a reason) and a body that is empty (the 204)
    // are different outcomes and must not merge on the way.
    const std::vector<api::HttpOutcome> outcomes = {
        api::ApiError::network(),
        api::HttpAnswer{200, std::string("\0\xfe body", 7), ""},
        api::HttpAnswer{503, std::nullopt, "Failure when receiving data from the peer"},
        api::HttpAnswer{204, std::string(), ""},
    };
    for (const auto& outcome : outcomes) {
        const std::string bytes = api::encode_outcome(outcome);
        const auto back = api::decode_outcome(bytes);
        ASSERT_TRUE(back);
        // The index tells an error from an answer, so the std::get below finds the alternative it
        // asks for.
        EXPECT_EQ(back->index(), outcome.index());
        if (const auto* answer = std::get_if<api::HttpAnswer>(&outcome)) {
            const auto& got = std::get<api::HttpAnswer>(*back);
            EXPECT_EQ(got.status, answer->status);
            EXPECT_EQ(got.body, answer->body);
            EXPECT_EQ(got.read_failure, answer->read_failure);
        }
        EXPECT_EQ(api::decode_outcome(bytes.substr(0, bytes.size() - 1)), std::nullopt);
    }
    EXPECT_EQ(api::decode_outcome(""), std::nullopt);
}

// A helper's answer is read with a stack of our own: nesting of any depth is no answer, and
// keys cost no more than their number.
TEST(FetchWire, DeepOrWideAnswersAreReadWithoutRecursion) {
    const auto repeated = [](std::string_view piece, std::size_t count, std::string_view end) {
        std::string bytes;
        bytes.reserve(piece.size() * count + end.size());
        for (std::size_t i = 0; i < count; ++i) bytes += piece;
        return bytes += end;
    };
    // 4,194,304 bytes. A map level takes two bytes, its head and its key, so the maps get half as
    // many levels and the same total size.
    constexpr std::size_t deep = 4U << 20U;
    // The first and third inputs close with a null and are complete values, refused for what they
    // hold; the other two never end. The map piece needs an explicit length because its key is a
    // zero byte.
    for (const std::string& bytes : {repeated("\x81", deep, "\xF6"),             // arrays of one
                                     repeated("\x9F", deep, ""),                 // open-ended arrays
                                     repeated(std::string_view("\xA1\x00", 2), deep / 2, "\xF6"),  // maps of one
                                     repeated("\x5F", deep, "")}) {              // open-ended byte strings
        EXPECT_EQ(api::decode_outcome(bytes), std::nullopt) << static_cast<int>(static_cast<unsigned char>(bytes[0]));
        EXPECT_EQ(api::decode_order(bytes), std::nullopt);
    }
    // A null body means one that could not be read, and the failure text travels as binary. The
    // 200,000 keys added next are unknown to the decoder and must be skipped.
    nlohmann::json wide = {{"status", 200}, {"body", nullptr}, {"failure", nlohmann::json::binary({})}};
    for (int i = 0; i < 200'000; ++i) wide["k" + std::to_string(i)] = i;
    // nlohmann::json keeps its keys sorted, so "status" is written after all the "k" keys and is
    // found only once they have been passed.
    const std::vector<std::uint8_t> cbor = nlohmann::json::to_cbor(wide);
    const auto back = api::decode_outcome(std::string(cbor.begin(), cbor.end()));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<api::HttpAnswer>(*back).status, 200);
}

#ifdef QUILLORY_FETCH_PROGRAM
// The helper missing is a broken install: each request a network error, the reason said once;
// a helper that ends without a whole answer (died, or said something else) answered nothing.
TEST(FetchHelper, OneThatCannotRunOrAnswersNothingIsANetworkError) {
    const api::HttpRequest request{api::HttpRequest::Method::Get, "https://127.0.0.1:1/api/v1/app-configs", "", {}};
    // Making the transport succeeds even though the program does not exist; the failure shows only
    // when a request is performed.
    const auto missing = api::make_process_transport("/nonexistent/quillory-fetch", "");
    ASSERT_TRUE(missing) << missing.error();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        const auto outcome = (*missing)->perform(request);
        ASSERT_TRUE(std::holds_alternative<api::ApiError>(outcome));
        EXPECT_EQ(std::get<api::ApiError>(outcome), api::ApiError::network());
    }
    // Both requests fail, yet the captured text must hold this line exactly once, so a repeated
    // message would fail the comparison.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quillory: cannot start the fetch helper /nonexistent/quillory-fetch: No such file or directory\n");

    const TempDir dir;
    const auto write_script = [&](const std::string& name, const std::string& body) {
        const auto path = dir.path() / name;
        // The temporary stream is closed at the end of this statement, so the script is fully
        // written before it is made executable and run.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    };
    // Three ways to give no whole answer: ending normally in silence, writing bytes to descriptor
    // 3 that are no message, and dying by a signal.
    for (const std::string& helper : {std::string("/bin/true"), write_script("junk", "printf junk >&3"),
                                      write_script("killed", "kill -9 $$")}) {
        auto transport = api::make_process_transport(helper, "");
        ASSERT_TRUE(transport) << transport.error();
        const auto outcome = (*transport)->perform(request);
        ASSERT_TRUE(std::holds_alternative<api::ApiError>(outcome)) << helper;
        EXPECT_EQ(std::get<api::ApiError>(outcome), api::ApiError::network()) << helper;
    }
}

// Started by anyone but the program (no socket at descriptor 3), the helper does nothing.
TEST(FetchHelper, RefusesToRunWithoutItsSocket) {
    EXPECT_EQ(run_host({QUILLORY_FETCH_PROGRAM}), 2);
}
#endif

}  // namespace
}  // namespace quillory::test
