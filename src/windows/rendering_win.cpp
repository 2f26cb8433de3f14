#include "windows/rendering.hpp"

namespace quillory::shell {

// Windows keeps Qt's own choice of renderer: its cost there has not been measured.
void prefer_software_rendering() {}
void settle_software_rendering() {}

}  // namespace quillory::shell
