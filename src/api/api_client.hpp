#pragma once

#include <memory>
#include <string>

#include "api/records.hpp"
#include "core/result.hpp"

namespace quillory::api {

// The account server's client. Copies share one DNS cache (each call makes a connection of
// its own) and may be used from several threads at once. Calls block their thread until the server answers or the connection
// fails; there is no time limit of the program's own. Redirects are followed up to a limit,
// and an answer larger than a megabyte is refused, both as network errors.
class ApiClient {
public:
    // base_url must be an https address; certificates are checked against the built-in
    // public roots plus extra_ca_pem (for test builds), never the system's store.
    static Result<ApiClient> create(std::string base_url, std::string extra_ca_pem = {});

    [[nodiscard]] ApiResult<SignInData> sign_in(const std::string& email, const std::string& password) const;
    [[nodiscard]] ApiResult<RefreshData> refresh_access_token(const std::string& refresh_token) const;
    [[nodiscard]] ApiResult<MeData> fetch_me(const std::string& access_token) const;
    [[nodiscard]] ApiResult<AppConfigs> fetch_app_configs() const;

    [[nodiscard]] const std::string& base_url() const;

    struct Shared;

private:
    explicit ApiClient(std::shared_ptr<const Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<const Shared> shared_;
};

// The Mozilla set of root certificates compiled into the program (PEM), plus the extra
// CA of a test build when one was given.
std::string_view builtin_root_certificates();

}  // namespace quillory::api
