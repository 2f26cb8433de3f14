/*
 * Compares the version the server announces with the running one, and tells the pages when it is
 * newer. check_for_update() stores the notice before emitting the event, so a page that hears it
 * can also ask for it; get_pending_update serves pages that were not listening at the time.
 */
#include "update/update.hpp"

#include <charconv>

#include "core/utf8.hpp"

namespace quillory {
namespace {

// The number must fill the whole piece: "12" gives 12, but "3rc" gives 0, not 3.
std::uint64_t read_piece(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const auto* end = piece.data() + piece.size();
    const auto [stop, error] = std::from_chars(piece.data(), end, value);
    // Empty, signed, partly numeric or too large: 0.
    if (piece.empty() || error != std::errc() || stop != end) {
        return 0;
    }
    return value;
}

}  // namespace

// " v1.4.2-beta" loses its spaces, the "v" and the suffix, and gives 1, 4, 2. Missing pieces stay
// 0, so "v2" equals "2.0.0", and a fourth piece is ignored.
VersionTriple parse_version(std::string_view text) {
    text = trim_white_space(text);
    while (!text.empty() && text.front() == 'v') {
        text.remove_prefix(1);
    }
    text = text.substr(0, text.find_first_of("-+"));
    VersionTriple version{0, 0, 0};
    for (std::size_t i = 0; i < version.size(); ++i) {
        const auto dot = text.find('.');
        version[i] = read_piece(text.substr(0, dot));
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    return version;
}

void check_for_update(Desktop& desktop, const api::ApiClient& api, PendingUpdate& pending,
                      std::string_view running_version) {
    const auto answer = api.fetch_app_configs();
    const auto* configs = std::get_if<api::AppConfigs>(&answer);
    // get_if gives null when the answer holds something other than configs, so a failed fetch ends
    // quietly.
    if (configs == nullptr || !configs->show_notification) {
        return;
    }
    // Arrays compare element by element: the first of major, minor, patch that differs decides.
    if (parse_version(configs->latest_version) <= parse_version(running_version)) {
        // Equal versions stay quiet as well, and as suffixes are dropped, "1.4.0-beta" counts as
        // equal to "1.4.0".
        return;
    }
    if (auto stored = pending.lock()) {
        **stored = *configs;
    }
    // A poisoned lock costs only the stored copy; the page still hears of the notice.
    desktop.emit_event("update-available", to_json_text(api::to_json(*configs)));
}

void add_update_commands(Dispatcher& dispatcher) {
    dispatcher.add({"get_pending_update", Mode::Immediate, [](const Call& call) -> Outcome {
                        auto in = call.read(state<PendingUpdate>("state"));
                        if (!in) return std::move(in).take_error();
                        auto notice = std::get<0>(*in)->lock();
                        if (!notice) return std::move(notice).take_error();
                        // Until a notice has been stored the page gets the JSON value null, not an
                        // error.
                        return **notice ? to_json_text(api::to_json(***notice)) : std::string("null");
                    }});
}

}  // namespace quillory
