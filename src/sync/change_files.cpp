#include "sync/change_files.hpp"

namespace quillory::sync {

bool well_formed_computer_id(std::string_view) { return false; }
FileName classify_file_name(std::string_view) { return {}; }
std::string change_file_name(std::uint64_t) { return {}; }
std::string snapshot_file_name(std::uint64_t) { return {}; }
std::string encode_change_file(bool, std::string_view, std::uint64_t, const Changes&) { return {}; }
Result<DecodedHeader> decode_change_file(std::string_view, const FileBounds&, std::size_t,
                                         const std::function<Result<void>(Changes&&)>&) {
    return fail("not yet");
}
std::string encode_computer_file(const ComputerFile&) { return {}; }
Result<ComputerFile> decode_computer_file(std::string_view, const FileBounds&) { return fail("not yet"); }

OwnFolder::OwnFolder(std::filesystem::path folder, std::string computer_id)
    : folder_(std::move(folder)), id_(std::move(computer_id)) {}
std::uint64_t OwnFolder::next_sequence() { return 1; }
std::optional<WriteError> OwnFolder::write_changes(const Changes&, std::string*) { return WriteError{}; }
std::optional<WriteError> OwnFolder::write_snapshot(const Changes&, std::string*) { return WriteError{}; }
std::optional<WriteError> OwnFolder::write_computer(const ComputerFile&) { return WriteError{}; }
OwnFolder::Summary OwnFolder::summary() const { return {}; }
std::optional<WriteError> OwnFolder::write_whole(const std::string&, const std::string&) { return WriteError{}; }

FolderReader::FolderReader(std::filesystem::path folder, std::string own_id, FileBounds bounds)
    : folder_(std::move(folder)), own_(std::move(own_id)), bounds_(bounds) {}
Result<FolderReader::Pass> FolderReader::read_new(std::size_t, const std::function<Result<void>(Changes&&)>&) {
    return fail("not yet");
}
void FolderReader::forget() { seen_.clear(); }

}  // namespace quillory::sync
