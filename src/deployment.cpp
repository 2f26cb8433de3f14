/*
 * Answers the compiled-in account server and leaves the other settings at their defaults.
 */
#include "deployment.hpp"

#include "quillory/identity.hpp"

namespace quillory {

Result<Deployment> deployment() {
    Deployment d;
    d.account_server = std::string(identity::api_base_url);
    return d;
}

}  // namespace quillory
