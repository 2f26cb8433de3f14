#pragma once

#include <optional>
#include <string>
#include <variant>

#include "api/records.hpp"

namespace quillory::api {

// One request to the account server, as the client builds it.
struct HttpRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    std::string url;
    std::string json_body;                    // POST only
    std::optional<std::string> bearer_token;  // "/users/me" only
    bool operator==(const HttpRequest&) const = default;
};

// The final answer, or a network error when no answer arrived at all.
using HttpOutcome = std::variant<HttpAnswer, ApiError>;

// Carries requests to the server and back. Implementations may be used from several threads at
// once; a call blocks its thread until the server answers or the connection fails. Only https is
// spoken, redirects are followed up to a limit and an answer larger than a megabyte is refused,
// the last two as network errors.
class HttpTransport {
public:
    HttpTransport() = default;
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;
    virtual ~HttpTransport() = default;

    [[nodiscard]] virtual HttpOutcome perform(const HttpRequest& request) const = 0;
};

}  // namespace quillory::api
