// Random statuses and bodies into the account server answer decoding: every answer must
// classify into a record or an ApiError with its text, without a crash or sanitizer report.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "api/fetch_wire.hpp"
#include "api/records.hpp"

namespace {

using namespace quillory::api;

template <class T>
void check(const ApiResult<T>& result) {
    if (const auto* error = std::get_if<ApiError>(&result)) {
        if (error_text(*error).empty()) std::abort();
        return;
    }
    if (!std::holds_alternative<T>(result)) std::abort();
}

}  // namespace

// Input: two bytes of status (100 to 599), one byte picking the endpoint, whether the body
// could be read and whether it is nested deep; for a deep body two bytes of depth (in fours,
// up to about 260,000 levels); then the body. A deep body stands inside that many arrays as the
// user's id, where a hostile server would put it. With bit 0x40 of the pick byte the body is
// instead a message from the fetch helper, in CBOR, inside that many arrays of one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    HttpAnswer answer;
    answer.status = 100 + static_cast<long>((data[0] << 8U | data[1]) % 500);
    const std::uint8_t pick = data[2];
    std::size_t start = 3;
    std::size_t depth = 0;
    if ((pick & 0x20U) != 0) {
        if (size < 5) return 0;
        depth = static_cast<std::size_t>(data[3] << 8U | data[4]) * 4U;
        start = 5;
    }
    std::string body(reinterpret_cast<const char*>(data) + start, size - start);
    if ((pick & 0x40U) != 0) {
        const std::string message = std::string(depth, '\x81') + body;
        const auto outcome = decode_outcome(message);
        if (depth > 16 && outcome) std::abort();  // no message of ours nests that deep
        static_cast<void>(decode_order(message));
        return 0;
    }
    if (depth > 0) {
        body = R"({"success":true,"data":{"userData":{"id":)" + std::string(depth, '[') + body +
               std::string(depth, ']') + R"(,"email":"e","role":"r"}}})";
    }
    if (pick & 0x10U) {
        answer.read_failure = "transfer closed";
    } else {
        answer.body = std::move(body);
    }
    switch (pick & 0x03U) {
        case 0: check(read_sign_in(answer)); break;
        case 1: check(read_refresh(answer)); break;
        case 2: {
            const auto me = read_me(answer);
            check(me);
            if (const auto* record = std::get_if<MeData>(&me)) {
                static_cast<void>(to_json(to_user_record(record->user_data)));
            }
            break;
        }
        default: check(read_app_configs(answer)); break;
    }
    return 0;
}
