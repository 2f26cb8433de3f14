#include "api/fetch_wire.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/json.hpp"

namespace quillory::api {
namespace {

// Every text goes as CBOR bytes, not as a CBOR string: a body need not be UTF-8.
Json bytes(std::string_view text) { return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end())); }
Json bytes_or_null(const std::optional<std::string>& text) { return text ? bytes(*text) : Json(nullptr); }

std::string text(const nlohmann::json& field) {
    const auto& b = field.get_binary();
    return {b.begin(), b.end()};
}
std::optional<std::string> text_or_nothing(const nlohmann::json& field) {
    if (field.is_null()) return std::nullopt;
    return text(field);
}

// Our messages are one map of plain values; the reader recurses once per level, so deeper
// ones are refused before it sees them.
constexpr std::size_t max_wire_depth = 8;

// Whether the CBOR items in `bytes` nest at most max_depth deep, walked with a stack of our
// own. Bytes that are no CBOR pass when they are shallow: the reader then refuses them.
bool nests_within(std::string_view bytes, std::size_t max_depth) {
    // Items still to come in each open container; indefinite ones end at a break byte.
    constexpr std::uint64_t until_break = ~std::uint64_t{0};
    std::vector<std::uint64_t> open;
    std::size_t at = 0;
    const auto argument = [&](unsigned info) -> std::optional<std::uint64_t> {
        if (info < 24) return info;
        if (info > 27) return std::nullopt;
        const std::size_t length = std::size_t{1} << (info - 24);
        if (bytes.size() - at < length) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < length; ++i) value = (value << 8U) | static_cast<unsigned char>(bytes[at + i]);
        at += length;
        return value;
    };
    while (at < bytes.size()) {
        const auto initial = static_cast<unsigned char>(bytes[at++]);
        const unsigned major = initial >> 5U;
        const unsigned info = initial & 31U;
        if (major == 6) return true;  // our messages carry no tags, and the reader refuses them
        if (info == 31 && major == 7) {  // the end of an indefinite container
            if (open.empty() || open.back() != until_break) return true;
            open.pop_back();
        } else {
            if (!open.empty() && open.back() != until_break) --open.back();
            if (info == 31 && major >= 2 && major <= 5) {
                open.push_back(until_break);
            } else if (major != 7 || info >= 24) {
                const auto value = argument(info);
                if (!value) return true;
                if (major == 2 || major == 3) {
                    if (bytes.size() - at < *value) return true;
                    at += static_cast<std::size_t>(*value);
                } else if ((major == 4 || major == 5) && *value > 0) {
                    if (*value > bytes.size()) return true;  // more items than bytes left
                    open.push_back(major == 5 ? 2 * *value : *value);
                }
            }
            if (open.size() > max_depth) return false;
        }
        while (!open.empty() && open.back() == 0) open.pop_back();
        if (open.empty()) return true;
    }
    return true;
}

struct TooDeep {};

// The whole of `bytes` as one CBOR value; throws when it is less or more, or nests too deeply.
// Its maps find a key in logarithmic time, as a hostile helper may send many.
nlohmann::json read(std::string_view bytes) {
    if (!nests_within(bytes, max_wire_depth)) throw TooDeep{};
    return nlohmann::json::from_cbor(bytes.begin(), bytes.end());
}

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
    const nlohmann::json j = read(bytes);
    FetchOrder order;
    order.request.method = j.at("post").get<bool>() ? HttpRequest::Method::Post : HttpRequest::Method::Get;
    order.request.url = text(j.at("url"));
    order.request.json_body = text(j.at("body"));
    order.request.bearer_token = text_or_nothing(j.at("bearer"));
    order.extra_ca_pem = text(j.at("ca"));
    return order;
} catch (const Json::exception&) {
    return std::nullopt;
} catch (const TooDeep&) {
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
    const nlohmann::json j = read(bytes);
    if (j.is_null()) return HttpOutcome(ApiError::network());
    HttpAnswer answer;
    answer.status = j.at("status").get<long>();
    answer.body = text_or_nothing(j.at("body"));
    answer.read_failure = text(j.at("failure"));
    return HttpOutcome(std::move(answer));
} catch (const Json::exception&) {
    return std::nullopt;
} catch (const TooDeep&) {
    return std::nullopt;
}

}  // namespace quillory::api
