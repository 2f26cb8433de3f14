#pragma once

namespace quillory::platform {

// The resident program lives all day in the tray: its allocator keeps one heap for all its
// threads, so memory freed by a task is not spread over arenas nobody uses again.
void limit_heaps();
// Hands memory freed since (a start-up task's, a window's) back to the system.
void release_free_memory();

}  // namespace quillory::platform
