/*
 * Saves, loads and clears the account's two tokens as separate backend entries, with no
 * transaction around them. A failure between two writes can therefore leave a new access token
 * beside the old refresh token.
 */
#include "tokens/token_store.hpp"

namespace quillory::tokens {

Result<void> TokenStore::save_tokens(const std::string& access_token, const std::string& refresh_token) {
    if (auto saved = backend_->write(access_entry, access_token); !saved) {
        return saved;
    }
    return backend_->write(refresh_entry, refresh_token);
}

std::optional<StoredTokens> TokenStore::load_tokens() {
    auto access = backend_->read(access_entry);
    // The refresh entry is not even read when the access token is missing.
    if (!access) {
        return std::nullopt;
    }
    auto refresh = backend_->read(refresh_entry);
    if (!refresh) {
        return std::nullopt;
    }
    return StoredTokens{std::move(*access), std::move(*refresh)};
}

Result<void> TokenStore::save_access_token(const std::string& access_token) {
    return backend_->write(access_entry, access_token);
}

void TokenStore::clear_tokens() {
    static_cast<void>(backend_->remove(access_entry));
    static_cast<void>(backend_->remove(refresh_entry));
}

}  // namespace quillory::tokens
