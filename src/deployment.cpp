#include "deployment.hpp"

#include "quillory/identity.hpp"

namespace quillory {

Result<Deployment> deployment() { return Deployment{std::string(identity::api_base_url), {}, std::chrono::minutes(1), {}}; }

}  // namespace quillory
