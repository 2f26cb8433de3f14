#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace quillory::tokens {

inline constexpr const char* access_entry = "access_token";
inline constexpr const char* refresh_entry = "refresh_token";

// One platform's credential store, addressed by entry name under the application identifier.
class CredentialBackend {
public:
    CredentialBackend() = default;
    CredentialBackend(const CredentialBackend&) = delete;
    CredentialBackend& operator=(const CredentialBackend&) = delete;
    virtual ~CredentialBackend() = default;

    // Creates or replaces the entry; on failure the entry is as it was.
    virtual Result<void> write(const std::string& entry, const std::string& secret) = 0;
    // Nothing when the entry is missing or cannot be read for any reason.
    virtual std::optional<std::string> read(const std::string& entry) = 0;
    // A missing entry is no error.
    virtual Result<void> remove(const std::string& entry) = 0;
};

// The platform's store: Secret Service on Linux, Credential Manager on Windows.
std::shared_ptr<CredentialBackend> make_platform_backend();

struct StoredTokens {
    std::string access_token;
    std::string refresh_token;
};

// The account's two tokens between runs. No state of its own; safe from any thread.
class TokenStore {
public:
    explicit TokenStore(std::shared_ptr<CredentialBackend> backend) : backend_(std::move(backend)) {}

    // Access first, then refresh; when the second write fails the first stays.
    Result<void> save_tokens(const std::string& access_token, const std::string& refresh_token);
    // Both, or nothing at all.
    std::optional<StoredTokens> load_tokens();
    Result<void> save_access_token(const std::string& access_token);
    // Deletes both; every failure is ignored and both deletions are always tried.
    void clear_tokens();

private:
    std::shared_ptr<CredentialBackend> backend_;
};

}  // namespace quillory::tokens
