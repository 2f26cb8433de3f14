#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace quillory {

// One argument as the page sent it. duplicate_keys lists keys written more than once in
// this argument's own object (the JSON reader otherwise keeps only the last).
struct ArgValue {
    const Json& json;
    std::span<const std::string> duplicate_keys;
};

// How the JSON reader describes a value it did not expect, e.g. `string "7"`.
std::string describe_json(const Json& value);
Error unexpected(const Json& value, std::string_view expected);

// Reads one argument type out of JSON; the error is the reader's complaint.
template <class T>
struct JsonReader;

template <>
struct JsonReader<std::string> {
    static Result<std::string> read(const ArgValue& arg);
};

template <>
struct JsonReader<std::int64_t> {
    static Result<std::int64_t> read(const ArgValue& arg);
};

template <>
struct JsonReader<double> {
    static Result<double> read(const ArgValue& arg);
};

template <>
struct JsonReader<bool> {
    static Result<bool> read(const ArgValue& arg);
};

// A value or null.
template <class T>
struct JsonReader<std::optional<T>> {
    static Result<std::optional<T>> read(const ArgValue& arg) {
        if (arg.json.is_null()) return std::optional<T>();
        auto value = JsonReader<T>::read(arg);
        if (!value) return std::move(value).take_error();
        return std::optional<T>(std::move(*value));
    }
};

}  // namespace quillory
