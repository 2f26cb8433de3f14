// Tokens in the Secret Service (GNOME Keyring, KWallet, ...) through libsecret.
#include <libsecret/secret.h>

#include "quillory/identity.hpp"
#include "tokens/token_store.hpp"

namespace quillory::tokens {
namespace {

// The static schema lives as long as the process, and write(), read() and remove() all pass it.
// Because the schema name is not matched, a lookup goes by the attributes alone and also finds
// items stored under another schema name. The row with a null name ends the attribute list.
const SecretSchema* schema() {
    // Items carry service = the identifier and username = the entry name; other tools
    // (secret-tool) find them by those two attributes alone.
    static const SecretSchema quillory_schema = {
        "com.quillory.desktop.Token",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &quillory_schema;
}

// unique_ptr skips the deleter for null, so g_error_free is never given a null error.
struct ErrorDeleter {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorDeleter>;

// Not reaching the service at all is told apart from the service failing.
Error storage_error(const GError& error) {
    // Errors from D-Bus or GIO mean the call did not get through; libsecret's own error domain
    // falls under failure.
    const bool unreachable = error.domain == G_DBUS_ERROR || error.domain == G_IO_ERROR;
    return fail(std::string(unreachable ? "Couldn't access platform secure storage: "
                                        : "Platform secure storage failure: ") +
                error.message);
}

// libsecret reads this as a C string, so the identifier must be zero-terminated.
const char* service() { return identity::identifier.data(); }

class SecretServiceBackend final : public CredentialBackend {
public:
    Result<void> write(const std::string& entry, const std::string& secret) override {
        GError* raw = nullptr;
        // Shown to the user by keyring tools, as "Quillory access_token" for example; lookups
        // don't use it.
        const std::string label = "Quillory " + entry;
        // Blocks until the service answers, as no cancellable is given. An item with the same
        // attributes is replaced. The attributes are name and value pairs, and the closing null is
        // what ends them.
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &raw,
                                   "service", service(), "username", entry.c_str(), nullptr);
        const ErrorPtr error(raw);
        if (error) {
            return storage_error(*error);
        }
        return {};
    }

    std::optional<std::string> read(const std::string& entry) override {
        GError* raw = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &raw, "service", service(), "username",
                                                    entry.c_str(), nullptr);
        const ErrorPtr error(raw);
        // Null both when no item matches, with no error set, and when the lookup fails; `error`
        // frees whatever was set.
        if (secret == nullptr) {
            return std::nullopt;
        }
        std::string value(secret);
        // The secret's memory is wiped, not just freed.
        secret_password_free(secret);
        return value;
    }

    Result<void> remove(const std::string& entry) override {
        GError* raw = nullptr;
        // The return value is false when nothing matched as well as on failure, so only the error
        // tells whether the removal failed.
        secret_password_clear_sync(schema(), nullptr, &raw, "service", service(), "username", entry.c_str(), nullptr);
        const ErrorPtr error(raw);
        if (error) {
            return storage_error(*error);
        }
        return {};
    }
};

}  // namespace

std::shared_ptr<CredentialBackend> make_platform_backend() { return std::make_shared<SecretServiceBackend>(); }

}  // namespace quillory::tokens
