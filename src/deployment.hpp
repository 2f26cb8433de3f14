// Where this build of the program talks to and how long its minute is. The shipped program
// has them compiled in; the end-to-end test build reads them from its environment.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/result.hpp"

namespace quillory {

struct Deployment {
    std::string account_server;  // base URL, https, ending in /api/v1
    std::string extra_ca_pem;    // trusted besides the compiled-in roots
    std::chrono::steady_clock::duration minute = std::chrono::minutes(1);
    std::function<std::chrono::seconds()> time_of_day;  // the local clock when empty
    // The program that shows the windows; found beside this one (or in its libexec folder)
    // when empty.
    std::string window_program;
    // The program each request to the account server is made in (Linux); found like the window
    // program when empty.
    std::string fetch_program;
    // How long the window process stays once its last window is closed: long enough that
    // closing and opening again at once finds the windows as they were, short enough that the
    // web engine's memory goes back to the system soon after.
    std::chrono::milliseconds window_grace = std::chrono::minutes(2);
};

Result<Deployment> deployment();

}  // namespace quillory
