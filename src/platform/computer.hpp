#pragma once

#include <string>

namespace quillory::platform {

// This computer as the learner knows it: its host name (empty when the system has none).
std::string host_name();
// What tells this machine from any other, as the system keeps it (empty when it keeps none):
// with the word book's path, it tells a copied data folder from the one it was copied from.
std::string machine_id();

}  // namespace quillory::platform
