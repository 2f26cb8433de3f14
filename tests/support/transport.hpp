#pragma once

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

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

}  // namespace quillory::test
