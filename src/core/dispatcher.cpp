#include "core/dispatcher.hpp"

#include <exception>
#include <set>

#include "core/utf8.hpp"

namespace quillory {
namespace {

// The JSON text of an argument object, with duplicate keys noted rather than lost.
struct ParsedArgs {
    ArgsObject args;
    DuplicateKeys duplicates;
};

// More values than this do not fit in the ordinary argument text (each takes a byte and a
// comma); the import's text is one value, so this only bounds what junk beside it can cost.
constexpr std::size_t max_args_values = max_args_bytes;

// Thrown from inside the parser to leave it at once; what it had built so far is let go
// without recursion.
struct TooDeep {};
struct TooLarge {};
struct GivenTwice {
    std::string key;
};

Result<ParsedArgs> parse_args(std::string_view command, std::string_view text, std::size_t max_bytes) {
    if (text.size() > max_bytes) {
        return fail(std::string(command) + ": the arguments are too large");
    }
    ParsedArgs out;
    // One frame per open container; objects remember their keys so repeats are caught.
    struct Frame {
        std::string owner;  // top-level key this container is the value of
        std::set<std::string, std::less<>> keys;
        std::string last_key;
    };
    std::vector<Frame> frames;
    std::size_t values = 0;
    auto note = [&](int /*depth*/, ArgsObject::parse_event_t event, ArgsObject& parsed) {
        switch (event) {
            case ArgsObject::parse_event_t::object_start:
            case ArgsObject::parse_event_t::array_start: {
                if (frames.size() >= max_args_depth) throw TooDeep{};
                if (++values > max_args_values) throw TooLarge{};
                std::string owner = frames.size() == 1 ? frames.back().last_key : std::string();
                frames.push_back({std::move(owner), {}, {}});
                break;
            }
            case ArgsObject::parse_event_t::object_end:
            case ArgsObject::parse_event_t::array_end:
                if (!frames.empty()) {
                    frames.pop_back();
                }
                break;
            case ArgsObject::parse_event_t::key: {
                auto& frame = frames.back();
                frame.last_key = parsed.get<std::string>();
                if (!frame.keys.insert(frame.last_key).second) {
                    // The reader would keep the last silently: which one the page meant is unknown.
                    if (frames.size() == 1) throw GivenTwice{echo_sent(frame.last_key)};
                    if (frames.size() == 2) out.duplicates[frame.owner].push_back(echo_sent(frame.last_key));
                }
                break;
            }
            case ArgsObject::parse_event_t::value:
                if (++values > max_args_values) throw TooLarge{};
                break;
        }
        return true;
    };
    try {
        out.args = ArgsObject::parse(text.begin(), text.end(), note);
    } catch (const TooDeep&) {
        return fail(std::string(command) + ": the arguments are nested too deeply");
    } catch (const TooLarge&) {
        return fail(std::string(command) + ": the arguments are too large");
    } catch (const GivenTwice& twice) {
        return fail(std::string(command) + ": the key \"" + twice.key + "\" is given twice");
    } catch (const ArgsObject::parse_error& e) {
        // A lone surrogate cannot become UTF-8: the text is refused, naming the argument it is in.
        const std::string_view what = e.what();
        if (what.find("surrogate") != std::string_view::npos && !frames.empty() && !frames.front().last_key.empty()) {
            return fail(std::string(command) + ": " + echo_sent(frames.front().last_key) + " is not valid Unicode text");
        }
        return fail("invalid args for command `" + std::string(command) + "`: " + echo_sent(e.what()));
    } catch (const ArgsObject::exception& e) {
        // The reader quotes what it last read, which may be most of the text.
        return fail("invalid args for command `" + std::string(command) + "`: " + echo_sent(e.what()));
    }
    if (!out.args.is_object()) {
        return fail("invalid args for command `" + std::string(command) +
                    "`: expected an object of named arguments, found " + describe_json(Json(out.args)));
    }
    return out;
}

// Moved, not copied: a long list's answer is megabytes, and a copy is a fresh allocation
// the kernel must hand over page by page.
Answer to_answer(Outcome&& outcome) {
    if (outcome) {
        return {true, *std::move(outcome)};
    }
    return {false, to_json_text(Json(outcome.error()))};
}

Outcome run_command(const Command& command, std::string_view args_text, const StateRegistry& states) {
    try {
        auto parsed = parse_args(command.name, args_text, command.max_bytes);
        if (!parsed) return std::move(parsed).take_error();
        const Call call(command.name, parsed->args, parsed->duplicates, states);
        return command.body(call);
    } catch (const std::exception& e) {
        // A body that throws has already poisoned whatever lock it held; the page still
        // gets its one answer.
        return fail(e.what());
    }
}

}  // namespace

std::string unknown_command_text(std::string_view name) { return "command " + echo_sent(name) + " not found"; }

Dispatcher::Dispatcher(std::shared_ptr<const StateRegistry> states, TaskRunner run_task, InOrderRunner run_in_order)
    : commands_(std::make_shared<std::map<std::string, Command, std::less<>>>()),
      states_(std::move(states)),
      run_task_(std::move(run_task)),
      run_in_order_(std::move(run_in_order)) {}

void Dispatcher::add(Command command) {
    auto name = command.name;
    commands_->insert_or_assign(std::move(name), std::move(command));
}

bool Dispatcher::dispatch(std::string_view name, std::string args_json, Responder respond) const {
    return dispatch(name, ArgsSource([args = std::move(args_json)]() mutable { return std::move(args); }),
                    std::move(respond));
}

bool Dispatcher::dispatch(std::string_view name, ArgsSource args_json, Responder respond) const {
    const auto found = commands_->find(name);
    if (found == commands_->end()) {
        return false;
    }
    const Command& command = found->second;
    if (command.mode == Mode::Immediate && !run_in_order_) {
        respond(to_answer(run_command(command, args_json(), *states_)));
        return true;
    }
    // The work keeps the table and the state alive on its own, whatever happens to us. Its
    // arguments are made and read there too: a long list is no reason for the caller to wait.
    auto work = [commands = commands_, states = states_, key = found->first, args = std::move(args_json),
                 respond = std::move(respond)] {
        respond(to_answer(run_command(commands->at(key), args(), *states)));
    };
    if (command.mode == Mode::Immediate) {
        run_in_order_(std::move(work));
        return true;
    }
    const Work kind = command.mode == Mode::NetworkTask  ? Work::Network
                      : command.mode == Mode::SpeechTask ? Work::Speech
                                                         : Work::Local;
    run_task_(kind, std::move(work));
    return true;
}

}  // namespace quillory
