/*
 * Turns a raw HTTP answer into a typed record or an ApiError, and writes users, app configs and
 * errors out as JSON or text. Each public reader hands read_answer its endpoint and a lambda.
 * read_answer settles the status first, then the shape of the JSON envelope, and only then lets
 * the lambda read the fields inside "data". No state is kept between calls. Network errors are not
 * made here, since a reader needs an answer to start from.
 */
#include "api/records.hpp"

#include <functional>

#include "core/utf8.hpp"

namespace quillory::api {
namespace {

// Shared by every shape error in a 2xx body; only a failed body read and absent data carry a text
// of their own.
constexpr const char* undecodable = "error decoding response body";

// How a non-2xx answer's message is read.
enum class MessageRule { WholeBody, JsonMessageOrBody };

struct StatusRules {
    // Applies to a non-2xx status that neither flag below turns into Unauthorized.
    MessageRule other;
    // What 401 and 404 mean for this endpoint: Unauthorized, or a Server error.
    bool unauthorized_on_401;
    bool unauthorized_on_404;
};

// A 401 at sign-in stays a Server error, so the server's own message reaches the caller; for
// RefreshToken and Me it becomes Unauthorized and the body is dropped.
StatusRules rules_for(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::SignIn: return {MessageRule::JsonMessageOrBody, false, false};
        case Endpoint::RefreshToken: return {MessageRule::WholeBody, true, false};
        case Endpoint::Me: return {MessageRule::WholeBody, true, true};
        case Endpoint::AppConfigs: return {MessageRule::WholeBody, false, false};
    }
    return {MessageRule::WholeBody, false, false};
}

// An absent body gives an empty message. Under JsonMessageOrBody, {"message":"No"} gives No, while
// {"message":5} or a body that is no JSON object gives the whole text.
std::string message_of(const HttpAnswer& answer, MessageRule rule) {
    const std::string text = answer.body ? to_utf8_lossy(*answer.body) : std::string();
    if (rule == MessageRule::JsonMessageOrBody) {
        const Json parsed = parse_json_bounded(text);
        if (parsed.is_object()) {
            const auto message = parsed.find("message");
            if (message != parsed.end() && message->is_string()) {
                return message->get<std::string>();
            }
        }
    }
    return text;
}

// Reads a record out of `data`; false when a listed key is missing or of another type.
template <class Record>
using RecordReader = std::function<bool(const Json&, Record&)>;

// Leaves `into` untouched on failure; a JSON null counts as another type.
bool read_string(const Json& object, const char* key, std::string& into) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return false;
    into = found->get<std::string>();
    return true;
}

bool read_bool(const Json& object, const char* key, bool& into) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_boolean()) return false;
    into = found->get<bool>();
    return true;
}

template <class Record>
ApiResult<Record> read_answer(Endpoint endpoint, const HttpAnswer& answer, const RecordReader<Record>& read_record) {
    const StatusRules rules = rules_for(endpoint);
    if (answer.status < 200 || answer.status > 299) {
        // A 404 from Me ends here, while a 404 from RefreshToken goes on as a Server error with
        // its body as the message.
        if ((answer.status == 401 && rules.unauthorized_on_401) || (answer.status == 404 && rules.unauthorized_on_404)) {
            return ApiError::unauthorized();
        }
        return ApiError::server(static_cast<std::uint16_t>(answer.status), message_of(answer, rules.other));
    }
    if (!answer.body) {
        return ApiError::decode(answer.read_failure);
    }
    const Json envelope = parse_json_bounded(*answer.body);
    if (!envelope.is_object()) {
        return ApiError::decode(undecodable);
    }
    // Only the type is checked: a 2xx answer with "success": false is still read for its data.
    const auto success = envelope.find("success");
    if (success == envelope.end() || !success->is_boolean()) {
        return ApiError::decode(undecodable);
    }
    // The message may be absent, null or a string; its text is not used for a 2xx answer.
    if (const auto message = envelope.find("message");
        message != envelope.end() && !message->is_string() && !message->is_null()) {
        return ApiError::decode(undecodable);
    }
    const auto data = envelope.find("data");
    // Absent and null data are reported alike, before the object check below, which would
    // otherwise give null the general text.
    if (data == envelope.end() || data->is_null()) {
        return ApiError::decode("missing data");
    }
    // A reader that fails part way may have filled some fields; the record is then dropped, so
    // callers never see half of one.
    Record record;
    if (!data->is_object() || !read_record(*data, record)) {
        return ApiError::decode(undecodable);
    }
    return record;
}

}  // namespace

std::string error_text(const ApiError& error) {
    switch (error.kind) {
        case ApiError::Kind::Network: return "NETWORK_ERROR";
        case ApiError::Kind::Unauthorized: return "UNAUTHORIZED";
        case ApiError::Kind::Server: return "SERVER_ERROR_" + std::to_string(error.status) + ": " + error.message;
        case ApiError::Kind::Decode: return "DECODE_ERROR: " + error.message;
    }
    return "NETWORK_ERROR";
}

// Printing a string as JSON would put quotes around it, hence the two cases: the number 7 and the
// string "7" both end as the text 7.
UserRecord to_user_record(const MeUserData& user) {
    // A string keeps its text; anything else is written as the JSON writer prints it.
    std::string id = user.id.is_string() ? user.id.get<std::string>() : to_json_text(user.id);
    return {std::move(id), user.email, user.role, user.is_email_verified};
}

Json to_json(const UserRecord& user) {
    Json out = Json::object();
    out["id"] = user.id;
    out["email"] = user.email;
    out["role"] = user.role;
    out["isEmailVerified"] = user.is_email_verified;
    return out;
}

Json to_json(const AppConfigs& configs) {
    Json out = Json::object();
    out["latestVersion"] = configs.latest_version;
    out["showNotification"] = configs.show_notification;
    return out;
}

ApiResult<SignInData> read_sign_in(const HttpAnswer& answer) {
    return read_answer<SignInData>(Endpoint::SignIn, answer, [](const Json& data, SignInData& out) {
        return read_string(data, "accessToken", out.access_token) && read_string(data, "refreshToken", out.refresh_token);
    });
}

ApiResult<RefreshData> read_refresh(const HttpAnswer& answer) {
    return read_answer<RefreshData>(Endpoint::RefreshToken, answer, [](const Json& data, RefreshData& out) {
        return read_string(data, "accessToken", out.access_token);
    });
}

ApiResult<MeData> read_me(const HttpAnswer& answer) {
    return read_answer<MeData>(Endpoint::Me, answer, [](const Json& data, MeData& out) {
        const auto user = data.find("userData");
        if (user == data.end() || !user->is_object()) return false;
        const auto id = user->find("id");
        if (id == user->end()) return false;
        // Any JSON value is taken, even null; to_user_record later makes it text.
        out.user_data.id = *id;
        if (!read_string(*user, "email", out.user_data.email) || !read_string(*user, "role", out.user_data.role)) {
            return false;
        }
        // Optional: false when absent, but a value of another type is still an error.
        if (user->contains("isEmailVerified")) {
            return read_bool(*user, "isEmailVerified", out.user_data.is_email_verified);
        }
        return true;
    });
}

ApiResult<AppConfigs> read_app_configs(const HttpAnswer& answer) {
    return read_answer<AppConfigs>(Endpoint::AppConfigs, answer, [](const Json& data, AppConfigs& out) {
        return read_string(data, "latestVersion", out.latest_version) &&
               read_bool(data, "showNotification", out.show_notification);
    });
}

}  // namespace quillory::api
