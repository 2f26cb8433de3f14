#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillory::shell {

// One file of the built pages, stored compressed with Brotli.
struct EmbeddedAsset {
    std::string_view path;  // begins with "/"
    std::string_view mime_type;
    std::span<const unsigned char> brotli;
    std::size_t size;
};

// The table generated at build time from the pages.
std::span<const EmbeddedAsset> embedded_assets();

struct ServedAsset {
    std::string_view mime_type;
    std::string bytes;
};

// The file for a request path; a path that is no file answers index.html, so the
// pages' own routes survive a reload. Nothing only if the table itself is broken.
std::optional<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path);

}  // namespace quillory::shell
