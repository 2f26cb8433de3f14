#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "sync/change.hpp"

// The folder the learner keeps in step with a sync tool, as Quillory lays it out:
//
//   <folder>/quillory/<computer id>/computer.json
//   <folder>/quillory/<computer id>/changes-000000000001.zst, changes-000000000002.zst, ...
//   <folder>/quillory/<computer id>/snapshot-000000000040.zst
//
// Each computer writes only its own folder; every file appears whole (written under a passing
// name `.<name>.part`, flushed to the disk, then renamed), so a sync tool never sends half a file.
// A computer id is 32 lower-case hex digits; a folder under `quillory/` with any other name is
// no computer's and is never entered.
//
// A change file or snapshot is the 8 bytes "QUILLSYN", a format number as 4 bytes little-endian,
// then one Zstandard frame (with its content checksum) of JSON lines:
//   {"type":"changes"|"snapshot","computer":"<id>","sequence":n,"count":n}
//   [wall_ms, counter, "kind", "id", {fields}]                  (stamped by the file's computer)
//   [wall_ms, counter, "kind", "id", {fields}, "computer id"]   (stamped by another one)
// A snapshot numbered n holds everything its computer wrote up to change file n, so a computer
// that reads it need not read those files; the computer that wrote it then removes them.
// `computer.json` is {"format":1,"id":"<id>","name":"<name>","lastWrite":<ms since 1970>}.

namespace quillory::sync {

inline constexpr std::uint32_t change_file_format = 1;

// What one file from the folder may cost to read. The folder may be writable by others, so
// every file is a stranger's until it has passed these.
struct FileBounds {
    std::uint64_t file_bytes = std::uint64_t{64} << 20;
    std::uint64_t inflated_bytes = std::uint64_t{512} << 20;
    std::size_t changes = 4'000'000;
    std::size_t line_bytes = std::size_t{1} << 20;
    std::size_t text_bytes = 65536;  // each kind, id, field name and text value
    std::size_t json_depth = 8;
    std::uint64_t computer_file_bytes = 65536;
    std::size_t computer_name_chars = 200;
};

// Whether `name` can be a computer's id (and so a folder's name under `quillory/`).
bool well_formed_computer_id(std::string_view name);

// The kinds of name a computer folder holds, as the reader sees them.
enum class FileRole {
    ignored,      // passing names, sync tools' temporary files, anything not ours
    computer,     // computer.json
    changes,      // changes-<n>.zst, as its computer wrote it
    snapshot,     // snapshot-<n>.zst, as its computer wrote it
    conflict,     // a sync tool's copy of one of ours: read, never removed
};
struct FileName {
    FileRole role = FileRole::ignored;
    std::uint64_t sequence = 0;  // for changes and snapshots
};
FileName classify_file_name(std::string_view name);
std::string change_file_name(std::uint64_t sequence);
std::string snapshot_file_name(std::uint64_t sequence);

// The bytes of a change file or snapshot, and their reading. `decode_change_file` hands the
// changes on in batches as it reads them; it fails (with a text saying why) on a file that is
// not whole, not ours, of a newer format or over a bound. A batch handed on before a failure
// stays valid: the merge depends only on the set of changes read.
std::string encode_change_file(bool snapshot, std::string_view computer, std::uint64_t sequence,
                               const Changes& changes);
struct DecodedHeader {
    bool snapshot = false;
    std::string computer;
    std::uint64_t sequence = 0;
    std::size_t count = 0;
};
// `accept` sees the header before any change is handed on and may refuse the file with a text.
using HeaderCheck = std::function<std::optional<std::string>(const DecodedHeader&)>;
Result<DecodedHeader> decode_change_file(std::string_view bytes, const FileBounds& bounds, std::size_t batch_size,
                                         const std::function<Result<void>(Changes&&)>& batch,
                                         const HeaderCheck& accept = {});

struct ComputerFile {
    std::string id;
    std::string name;
    std::int64_t last_write_ms = 0;
    bool operator==(const ComputerFile&) const = default;
};
std::string encode_computer_file(const ComputerFile& computer);
Result<ComputerFile> decode_computer_file(std::string_view bytes, const FileBounds& bounds);

// Why a write failed, so the caller can tell the learner a full disk from a folder gone.
enum class WriteFault { none, folder_gone, disk_full, other };
struct WriteError {
    WriteFault fault = WriteFault::other;
    std::string text;
};

// This computer's own folder: the only one it ever writes or removes files in.
class OwnFolder {
public:
    OwnFolder(std::filesystem::path folder, std::string computer_id);

    // The next change file's number: one past the highest of ours in the folder, and never
    // below one this object already used (a folder emptied by hand does not reuse numbers).
    std::uint64_t next_sequence();
    // Writes the changes as the next change file; its name, or why not.
    std::optional<WriteError> write_changes(const Changes& changes, std::string* written = nullptr);
    // Writes a snapshot numbered as the last change file written, then removes this computer's
    // change files and snapshots it replaces (never a conflict copy).
    std::optional<WriteError> write_snapshot(const Changes& changes, std::string* written = nullptr);
    std::optional<WriteError> write_computer(const ComputerFile& computer);

    struct Summary {
        std::size_t files_since_snapshot = 0;
        std::uint64_t bytes_since_snapshot = 0;
        std::uint64_t snapshot_bytes = 0;
        bool any = false;  // any change file or snapshot of ours at all
    };
    Summary summary() const;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return own_; }

private:
    std::optional<WriteError> write_whole(const std::string& name, const std::string& bytes);

    std::filesystem::path folder_;
    std::filesystem::path own_;
    std::string id_;
    std::uint64_t used_ = 0;
};

// A file that could not be read, by its place in the folder ("<computer id>/<file name>").
struct UnreadableFile {
    std::string file;
    std::string reason;
    bool operator==(const UnreadableFile&) const = default;
};

// Reads what the other computers wrote, remembering what it has read (by name, size and time
// of change) so that a pass with nothing new opens no file.
class FolderReader {
public:
    explicit FolderReader(std::filesystem::path folder, std::string own_id, FileBounds bounds = {});

    struct Pass {
        std::vector<ComputerFile> computers;  // every other computer seen, by id
        std::size_t files_read = 0;
        std::size_t changes_read = 0;
        std::vector<UnreadableFile> unreadable;  // all that cannot be read now, not only new ones
    };
    // Every new or changed file, its changes handed to `apply` in batches; a batch `apply`
    // refuses stops the pass there (the file is read again next time). Fails only when the
    // folder itself cannot be listed.
    Result<Pass> read_new(std::size_t batch_size, const std::function<Result<void>(Changes&&)>& apply);

    // Forgets everything read, so the next pass reads the whole folder again.
    void forget();

    // What was read whole, so that a reader made again (the program started again) over the
    // same book need not read it again; a file that could not be read is tried again then.
    [[nodiscard]] Json ledger() const;
    // Takes up a ledger this reader's folder and computer wrote; any other is left aside.
    void take_ledger(const Json& ledger);

private:
    struct Seen {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type changed{};
        bool operator==(const Seen&) const = default;
    };
    struct ComputerSeen {
        std::map<std::string, Seen> read;        // files read whole
        std::map<std::string, Seen> unreadable;  // files that failed, as they were then
        std::map<std::string, std::string> reasons;
        std::uint64_t covered = 0;  // every change file up to this one has been read
        std::optional<ComputerFile> computer;
        std::optional<Seen> computer_seen;
    };

    std::filesystem::path folder_;
    std::string own_;
    FileBounds bounds_;
    std::map<std::string, ComputerSeen> seen_;
};

}  // namespace quillory::sync
