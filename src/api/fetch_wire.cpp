#include "api/fetch_wire.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

namespace quillory::api {
namespace {

constexpr std::size_t length_bytes = 8;

void put(std::string& out, std::string_view field) {
    std::uint64_t size = field.size();
    for (std::size_t i = 0; i < length_bytes; ++i, size >>= 8U) {
        out.push_back(static_cast<char>(size & 0xFFU));
    }
    out.append(field);
}

// Exactly `count` fields filling the bytes, or nothing.
std::optional<std::vector<std::string_view>> fields(std::string_view bytes, std::size_t count) {
    std::vector<std::string_view> out;
    while (!bytes.empty()) {
        if (bytes.size() < length_bytes || out.size() == count) return std::nullopt;
        std::uint64_t size = 0;
        for (std::size_t i = length_bytes; i-- > 0;) {
            size = (size << 8U) | static_cast<unsigned char>(bytes[i]);
        }
        bytes.remove_prefix(length_bytes);
        if (size > bytes.size()) return std::nullopt;
        out.push_back(bytes.substr(0, size));
        bytes.remove_prefix(size);
    }
    if (out.size() != count) return std::nullopt;
    return out;
}

std::optional<bool> flag(std::string_view field) {
    if (field == "0") return false;
    if (field == "1") return true;
    return std::nullopt;
}

constexpr std::string_view get = "GET";
constexpr std::string_view post = "POST";
constexpr std::string_view answered = "answer";
constexpr std::string_view unreachable = "network";

}  // namespace

std::string encode_order(const FetchOrder& order) {
    std::string out;
    const HttpRequest& r = order.request;
    put(out, r.method == HttpRequest::Method::Post ? post : get);
    put(out, r.url);
    put(out, r.json_body);
    put(out, r.bearer_token ? "1" : "0");
    put(out, r.bearer_token.value_or(std::string()));
    put(out, order.extra_ca_pem);
    return out;
}

std::optional<FetchOrder> decode_order(std::string_view bytes) {
    const auto f = fields(bytes, 6);
    if (!f) return std::nullopt;
    const auto& v = *f;
    const auto has_bearer = flag(v[3]);
    if ((v[0] != get && v[0] != post) || !has_bearer || (!*has_bearer && !v[4].empty())) return std::nullopt;
    FetchOrder order;
    order.request.method = v[0] == post ? HttpRequest::Method::Post : HttpRequest::Method::Get;
    order.request.url = v[1];
    order.request.json_body = v[2];
    if (*has_bearer) order.request.bearer_token = std::string(v[4]);
    order.extra_ca_pem = v[5];
    return order;
}

std::string encode_outcome(const HttpOutcome& outcome) {
    std::string out;
    const auto* answer = std::get_if<HttpAnswer>(&outcome);
    // The helper only ever meets one error of its own: no answer at all.
    if (answer == nullptr) {
        put(out, unreachable);
        return out;
    }
    put(out, answered);
    put(out, std::to_string(answer->status));
    put(out, answer->body ? "1" : "0");
    put(out, answer->body.value_or(std::string()));
    put(out, answer->read_failure);
    return out;
}

std::optional<HttpOutcome> decode_outcome(std::string_view bytes) {
    if (const auto f = fields(bytes, 1); f && (*f)[0] == unreachable) {
        return HttpOutcome(ApiError::network());
    }
    const auto f = fields(bytes, 5);
    if (!f || (*f)[0] != answered) return std::nullopt;
    const auto& v = *f;
    HttpAnswer answer;
    const auto [end, error] = std::from_chars(v[1].data(), v[1].data() + v[1].size(), answer.status);
    const auto has_body = flag(v[2]);
    if (error != std::errc() || end != v[1].data() + v[1].size() || !has_body || (!*has_body && !v[3].empty())) {
        return std::nullopt;
    }
    if (*has_body) answer.body = std::string(v[3]);
    answer.read_failure = v[4];
    return HttpOutcome(std::move(answer));
}

}  // namespace quillory::api
