// The end-to-end build's deployment: the test account server, the CA that signed its
// certificate, a shortened minute and a clock of its own, all named by the harness in the
// environment.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "deployment.hpp"
#include "learning/quiet_hours.hpp"

namespace quillory {

Result<Deployment> deployment() {
    const char* server = std::getenv("QUILLORY_TEST_ACCOUNT_SERVER");
    const char* ca_file = std::getenv("QUILLORY_TEST_CA_FILE");
    const char* minute_ms = std::getenv("QUILLORY_TEST_MINUTE_MS");
    if (!server || !ca_file) {
        return fail("the test build needs QUILLORY_TEST_ACCOUNT_SERVER and QUILLORY_TEST_CA_FILE");
    }
    std::ifstream in(ca_file);
    std::ostringstream pem;
    pem << in.rdbuf();
    if (!in) {
        return fail(std::string("cannot read ") + ca_file);
    }
    Deployment d;
    d.account_server = server;
    d.extra_ca_pem = pem.str();
    // The window and fetch programs of this build tree; the window's grace shortened when a test
    // asks.
    d.window_program = QUILLORY_WINDOW_PROGRAM;
    d.fetch_program = QUILLORY_FETCH_PROGRAM;
    if (const char* grace_ms = std::getenv("QUILLORY_TEST_WINDOW_GRACE_MS")) {
        const long long ms = std::strtoll(grace_ms, nullptr, 10);
        if (ms < 0) return fail(std::string("QUILLORY_TEST_WINDOW_GRACE_MS is negative: ") + grace_ms);
        d.window_grace = std::chrono::milliseconds(ms);
    }
    if (minute_ms) {
        const long long ms = std::strtoll(minute_ms, nullptr, 10);
        if (ms <= 0) {
            return fail(std::string("QUILLORY_TEST_MINUTE_MS is no positive number: ") + minute_ms);
        }
        d.minute = std::chrono::milliseconds(ms);
    }
    // "HH:MM": the time of day the program starts at, running one test minute per minute, so
    // quiet hours come and go on cue.
    if (const char* clock = std::getenv("QUILLORY_TEST_CLOCK_START")) {
        const auto start = learning::parse_clock(clock);
        if (!start) return fail(std::string("QUILLORY_TEST_CLOCK_START is no HH:MM time: ") + clock);
        const auto started = std::chrono::steady_clock::now();
        d.time_of_day = [start = std::chrono::minutes(*start), started, minute = d.minute] {
            const auto elapsed = std::chrono::steady_clock::now() - started;
            return start + std::chrono::seconds(elapsed * 60 / minute);
        };
    }
    return d;
}

}  // namespace quillory
