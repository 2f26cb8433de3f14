#pragma once

#include <string>

#include "core/result.hpp"

namespace quillory {

// The name of the running instance's pipe on Windows. Pipe names are one namespace for the
// whole machine, so the name carries the user's security identifier and the log-on session:
// another user's instance, or the same user's in another session, never answers for ours.
Result<std::wstring> instance_pipe_name();

}  // namespace quillory
