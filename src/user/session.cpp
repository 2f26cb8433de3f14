/*
 * Signs the user in and out, answers who is signed in, and rebuilds the sign-in at start from the
 * stored tokens. The stored tokens and the in-memory session have separate locks, taken one after
 * the other, and each has its own counter. Sign-in and sign-out move the epoch as they write
 * tokens and the change count as they set the user. The restore pass notes both counters before it
 * talks to the server, and gives up its token writes or its session write if the matching counter
 * has moved.
 */
#include "user/session.hpp"

#include <cstdio>

namespace quillory {
namespace {

// Null means the call succeeded. The pointer leads into the result itself, so the result must
// outlive it.
const api::ApiError* error_of(const auto& result) { return std::get_if<api::ApiError>(&result); }

bool is_unauthorized(const api::ApiError* error) {
    return error != nullptr && error->kind == api::ApiError::Kind::Unauthorized;
}

// Runs a credential write for a sign-in or sign-out: it makes every token read before it stale.
template <class Write>
auto new_credentials(UserState& user, Write&& write) {
    const std::lock_guard turn(user.credentials.turn);
    // Moved under the same lock as the write and before it, so the restore pass's older tokens
    // count as stale even when the write fails.
    ++user.credentials.epoch;
    return write();
}

// Runs a credential write of the restore pass only while no sign-in or sign-out came between.
template <class Write>
void if_still_current(UserState& user, std::uint64_t epoch, Write&& write) {
    const std::lock_guard turn(user.credentials.turn);
    // Example: the restore pass noted epoch 0 and a sign-in made it 1 meanwhile; 1 is not 0, so
    // the write is skipped and the sign-in's tokens stay.
    if (user.credentials.epoch == epoch) {
        write();
    }
}

Outcome login(const Call& call) {
    auto in = call.read(state<api::ApiClient>("api"), state<tokens::TokenStore>("tokens"), state<UserState>("user"),
                        arg<std::string>("email"), arg<std::string>("password"));
    if (!in) return std::move(in).take_error();
    auto& [api, tokens, user, email, password] = *in;
    tokens::TokenStore& store = *tokens;  // lambdas may not capture structured bindings everywhere

    const auto signed_in = api->sign_in(email, password);
    if (const auto* error = error_of(signed_in)) return fail(api::error_text(*error));
    const auto& fresh = std::get<api::SignInData>(signed_in);

    // The turn lock is held for the save alone and is free again before fetch_me goes to the
    // network.
    const auto saved = new_credentials(*user, [&] { return store.save_tokens(fresh.access_token, fresh.refresh_token); });
    if (!saved) return fail("KEYRING_ERROR: " + saved.error());

    const auto me = api->fetch_me(fresh.access_token);
    if (const auto* error = error_of(me)) return fail(api::error_text(*error));
    const auto record = api::to_user_record(std::get<api::MeData>(me).user_data);

    auto session = user->session.lock();
    if (!session) return std::move(session).take_error();
    (*session)->user = record;
    // Counted under the same lock that sets the user, so the restore pass can't see the new user
    // with the old count.
    ++(*session)->changes;
    return to_json_text(api::to_json(record));
}

Outcome logout(const Call& call) {
    auto in = call.read(state<tokens::TokenStore>("tokens"), state<UserState>("user"));
    if (!in) return std::move(in).take_error();
    auto& [tokens, user] = *in;
    tokens::TokenStore& store = *tokens;
    // The tokens go before the session is locked: if that lock fails, the command reports an error
    // but the tokens have already been cleared.
    new_credentials(*user, [&] { store.clear_tokens(); });
    auto session = user->session.lock();
    if (!session) return std::move(session).take_error();
    (*session)->user.reset();
    ++(*session)->changes;
    return std::string("null");
}

Outcome get_user_data(const Call& call) {
    auto in = call.read(state<UserState>("state"));
    if (!in) return std::move(in).take_error();
    auto session = std::get<0>(*in)->session.lock();
    if (!session) return std::move(session).take_error();
    // A reference into the locked session, valid because the guard lives until the function
    // returns.
    const auto& user = (*session)->user;
    return user ? to_json_text(api::to_json(*user)) : std::string("null");
}

// The user the stored tokens lead to, or nothing; renews the access token at most once.
std::optional<api::UserRecord> restored_user(const api::ApiClient& api, tokens::TokenStore& tokens, UserState& user,
                                             std::uint64_t epoch) {
    const auto stored = tokens.load_tokens();
    if (!stored) return std::nullopt;

    const auto me = api.fetch_me(stored->access_token);
    if (!error_of(me)) return api::to_user_record(std::get<api::MeData>(me).user_data);
    if (!is_unauthorized(error_of(me))) return std::nullopt;  // tokens kept for the next start

    const auto refreshed = api.refresh_access_token(stored->refresh_token);
    // Only a refusal of the refresh token clears the store; another error, such as a failed
    // connection, leaves the tokens in place.
    if (is_unauthorized(error_of(refreshed))) {
        if_still_current(user, epoch, [&] { tokens.clear_tokens(); });
        return std::nullopt;
    }
    if (error_of(refreshed)) return std::nullopt;
    const std::string& access = std::get<api::RefreshData>(refreshed).access_token;
    // A failed save is only logged: the renewed token still serves the fetch below, so this run
    // can be signed in anyway.
    if_still_current(user, epoch, [&] {
        if (const auto saved = tokens.save_access_token(access); !saved) {
            std::fprintf(stderr, "failed to persist refreshed access token: %s\n", saved.error().c_str());
        }
    });

    const auto again = api.fetch_me(access);
    if (!error_of(again)) return api::to_user_record(std::get<api::MeData>(again).user_data);
    // Refused even with a token renewed a moment ago: the stored tokens are dropped rather than
    // renewed again.
    if (is_unauthorized(error_of(again))) {
        if_still_current(user, epoch, [&] { tokens.clear_tokens(); });
    }
    return std::nullopt;
}

}  // namespace

void add_session_commands(Dispatcher& dispatcher) {
    dispatcher.add({"login", Mode::NetworkTask, login});
    dispatcher.add({"logout", Mode::Task, logout});
    dispatcher.add({"get_user_data", Mode::Immediate, get_user_data});
}

void restore_session(Desktop& desktop, const api::ApiClient& api, tokens::TokenStore& tokens, UserState& user) {
    std::uint64_t epoch = 0;
    {
        // Read before the tokens are loaded. The other way round, a sign-in between the two steps
        // would pair old tokens with the new epoch, and its own tokens could then be overwritten
        // or cleared.
        const std::lock_guard turn(user.credentials.turn);
        epoch = user.credentials.epoch;
    }
    // Stays empty if the session can't be locked, and the result is then not stored at the end.
    std::optional<std::uint64_t> changes;
    if (auto session = user.session.lock()) {
        changes = (*session)->changes;
    }

    auto outcome = restored_user(api, tokens, user, epoch);

    // A sign-in or sign-out that finished while we waited for the server is newer than
    // anything we learnt: it stays.
    if (auto session = user.session.lock(); session && changes && (*session)->changes == *changes) {
        (*session)->user = std::move(outcome);
    }
    // Sent after the session guard's scope has ended, so a listener that asks for the user at once
    // does not meet our lock. The payload carries no user.
    desktop.emit_event("auth-state-changed", "null");
}

}  // namespace quillory
