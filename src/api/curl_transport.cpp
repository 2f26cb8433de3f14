#include "api/curl_transport.hpp"

#include <array>
#include <mutex>

#include <curl/curl.h>

namespace quillory::api {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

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

class CurlTransport final : public HttpTransport {
public:
    explicit CurlTransport(std::string ca_pem) : ca_pem_(std::move(ca_pem)) {}
    ~CurlTransport() override {
        if (share_ != nullptr) curl_share_cleanup(share_);
    }

    Result<void> init() {
        share_ = curl_share_init();
        if (share_ == nullptr || curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock_shared) != CURLSHE_OK ||
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock_shared) != CURLSHE_OK ||
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this) != CURLSHE_OK ||
            // Not the connection cache: libcurl does not support sharing it between transfers that
            // run at once, as the restore pass, the update check and a sign-in do. Nor TLS
            // sessions: a resumed session is shared TLS state touched by two handshakes at once,
            // and a handful of calls per start gains nothing worth that from skipping a full
            // handshake.
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
            return fail("the HTTP client cannot be built: its shared caches could not be set up");
        }
        return {};
    }

    [[nodiscard]] HttpOutcome perform(const HttpRequest& request) const override;

private:
    static void lock_shared(CURL* /*easy*/, curl_lock_data data, curl_lock_access /*access*/, void* user) {
        static_cast<const CurlTransport*>(user)->locks_.at(static_cast<std::size_t>(data)).lock();
    }
    static void unlock_shared(CURL* /*easy*/, curl_lock_data data, void* user) {
        static_cast<const CurlTransport*>(user)->locks_.at(static_cast<std::size_t>(data)).unlock();
    }

    std::string ca_pem_;
    CURLSH* share_ = nullptr;
    // One lock per kind of data the transfers share (only the DNS cache).
    mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

HttpOutcome CurlTransport::perform(const HttpRequest& request) const {
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        return ApiError::network();
    }
    CURL* const e = easy.get();
    Sink sink;
    std::array<char, CURL_ERROR_SIZE> error_buffer{};
    const bool post = request.method == HttpRequest::Method::Post;

    // Only the headers a call needs: libcurl's own Accept and Expect are taken away.
    curl_slist* raw_headers = curl_slist_append(nullptr, "Accept:");
    raw_headers = curl_slist_append(raw_headers, "Expect:");
    if (post) {
        raw_headers = curl_slist_append(raw_headers, "Content-Type: application/json");
    }
    if (request.bearer_token) {
        raw_headers = curl_slist_append(raw_headers, ("Authorization: Bearer " + *request.bearer_token).c_str());
    }
    const std::unique_ptr<curl_slist, ListDeleter> headers(raw_headers);

    curl_blob roots{};
    roots.data = const_cast<char*>(ca_pem_.data());  // libcurl copies it; it never writes
    roots.len = ca_pem_.size();
    roots.flags = CURL_BLOB_COPY;

    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_SHARE, share_);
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
    if (post) {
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

}  // namespace

Result<std::shared_ptr<const HttpTransport>> make_curl_transport(std::string extra_ca_pem) {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) {
        return fail(std::string("the HTTP client cannot be built: ") + curl_easy_strerror(initialised));
    }
    auto transport = std::make_shared<CurlTransport>(std::string(builtin_root_certificates()) + "\n" + extra_ca_pem);
    if (auto ready = transport->init(); !ready) {
        return std::move(ready).take_error();
    }
    return std::shared_ptr<const HttpTransport>(std::move(transport));
}

}  // namespace quillory::api
