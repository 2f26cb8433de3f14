#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/args.hpp"
#include "core/desktop.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/state_registry.hpp"

namespace quillory {

// What goes back to the page: one JSON value, or a JSON string holding the error text.
struct Answer {
    bool ok;
    std::string json;
};

using Responder = std::function<void(Answer)>;
using TaskRunner = std::function<void(Work, std::function<void()>)>;
// Runs what it is handed one at a time, in the order handed, on a thread of its own.
using InOrderRunner = std::function<void(std::function<void()>)>;

// A command's result: JSON text of the answer value, or the error text.
using Outcome = Result<std::string>;

template <class T>
struct StateKey {
    using type = std::shared_ptr<T>;
    std::string_view field;
};

template <class T>
struct ArgKey {
    using type = T;
    std::string_view key;
};

template <class T>
StateKey<T> state(std::string_view field) {
    return {field};
}

template <class T>
ArgKey<T> arg(std::string_view key) {
    return {key};
}

// The argument object as read: keys are found in logarithmic time, where the ordered form of
// the answers finds each by a walk through all of them.
using ArgsObject = nlohmann::json;

// No command's arguments nest deeper than a few levels; the top-level object is the first.
inline constexpr std::size_t max_args_depth = 64;
// The argument text a command takes unless it says otherwise.
inline constexpr std::size_t max_args_bytes = 1U << 20U;

// Duplicate keys seen inside the object given for one top-level argument.
using DuplicateKeys = std::map<std::string, std::vector<std::string>, std::less<>>;

// One call as a command body sees it: its arguments by key and the managed state by type.
class Call {
public:
    Call(std::string_view command, const ArgsObject& args, const DuplicateKeys& duplicates,
         const StateRegistry& states)
        : command_(command), args_(args), duplicates_(duplicates), states_(states) {}

    [[nodiscard]] std::string_view command() const { return command_; }
    // Whether the page gave this argument at all (null counts as given).
    [[nodiscard]] bool has(std::string_view key) const { return args_.contains(key); }

    template <class T>
    Result<std::shared_ptr<T>> fetch(const StateKey<T>& key) const {
        auto value = states_.get<T>();
        if (!value) {
            return fail("state not managed for field `" + std::string(key.field) + "` on command `" +
                        std::string(command_) + "`");
        }
        return value;
    }

    template <class T>
    Result<T> fetch(const ArgKey<T>& key) const {
        const auto found = args_.find(key.key);
        if (found == args_.end()) {
            return fail("command " + std::string(command_) + " missing required key " + std::string(key.key));
        }
        const auto dups = duplicates_.find(key.key);
        // One argument in the form its reader takes; at most max_args_depth levels to copy.
        const Json json(*found);
        const ArgValue value{json, dups == duplicates_.end() ? std::span<const std::string>{}
                                                               : std::span<const std::string>(dups->second)};
        auto read = JsonReader<T>::read(value);
        if (!read) {
            return fail("invalid args `" + std::string(key.key) + "` for command `" + std::string(command_) +
                        "`: " + read.error());
        }
        return read;
    }

    // Fetches state and arguments in the order given; the first failure decides the error.
    template <class... Keys>
    Result<std::tuple<typename Keys::type...>> read(const Keys&... keys) const {
        return read_after(std::tuple<>{}, keys...);
    }

private:
    template <class... Done, class Key, class... Rest>
    Result<std::tuple<Done..., typename Key::type, typename Rest::type...>> read_after(
        std::tuple<Done...>&& done, const Key& key, const Rest&... rest) const {
        auto got = fetch(key);
        if (!got) {
            return std::move(got).take_error();
        }
        auto next = std::tuple_cat(std::move(done), std::tuple<typename Key::type>(std::move(*got)));
        if constexpr (sizeof...(Rest) == 0) {
            return next;
        } else {
            return read_after(std::move(next), rest...);
        }
    }

    std::string_view command_;
    const ArgsObject& args_;
    const DuplicateKeys& duplicates_;
    const StateRegistry& states_;
};

// Immediate commands run one at a time in arrival order: on the command thread when the
// dispatcher has one, else on the caller's thread. Tasks run on a background pool, those that
// wait on the network or on the speech service apart from the rest.
enum class Mode { Immediate, Task, NetworkTask, SpeechTask };

struct Command {
    std::string name;
    Mode mode;
    std::function<Outcome(const Call&)> body;
    // Longer argument text is refused unread.
    std::size_t max_bytes = max_args_bytes;
};

// The shell's answer to a name that is none of the commands.
std::string unknown_command_text(std::string_view name);

// Routes a page's call to the command of that exact name.
class Dispatcher {
public:
    // run_task moves task-mode commands off the calling thread; run_in_order, when given, takes
    // the immediate ones, so a caller that must not wait (the event loop) never waits for the
    // store they wait on.
    Dispatcher(std::shared_ptr<const StateRegistry> states, TaskRunner run_task, InOrderRunner run_in_order = {});

    void add(Command command);

    // False when the name is none of the commands: the caller answers its own not-found
    // text. True means the responder is called exactly once: now, from the command thread or
    // from the task.
    bool dispatch(std::string_view name, std::string args_json, Responder respond) const;
    // The same, with the arguments' text made where the command runs: a long list copied out
    // of the caller's own buffer there costs the caller nothing.
    using ArgsSource = std::function<std::string()>;
    bool dispatch(std::string_view name, ArgsSource args_json, Responder respond) const;

private:
    std::shared_ptr<std::map<std::string, Command, std::less<>>> commands_;
    std::shared_ptr<const StateRegistry> states_;
    TaskRunner run_task_;
    InOrderRunner run_in_order_;
};

}  // namespace quillory
