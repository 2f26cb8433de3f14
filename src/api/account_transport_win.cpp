/*
 * Builds the libcurl transport inside this process, leaving the helper path unused and handing any
 * setup error back.
 */
#include "api/account_transport.hpp"
#include "api/curl_transport.hpp"

namespace quillory::api {

Result<std::shared_ptr<const HttpTransport>> make_account_transport(std::string /*helper_program*/,
                                                                    std::string extra_ca_pem) {
    return make_curl_transport(std::move(extra_ca_pem));
}

}  // namespace quillory::api
