#include <windows.h>

#include "platform/memory.hpp"

namespace quillory::platform {

// The Windows heap manages its own low-fragmentation buckets; there is nothing to limit.
void limit_heaps() {}

void release_free_memory() { static_cast<void>(HeapCompact(GetProcessHeap(), 0)); }

}  // namespace quillory::platform
