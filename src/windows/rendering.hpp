#pragma once

namespace quillory::shell {

// Called before the window program's application object exists. The pages are forms and lists:
// drawn by the CPU they look the same, and the window process neither loads the system's
// OpenGL stack (on a machine without a GPU, Mesa's llvmpipe and LLVM: some 70 MiB and 70 ms
// before the first page can start) nor keeps it while a window is open. A rendering the user
// chose in the environment is kept.
void prefer_software_rendering();

// Called once the application object exists: what prefer_software_rendering put in the
// environment has been read and goes again, so the programs the windows start (a browser for
// a link) draw as they would have. What the user had set stays theirs.
void settle_software_rendering();

}  // namespace quillory::shell
