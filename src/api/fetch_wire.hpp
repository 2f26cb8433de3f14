#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api/http_transport.hpp"

namespace quillory::api {

// What the resident program asks of its fetch helper, and what it hears back, as CBOR. Both
// ends are the same build; every text travels as bytes, so any bytes (a body that is no UTF-8,
// a NUL) come through as they were.
struct FetchOrder {
    HttpRequest request;
    std::string extra_ca_pem;
    bool operator==(const FetchOrder&) const = default;
};

std::string encode_order(const FetchOrder& order);
std::optional<FetchOrder> decode_order(std::string_view bytes);

std::string encode_outcome(const HttpOutcome& outcome);
// Nothing when the bytes are not exactly one whole message (a helper that died part way).
std::optional<HttpOutcome> decode_outcome(std::string_view bytes);

}  // namespace quillory::api
