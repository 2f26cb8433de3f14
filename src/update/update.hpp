#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "api/api_client.hpp"
#include "core/desktop.hpp"
#include "core/dispatcher.hpp"
#include "core/guarded.hpp"

namespace quillory {

// The newer-version notice waiting for the page, or nothing; written at most once per run.
struct PendingUpdate : Guarded<std::optional<api::AppConfigs>> {};

// major, minor, patch
using VersionTriple = std::array<std::uint64_t, 3>;

// Lenient: white space and leading lower-case "v"s go, pre-release and build suffixes are
// cut off, and any piece that is not a plain number counts as 0.
VersionTriple parse_version(std::string_view text);

// One pass: ask the server; when it announces a newer version and wants it shown, store
// the notice and tell every page with "update-available". Failures end the pass silently.
void check_for_update(Desktop& desktop, const api::ApiClient& api, PendingUpdate& pending,
                      std::string_view running_version);

// "get_pending_update".
void add_update_commands(Dispatcher& dispatcher);

}  // namespace quillory
