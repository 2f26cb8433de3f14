#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "api/http_transport.hpp"
#include "core/result.hpp"

namespace quillory::api {

// Requests made by libcurl in this process. Certificates are checked against the built-in
// public roots plus extra_ca_pem (for test builds), never the system's store. Calls that run at
// once share one DNS cache; each makes a connection of its own.
Result<std::shared_ptr<const HttpTransport>> make_curl_transport(std::string extra_ca_pem = {});

// The Mozilla set of root certificates compiled into the program (PEM).
std::string_view builtin_root_certificates();

}  // namespace quillory::api
