#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/curl_transport.hpp"
#include "api/http_transport.hpp"
#ifdef QUILLORY_FETCH_PROGRAM
#include "api/process_transport.hpp"
#endif

namespace quillory::test {

// The way the suites reach the account server: libcurl in the test's own process, or, when
// QUILLORY_TEST_THROUGH_FETCH_HELPER is set, the fetch helper started for each request as the
// resident program does.
inline std::shared_ptr<const api::HttpTransport> test_transport(const std::string& extra_ca_pem = {}) {
#ifdef QUILLORY_FETCH_PROGRAM
    if (std::getenv("QUILLORY_TEST_THROUGH_FETCH_HELPER") != nullptr) {
        auto helper = api::make_process_transport(QUILLORY_FETCH_PROGRAM, extra_ca_pem);
        if (!helper) throw std::runtime_error(helper.error());
        return *helper;
    }
#endif
    auto in_process = api::make_curl_transport(extra_ca_pem);
    if (!in_process) throw std::runtime_error(in_process.error());
    return *in_process;
}

// A transport that tells the test which requests have set out, before each is carried: a test
// that must act while a request is on its way waits for it to leave, not for a time.
class WatchedTransport final : public api::HttpTransport {
public:
    explicit WatchedTransport(std::shared_ptr<const api::HttpTransport> carrier) : carrier_(std::move(carrier)) {}

    api::HttpOutcome perform(const api::HttpRequest& request) const override {
        {
            const std::lock_guard lock(mutex_);
            urls_.push_back(request.url);
        }
        left_.notify_all();
        return carrier_->perform(request);
    }

    // How many requests have set out so far.
    [[nodiscard]] std::size_t count() const {
        const std::lock_guard lock(mutex_);
        return urls_.size();
    }

    // Waits until a request for an address ending in `path` sets out after the first `seen`;
    // false if none does within `patience`.
    bool wait_for(const std::string& path, std::size_t seen,
                  std::chrono::seconds patience = std::chrono::seconds(60)) const {
        std::unique_lock lock(mutex_);
        return left_.wait_for(lock, patience, [&] {
            for (std::size_t i = seen; i < urls_.size(); ++i) {
                if (urls_[i].ends_with(path)) return true;
            }
            return false;
        });
    }

private:
    std::shared_ptr<const api::HttpTransport> carrier_;
    mutable std::mutex mutex_;
    mutable std::condition_variable left_;
    mutable std::vector<std::string> urls_;
};

}  // namespace quillory::test
