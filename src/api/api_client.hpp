#pragma once

#include <memory>
#include <string>

#include "api/http_transport.hpp"
#include "api/records.hpp"
#include "core/result.hpp"

namespace quillory::api {

// The account server's client. Copies share one transport and may be used from several
// threads at once. Calls block their thread until the server answers or the connection fails;
// there is no time limit of the program's own.
class ApiClient {
public:
    // base_url must be an https address.
    static Result<ApiClient> create(std::string base_url, std::shared_ptr<const HttpTransport> transport);

    [[nodiscard]] ApiResult<SignInData> sign_in(const std::string& email, const std::string& password) const;
    [[nodiscard]] ApiResult<RefreshData> refresh_access_token(const std::string& refresh_token) const;
    [[nodiscard]] ApiResult<MeData> fetch_me(const std::string& access_token) const;
    [[nodiscard]] ApiResult<AppConfigs> fetch_app_configs() const;

    [[nodiscard]] const std::string& base_url() const;

private:
    ApiClient(std::string base_url, std::shared_ptr<const HttpTransport> transport)
        : base_url_(std::move(base_url)), transport_(std::move(transport)) {}
    template <class Record>
    ApiResult<Record> call(HttpRequest request, ApiResult<Record> (*read)(const HttpAnswer&)) const;

    std::string base_url_;
    std::shared_ptr<const HttpTransport> transport_;
};

}  // namespace quillory::api
