#include "api/api_client.hpp"

#include <array>
#include <mutex>
#include <optional>

#include <curl/curl.h>

namespace quillory::api {

struct ApiClient::Shared {
    std::string base_url;
    std::string ca_pem;
    CURLSH* share = nullptr;
    // One lock per kind of data the transfers share (only the DNS cache).
    mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Shared() = default;
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared() {
        if (share != nullptr) curl_share_cleanup(share);
    }
};

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

void lock_shared(CURL* /*easy*/, curl_lock_data data, curl_lock_access /*access*/, void* user) {
    static_cast<const ApiClient::Shared*>(user)->locks.at(static_cast<std::size_t>(data)).lock();
}

void unlock_shared(CURL* /*easy*/, curl_lock_data data, void* user) {
    static_cast<const ApiClient::Shared*>(user)->locks.at(static_cast<std::size_t>(data)).unlock();
}

// The server's answers are a few hundred bytes; an answer that goes on and on is no answer.
constexpr std::size_t max_answer_bytes = 1U << 20U;
// A chain of redirects longer than this is taken for a loop.
constexpr long max_redirects = 8;

struct Sink {
    std::string body;
    bool too_large = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<Sink*>(user);
    if (sink.body.size() + size * count > max_answer_bytes) {
        sink.too_large = true;
        return 0;  // ends the transfer with a write error
    }
    sink.body.append(data, size * count);
    return size * count;
}

enum class Method { Get, Post };

struct Request {
    Method method;
    std::string path;
    std::string json_body;     // POST only
    std::optional<std::string> bearer_token;  // "/users/me" only
};

// Sends one request; Network when no answer arrived at all.
std::variant<HttpAnswer, ApiError> perform(const ApiClient::Shared& shared, const Request& request) {
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        return ApiError::network();
    }
    CURL* const e = easy.get();
    const std::string url = shared.base_url + request.path;
    Sink sink;
    std::array<char, CURL_ERROR_SIZE> error_buffer{};

    // Only the headers a call needs: libcurl's own Accept and Expect are taken away.
    curl_slist* raw_headers = curl_slist_append(nullptr, "Accept:");
    raw_headers = curl_slist_append(raw_headers, "Expect:");
    if (request.method == Method::Post) {
        raw_headers = curl_slist_append(raw_headers, "Content-Type: application/json");
    }
    if (request.bearer_token) {
        raw_headers = curl_slist_append(raw_headers, ("Authorization: Bearer " + *request.bearer_token).c_str());
    }
    const std::unique_ptr<curl_slist, ListDeleter> headers(raw_headers);

    curl_blob roots{};
    roots.data = const_cast<char*>(shared.ca_pem.data());  // libcurl copies it; it never writes
    roots.len = shared.ca_pem.size();
    roots.flags = CURL_BLOB_COPY;

    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_SHARE, shared.share);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &roots);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_answer_bytes));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer.data());
    if (request.method == Method::Post) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.json_body.c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body.size()));
    }

    const CURLcode done = curl_easy_perform(e);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // No final answer arrived: nothing at all, a redirect whose next hop failed (refused,
    // untrusted, or not https), a chain of redirects too long, or an answer too large.
    const bool redirect_failed = done != CURLE_OK && status >= 300 && status <= 399;
    if (status == 0 || redirect_failed || done == CURLE_TOO_MANY_REDIRECTS || done == CURLE_FILESIZE_EXCEEDED ||
        sink.too_large) {
        return ApiError::network();
    }
    HttpAnswer answer{status, std::nullopt, {}};
    if (done == CURLE_OK) {
        answer.body = std::move(sink.body);
    } else {
        // The status arrived, the body did not.
        answer.read_failure = error_buffer[0] != '\0' ? error_buffer.data() : curl_easy_strerror(done);
    }
    return answer;
}

template <class Record>
ApiResult<Record> call(const ApiClient::Shared& shared, const Request& request,
                       ApiResult<Record> (*read)(const HttpAnswer&)) {
    auto answer = perform(shared, request);
    if (auto* error = std::get_if<ApiError>(&answer)) {
        return *error;
    }
    return read(std::get<HttpAnswer>(answer));
}

}  // namespace

Result<ApiClient> ApiClient::create(std::string base_url, std::string extra_ca_pem) {
    if (base_url.rfind("https://", 0) != 0) {
        return fail("the account server address must be an https address: " + base_url);
    }
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) {
        return fail(std::string("the HTTP client cannot be built: ") + curl_easy_strerror(initialised));
    }
    auto shared = std::make_shared<Shared>();
    shared->base_url = std::move(base_url);
    shared->ca_pem = std::string(builtin_root_certificates()) + "\n" + extra_ca_pem;
    shared->share = curl_share_init();
    if (shared->share == nullptr ||
        curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC, lock_shared) != CURLSHE_OK ||
        curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, unlock_shared) != CURLSHE_OK ||
        curl_share_setopt(shared->share, CURLSHOPT_USERDATA, shared.get()) != CURLSHE_OK ||
        // Not the connection cache: libcurl does not support sharing it between transfers that
        // run at once, as the restore pass, the update check and a sign-in do. Nor TLS sessions:
        // a resumed session is shared OpenSSL state touched by two handshakes at once, and a
        // handful of calls per start gains nothing worth that from skipping a full handshake.
        curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
        return fail("the HTTP client cannot be built: its shared caches could not be set up");
    }
    return ApiClient(std::move(shared));
}

const std::string& ApiClient::base_url() const { return shared_->base_url; }

ApiResult<SignInData> ApiClient::sign_in(const std::string& email, const std::string& password) const {
    Json body = Json::object();
    body["email"] = email;
    body["password"] = password;
    return call(*shared_, {Method::Post, "/users/sign-in", to_json_text(body), {}}, read_sign_in);
}

ApiResult<RefreshData> ApiClient::refresh_access_token(const std::string& refresh_token) const {
    Json body = Json::object();
    body["refreshToken"] = refresh_token;
    return call(*shared_, {Method::Post, "/users/refresh-token", to_json_text(body), {}}, read_refresh);
}

ApiResult<MeData> ApiClient::fetch_me(const std::string& access_token) const {
    return call(*shared_, {Method::Get, "/users/me", {}, access_token}, read_me);
}

ApiResult<AppConfigs> ApiClient::fetch_app_configs() const {
    return call(*shared_, {Method::Get, "/app-configs", {}, {}}, read_app_configs);
}

}  // namespace quillory::api
