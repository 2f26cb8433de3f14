#include "core/dispatcher.hpp"

#include <exception>
#include <set>

namespace quillory {
namespace {

// The JSON text of an argument object, with duplicate keys noted rather than lost.
struct ParsedArgs {
    Json args;
    DuplicateKeys duplicates;
};

Result<ParsedArgs> parse_args(std::string_view text) {
    ParsedArgs out;
    // One frame per open container; objects remember their keys so repeats are caught.
    struct Frame {
        bool is_object;
        std::string owner;  // top-level key this container is the value of
        std::set<std::string> keys;
        std::string last_key;
    };
    std::vector<Frame> frames;
    auto note = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start: {
                std::string owner = frames.size() == 1 ? frames.back().last_key : std::string();
                frames.push_back({event == Json::parse_event_t::object_start, std::move(owner), {}, {}});
                break;
            }
            case Json::parse_event_t::object_end:
            case Json::parse_event_t::array_end:
                if (!frames.empty()) {
                    frames.pop_back();
                }
                break;
            case Json::parse_event_t::key: {
                auto& frame = frames.back();
                frame.last_key = parsed.get<std::string>();
                if (!frame.keys.insert(frame.last_key).second && frames.size() == 2) {
                    out.duplicates[frame.owner].push_back(frame.last_key);
                }
                break;
            }
            case Json::parse_event_t::value:
                break;
        }
        return true;
    };
    try {
        out.args = Json::parse(text.begin(), text.end(), note);
    } catch (const Json::exception& e) {
        return fail(e.what());
    }
    if (!out.args.is_object()) {
        return fail("expected an object of named arguments, found " + describe_json(out.args));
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
        auto parsed = parse_args(args_text);
        if (!parsed) {
            return fail("invalid args for command `" + command.name + "`: " + parsed.error());
        }
        const Call call(command.name, parsed->args, parsed->duplicates, states);
        return command.body(call);
    } catch (const std::exception& e) {
        // A body that throws has already poisoned whatever lock it held; the page still
        // gets its one answer.
        return fail(e.what());
    }
}

}  // namespace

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
    const auto found = commands_->find(name);
    if (found == commands_->end()) {
        return false;
    }
    const Command& command = found->second;
    if (command.mode == Mode::Immediate && !run_in_order_) {
        respond(to_answer(run_command(command, args_json, *states_)));
        return true;
    }
    // The work keeps the table and the state alive on its own, whatever happens to us. Its
    // arguments are read there too: a long list is no reason for the caller to wait.
    auto work = [commands = commands_, states = states_, key = found->first, args = std::move(args_json),
                 respond = std::move(respond)] { respond(to_answer(run_command(commands->at(key), args, *states))); };
    if (command.mode == Mode::Immediate) {
        run_in_order_(std::move(work));
        return true;
    }
    run_task_(command.mode == Mode::NetworkTask ? Work::Network : Work::Local, std::move(work));
    return true;
}

}  // namespace quillory
