/*
 * Finds a page file in the embedded table, falls back to index.html and unpacks it in full for
 * each request.
 */
#include "windows/assets.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace quillory::shell {
namespace {

const EmbeddedAsset* find(std::span<const EmbeddedAsset> table, std::string_view path) {
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const EmbeddedAsset& asset) { return asset.path == path; });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

std::optional<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
    const EmbeddedAsset* asset = find(table, path == "/" ? "/index.html" : path);
    if (asset == nullptr) {
        asset = find(table, "/index.html");
    }
    if (asset == nullptr) {
        return std::nullopt;
    }
    // The recorded size serves as the output capacity, and Brotli writes the real length back into
    // `size`. A stream that unpacks to more fails, and one that unpacks to less is caught by the
    // comparison.
    std::string bytes(asset->size, '\0');
    std::size_t size = bytes.size();
    if (BrotliDecoderDecompress(asset->brotli.size(), asset->brotli.data(), &size,
                                reinterpret_cast<std::uint8_t*>(bytes.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
        size != asset->size) {
        return std::nullopt;
    }
    return ServedAsset{asset->mime_type, std::move(bytes)};
}

}  // namespace quillory::shell
