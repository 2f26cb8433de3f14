/*
 * Packs lists of changes into compressed files, unpacks them within fixed bounds, and keeps the
 * folder through which computers exchange them. A file is a short binary prefix followed by one
 * zstd frame of JSON lines: a header, then a line for each change. OwnFolder numbers and writes
 * this computer's files under "quillory/<id>", and a snapshot there replaces the files up to its
 * number. FolderReader goes through the folders beside it and hands unread changes to a callback
 * in batches. It remembers sizes, times and sequence numbers between passes, and ledger() and
 * take_ledger() carry part of that memory over a restart.
 */
#include "sync/change_files.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include <zstd.h>

#include "core/utf8.hpp"
#include "sync/durable_file.hpp"

namespace quillory::sync {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view magic = "QUILLSYN";
// Eight bytes of magic and four of format number. The encoder leaves this much room before the
// frame and the decoder skips the same amount, so a change to either part has to change this sum.
constexpr std::size_t prefix_bytes = 12;  // the magic and the format number
constexpr std::string_view changes_prefix = "changes-";
constexpr std::string_view snapshot_prefix = "snapshot-";
constexpr std::string_view file_suffix = ".zst";
// With a fixed width, names sorted as text are also in number order, and canonical_sequence can
// tell an exact name from a renamed copy by length.
constexpr std::size_t sequence_digits = 12;
constexpr std::string_view computer_file = "computer.json";
// Affects only writing: a zstd frame unpacks the same way whatever level made it, so this can
// change without a new format number.
constexpr int compression_level = 6;

// Lets unique_ptr free the C library's context on each way out of the encoder.
struct CompressFree {
    void operator()(ZSTD_CCtx* context) const noexcept { ZSTD_freeCCtx(context); }
};
// The same for the decoder, where inflate has many early returns.
struct DecompressFree {
    void operator()(ZSTD_DStream* stream) const noexcept { ZSTD_freeDStream(stream); }
};

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Nineteen digits are the most that fit whatever they are: 9999999999999999999 is below the 64-bit
// unsigned limit of 18446744073709551615, while some twenty-digit numbers are not. The end pointer
// is compared as well, because from_chars stops at the first character that is no digit and still
// reports success.
std::optional<std::uint64_t> digits_value(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The sequence number of `name` if it is exactly `prefix` + twelve digits + ".zst".
std::optional<std::uint64_t> canonical_sequence(std::string_view name, std::string_view prefix) {
    // For "changes-" the length must be 8 + 12 + 4 = 24, so "changes-000000000007.zst" gives 7,
    // while "changes-7.zst" and "changes-000000000007 (1).zst" give nothing. Checking the length
    // first also keeps the later substr calls inside the name.
    if (name.size() != prefix.size() + sequence_digits + file_suffix.size()) return std::nullopt;
    if (name.substr(0, prefix.size()) != prefix || !ends_with(name, file_suffix)) return std::nullopt;
    const std::string_view digits = name.substr(prefix.size(), sequence_digits);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return digits_value(digits);
}

// The inverse of canonical_sequence for numbers of up to twelve digits: 7 becomes "000000000007"
// between the prefix and the suffix.
std::string numbered(std::string_view prefix, std::uint64_t sequence) {
    std::string digits = std::to_string(sequence);
    if (digits.size() < sequence_digits) digits.insert(0, sequence_digits - digits.size(), '0');
    return std::string(prefix) + digits + std::string(file_suffix);
}

// Expects at least four bytes, which the caller has checked. The low byte comes first: 02 01 00 00
// reads as 2 + 256 = 258. The cast to unsigned char stops a byte of 0x80 or more from being
// sign-extended over the higher bits.
std::uint32_t read_le32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

// Adds no unit, since some bounds count changes or levels of nesting; callers that mean bytes
// append the word themselves.
std::string with_count(std::string_view what, std::uint64_t bound) {
    return std::string(what) + " " + std::to_string(bound);
}

// The whole of the one frame after the prefix, never more than `bound` bytes of it.
Result<std::string> inflate(std::string_view packed, std::uint64_t bound) {
    // The frame's own header may state its unpacked size. A stated size over the bound is refused
    // before anything is unpacked, but it is merely a claim, and may be absent, so the loops below
    // count the real output too.
    const unsigned long long declared = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR) return fail("it is damaged (no compressed data where it should be)");
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared > bound) {
        return fail(with_count("it would unpack to more than the bound of", bound) + " bytes");
    }
    const std::unique_ptr<ZSTD_DStream, DecompressFree> stream(ZSTD_createDStream());
    if (!stream) return fail("there is not enough memory to read it");
    ZSTD_initDStream(stream.get());
    std::string out;
    // Only reached with a declared size within the bound, so a false size in the frame cannot ask
    // for more memory than the bound allows.
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN) out.reserve(static_cast<std::size_t>(declared));
    std::string chunk(ZSTD_DStreamOutSize(), '\0');
    ZSTD_inBuffer input{packed.data(), packed.size(), 0};
    std::size_t left = 1;
    while (input.pos < input.size) {
        ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
        // The return value is 0 once the frame is complete and fully flushed, and otherwise a hint
        // that more is to come. The same call verifies the checksum the encoder asked for, so
        // flipped bytes surface here as an error.
        left = ZSTD_decompressStream(stream.get(), &output, &input);
        if (ZSTD_isError(left) != 0) return fail("it is damaged (its compressed data do not check out)");
        // Compared before appending, so the text does not grow past the bound even for a frame
        // that declares no size; at most one chunk beyond it is unpacked.
        if (out.size() + output.pos > bound) {
            return fail(with_count("it would unpack to more than the bound of", bound) + " bytes");
        }
        out.append(chunk.data(), output.pos);
        if (left == 0) break;
    }
    // What is buffered inside the stream still has to come out once the input is spent.
    while (left != 0) {
        ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
        left = ZSTD_decompressStream(stream.get(), &output, &input);
        if (ZSTD_isError(left) != 0) return fail("it is damaged (its compressed data do not check out)");
        // No output and no input left means that the stream can make no progress. The frame is
        // incomplete, and left stays nonzero for the check below.
        if (output.pos == 0) break;
        if (out.size() + output.pos > bound) {
            return fail(with_count("it would unpack to more than the bound of", bound) + " bytes");
        }
        out.append(chunk.data(), output.pos);
    }
    if (left != 0) return fail("it is cut short");
    // The first loop stops at the end of the frame, so bytes left over were added behind it. They
    // are refused rather than dropped unnoticed.
    if (input.pos != input.size) return fail("it is damaged (there is more after its end)");
    return out;
}

// Keeps out fractions, texts and booleans, so that get<std::int64_t>() on an accepted value does
// not silently round or convert one of those.
bool integer(const Json& value) { return value.is_number_integer() || value.is_number_unsigned(); }

// Every text of a field's value within the bound, however it nests.
bool texts_within(const Json& value, std::size_t bound) {
    // Lengths are in bytes, not characters, and object keys count like values. Numbers, booleans
    // and null pass; binary values do not. The recursion follows the nesting, which the depth
    // given to parse_json_bounded limits beforehand.
    if (value.is_string()) return value.get_ref<const std::string&>().size() <= bound;
    if (value.is_object()) {
        for (const auto& [key, inner] : value.items()) {
            if (key.size() > bound || !texts_within(inner, bound)) return false;
        }
        return true;
    }
    if (value.is_array()) {
        return std::all_of(value.begin(), value.end(), [bound](const Json& inner) { return texts_within(inner, bound); });
    }
    return !value.is_binary();
}

// Turns one parsed line back into a change. The layout is [wall time, counter, kind, id, fields],
// with a sixth element naming the computer when the change was stamped by another one than the
// file's writer. `computer` is the id from the header and fills the stamp when that element is
// absent.
Result<Change> change_of(const Json& line, const std::string& computer, const FileBounds& bounds) {
    if (!line.is_array() || (line.size() != 5 && line.size() != 6)) return fail("a change is not laid out as ours are");
    if (!integer(line[0]) || !integer(line[1]) || !line[2].is_string() || !line[3].is_string() || !line[4].is_object()) {
        return fail("a change is not laid out as ours are");
    }
    // JSON keeps values above INT64_MAX as unsigned. Read as a signed number, such a time would
    // wrap to a negative one and sort the stamp before the others, so it is refused; the counter
    // is treated alike.
    if (line[0].is_number_unsigned() && line[0].get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return fail("a change's time is out of range");
    }
    if (line[1].is_number_unsigned() && line[1].get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        return fail("a change's counter is out of range");
    }
    Change change;
    change.stamp.wall_ms = line[0].get<std::int64_t>();
    change.stamp.counter = line[1].get<std::int64_t>();
    change.kind = line[2].get<std::string>();
    change.id = line[3].get<std::string>();
    if (change.kind.size() > bounds.text_bytes || change.id.size() > bounds.text_bytes ||
        !texts_within(line[4], bounds.text_bytes)) {
        return fail(with_count("a text in it is longer than the bound of", bounds.text_bytes) + " bytes");
    }
    // A sixth element has to be a well-formed id: stamps are compared by computer last, so any
    // other text there would enter the ordering.
    if (line.size() == 6) {
        if (!line[5].is_string() || !well_formed_computer_id(line[5].get_ref<const std::string&>())) {
            return fail("a change names no computer");
        }
        change.stamp.computer = line[5].get<std::string>();
    } else {
        change.stamp.computer = computer;
    }
    change.fields = line[4];
    return change;
}

// Checks the first line before any change is looked at. Sequence and count have to be unsigned,
// which shuts out negative numbers that would turn huge when converted. Whether the header suits
// the file's name and folder is left to the caller's HeaderCheck.
Result<DecodedHeader> header_of(std::string_view text, const FileBounds& bounds) {
    const Json header = parse_json_bounded(text, bounds.json_depth);
    if (!header.is_object()) return fail("it is damaged (its first line is not ours)");
    const auto type = header.find("type");
    const auto computer = header.find("computer");
    const auto sequence = header.find("sequence");
    const auto count = header.find("count");
    if (type == header.end() || !type->is_string() || computer == header.end() || !computer->is_string() ||
        sequence == header.end() || !sequence->is_number_unsigned() || count == header.end() ||
        !count->is_number_unsigned()) {
        return fail("it is damaged (its first line is not ours)");
    }
    DecodedHeader decoded;
    const auto& kind = type->get_ref<const std::string&>();
    if (kind != "changes" && kind != "snapshot") return fail("it is damaged (its first line is not ours)");
    decoded.snapshot = kind == "snapshot";
    decoded.computer = computer->get<std::string>();
    if (!well_formed_computer_id(decoded.computer)) return fail("it names no computer");
    decoded.sequence = sequence->get<std::uint64_t>();
    const auto declared = count->get<std::uint64_t>();
    // Checked here because decode_change_file reserves room by this count.
    if (declared > bounds.changes) {
        return fail(with_count("it holds more changes than the bound of", bounds.changes));
    }
    decoded.count = static_cast<std::size_t>(declared);
    return decoded;
}

// Reads in pieces of 64 KiB and counts what really arrives, not the size the listing gave, because
// a file may grow between listing and reading.
Result<std::string> read_bounded(const fs::path& path, std::uint64_t bound) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("it cannot be opened");
    std::string bytes;
    std::array<char, 65536> chunk{};
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read is usually short: it sets the stream's end and fail flags but still
        // delivers gcount() bytes, so they are appended before the loop condition ends the loop.
        // Only bad(), tested afterwards, means a real read error.
        const auto got = static_cast<std::size_t>(in.gcount());
        if (bytes.size() + got > bound) return fail(with_count("it is larger than the bound of", bound) + " bytes");
        bytes.append(chunk.data(), got);
    }
    if (in.bad()) return fail("it cannot be read");
    return bytes;
}

// A full disk gets its own fault, so that callers can tell it from other failures without looking
// into the message; `what` is used for the others alone.
WriteError write_error(const std::error_code& error, const std::string& what) {
    if (error == std::errc::no_space_on_device) {
        return {WriteFault::disk_full, "The disk of the folder is full"};
    }
    return {WriteFault::other, what + ": " + error.message()};
}

}  // namespace

// The id doubles as a folder name. Allowing lowercase hex alone keeps separators and dots out of
// the path, and gives one spelling on file systems that ignore case.
bool well_formed_computer_id(std::string_view name) {
    return name.size() == 32 &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

FileName classify_file_name(std::string_view name) {
    // Passing names, sync tools' temporary files and the system's own (".DS_Store") are never read.
    if (name.empty() || name.front() == '.' || name.substr(0, 11) == "~syncthing~" || ends_with(name, ".tmp") ||
        ends_with(name, ".part")) {
        return {};
    }
    // Files without a number of their own get 0, which sorts them before numbered ones in
    // read_new.
    if (name == computer_file) return {FileRole::computer, 0};
    if (const auto sequence = canonical_sequence(name, changes_prefix)) return {FileRole::changes, *sequence};
    if (const auto sequence = canonical_sequence(name, snapshot_prefix)) return {FileRole::snapshot, *sequence};
    // A sync tool keeps the start and the extension of a name it copies aside:
    // "changes-000000000007.sync-conflict-20270103-101500-ABCDEFG.zst",
    // "changes-000000000007 (Anna's conflicted copy 2027-01-03).zst", "changes-000000000007 (1).zst".
    const bool ours = name.substr(0, changes_prefix.size()) == changes_prefix ||
                      name.substr(0, snapshot_prefix.size()) == snapshot_prefix;
    // Reached when a name has our start and end but not the exact shape. Such a copy may hold
    // changes found nowhere else, so it gets a role of its own and is read instead of ignored.
    if (ours && ends_with(name, file_suffix)) return {FileRole::conflict, 0};
    return {};
}

std::string change_file_name(std::uint64_t sequence) { return numbered(changes_prefix, sequence); }
std::string snapshot_file_name(std::uint64_t sequence) { return numbered(snapshot_prefix, sequence); }

// Writes the header line and the change lines as text, then packs that text behind the
// uncompressed prefix. Returns an empty string when compression fails, which write_whole reports
// as an error instead of writing an empty file.
std::string encode_change_file(bool snapshot, std::string_view computer, std::uint64_t sequence,
                               const Changes& changes) {
    std::string text;
    Json header = Json::object();
    header["type"] = snapshot ? "snapshot" : "changes";
    header["computer"] = std::string(computer);
    header["sequence"] = sequence;
    header["count"] = static_cast<std::uint64_t>(changes.size());
    text += to_json_text(header);
    text += '\n';
    for (const Change& change : changes) {
        // change_of accepts nothing but an object as the fifth element, so fields of any other
        // type are written as an empty object.
        Json line = Json::array({change.stamp.wall_ms, change.stamp.counter, change.kind, change.id,
                                 change.fields.is_object() ? change.fields : Json::object()});
        // The writer's id stands once in the header, and a line repeats an id only where it
        // differs, as when a snapshot includes changes stamped elsewhere. change_of puts it back.
        if (change.stamp.computer != computer) line.push_back(change.stamp.computer);
        text += to_json_text(line);
        text += '\n';
    }

    std::string out(magic);
    // Low byte first on any machine, as read_le32 expects.
    for (std::size_t i = 0; i < 4; ++i) out += static_cast<char>((change_file_format >> (8 * i)) & 0xFFU);
    const std::unique_ptr<ZSTD_CCtx, CompressFree> context(ZSTD_createCCtx());
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, compression_level);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);  // a cut or flipped file is known as one
    // This is the largest size the packed text can take, so the frame can be written straight
    // behind the prefix without a second buffer; the unused rest is cut off below.
    const std::size_t room = ZSTD_compressBound(text.size());
    out.resize(prefix_bytes + room);
    const std::size_t packed = ZSTD_compress2(context.get(), out.data() + prefix_bytes, room, text.data(), text.size());
    if (ZSTD_isError(packed) != 0) return {};
    out.resize(prefix_bytes + packed);
    return out;
}

// Checks run from cheap to costly: size, magic, format, unpacking, header, the caller's `accept`,
// and then line by line. The frame is unpacked and its checksum verified before the first batch
// goes out. A bad line further on still ends the call with an error after earlier batches were
// handed over, and those are not taken back.
Result<DecodedHeader> decode_change_file(std::string_view bytes, const FileBounds& bounds, std::size_t batch_size,
                                         const std::function<Result<void>(Changes&&)>& batch,
                                         const HeaderCheck& accept) {
    if (bytes.size() > bounds.file_bytes) {
        return fail(with_count("it is larger than the bound of", bounds.file_bytes) + " bytes");
    }
    if (bytes.size() < prefix_bytes) {
        // Separates a file still arriving from a foreign one: five bytes that match the start of
        // the magic are "cut short", and so is an empty file, while five other bytes are no file
        // of ours.
        if (magic.substr(0, std::min(bytes.size(), magic.size())) == bytes.substr(0, magic.size())) {
            return fail("it is cut short");
        }
        return fail("it is not a change file of ours");
    }
    if (bytes.substr(0, magic.size()) != magic) return fail("it is not a change file of ours");
    const std::uint32_t format = read_le32(bytes.substr(magic.size(), 4));
    // Lower numbers than the current one pass, so a change of layout needs a higher number and a
    // reader here that still understands the old one.
    if (format > change_file_format) {
        return fail("it was written by a newer Quillory (format " + std::to_string(format) + ")");
    }
    if (format == 0) return fail("it is damaged (no format)");
    auto text = inflate(bytes.substr(prefix_bytes), bounds.inflated_bytes);
    if (!text) return std::move(text).take_error();
    const std::string_view all = *text;

    std::size_t at = all.find('\n');
    if (at == std::string_view::npos) return fail("it is damaged (its first line is not ours)");
    if (at > bounds.line_bytes) {
        return fail(with_count("a line in it is longer than the bound of", bounds.line_bytes) + " bytes");
    }
    auto header = header_of(all.substr(0, at), bounds);
    if (!header) return header;
    // Asked before any change is parsed, so a refused file hands nothing to `batch`. An empty
    // function accepts every header.
    if (accept) {
        if (auto refusal = accept(*header)) return fail(std::move(*refusal));
    }
    ++at;

    Changes pending;
    // Takes the smaller number, so a small file does not reserve a whole batch and a large one
    // reserves no more than a batch.
    pending.reserve(std::min(batch_size, header->count));
    std::size_t seen = 0;
    while (at < all.size()) {
        const std::size_t end = all.find('\n', at);
        if (end == std::string_view::npos) return fail("it is damaged (its last line has no end)");
        if (end - at > bounds.line_bytes) {
            return fail(with_count("a line in it is longer than the bound of", bounds.line_bytes) + " bytes");
        }
        // Counted before parsing, so a surplus line is refused without being read.
        if (++seen > header->count) return fail("it holds more changes than it says");
        const Json line = parse_json_bounded(all.substr(at, end - at), bounds.json_depth);
        if (line.is_discarded()) {
            return fail(with_count("a change in it is no JSON, or nests deeper than", bounds.json_depth));
        }
        auto change = change_of(line, header->computer, bounds);
        if (!change) return std::move(change).take_error();
        pending.push_back(std::move(*change));
        // With 250 changes and a batch size of 100, this hands over 100 and 100, and the last 50
        // follow after the loop. The moved-from vector is replaced by a new one, as its state
        // after the hand-over is up to the callback.
        if (pending.size() >= batch_size) {
            if (auto handed = batch(std::move(pending)); !handed) return std::move(handed).take_error();
            pending = Changes();
            pending.reserve(std::min(batch_size, header->count - seen));
        }
        at = end + 1;
    }
    // Comes before the last hand-over, so a file with too few lines does not deliver its
    // unfinished batch. When the count is a multiple of the batch size, nothing is pending and no
    // empty batch is sent.
    if (seen != header->count) return fail("it holds fewer changes than it says");
    if (!pending.empty()) {
        if (auto handed = batch(std::move(pending)); !handed) return std::move(handed).take_error();
    }
    return header;
}

std::string encode_computer_file(const ComputerFile& computer) {
    Json file = Json::object();
    file["format"] = change_file_format;
    file["id"] = computer.id;
    file["name"] = computer.name;
    file["lastWrite"] = computer.last_write_ms;
    return to_json_text(file) + "\n";
}

// Only a well-formed id is required. A name that is missing or no text leaves the default, and a
// long one is clipped rather than refused, since it serves for display and not for identity.
Result<ComputerFile> decode_computer_file(std::string_view bytes, const FileBounds& bounds) {
    if (bytes.size() > bounds.computer_file_bytes) {
        return fail(with_count("it is larger than the bound of", bounds.computer_file_bytes) + " bytes");
    }
    const Json file = parse_json_bounded(bytes, bounds.json_depth);
    if (!file.is_object()) return fail("it is damaged (no JSON object)");
    const auto id = file.find("id");
    const auto name = file.find("name");
    const auto last = file.find("lastWrite");
    if (id == file.end() || !id->is_string() || !well_formed_computer_id(id->get_ref<const std::string&>())) {
        return fail("it names no computer");
    }
    ComputerFile computer;
    computer.id = id->get<std::string>();
    if (name != file.end() && name->is_string()) {
        computer.name = clipped_text(name->get_ref<const std::string&>(), bounds.computer_name_chars);
    }
    if (last != file.end() && last->is_number_integer()) computer.last_write_ms = last->get<std::int64_t>();
    if (last != file.end() && last->is_number_unsigned() &&
        last->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        computer.last_write_ms = last->get<std::int64_t>();
    }
    return computer;
}

// Members are initialised in the order of their declaration, not of this list. own_ is built from
// folder_, and from computer_id before id_ moves it away, so the declarations have to keep
// folder_, own_, id_ in that order.
OwnFolder::OwnFolder(fs::path folder, std::string computer_id)
    : folder_(std::move(folder)), own_(folder_ / "quillory" / path_from_utf8(computer_id)), id_(std::move(computer_id)) {}

namespace {

struct OwnFiles {
    // Snapshots count as well: after a clean-up the snapshot may be the one file left that still
    // shows how far the numbers went.
    std::uint64_t highest = 0;  // of every change file and snapshot
    std::optional<std::uint64_t> snapshot;
    std::uint64_t snapshot_bytes = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> changes;  // sequence, bytes
    std::vector<std::pair<FileRole, std::uint64_t>> all;
};

// Gathers this computer's numbered files and leaves out conflict copies, so that write_snapshot,
// which deletes from this list, does not touch them. A folder not made yet gives an empty result,
// and a file whose size cannot be read counts as 0 bytes but keeps its number.
OwnFiles list_own(const fs::path& own) {
    OwnFiles files;
    std::error_code error;
    for (fs::directory_iterator it(own, error), end; !error && it != end; it.increment(error)) {
        const FileName name = classify_file_name(path_to_utf8(it->path().filename()));
        if (name.role != FileRole::changes && name.role != FileRole::snapshot) continue;
        std::error_code size_error;
        const std::uintmax_t size = it->file_size(size_error);
        files.highest = std::max(files.highest, name.sequence);
        files.all.emplace_back(name.role, name.sequence);
        if (name.role == FileRole::snapshot) {
            if (!files.snapshot || name.sequence > *files.snapshot) {
                files.snapshot = name.sequence;
                files.snapshot_bytes = size_error ? 0 : size;
            }
        } else {
            files.changes.emplace_back(name.sequence, size_error ? 0 : size);
        }
    }
    return files;
}

}  // namespace

// used_ remembers the last number written by this object, so the numbers do not go back when files
// vanish from the folder: with used_ at 7 and 5 the highest present, the next is 8. In a new
// folder it is 1.
std::uint64_t OwnFolder::next_sequence() { return std::max(used_, list_own(own_).highest) + 1; }

// Writes under a passing name, then renames, then flushes the folder, so that the final name does
// not appear on half-written contents. The passing name starts with a dot and ends in ".part",
// which classify_file_name ignores.
std::optional<WriteError> OwnFolder::write_whole(const std::string& name, const std::string& bytes) {
    if (bytes.empty()) return WriteError{WriteFault::other, "The file " + name + " cannot be packed"};
    std::error_code error;
    // The shared folder itself must exist already. Without this check create_directories would
    // make it, and files would go into a new, unrelated folder where, say, a drive is not mounted.
    if (!fs::is_directory(folder_, error)) return WriteError{WriteFault::folder_gone, "The folder cannot be reached"};
    fs::create_directories(own_, error);
    if (error) return write_error(error, "The computer's folder cannot be made");
    const fs::path passing = own_ / path_from_utf8("." + name + ".part");
    const fs::path target = own_ / path_from_utf8(name);
    if (const auto wrote = write_file_durably(passing, bytes)) {
        fs::remove(passing, error);
        return write_error(wrote, "The file " + name + " cannot be written");
    }
    // Both names are in the same folder, so the rename replaces an older file of that name in one
    // step and copies nothing.
    fs::rename(passing, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(passing, ignored);
        return write_error(error, "The file " + name + " cannot be put in place");
    }
    // The rename is an entry in the folder, which flushing the file's contents does not cover. If
    // this fails the file is already in place, and next_sequence still sees its number in the
    // listing.
    if (const auto flushed = flush_folder(own_)) return write_error(flushed, "The folder cannot be flushed");
    return std::nullopt;
}

std::optional<WriteError> OwnFolder::write_changes(const Changes& changes, std::string* written) {
    const std::uint64_t sequence = next_sequence();
    const std::string name = change_file_name(sequence);
    if (auto error = write_whole(name, encode_change_file(false, id_, sequence, changes))) return error;
    // Set after success only, so a failed write does not use up its number and leave a gap that
    // readers would wait on.
    used_ = sequence;
    if (written != nullptr) *written = name;
    return std::nullopt;
}

// Writes a snapshot and removes the files it stands for. `changes` must therefore include whatever
// those files said that is still needed. The files are listed before the write, so what is removed
// is what was there when the number was chosen.
std::optional<WriteError> OwnFolder::write_snapshot(const Changes& changes, std::string* written) {
    const OwnFiles before = list_own(own_);
    std::uint64_t sequence = std::max(used_, before.highest);
    // A snapshot takes the highest number in use instead of a new one: after changes 1 to 7 it is
    // snapshot 7, and the next change file is 8. Readers that have everything up to 7 can thus
    // skip it. In an empty folder it becomes 1, as 0 stands for nothing covered.
    if (sequence == 0) sequence = 1;
    const std::string name = snapshot_file_name(sequence);
    if (auto error = write_whole(name, encode_change_file(true, id_, sequence, changes))) return error;
    used_ = sequence;
    if (written != nullptr) *written = name;
    // Only now that the snapshot is whole may what it replaces go; a conflict copy never goes.
    for (const auto& [role, number] : before.all) {
        if (number > sequence || (role == FileRole::snapshot && number == sequence)) continue;
        // A file that cannot be removed does no harm to the result: its number is covered by the
        // snapshot, so readers and summary() pass over it, and the next snapshot tries again.
        std::error_code ignored;
        fs::remove(own_ / path_from_utf8(role == FileRole::snapshot ? snapshot_file_name(number) : change_file_name(number)),
                   ignored);
    }
    return std::nullopt;
}

std::optional<WriteError> OwnFolder::write_computer(const ComputerFile& computer) {
    return write_whole(std::string(computer_file), encode_computer_file(computer));
}

// Counts what has piled up since the newest snapshot. With snapshot 7 and change files 6, 8 and 9,
// the leftover 6 is skipped and two files are counted; without a snapshot, every change file
// counts.
OwnFolder::Summary OwnFolder::summary() const {
    const OwnFiles files = list_own(own_);
    Summary summary;
    summary.any = !files.all.empty();
    summary.snapshot_bytes = files.snapshot_bytes;
    for (const auto& [number, bytes] : files.changes) {
        if (files.snapshot && number <= *files.snapshot) continue;
        ++summary.files_since_snapshot;
        summary.bytes_since_snapshot += bytes;
    }
    return summary;
}

FolderReader::FolderReader(fs::path folder, std::string own_id, FileBounds bounds)
    : folder_(std::move(folder)), own_(std::move(own_id)), bounds_(bounds) {}

// The next pass then reads the other computers' files from the beginning, so `apply` gets changes
// it has had before.
void FolderReader::forget() { seen_.clear(); }

// Saves how far each computer was read and the size and time of the files read. Unreadable files
// and computer descriptions are left out, so they are looked at afresh after a restart.
Json FolderReader::ledger() const {
    Json computers = Json::object();
    for (const auto& [id, seen] : seen_) {
        Json read = Json::object();
        for (const auto& [name, file] : seen.read) {
            read[name] = Json::array({file.size, static_cast<std::int64_t>(file.changed.time_since_epoch().count())});
        }
        computers[id] = Json{{"covered", seen.covered}, {"read", std::move(read)}};
    }
    return Json{{"format", 1}, {"folder", path_to_utf8(folder_)}, {"computer", own_}, {"computers", std::move(computers)}};
}

// Takes a saved ledger whole or not at all. It must be for the same format, folder and computer,
// and any malformed entry makes it return with seen_ as it was; the cost of a refusal is reading
// files again.
void FolderReader::take_ledger(const Json& ledger) {
    if (!ledger.is_object() || ledger.value("format", Json()) != Json(1) ||
        ledger.value("folder", Json()) != Json(path_to_utf8(folder_)) || ledger.value("computer", Json()) != Json(own_)) {
        return;
    }
    const auto computers = ledger.find("computers");
    if (computers == ledger.end() || !computers->is_object()) return;
    // Filled apart from seen_, so that an early return halfway leaves no mixture of old and loaded
    // entries.
    std::map<std::string, ComputerSeen> taken;
    for (const auto& [id, entry] : computers->items()) {
        if (!well_formed_computer_id(id) || !entry.is_object()) return;
        const auto covered = entry.find("covered");
        const auto read = entry.find("read");
        if (covered == entry.end() || !covered->is_number_unsigned() || read == entry.end() || !read->is_object()) return;
        ComputerSeen& seen = taken[id];
        seen.covered = covered->get<std::uint64_t>();
        for (const auto& [name, file] : read->items()) {
            if (!file.is_array() || file.size() != 2 || !file[0].is_number_unsigned() || !file[1].is_number_integer()) return;
            // The time comes back from the same raw tick count that ledger() stored, because files
            // are matched by exact equality and any rounding would make them look changed.
            seen.read[name] = Seen{file[0].get<std::uintmax_t>(),
                                   fs::file_time_type(fs::file_time_type::duration(file[1].get<std::int64_t>()))};
        }
    }
    seen_ = std::move(taken);
}

// One pass over the folder. Problems with single files or folders are noted in the pass and the
// rest goes on; it fails as a whole only when the folder cannot be listed or `apply` fails.
// `apply` has to accept a change it already has, since a snapshot or conflict copy can repeat
// earlier changes and a file that failed halfway may be read again.
Result<FolderReader::Pass> FolderReader::read_new(std::size_t batch_size,
                                                  const std::function<Result<void>(Changes&&)>& apply) {
    std::error_code error;
    if (!fs::is_directory(folder_, error)) return fail("The folder cannot be reached");
    Pass pass;
    const fs::path root = folder_ / "quillory";
    if (!fs::is_directory(root, error)) {
        // The shared folder is there but nobody has written to it, so this is an empty success.
        // What was remembered goes, so files that appear later are read from the start.
        seen_.clear();
        return pass;
    }

    struct Entry {
        std::string name;
        FileName role;
        Seen seen;
        bool link = false;
    };
    std::set<std::string> present;
    std::vector<std::string> computers;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string name = path_to_utf8(it->path().filename());
        if (!well_formed_computer_id(name)) continue;
        std::error_code status_error;
        const auto status = it->symlink_status(status_error);
        if (status_error) continue;
        if (fs::is_symlink(status)) {
            pass.unreadable.push_back({name, "it is a link, which is never followed"});
            continue;
        }
        if (fs::is_directory(status)) computers.push_back(name);
    }
    if (error) return fail("The folder cannot be listed: " + error.message());
    // Directory order is unspecified; sorting gives every pass the same order of computers.
    std::sort(computers.begin(), computers.end());

    for (const std::string& id : computers) {
        present.insert(id);
        // Makes an empty record for a computer met for the first time, with nothing read or
        // covered.
        ComputerSeen& seen = seen_[id];
        const fs::path place = root / path_from_utf8(id);
        std::vector<Entry> entries;
        std::error_code list_error;
        for (fs::directory_iterator it(place, list_error), end; !list_error && it != end; it.increment(list_error)) {
            Entry entry;
            entry.name = path_to_utf8(it->path().filename());
            entry.role = classify_file_name(entry.name);
            if (entry.role.role == FileRole::ignored) continue;
            std::error_code stat_error;
            const auto status = it->symlink_status(stat_error);
            if (stat_error) continue;
            // A link's size and time stay at their defaults and are not taken from its target. Its
            // record therefore compares equal on later passes, and it is reported without being
            // followed.
            entry.link = fs::is_symlink(status);
            if (!entry.link && !fs::is_regular_file(status)) continue;
            if (!entry.link) {
                entry.seen.size = it->file_size(stat_error);
                if (!stat_error) entry.seen.changed = it->last_write_time(stat_error);
                if (stat_error) continue;
            }
            entries.push_back(std::move(entry));
        }
        if (list_error) {
            // The record in seen_ stays as it was, as the id is already in `present`, so a passing
            // error does not cause everything to be read again.
            pass.unreadable.push_back({id, "its folder cannot be listed"});
            continue;
        }

        // Forget what is gone, so that a file that comes back is read as new.
        std::set<std::string> names;
        for (const Entry& entry : entries) names.insert(entry.name);
        std::erase_if(seen.read, [&](const auto& item) { return !names.contains(item.first); });
        std::erase_if(seen.unreadable, [&](const auto& item) { return !names.contains(item.first); });
        std::erase_if(seen.reasons, [&](const auto& item) { return !seen.unreadable.contains(item.first); });

        std::uint64_t highest = 0;
        for (const Entry& entry : entries) {
            if (entry.role.role == FileRole::changes || entry.role.role == FileRole::snapshot) {
                highest = std::max(highest, entry.role.sequence);
            }
        }
        // A computer whose files were all taken away and begun anew counts from one again.
        if (highest < seen.covered) {
            // With 7 covered and just changes-000000000001.zst present, keeping the 7 would skip
            // the new files up to that number. An ordinary clean-up does not lead here, because
            // the snapshot it leaves carries the highest number.
            seen.covered = 0;
            seen.read.clear();
        }

        // Size and time are kept with the reason, so the file is not tried again until one of them
        // changes.
        const auto unreadable = [&](const Entry& entry, std::string reason) {
            seen.unreadable[entry.name] = entry.seen;
            seen.reasons[entry.name] = std::move(reason);
            seen.read.erase(entry.name);
        };
        const auto unchanged = [](const std::map<std::string, Seen>& map, const Entry& entry) {
            const auto found = map.find(entry.name);
            return found != map.end() && found->second == entry.seen;
        };
        // Reads one change file or snapshot; false when it could not be read.
        const auto read_one = [&](const Entry& entry) -> Result<bool> {
            // There are three outcomes: true for a file read, false for one skipped so that the
            // pass goes on, and an error when `apply` failed, which ends the pass.
            if (entry.link) {
                unreadable(entry, "it is a link, which is never followed");
                return false;
            }
            if (entry.seen.size > bounds_.file_bytes) {
                unreadable(entry, with_count("it is larger than the bound of", bounds_.file_bytes) + " bytes");
                return false;
            }
            const fs::path path = place / path_from_utf8(entry.name);
            auto bytes = read_bounded(path, bounds_.file_bytes);
            if (!bytes) {
                // Gone since the listing (its computer replaced it with a snapshot): nothing to say.
                std::error_code gone;
                if (fs::exists(path, gone) || gone) unreadable(entry, bytes.error());
                return false;
            }
            // decode_change_file returns its own errors and those of `apply` in the same way. This
            // keeps the second kind apart, so that a failing store does not get a sound file
            // marked unreadable.
            std::optional<Error> refused;
            std::size_t count = 0;
            const auto check = [&](const DecodedHeader& header) -> std::optional<std::string> {
                // Lines without a sixth element take their computer from the header, so a file
                // lying in the wrong folder would credit changes to the wrong record. Number and
                // kind are compared for exact names only; a conflict copy's name gives neither.
                if (header.computer != id) return "it names another computer than its folder";
                if (entry.role.role == FileRole::changes || entry.role.role == FileRole::snapshot) {
                    if (header.sequence != entry.role.sequence ||
                        header.snapshot != (entry.role.role == FileRole::snapshot)) {
                        return "it is not the file its name says";
                    }
                }
                return std::nullopt;
            };
            auto decoded = decode_change_file(
                *bytes, bounds_, batch_size,
                [&](Changes&& changes) -> Result<void> {
                    count += changes.size();
                    auto applied = apply(std::move(changes));
                    if (!applied) refused = Error{applied.error()};
                    return applied;
                },
                check);
            pass.changes_read += count;
            // Files finished earlier in the pass stay recorded, while this one does not, so the
            // next pass takes it up again from its first change.
            if (refused) return std::move(*refused);
            if (!decoded) {
                unreadable(entry, decoded.error());
                return false;
            }
            ++pass.files_read;
            // This is the size and time from the listing, before reading. If the file was replaced
            // in between, the next pass sees a difference and reads it again.
            seen.read[entry.name] = entry.seen;
            seen.unreadable.erase(entry.name);
            seen.reasons.erase(entry.name);
            return true;
        };

        for (const Entry& entry : entries) {
            if (entry.role.role != FileRole::computer || entry.link || id == own_) continue;
            if (seen.computer_seen && *seen.computer_seen == entry.seen) continue;
            // Noted before reading, so a bad description is not read again until it changes.
            // seen.computer is replaced only on success, and the last good name stays in use
            // meanwhile.
            seen.computer_seen = entry.seen;
            auto bytes = read_bounded(place / path_from_utf8(entry.name), bounds_.computer_file_bytes);
            auto computer = bytes ? decode_computer_file(*bytes, bounds_) : Result<ComputerFile>(std::move(bytes).take_error());
            if (computer && computer->id != id) computer = fail("it names another computer than its folder");
            if (computer) {
                seen.computer = *computer;
                seen.unreadable.erase(entry.name);
                seen.reasons.erase(entry.name);
            } else {
                unreadable(entry, computer.error());
            }
        }

        // The newest snapshot, when it brings more than what was read already.
        const Entry* snapshot = nullptr;
        for (const Entry& entry : entries) {
            if (entry.role.role != FileRole::snapshot || id == own_) continue;
            if (snapshot == nullptr || entry.role.sequence > snapshot->role.sequence) snapshot = &entry;
        }
        // Read before the change files, because it raises the mark they are measured against. With
        // 3 covered, snapshot 7 and change files 6, 8 and 9, the snapshot is read, 6 is skipped,
        // and 8 and 9 follow. If the snapshot is unreadable the mark stays at 3 and 6 is read as
        // well.
        if (snapshot != nullptr && snapshot->role.sequence > seen.covered && !unchanged(seen.unreadable, *snapshot)) {
            auto read = read_one(*snapshot);
            if (!read) return std::move(read).take_error();
            if (*read) seen.covered = snapshot->role.sequence;
        }

        // The pointers stay valid because `entries` no longer grows. The order is by number and
        // then by name, with conflict copies first, as they carry 0.
        std::vector<const Entry*> order;
        for (const Entry& entry : entries) order.push_back(&entry);
        std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
            return std::pair(a->role.sequence, a->name) < std::pair(b->role.sequence, b->name);
        });
        // A gap does not hold up later files, but the mark moves only over an unbroken run. With 5
        // covered and files 6 and 8 read, it ends at 6, so 7 is still taken when it arrives, and
        // then the mark goes on to 8.
        for (const Entry* entry : order) {
            const FileRole role = entry->role.role;
            if (role == FileRole::computer || unchanged(seen.read, *entry) || unchanged(seen.unreadable, *entry)) continue;
            if (id == own_ && role != FileRole::conflict) continue;  // ours are in the book already
            const bool was_read = seen.read.contains(entry->name);  // and has changed since
            // A conflict copy is exempt, as its 0 says nothing about what it holds. A file read
            // before is exempt too: it has changed since, so its contents count as new although
            // its number is covered.
            if (!was_read && role != FileRole::conflict && entry->role.sequence <= seen.covered) continue;
            if (role == FileRole::snapshot && !was_read) continue;  // an older one than the newest
            auto read = read_one(*entry);
            if (!read) return std::move(read).take_error();
        }
        while (seen.read.contains(change_file_name(seen.covered + 1))) ++seen.covered;

        if (id != own_) {
            ComputerFile computer = seen.computer.value_or(ComputerFile{id, {}, 0});
            // A computer whose description is missing, unreadable or nameless is still listed,
            // under its id.
            if (computer.name.empty()) computer.name = id;
            pass.computers.push_back(std::move(computer));
        }
        // Taken from the kept reasons and not just from this pass, so a file that was skipped as
        // unchanged is still reported for as long as it lies there.
        for (const auto& [name, reason] : seen.reasons) pass.unreadable.push_back({id + "/" + name, reason});
    }
    // A computer whose folder is gone is forgotten, and should the folder return it is read from
    // the start. An early return on an error skips this, which leaves the records for the next
    // pass.
    std::erase_if(seen_, [&](const auto& item) { return !present.contains(item.first); });
    return pass;
}

}  // namespace quillory::sync
