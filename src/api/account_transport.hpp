#pragma once

#include <memory>
#include <string>

#include "api/http_transport.hpp"
#include "core/result.hpp"

namespace quillory::api {

// How the resident program reaches the account server on this platform. Linux: each request
// in the fetch helper `helper_program`, so that the TLS stack and the libraries it brings
// (some 7 MiB) are not held all day by a program that lives in the tray. Windows: libcurl in
// the process.
Result<std::shared_ptr<const HttpTransport>> make_account_transport(std::string helper_program,
                                                                    std::string extra_ca_pem);

}  // namespace quillory::api
