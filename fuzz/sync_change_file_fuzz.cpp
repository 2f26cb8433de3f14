// A change file from the folder kept in step, as a stranger may write one. The first byte picks
// what the rest is: the file's bytes as they lie in the folder, or the text inside, packed here
// (so that the lines themselves get mutated, not only a frame whose checksum stops them).
// Checks what must hold for any file: no crash, nothing over the bounds handed on, and what was
// read writes back as a file that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <zstd.h>

#include "sync/change_files.hpp"

namespace {

using quillory::sync::Changes;

std::string pack(std::string_view text) {
    std::string out = "QUILLSYN";
    out += std::string("\x01\x00\x00\x00", 4);
    std::string frame(ZSTD_compressBound(text.size()), '\0');
    const std::size_t size = ZSTD_compress(frame.data(), frame.size(), text.data(), text.size(), 1);
    if (ZSTD_isError(size) != 0) std::abort();
    frame.resize(size);
    return out + frame;
}

std::string describe(const Changes& changes) {
    std::string out;
    for (const auto& c : changes) {
        out += std::to_string(c.stamp.wall_ms) + "/" + std::to_string(c.stamp.counter) + "/" + c.stamp.computer + " " +
               c.kind + " " + c.id + " " + c.fields.dump() + "\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string bytes = (data[0] & 1U) != 0 ? pack(rest) : std::string(rest);

    quillory::sync::FileBounds bounds;
    bounds.file_bytes = 1 << 20;
    bounds.inflated_bytes = 4 << 20;
    bounds.changes = 10000;
    bounds.line_bytes = 1 << 16;
    bounds.text_bytes = 4096;
    Changes all;
    const auto header = quillory::sync::decode_change_file(bytes, bounds, 7, [&](Changes&& batch) -> quillory::Result<void> {
        if (batch.empty() || batch.size() > 7) std::abort();
        for (auto& change : batch) {
            if (change.kind.size() > bounds.text_bytes || change.id.size() > bounds.text_bytes) std::abort();
            if (!change.fields.is_object()) std::abort();
            if (!quillory::sync::well_formed_computer_id(change.stamp.computer)) std::abort();
            all.push_back(std::move(change));
        }
        return {};
    });
    if (all.size() > bounds.changes) std::abort();
    if (header.ok()) {
        if (header->count != all.size() || !quillory::sync::well_formed_computer_id(header->computer)) std::abort();
        const std::string again = quillory::sync::encode_change_file(header->snapshot, header->computer, header->sequence, all);
        Changes reread;
        const auto second = quillory::sync::decode_change_file(again, bounds, 1000, [&](Changes&& batch) -> quillory::Result<void> {
            for (auto& change : batch) reread.push_back(std::move(change));
            return {};
        });
        if (!second.ok() || second->sequence != header->sequence || second->snapshot != header->snapshot ||
            describe(reread) != describe(all)) {
            std::abort();
        }
    }
    // The computer's own file, from the same bytes.
    const auto computer = quillory::sync::decode_computer_file(rest, bounds);
    if (computer.ok() && !quillory::sync::well_formed_computer_id(computer->id)) std::abort();
    return 0;
}
