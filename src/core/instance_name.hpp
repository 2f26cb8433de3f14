#pragma once

#include <memory>
#include <string>

#include "core/result.hpp"

namespace quillory {

// The name of the running instance's pipe on Windows. Pipe names are one namespace for the
// whole machine, so the name carries the user's security identifier and the log-on session:
// another user's instance, or the same user's in another session, never answers for ours.
Result<std::wstring> instance_pipe_name();

// Whether the process at the other end of a connected pipe (either end's handle) runs as
// this user. A name alone proves nothing: any account may create a pipe of any name first.
Result<void> pipe_peer_is_this_user(void* pipe);

// A pipe name kept for this user while it lives: its first instance is ours, open to this
// user alone, so nobody else can add instances to it; and it is connected to itself, so no
// client is ever served by it. Instances added later by this user's server serve clients.
class PipeNameHold {
public:
    virtual ~PipeNameHold() = default;
};

// Fails with a clear text when the name is already taken (by anyone: ask the holder first).
Result<std::unique_ptr<PipeNameHold>> hold_pipe_name(const std::wstring& name);

}  // namespace quillory
