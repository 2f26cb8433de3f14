// Dev builds load the pages from Vite's dev server; the table is empty.
#include "windows/assets.hpp"

namespace quillory::shell {
std::span<const EmbeddedAsset> embedded_assets() { return {}; }
}  // namespace quillory::shell
