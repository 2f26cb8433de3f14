// The fetch helper: one request to the account server, made for the resident program, which
// starts it with its own process id, hands it the request on a socket at descriptor 3 and reads
// the answer back from there. Everything the TLS stack loads goes when this process ends.
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "api/curl_transport.hpp"
#include "api/fetch_wire.hpp"
#include "api/process_transport.hpp"

namespace {

using namespace quillory::api;

int run(int argc, char** argv) {
    struct stat socket_info {};
    if (argc != 2 || ::fstat(fetch_socket_fd, &socket_info) != 0 || !S_ISSOCK(socket_info.st_mode)) {
        std::fputs("quillory-fetch: started by Quillory only\n", stderr);
        return 2;
    }
    // A request to a server that never answers must not outlive the program that asked: the
    // helper goes with it, even with one killed outright. The thread that started the helper
    // waits for it, so the signal cannot come early. Asked, then checked, so a program that
    // ended in between is noticed too.
    static_cast<void>(::prctl(PR_SET_PDEATHSIG, SIGKILL));
    if (std::to_string(::getppid()) != argv[1]) return 1;
    const auto heard = read_fetch_message(fetch_socket_fd);
    const auto order = heard ? decode_order(*heard) : std::nullopt;
    if (!order) {
        std::fputs("quillory-fetch: the request could not be read\n", stderr);
        return 2;
    }
    HttpOutcome outcome = ApiError::network();
    if (auto transport = make_curl_transport(order->extra_ca_pem); transport) {
        outcome = (*transport)->perform(order->request);
    } else {
        std::fprintf(stderr, "quillory-fetch: %s\n", transport.error().c_str());
    }
    return write_fetch_message(fetch_socket_fd, encode_outcome(outcome)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
