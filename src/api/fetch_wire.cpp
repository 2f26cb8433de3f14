#include "api/fetch_wire.hpp"

#include <cstdint>
#include <vector>

#include "core/json.hpp"

namespace quillory::api {
namespace {

// Every text goes as CBOR bytes, not as a CBOR string: a body need not be UTF-8.
Json bytes(std::string_view text) { return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end())); }
Json bytes_or_null(const std::optional<std::string>& text) { return text ? bytes(*text) : Json(nullptr); }

std::string text(const Json& field) {
    const auto& b = field.get_binary();
    return {b.begin(), b.end()};
}
std::optional<std::string> text_or_nothing(const Json& field) {
    if (field.is_null()) return std::nullopt;
    return text(field);
}

// The whole of `bytes` as one CBOR value; throws when it is less or more.
Json read(std::string_view bytes) { return Json::from_cbor(bytes.begin(), bytes.end()); }

std::string write(const Json& value) {
    const std::vector<std::uint8_t> out = Json::to_cbor(value);
    return {out.begin(), out.end()};
}

}  // namespace

std::string encode_order(const FetchOrder& order) {
    const HttpRequest& r = order.request;
    return write(Json{{"post", r.method == HttpRequest::Method::Post},
                  {"url", bytes(r.url)},
                  {"body", bytes(r.json_body)},
                  {"bearer", bytes_or_null(r.bearer_token)},
                  {"ca", bytes(order.extra_ca_pem)}});
}

std::optional<FetchOrder> decode_order(std::string_view bytes) try {
    const Json j = read(bytes);
    FetchOrder order;
    order.request.method = j.at("post").get<bool>() ? HttpRequest::Method::Post : HttpRequest::Method::Get;
    order.request.url = text(j.at("url"));
    order.request.json_body = text(j.at("body"));
    order.request.bearer_token = text_or_nothing(j.at("bearer"));
    order.extra_ca_pem = text(j.at("ca"));
    return order;
} catch (const Json::exception&) {
    return std::nullopt;
}

std::string encode_outcome(const HttpOutcome& outcome) {
    const auto* answer = std::get_if<HttpAnswer>(&outcome);
    // The helper only ever meets one error of its own, no answer at all: that is null.
    if (answer == nullptr) return write(nullptr);
    return write(Json{{"status", answer->status},
                      {"body", bytes_or_null(answer->body)},
                      {"failure", bytes(answer->read_failure)}});
}

std::optional<HttpOutcome> decode_outcome(std::string_view bytes) try {
    const Json j = read(bytes);
    if (j.is_null()) return HttpOutcome(ApiError::network());
    HttpAnswer answer;
    answer.status = j.at("status").get<long>();
    answer.body = text_or_nothing(j.at("body"));
    answer.read_failure = text(j.at("failure"));
    return HttpOutcome(std::move(answer));
} catch (const Json::exception&) {
    return std::nullopt;
}

}  // namespace quillory::api
