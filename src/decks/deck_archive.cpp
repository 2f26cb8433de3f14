/*
 * Takes a zipped deck, checks it against the limits and unpacks its collection into a private
 * folder as one plain SQLite file. unpack_deck drives the work: it refuses unsuitable files, opens
 * the zip, picks the collection entry, checks the package version, counts the media and then calls
 * inflate_collection. That function streams the entry, through zstd for the compressed format,
 * into CollectionWriter, which enforces the bounds on what really comes out. Errors travel back as
 * Result values, and destructors release the zip handles and delete a half-written copy. The
 * ZipLibrary found at the start has to outlast these handles, because their deleters call through
 * it.
 */
#include "decks/deck_archive.hpp"

#include <array>
#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include <zstd.h>

#include "decks/deck_platform.hpp"
#include "decks/media_map.hpp"
#include "decks/zip_library.hpp"

namespace quillory::decks {
namespace {

// Best first: the position in this array is the rank unpack_deck compares, so a lower index wins
// when a package holds several of these names.
constexpr std::array collection_names = {"collection.anki21b", "collection.anki21", "collection.anki2"};
constexpr std::string_view compressed_collection = "collection.anki21b";
constexpr std::size_t chunk_bytes = 256U * 1024U;
// `meta` is a version number in a few bytes; the current format is version 3.
constexpr std::size_t max_meta_bytes = 64;
constexpr std::int64_t latest_package_version = 3;
// SQLite's header: the bytes that say whether the file wants a write-ahead log to be read.
constexpr std::uint64_t journal_mode_bytes[] = {18, 19};
// A database whose header says 2 at both offsets is opened by SQLite as a write-ahead log one; 1
// stands for the rollback journal.
constexpr char wal_mode = 2;
constexpr char rollback_mode = 1;

// The deleters for zip handles carry the library pointer because the zip functions are reached
// through ZipLibrary. Discarding closes the archive without writing anything back.
struct ZipDiscard {
    const ZipLibrary* zip;
    void operator()(zip_t* archive) const noexcept { zip->discard(archive); }
};
struct ZipFileClose {
    const ZipLibrary* zip;
    void operator()(zip_file_t* file) const noexcept { zip->fclose(file); }
};
struct ZstdFree {
    void operator()(ZSTD_DStream* stream) const noexcept { ZSTD_freeDStream(stream); }
};
// zip_error_t holds a string it allocates; zip_error_fini frees it.
struct ZipError {
    const ZipLibrary& zip;
    zip_error_t error{};
    explicit ZipError(const ZipLibrary& library) : zip(library) { zip.error_init(&error); }
    // A copy would hold the same allocated string, and both destructors would then free it.
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
    ~ZipError() { zip.error_fini(&error); }
};

}  // namespace

// Uses the larger unit only for exact multiples, so that a limit is never shown rounded.
// 2147483648 gives "2 GB", 1610612736 (one and a half GB) gives "1536 MB", and 1000000 gives
// "1000000 bytes".
std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    constexpr std::uint64_t gib = std::uint64_t{1} << 30;
    if (bytes >= gib && bytes % gib == 0) return std::to_string(bytes / gib) + " GB";
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MB";
    return std::to_string(bytes) + " bytes";
}

namespace {

Error too_large_because(const std::string& reason) { return fail(too_large + reason); }
Error damaged_because(const std::string& reason) { return fail(damaged + reason); }

std::string system_reason(int code) { return std::error_code(code, std::generic_category()).message(); }

// `..` as any part of the name, or a name that starts at a root or a drive.
bool names_outside(std::string_view name) {
    // An empty name is refused too. Both slashes count as separators, whatever the platform.
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    if (name.size() >= 2 && name[1] == ':') return true;
    std::size_t start = 0;
    // Looks at one part at a time, so "a/../b" is caught while "a..b" passes as a plain name. The
    // last part ends at name.size(), which sets start one past it and ends the loop.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

bool starts_like_zip(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 4> magic{};
    in.read(magic.data(), magic.size());
    // A file shorter than four bytes makes the read fail and so counts as no zip.
    return in && std::string_view(magic.data(), magic.size()) == std::string_view("PK\x03\x04", 4);
}

// Sorts a failed open into three kinds of message: the file is no deck or is damaged, the system
// could not read it, or memory ran out. For system errors the text comes from the errno value kept
// inside the zip error.
Error open_failure(const ZipLibrary& zip, const std::filesystem::path& path, zip_error_t& error) {
    switch (zip.error_code_zip(&error)) {
        case ZIP_ER_NOZIP:
            // A zip cut short has lost its directory, which sits at its end.
            return starts_like_zip(path) ? damaged_because("the archive is incomplete") : fail(not_a_deck);
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
            return fail(system_reason(zip.error_code_system(&error)));
        case ZIP_ER_MEMORY:
            return too_large_because("there is not enough memory to read it");
        default:
            return damaged_because("the archive is not consistent");
    }
}

// Writes the inflated collection, bounded as it grows, and makes it a file SQLite reads
// without a write-ahead log of its own.
class CollectionWriter {
public:
    // `packed` is the size the ratio is measured against, and the caller chooses which layer's
    // size that is. `limits` is kept by reference and must outlive the writer.
    CollectionWriter(const std::filesystem::path& path, const Limits& limits, std::uint64_t packed)
        : out_(path, std::ios::binary | std::ios::trunc), limits_(limits), packed_(packed) {}

    Result<void> write(const char* data, std::size_t size) {
        if (!out_) return fail("cannot make a copy of the deck: " + system_reason(errno));
        const std::uint64_t end = written_ + size;
        // Both bounds are tested on the total this chunk would reach, before it is written, so the
        // file on disk does not pass them.
        if (end > limits_.collection_bytes) {
            return too_large_because("its collection is over " + size_text(limits_.collection_bytes) + " unpacked");
        }
        // Small collections are exempt up to ratio_floor, since a little data can pack very
        // tightly. The division rounds down: with a ratio of 100 and 10 packed bytes, 1099 bytes
        // still pass and 1100 are refused. Dividing rather than multiplying packed_ also avoids an
        // overflow.
        if (end > limits_.ratio_floor && end / limits_.ratio > packed_) {
            return too_large_because("its collection unpacks to over " + std::to_string(limits_.ratio) +
                                     " times its packed size");
        }
        std::string_view chunk(data, size);
        std::string patched;
        // The offsets count from the start of the file, while a chunk may begin anywhere. With 16
        // bytes written and a chunk of 10, offset 18 is data[2] and 19 is data[3]. The input is
        // const, so a copy is made, once, and only if a byte has to change; other values than 2 go
        // through as they are.
        for (const std::uint64_t at : journal_mode_bytes) {
            if (at >= written_ && at < end && data[at - written_] == wal_mode) {
                if (patched.empty()) patched.assign(chunk);
                patched[at - written_] = rollback_mode;
            }
        }
        if (!patched.empty()) chunk = patched;
        out_.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (!out_) return fail("cannot make a copy of the deck: " + system_reason(errno));
        written_ = end;
        return {};
    }

    // The stream buffers its output, so a full disk may show up only when the last bytes are
    // flushed here. Success must not be reported before this has been checked.
    Result<void> close() {
        out_.close();
        if (!out_) return fail("cannot make a copy of the deck: " + system_reason(errno));
        return {};
    }

private:
    std::ofstream out_;
    const Limits& limits_;
    std::uint64_t packed_;
    std::uint64_t written_ = 0;
};

Result<void> inflate_collection(const ZipLibrary& zip, zip_t* archive, zip_uint64_t index, bool zstd_packed,
                                const std::filesystem::path& target, const Limits& limits,
                                const std::atomic<bool>* cancel) {
    zip_stat_t stat;
    zip.stat_init(&stat);
    // libzip fills in only the fields its valid mask names, so both sizes must be flagged before
    // they are used in the checks below.
    if (zip.stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
        (stat.valid & ZIP_STAT_COMP_SIZE) == 0) {
        return damaged_because("its collection cannot be found in the archive");
    }
    // What the archive declares is checked first; what actually comes out is checked as it comes.
    if (stat.size > limits.collection_bytes) {
        return too_large_because("its collection is over " + size_text(limits.collection_bytes) + " unpacked");
    }
    if (stat.size > limits.ratio_floor && stat.size / limits.ratio > stat.comp_size) {
        return too_large_because("its collection unpacks to over " + std::to_string(limits.ratio) +
                                 " times its packed size");
    }
    // Closed when this function returns, while the caller still holds the archive open.
    const std::unique_ptr<zip_file_t, ZipFileClose> file(zip.fopen_index(archive, index, 0), ZipFileClose{&zip});
    if (!file) return damaged_because("its collection cannot be unpacked");

    // The zstd layer is bounded against what the zip layer gave it; a plain collection against
    // its packed size in the archive.
    CollectionWriter writer(target, limits, zstd_packed ? stat.size : stat.comp_size);
    std::unique_ptr<ZSTD_DStream, ZstdFree> zstd;
    if (zstd_packed) {
        zstd.reset(ZSTD_createDStream());
        if (!zstd) return too_large_because("there is not enough memory to read it");
        ZSTD_initDStream(zstd.get());
    }
    std::vector<char> in(chunk_bytes);
    std::vector<char> out(zstd_packed ? ZSTD_DStreamOutSize() : 0);
    std::uint64_t read_total = 0;
    // Starting at 1 makes an entry with no bytes at all end as cut short instead of passing for a
    // finished frame.
    std::size_t zstd_left = 1;  // 0 once a whole frame has come out
    for (;;) {
        // Looked at once per chunk read, so a cancel waits for at most 256 KB of packed input to
        // be dealt with.
        if (cancel != nullptr && cancel->load()) return fail(cancelled);
        const zip_int64_t got = zip.fread(file.get(), in.data(), in.size());
        if (got < 0) return damaged_because("its collection cannot be unpacked");
        if (got == 0) break;
        const auto size = static_cast<std::size_t>(got);
        if (!zstd_packed) {
            if (auto written = writer.write(in.data(), size); !written) return written;
            continue;
        }
        // Only the first chunk holds the frame header. The size it declares allows an early
        // refusal; when it is absent or unreadable, the writer's running count still applies the
        // bounds.
        if (read_total == 0) {
            if (size < 4 || std::string_view(in.data(), 4) != std::string_view("\x28\xB5\x2F\xFD", 4)) {
                return damaged_because("its collection is not compressed as a current deck's is");
            }
            const unsigned long long declared = ZSTD_getFrameContentSize(in.data(), size);
            if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR) {
                if (declared > limits.collection_bytes) {
                    return too_large_because("its collection is over " + size_text(limits.collection_bytes) + " unpacked");
                }
                if (declared > limits.ratio_floor && declared / limits.ratio > stat.size) {
                    return too_large_because("its collection unpacks to over " + std::to_string(limits.ratio) +
                                             " times its packed size");
                }
            }
        }
        read_total += size;
        ZSTD_inBuffer input{in.data(), size, 0};
        // One call may fill the output buffer before the input is used up, so the same chunk is
        // offered again from input.pos until it is consumed.
        while (input.pos < input.size) {
            ZSTD_outBuffer output{out.data(), out.size(), 0};
            zstd_left = ZSTD_decompressStream(zstd.get(), &output, &input);
            if (ZSTD_isError(zstd_left) != 0) return damaged_because("its collection cannot be unpacked");
            if (auto written = writer.write(out.data(), output.pos); !written) return written;
        }
    }
    if (zstd_packed) {
        // Whatever the stream still holds once its input has all gone in; a frame that cannot
        // end without more input was cut short.
        while (zstd_left != 0) {
            ZSTD_inBuffer input{nullptr, 0, 0};
            ZSTD_outBuffer output{out.data(), out.size(), 0};
            const std::size_t left = ZSTD_decompressStream(zstd.get(), &output, &input);
            if (ZSTD_isError(left) != 0) return damaged_because("its collection cannot be unpacked");
            // With no input left and nothing coming out, the stream cannot go further. zstd_left
            // stays above 0 and the check after the loop refuses the collection.
            if (output.pos == 0) break;
            if (auto written = writer.write(out.data(), output.pos); !written) return written;
            zstd_left = left;
        }
        if (zstd_left != 0) return damaged_because("its collection is cut short");
    }
    return writer.close();
}

// The version `meta` names (field 1, a varint), or 0 when the package has none.
Result<std::int64_t> package_version(const ZipLibrary& zip, zip_t* archive) {
    const zip_int64_t index = zip.name_locate(archive, "meta", 0);
    if (index < 0) return std::int64_t{0};
    zip_stat_t stat;
    zip.stat_init(&stat);
    if (zip.stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
        stat.size > max_meta_bytes) {
        return damaged_because("its description cannot be read");
    }
    const std::unique_ptr<zip_file_t, ZipFileClose> file(zip.fopen_index(archive, static_cast<zip_uint64_t>(index), 0),
                                                          ZipFileClose{&zip});
    std::array<unsigned char, max_meta_bytes> bytes{};
    const zip_int64_t got = file ? zip.fread(file.get(), bytes.data(), bytes.size()) : -1;
    if (got < 0) return damaged_because("its description cannot be read");
    // 0x08 is the key of field 1 as a varint. Anything else in front, or fewer than two bytes, is
    // treated like a package without a version.
    if (got < 2 || bytes[0] != 0x08) return std::int64_t{0};
    std::int64_t version = 0;
    // Each byte gives seven bits, lowest first, and a clear top bit marks the last one. Bytes 08
    // 03 give 3; 08 AC 02 give 44 + (2 << 7) = 300. Stopping before shift 63 keeps the sign bit
    // clear, so the version cannot be negative.
    for (std::size_t at = 1, shift = 0; at < static_cast<std::size_t>(got) && shift < 63; ++at, shift += 7) {
        version |= static_cast<std::int64_t>(bytes[at] & 0x7F) << shift;
        if ((bytes[at] & 0x80) == 0) break;
    }
    return version;
}

// The media map's bytes as stored, or nothing when the package has none or it is over its bound.
std::optional<std::string> media_map(const ZipLibrary& zip, zip_t* archive) {
    // Trouble here does not refuse the deck, unlike trouble with `meta`: the caller just counts no
    // media.
    const zip_int64_t index = zip.name_locate(archive, "media", 0);
    if (index < 0) return std::nullopt;
    zip_stat_t stat;
    zip.stat_init(&stat);
    if (zip.stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0 ||
        stat.size > most_media_map_bytes) {
        return std::nullopt;
    }
    const std::unique_ptr<zip_file_t, ZipFileClose> file(zip.fopen_index(archive, static_cast<zip_uint64_t>(index), 0),
                                                          ZipFileClose{&zip});
    if (!file) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t got = zip.fread(file.get(), bytes.data(), bytes.size());
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

// Why a path that is not a regular file is no deck, in words; nothing for a file.
std::optional<std::string> not_a_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A status that cannot be read is passed over here, and the file_size call that follows in
    // unpack_deck reports the system's reason.
    if (error || status.type() == std::filesystem::file_type::regular) return std::nullopt;
    if (status.type() == std::filesystem::file_type::directory) return std::string(a_folder);
    return std::string(not_a_regular_file);
}

}  // namespace

std::string unreadable_package(std::int64_t version) {
    return "This deck is in a format this version cannot read (package version " + std::to_string(version) + ")";
}

std::string unreadable_schema(std::int64_t schema) {
    return "This deck is in a format this version cannot read (schema " + std::to_string(schema) + ")";
}

Result<PrivateFolder> PrivateFolder::make() {
    std::error_code error;
    auto path = make_private_temp_folder(error);
    if (path.empty()) return fail("cannot make a private folder for the deck: " + error.message());
    return PrivateFolder(std::move(path));
}

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // The overload with an error code is used because a destructor must not throw; a folder that
    // cannot be removed is left behind without a word.
    std::filesystem::remove_all(path_, ignored);
}

Result<UnpackedDeck> unpack_deck(const std::filesystem::path& path, const Limits& limits,
                                 const std::atomic<bool>* cancel) {
    // Comes before the file is opened, since opening something like a named pipe could block.
    if (auto refused = not_a_file(path)) return fail(*refused);
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    if (error) return fail(error.message());
    if (size > limits.archive_bytes) return too_large_because("the file is over " + size_text(limits.archive_bytes));
    if (size == 0) return fail(not_a_deck);

    std::string why;
    const ZipLibrary* library = zip_library(why);
    if (library == nullptr) return fail("cannot read decks: " + why);
    const ZipLibrary& zip = *library;
    ZipError zip_error(zip);
    zip_source_t* source = zip.source_for(path, &zip_error.error);
    if (source == nullptr) return fail(system_reason(zip.error_code_system(&zip_error.error)));
    std::unique_ptr<zip_t, ZipDiscard> archive(zip.open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zip_error.error),
                                               ZipDiscard{&zip});
    if (!archive) {
        // A failed open leaves the source with the caller, while a successful one hands it to the
        // archive. The reason lives in zip_error, so it can still be read after the source is
        // freed.
        zip.source_free(source);
        return open_failure(zip, path, zip_error.error);
    }

    const zip_int64_t entries = zip.get_num_entries(archive.get(), 0);
    // Entries of other names: media only when the media map names them.
    std::unordered_set<std::string> others;
    std::optional<zip_uint64_t> collection;
    std::size_t rank = collection_names.size();
    for (zip_int64_t i = 0; i < entries; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        // The raw flag gives the name's bytes as stored, with no conversion before they are
        // compared.
        const char* raw = zip.get_name(archive.get(), index, ZIP_FL_ENC_RAW);
        if (raw == nullptr) return damaged_because("the archive is not consistent");
        const std::string_view name(raw);
        if (names_outside(name)) return damaged_because("an entry in it is named outside the deck");
        bool known = name == "meta" || name == "media";
        for (std::size_t r = 0; r < collection_names.size(); ++r) {
            if (name != collection_names[r]) continue;
            known = true;
            // The result does not depend on entry order: "collection.anki2" sets rank 2, and a
            // later "collection.anki21" replaces it with rank 1. An equal rank does not replace,
            // so the first of two same names stays.
            if (r < rank) {
                rank = r;
                collection = index;
            }
        }
        if (!known) others.emplace(name);
    }
    // Past this point rank is a valid index into collection_names, because collection and rank are
    // set together.
    if (!collection) return fail(not_a_deck);
    // A package of the current format or a newer one holds an older collection only as a stub
    // asking for a newer program: that note is never imported.
    if (auto version = package_version(zip, archive.get()); !version) {
        return std::move(version).take_error();
    } else if (*version > latest_package_version) {
        return fail(unreadable_package(*version));
    } else if (*version == latest_package_version && collection_names[rank] != compressed_collection) {
        return damaged_because("its collection is missing");
    }

    const auto map = media_map(zip, archive.get());
    const std::int64_t media =
        map ? named_media(*map, [&](std::string_view name) { return others.contains(std::string(name)); }) : 0;

    // Made after the checks above, so a deck they refuse leaves nothing on disk. If inflating
    // fails, leaving this function deletes the folder with the partial copy in it.
    auto folder = PrivateFolder::make();
    if (!folder) return std::move(folder).take_error();
    std::filesystem::path target = folder->path() / "collection";
    if (auto inflated = inflate_collection(zip, archive.get(), *collection,
                                           collection_names[rank] == compressed_collection, target, limits, cancel);
        !inflated) {
        return std::move(inflated).take_error();
    }
    // The folder travels with the path to the collection, because destroying it deletes that file.
    return UnpackedDeck{std::move(*folder), std::move(target), media};
}

}  // namespace quillory::decks
