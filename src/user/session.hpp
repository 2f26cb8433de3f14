#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "api/api_client.hpp"
#include "core/desktop.hpp"
#include "core/dispatcher.hpp"
#include "core/guarded.hpp"
#include "tokens/token_store.hpp"

namespace quillory {

struct SignedInUser {
    std::optional<api::UserRecord> user;
    // Bumped by every sign-in and sign-out, so the restore pass can tell that it was overtaken.
    std::uint64_t changes = 0;
};

// Who is signed in during this run.
class UserState {
public:
    Guarded<SignedInUser> session;

    // Writes of the stored tokens by sign-in, sign-out and the restore pass take turns here;
    // the epoch tells the restore pass whether the tokens it read are still the current ones.
    // Never held together with the session lock, nor across a network call.
    struct Credentials {
        std::mutex turn;
        std::uint64_t epoch = 0;
    } credentials;
};

// "login" and "logout" (task mode) and "get_user_data".
void add_session_commands(Dispatcher& dispatcher);

// One pass at start: restore the sign-in from the stored tokens (renewing the access token
// at most once), then send "auth-state-changed" whatever the outcome.
void restore_session(Desktop& desktop, const api::ApiClient& api, tokens::TokenStore& tokens, UserState& user);

}  // namespace quillory
