#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/json.hpp"

namespace quillory::api {

struct SignInData {
    std::string access_token;
    std::string refresh_token;
};

struct RefreshData {
    std::string access_token;
};

struct MeUserData {
    Json id;  // whatever JSON value the server sent
    std::string email;
    std::string role;
    bool is_email_verified = false;
};

struct MeData {
    MeUserData user_data;
};

struct AppConfigs {
    std::string latest_version;
    bool show_notification = false;
    bool operator==(const AppConfigs&) const = default;
};

// The signed-in user as the core keeps it and answers it to pages.
struct UserRecord {
    std::string id;
    std::string email;
    std::string role;
    bool is_email_verified = false;
    bool operator==(const UserRecord&) const = default;
};

struct ApiError {
    enum class Kind { Network, Unauthorized, Server, Decode };
    Kind kind;
    std::uint16_t status = 0;  // Server only
    std::string message;       // Server: the message; Decode: the description
    bool operator==(const ApiError&) const = default;

    static ApiError network() { return {Kind::Network, 0, {}}; }
    static ApiError unauthorized() { return {Kind::Unauthorized, 0, {}}; }
    static ApiError server(std::uint16_t status, std::string message) { return {Kind::Server, status, std::move(message)}; }
    static ApiError decode(std::string description) { return {Kind::Decode, 0, std::move(description)}; }
};

// "NETWORK_ERROR", "UNAUTHORIZED", "SERVER_ERROR_<status>: <message>", "DECODE_ERROR: <description>".
std::string error_text(const ApiError& error);

template <class T>
using ApiResult = std::variant<T, ApiError>;

UserRecord to_user_record(const MeUserData& user);
Json to_json(const UserRecord& user);
Json to_json(const AppConfigs& configs);

enum class Endpoint { SignIn, RefreshToken, Me, AppConfigs };

// An answer as it came off the wire: the final status, and the body unless reading it failed.
struct HttpAnswer {
    long status = 0;
    std::optional<std::string> body;
    std::string read_failure;  // the HTTP client's description when body is empty
};

// Classifies an answer of one endpoint into its record or an ApiError.
ApiResult<SignInData> read_sign_in(const HttpAnswer& answer);
ApiResult<RefreshData> read_refresh(const HttpAnswer& answer);
ApiResult<MeData> read_me(const HttpAnswer& answer);
ApiResult<AppConfigs> read_app_configs(const HttpAnswer& answer);

}  // namespace quillory::api
