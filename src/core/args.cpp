/*
 * Turns one JSON argument into a C++ value, or into an error naming what was found and what was
 * expected. Each reader tests the JSON type before calling get, so a mismatch comes back as a
 * returned error, not as a thrown exception. Null fails in these four readers; the optional reader
 * handles it before delegating to them.
 */
#include "core/args.hpp"

#include <limits>

#include "core/utf8.hpp"

namespace quillory {

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "boolean `" + value.dump() + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case Json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case Json::value_t::string:
            return "string " + to_json_text(Json(echo_sent(value.get_ref<const std::string&>())));
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
        case Json::value_t::discarded:
            break;
    }
    return "unknown value";
}

// A true given for an integer reads: invalid type: boolean `true`, expected i64.
Error unexpected(const Json& value, std::string_view expected) {
    return fail("invalid type: " + describe_json(value) + ", expected " + std::string(expected));
}

Result<std::string> JsonReader<std::string>::read(const ArgValue& arg) {
    if (!arg.json.is_string()) {
        return unexpected(arg.json, "a string");
    }
    return arg.json.get<std::string>();
}

Result<std::int64_t> JsonReader<std::int64_t>::read(const ArgValue& arg) {
    // The reader keeps the form the number was written in: any fraction or exponent
    // makes it a float, and digits beyond the signed range arrive unsigned or as a float.
    if (arg.json.is_number_unsigned()) {
        // This branch must come first, because is_number_integer also holds for unsigned values.
        // 9223372036854775807 passes, while 9223372036854775808 is refused, where a bare cast
        // would turn it negative.
        const auto value = arg.json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return fail("invalid value: integer `" + arg.json.dump() + "`, expected i64");
        }
        return static_cast<std::int64_t>(value);
    }
    if (arg.json.is_number_integer()) {
        return arg.json.get<std::int64_t>();
    }
    return unexpected(arg.json, "i64");
}

Result<double> JsonReader<double>::read(const ArgValue& arg) {
    // Whole numbers pass too, so 3 becomes 3.0; integers beyond 2^53 may be rounded.
    if (!arg.json.is_number()) {
        return unexpected(arg.json, "f64");
    }
    return arg.json.get<double>();
}

Result<bool> JsonReader<bool>::read(const ArgValue& arg) {
    if (!arg.json.is_boolean()) {
        return unexpected(arg.json, "a boolean");
    }
    return arg.json.get<bool>();
}

}  // namespace quillory
