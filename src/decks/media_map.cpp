/*
 * Counts the entries of a media map that the archive really holds. The first four bytes choose the
 * path: a packed map is unpacked whole, then walked message by message with a bounds-checked
 * reader; anything else is parsed as JSON. Both paths ask `has_entry` about each entry name, and
 * the size limit is applied to the stored bytes first and again to the unpacked ones.
 */
#include "decks/media_map.hpp"

#include <memory>
#include <optional>
#include <string>

#include <zstd.h>

#include "core/json.hpp"

namespace quillory::decks {
namespace {

struct ZstdFree {
    void operator()(ZSTD_DStream* stream) const noexcept { ZSTD_freeDStream(stream); }
};

std::optional<std::string> unpacked(std::string_view packed) {
    const std::unique_ptr<ZSTD_DStream, ZstdFree> stream(ZSTD_createDStream());
    if (!stream) return std::nullopt;
    ZSTD_initDStream(stream.get());
    std::string out;
    std::string chunk(ZSTD_DStreamOutSize(), '\0');
    ZSTD_inBuffer input{packed.data(), packed.size(), 0};
    std::size_t left = 1;
    // Input can run out while the decoder still holds output, so the loop also goes on while
    // `left` is not zero, which it becomes once a frame is decoded and flushed. A frame cut short
    // never gets there; the break on a round with no output and no input left ends that case.
    while (input.pos < input.size || left != 0) {
        ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
        left = ZSTD_decompressStream(stream.get(), &output, &input);
        if (ZSTD_isError(left) != 0) return std::nullopt;
        if (output.pos == 0 && input.pos == input.size) break;
        // Checked before appending, because a small packed map can unpack to far more than its own
        // size.
        if (out.size() + output.pos > most_media_map_bytes) return std::nullopt;
        out.append(chunk.data(), output.pos);
    }
    return out;
}

// The wire format of a list of messages: field 1 repeated, each a message whose field 255 (a
// varint) names its entry when it is not its index.
class Wire {
public:
    explicit Wire(std::string_view bytes) : bytes_(bytes) {}
    [[nodiscard]] bool done() const { return at_ >= bytes_.size(); }

    std::optional<std::uint64_t> varint() {
        std::uint64_t value = 0;
        // Seven bits a byte, lowest first, the top bit meaning more follow: 0xAC 0x02 gives 44 +
        // (2 << 7) = 300. No end within ten bytes, or before the input stops, gives nothing.
        for (unsigned shift = 0; shift < 64 && at_ < bytes_.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            value |= static_cast<std::uint64_t>(byte & 0x7FU) << shift;
            if ((byte & 0x80U) == 0) return value;
        }
        return std::nullopt;
    }

    // Skips a field's value of the wire type given; false when it does not fit.
    bool skip(std::uint64_t type) {
        if (type == 0) return varint().has_value();
        if (type == 1) return advance(8);
        if (type == 5) return advance(4);
        if (type == 2) {
            const auto length = varint();
            return length && advance(*length);
        }
        return false;
    }

    std::optional<std::string_view> bytes() {
        const auto length = varint();
        if (!length || *length > bytes_.size() - at_) return std::nullopt;
        const std::string_view out = bytes_.substr(at_, *length);
        at_ += *length;
        return out;
    }

private:
    bool advance(std::uint64_t count) {
        // Compared with what remains rather than added to `at_`, since a huge count would wrap the
        // sum; `at_` never passes the end, so the subtraction cannot.
        if (count > bytes_.size() - at_) return false;
        at_ += count;
        return true;
    }
    std::string_view bytes_;
    std::size_t at_ = 0;
};

std::optional<std::int64_t> entry_number(std::string_view entry) {
    Wire wire(entry);
    std::optional<std::int64_t> number;
    while (!wire.done()) {
        const auto key = wire.varint();
        if (!key) return std::nullopt;
        // A key is the field number shifted left by three, plus the wire type, so this one is 255
        // * 8 + 0 = 2040. If the field is repeated, the last value stands.
        if (*key >> 3U == 255 && (*key & 7U) == 0) {
            const auto value = wire.varint();
            if (!value) return std::nullopt;
            number = static_cast<std::int64_t>(*value & 0xFFFFFFFFU);
        } else if (!wire.skip(*key & 7U)) {
            return std::nullopt;
        }
    }
    return number;
}

std::int64_t named_in_list(std::string_view list, const std::function<bool(std::string_view)>& has_entry) {
    Wire wire(list);
    std::int64_t index = 0;
    std::int64_t named = 0;
    while (!wire.done()) {
        const auto key = wire.varint();
        if (!key) break;
        if (*key != ((1U << 3U) | 2U)) {
            if (!wire.skip(*key & 7U)) break;
            continue;
        }
        const auto entry = wire.bytes();
        if (!entry) break;
        const auto number = entry_number(*entry);
        if (has_entry(std::to_string(number ? *number : index))) ++named;
        // Moves on for numbered entries too, but not for skipped fields: a third entry without a
        // number is looked up as "2" whatever the first two were called.
        ++index;
    }
    return named;
}

}  // namespace

std::int64_t named_media(std::string_view map, const std::function<bool(std::string_view)>& has_entry) {
    if (map.size() > most_media_map_bytes) return 0;
    if (map.starts_with(std::string_view("\x28\xB5\x2F\xFD", 4))) {
        const auto list = unpacked(map);
        return list ? named_in_list(*list, has_entry) : 0;
    }
    // Parsed without exceptions: malformed text gives a discarded value, which is no object and so
    // counts as zero.
    const Json names = Json::parse(map, nullptr, false);
    if (!names.is_object()) return 0;
    std::int64_t named = 0;
    for (const auto& [entry, file] : names.items()) {
        if (file.is_string() && has_entry(entry)) ++named;
    }
    return named;
}

}  // namespace quillory::decks
