/*
 * Tunes glibc's allocator; neither function reports whether its call had an effect.
 */
#include <malloc.h>

#include "platform/memory.hpp"

namespace quillory::platform {

void limit_heaps() { static_cast<void>(mallopt(M_ARENA_MAX, 1)); }

void release_free_memory() { static_cast<void>(malloc_trim(0)); }

}  // namespace quillory::platform
