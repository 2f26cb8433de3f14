/*
 * Turns each account call into a request with a path, an optional JSON body and an optional bearer
 * token. All of them go through one helper, which adds the base address, runs the transport and
 * passes the answer to the reader for that record type.
 */
#include "api/api_client.hpp"

namespace quillory::api {

template <class Record>
ApiResult<Record> ApiClient::call(HttpRequest request, ApiResult<Record> (*read)(const HttpAnswer&)) const {
    request.url = base_url_ + request.url;
    auto answer = transport_->perform(request);
    if (auto* error = std::get_if<ApiError>(&answer)) {
        // Without an answer there is nothing to decode; an answer with an error status still goes
        // to the reader.
        return *error;
    }
    return read(std::get<HttpAnswer>(answer));
}

Result<ApiClient> ApiClient::create(std::string base_url, std::shared_ptr<const HttpTransport> transport) {
    if (base_url.rfind("https://", 0) != 0) {
        return fail("the account server address must be an https address: " + base_url);
    }
    if (!transport) {
        return fail("the account-server client needs a way to reach the server");
    }
    return ApiClient(std::move(base_url), std::move(transport));
}

const std::string& ApiClient::base_url() const { return base_url_; }

ApiResult<SignInData> ApiClient::sign_in(const std::string& email, const std::string& password) const {
    Json body = Json::object();
    body["email"] = email;
    body["password"] = password;
    return call({HttpRequest::Method::Post, "/users/sign-in", to_json_text(body), {}}, read_sign_in);
}

ApiResult<RefreshData> ApiClient::refresh_access_token(const std::string& refresh_token) const {
    Json body = Json::object();
    body["refreshToken"] = refresh_token;
    return call({HttpRequest::Method::Post, "/users/refresh-token", to_json_text(body), {}}, read_refresh);
}

ApiResult<MeData> ApiClient::fetch_me(const std::string& access_token) const {
    return call({HttpRequest::Method::Get, "/users/me", {}, access_token}, read_me);
}

ApiResult<AppConfigs> ApiClient::fetch_app_configs() const {
    return call({HttpRequest::Method::Get, "/app-configs", {}, {}}, read_app_configs);
}

}  // namespace quillory::api
