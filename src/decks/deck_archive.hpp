#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace quillory::decks {

// The refusals a deck from a stranger may meet; the reason follows the colon.
inline constexpr const char* not_a_deck = "This file is not a flashcard deck";
inline constexpr const char* too_large = "The deck is too large: ";
inline constexpr const char* damaged = "The deck file is damaged: ";
std::string unreadable_schema(std::int64_t schema);
// A package whose `meta` names a version newer than the current one.
std::string unreadable_package(std::int64_t version);
inline constexpr const char* computed_columns = "The deck file is damaged: it holds computed columns";
inline constexpr const char* cancelled = "The import was cancelled";
// A path the file dialog may give that is no file: a folder, a device, a pipe.
inline constexpr const char* a_folder = "This is a folder, not a deck file";
inline constexpr const char* not_a_regular_file = "This is a device or a pipe, not a deck file";
// A size as the refusals say it: "2 GB", "16 MB" or a number of bytes.
std::string size_text(std::uint64_t bytes);

// Bounds checked before anything is inflated, and again while it is.
struct Limits {
    std::uint64_t archive_bytes = std::uint64_t{2} << 30;
    std::uint64_t collection_bytes = std::uint64_t{1} << 30;
    // A collection may inflate to at most this many times its packed size once it is larger
    // than `ratio_floor`: real collections pack about fivefold, bombs a thousandfold.
    std::uint64_t ratio = 100;
    std::uint64_t ratio_floor = std::uint64_t{16} << 20;
    // What the collection may hold, counted before a row of it is read: a learner's largest
    // collections stay well below these, a planted one of millions of tiny cards does not.
    std::int64_t notes = 1'000'000;
    std::int64_t cards = 2'000'000;
    std::int64_t reviews = 20'000'000;
    // Text and blobs handed over by the collection's rows, in all.
    std::uint64_t read_bytes = std::uint64_t{1} << 30;
};

// A folder only this user may enter, in private_copies_folder(), removed with everything in it
// when dropped.
class PrivateFolder {
public:
    static Result<PrivateFolder> make();
    PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    PrivateFolder& operator=(PrivateFolder&&) = delete;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    explicit PrivateFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// A deck's collection inflated into a private copy, and how many media files came with it (the
// entries its media map names).
struct UnpackedDeck {
    PrivateFolder folder;
    std::filesystem::path collection;
    std::int64_t media = 0;
};

// Reads the package (.apkg or .colpkg) at `path`: the current collection when it has one, else
// the older one; only entries of those exact names are ever inflated, and an archive with an
// entry named outside it (`..`, an absolute path) is refused whole. `cancel`, when given, is
// looked at as the collection inflates.
Result<UnpackedDeck> unpack_deck(const std::filesystem::path& path, const Limits& limits = {},
                                 const std::atomic<bool>* cancel = nullptr);

}  // namespace quillory::decks
