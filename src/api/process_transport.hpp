#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/http_transport.hpp"
#include "core/result.hpp"

namespace quillory::api {

// Each request in a fetch helper of its own (`program`, which speaks the other side with
// libcurl): the helper is started for the request with this process's id as its one argument,
// hears the request over a socket pair at descriptor 3 (never its standard streams or its
// arguments, which other users' tools can read), answers and ends, or ends with this process.
// The TLS stack and everything it loads live and go with the helper, so a program that runs all
// day and talks to the server a few times a day does not carry them. Usable from several
// threads at once, each call with its own helper. A helper that cannot be started makes each
// request a network error, the reason said once on standard error.
Result<std::shared_ptr<const HttpTransport>> make_process_transport(std::string program, std::string extra_ca_pem);

// The descriptor the helper is handed its socket on.
inline constexpr int fetch_socket_fd = 3;
// The most either side reads: an order carries a CA and a small body, an answer at most a
// megabyte of body.
inline constexpr std::size_t max_fetch_message_bytes = 4U << 20U;

// Both ends' reading and writing of the socket: everything until the other side shuts its end,
// and everything at once, never raising SIGPIPE. Nothing when the socket failed or the message
// is longer than max_fetch_message_bytes.
std::optional<std::string> read_fetch_message(int fd);
bool write_fetch_message(int fd, std::string_view bytes);

}  // namespace quillory::api
