/*
 * Lets a function return either its outcome or a failure text without throwing. A function returns
 * a plain value or fail(...), and the implicit constructors wrap it; the caller tests the result
 * before reading either side.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quillory {

// Failure text that crosses a layer boundary. Kept distinct from std::string so that
// a Result<std::string> can never confuse a value with an error.
struct Error {
    std::string text;
};

inline Error fail(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
public:
    // The alternative is chosen by position, so the index alone tells success (0) from failure
    // (1).
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    // On a failed result this throws std::bad_variant_access, as error() does on a successful one.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    // The reference points into the result itself, so move the value out before a temporary result
    // dies.
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    [[nodiscard]] const std::string& error() const { return std::get<1>(state_).text; }
    [[nodiscard]] Error take_error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    // Unlike the general template, this gives empty text on success instead of throwing.
    [[nodiscard]] const std::string& error() const { return error_.text; }
    [[nodiscard]] Error take_error() && { return std::move(error_); }

private:
    Error error_;
    bool failed_ = false;
};

}  // namespace quillory
