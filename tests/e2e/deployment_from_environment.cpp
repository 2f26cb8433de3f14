// The end-to-end build's deployment: the test account server, the CA that signed its
// certificate and a shortened minute, all named by the harness in the environment.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "deployment.hpp"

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
    Deployment d{server, pem.str()};
    if (minute_ms) {
        const long long ms = std::strtoll(minute_ms, nullptr, 10);
        if (ms <= 0) {
            return fail(std::string("QUILLORY_TEST_MINUTE_MS is no positive number: ") + minute_ms);
        }
        d.minute = std::chrono::milliseconds(ms);
    }
    return d;
}

}  // namespace quillory
