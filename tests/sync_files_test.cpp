// The folder kept in step, file by file: what one computer writes another reads back; a file a
// stranger, a sync tool or a cut-off disk left is reported by its name and read again once it
// changes, without keeping the other files from being read.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zstd.h>

#include "core/utf8.hpp"
#include "db/operations.hpp"
#include "db/reviews.hpp"
#include "db/sync_store.hpp"
#include "db/word_store.hpp"
#include "sync/change_files.hpp"
#include "sync/sync_engine.hpp"
#include "support/temp_dir.hpp"
#ifdef __linux__
#include "support/small_disk_linux.hpp"
#endif

namespace quillory::test {
namespace {

namespace fs = std::filesystem;
using sync::Change;
using sync::Changes;
using sync::FileBounds;
using sync::FolderReader;
using sync::OwnFolder;

// Ids are 32 lowercase hexadecimal digits, the form a folder's name must have to be entered as a
// computer's. As text cleo sorts before anna and anna before ben; the test of links expects its
// reports in that order.
const std::string anna = "0123456789abcdef0123456789abcdef";
const std::string ben = "fedcba9876543210fedcba9876543210";
const std::string cleo = "00000000000000000000000000000c1e";

// The counter is fixed at 0 and the kind at "word"; tests that need another counter or kind build
// a Change themselves.
Change change(std::int64_t wall, const std::string& computer, const std::string& id, Json fields = Json::object()) {
    return Change{{wall, 0, computer}, "word", id, std::move(fields)};
}

// Puts every field of a change into one line, so that two lists compare exactly and a failure
// prints something readable.
std::string describe(const Change& c) {
    return std::to_string(c.stamp.wall_ms) + "/" + std::to_string(c.stamp.counter) + "/" + c.stamp.computer + " " +
           c.kind + " " + c.id + " " + c.fields.dump();
}
std::vector<std::string> describe(const Changes& changes) {
    std::vector<std::string> out;
    for (const Change& c : changes) out.push_back(describe(c));
    return out;
}

// Binary mode keeps Windows from turning line feeds into two bytes, which would damage a packed
// file. The stream is a temporary, closed at the end of its statement, so the file's size and time
// are settled when this returns.
void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
// A file that cannot be opened reads as an empty string, not as an error.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Our prefix and a frame of `text` as it is, for files no writer of ours would make.
std::string pack(const std::string& text, std::uint32_t format = sync::change_file_format, bool declare_size = true) {
    // The prefix is 12 bytes: eight of magic, then the format as four bytes, lowest first, so
    // format 2 becomes 02 00 00 00. The bad-file cases below count on that 12 when they cut a file
    // or append a second frame.
    std::string out = "QUILLSYN";
    for (int i = 0; i < 4; ++i) out += static_cast<char>((format >> (8 * i)) & 0xFFU);
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    // Without the declared size a reader cannot refuse an oversized frame from its header, and has
    // to notice while unpacking. That is the difference between the two bombs below.
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, declare_size ? 1 : 0);
    // ZSTD_compressBound gives the largest size the packed text can take, so the buffer has room
    // for the whole frame in one call; both branches then shrink it to the bytes really written.
    std::string frame(ZSTD_compressBound(text.size()), '\0');
    if (declare_size) {
        frame.resize(ZSTD_compress2(context, frame.data(), frame.size(), text.data(), text.size()));
    } else {
        // Streamed, so the frame does not say what it will unpack to.
        ZSTD_inBuffer in{text.data(), text.size(), 0};
        ZSTD_outBuffer outb{frame.data(), frame.size(), 0};
        // ZSTD_e_end closes the frame, and with the whole text given and room for the worst case
        // one call finishes it.
        ZSTD_compressStream2(context, &outb, &in, ZSTD_e_end);
        frame.resize(outb.pos);
    }
    ZSTD_freeCCtx(context);
    return out + frame;
}

// The first line of a file's text. The count and the computer are whatever the caller says, true
// or not, which is how the cases below make files that contradict themselves.
std::string header(const std::string& computer, std::uint64_t sequence, std::size_t count,
                   const std::string& type = "changes") {
    return Json{{"type", type}, {"computer", computer}, {"sequence", sequence}, {"count", count}}.dump() + "\n";
}

// One reader over the shared folder, gathering what it is handed.
struct Reading {
    // Empty bounds leave the reader its own defaults; the bad-file test passes smaller ones.
    Reading(const fs::path& folder, const std::string& own, FileBounds bounds = {}) : reader(folder, own, bounds) {}

    // The reader remembers files between calls, and got and batches grow over all of them. A file
    // read twice therefore puts its changes in got twice.
    FolderReader::Pass pass() {
        // The empty Result tells the reader that the batch was taken.
        auto read = reader.read_new(batch, [this](Changes&& changes) -> Result<void> {
            ++batches;
            for (Change& c : changes) got.push_back(std::move(c));
            return {};
        });
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error());
        // A failed read is recorded above and then answered with an empty Pass, so the caller's
        // checks go on without touching a missing value.
        return read.ok() ? *read : FolderReader::Pass{};
    }
    // Sorted, so a test does not depend on the order in which files are read; repeated ids are
    // kept, so a change handed on twice is seen.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const Change& c : got) out.push_back(c.id);
        std::sort(out.begin(), out.end());
        return out;
    }

    FolderReader reader;
    std::size_t batch = 1000;
    std::size_t batches = 0;
    Changes got;
};

std::vector<std::string> unreadable_names(const FolderReader::Pass& pass) {
    std::vector<std::string> out;
    for (const auto& file : pass.unreadable) out.push_back(file.file);
    return out;
}

TEST(SyncFiles, WhatOneComputerWritesAnotherReadsBackOnceInBatches) {
    const TempDir dir;
    OwnFolder writer(dir.path(), anna);
    // Chosen for what may get lost on the way: text beyond ASCII with a line break inside it, a
    // null, a nested list, a counter other than 0, a negative time and a stamp from another
    // computer.
    const Changes first{
        change(1767400000000, anna, "w1", {{"word", "Straße"}, {"meaning", "street 🚗\nnew line"}, {"known", false}}),
        Change{{1767400000000, 7, anna}, "preferences", "learner",
               {{"retention", 0.9}, {"relearning_steps", {1, 10}}, {"weights", nullptr}}},
        change(-5, ben, "w2", {{"deleted", true}}),  // stamped by another computer, and a clock set far back
    };
    Changes second;
    for (int i = 0; i < 25; ++i) second.push_back(Change{{1767400000001, i, anna}, "grade", anna + ":" + std::to_string(i), {{"grade", 3}}});
    std::string written;
    // The write methods answer an optional that holds something when the write failed, so having
    // no value is success, the reverse of ok() on a Result.
    ASSERT_FALSE(writer.write_changes(first, &written).has_value());
    EXPECT_EQ(written, "changes-000000000001.zst");
    ASSERT_FALSE(writer.write_changes(second, &written).has_value());
    EXPECT_EQ(written, "changes-000000000002.zst");
    ASSERT_FALSE(writer.write_computer({anna, "Anna's desk", 1767400000123}).has_value());
    for (const auto& entry : fs::directory_iterator(dir.path() / "quillory" / anna)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a passing name was left behind";
    }

    Reading reading(dir.path(), ben);
    reading.batch = 10;
    const auto pass = reading.pass();
    // Two change files were read; computer.json was read as well, as the name below shows, but is
    // not counted.
    EXPECT_EQ(pass.files_read, 2U);
    EXPECT_EQ(pass.changes_read, 28U);
    // A batch does not run on from one file into the next: joined, the 28 changes would have made
    // three batches of at most 10.
    EXPECT_EQ(reading.batches, 4U);  // 3, then 10 + 10 + 5
    EXPECT_TRUE(pass.unreadable.empty());
    ASSERT_EQ(pass.computers.size(), 1U);
    EXPECT_EQ(pass.computers[0], (sync::ComputerFile{anna, "Anna's desk", 1767400000123}));
    Changes all = first;
    all.insert(all.end(), second.begin(), second.end());
    // Compared unsorted: changes come in the order of the file numbers and, within a file, in the
    // order they were written.
    EXPECT_EQ(describe(reading.got), describe(all));

    // Nothing new: no file is opened, nothing handed on.
    const auto again = reading.pass();
    EXPECT_EQ(again.files_read, 0U);
    EXPECT_EQ(reading.got.size(), 28U);
    // A computer does not read its own files back: they are in its book already.
    Reading own(dir.path(), anna);
    // Reads under Anna's own id, so both of her change files are passed over.
    EXPECT_EQ(own.pass().files_read, 0U);
}

// A file that cannot be read, as each of these makes one, in the folder of one computer while
// another's file beside it is good.
struct BadFile {
    const char* name;
    std::function<void(const fs::path& place, const std::string& good)> make;
    const char* reason;  // a part of what the reader says
};

std::string cut(const std::string& bytes, std::size_t keep) { return bytes.substr(0, keep); }

TEST(SyncFiles, EveryBadFileIsReportedByNameWithoutStoppingTheOthersAndReadAgainOnceItChanges) {
    // Small bounds keep the cases small: the bombs unpack to 4,194,304 bytes against 1,048,576
    // allowed, and the count and the text each go one over, 1001 against 1000.
    FileBounds bounds;
    bounds.inflated_bytes = 1 << 20;
    bounds.changes = 1000;
    bounds.text_bytes = 1000;
    const std::string file = "changes-000000000001.zst";
    // A change as it stands in a file, one JSON array to a line: time, counter, kind, id, fields.
    const std::string good_line = R"([1,0,"word","w9",{"word":"x"}])" "\n";
    // The first cases spoil the bytes of a good file, so unpacking or the prefix fails. Those made
    // with pack() unpack well, unless too large or too new, and fail on what their text says. The
    // one over the count bound declares 1001 changes but holds one, so its header alone must be
    // enough to refuse it.
    const std::vector<BadFile> cases{
        {"cut in the magic", [&](const fs::path& p, const std::string& good) { write_bytes(p / file, cut(good, 5)); }, "cut short"},
        {"cut after the prefix", [&](const fs::path& p, const std::string& good) { write_bytes(p / file, cut(good, 12)); }, "damaged"},
        {"cut in half", [&](const fs::path& p, const std::string& good) { write_bytes(p / file, cut(good, good.size() / 2)); }, "cut short"},
        {"cut by a byte", [&](const fs::path& p, const std::string& good) { write_bytes(p / file, cut(good, good.size() - 1)); }, "cut short"},
        {"a bit flipped",
         [&](const fs::path& p, const std::string& good) {
             std::string bytes = good;
             // The middle of the frame: 12 bytes of prefix and half of the rest is size / 2 + 6,
             // so in a file of 100 bytes byte 56 is changed. The exclusive or alters that byte
             // whatever it held, and the file keeps its size.
             bytes[bytes.size() / 2 + 6] = static_cast<char>(bytes[bytes.size() / 2 + 6] ^ 0x10);
             write_bytes(p / file, bytes);
         },
         "damaged"},
        {"more after the end", [&](const fs::path& p, const std::string& good) { write_bytes(p / file, good + good.substr(12)); }, "more after"},
        {"another magic", [&](const fs::path& p, const std::string& good) { write_bytes(p / file, "PK\x03\x04" + good.substr(4)); }, "not a change file"},
        {"a newer format",
         [&](const fs::path& p, const std::string&) { write_bytes(p / file, pack(header(anna, 1, 1) + good_line, 2)); },
         "newer Quillory (format 2)"},
        {"a bomb that says its size",
         [&](const fs::path& p, const std::string&) { write_bytes(p / file, pack(std::string(4 << 20, '\n'))); },
         "unpack to more than"},
        {"a bomb that does not",
         [&](const fs::path& p, const std::string&) { write_bytes(p / file, pack(std::string(4 << 20, '\n'), 1, false)); },
         "unpack to more than"},
        {"more changes than the bound",
         [&](const fs::path& p, const std::string&) { write_bytes(p / file, pack(header(anna, 1, 1001) + good_line)); },
         "more changes than the bound of 1000"},
        {"more changes than it says",
         [&](const fs::path& p, const std::string&) { write_bytes(p / file, pack(header(anna, 1, 1) + good_line + good_line)); },
         "more changes than it says"},
        {"fewer changes than it says",
         [&](const fs::path& p, const std::string&) { write_bytes(p / file, pack(header(anna, 1, 3) + good_line)); },
         "fewer changes"},
        {"deep JSON",
         [&](const fs::path& p, const std::string&) {
             // The 10,000 brackets are far below the bound on unpacked bytes and lie in no text,
             // so the depth is what gets refused.
             const std::string deep = std::string(5000, '[') + std::string(5000, ']');
             write_bytes(p / file, pack(header(anna, 1, 1) + R"([1,0,"word","w9",{"x":)" + deep + "}]\n"));
         },
         "nests deeper"},
        {"a text over the bound",
         [&](const fs::path& p, const std::string&) {
             // 1001 letters, one more than the bound on a text.
             write_bytes(p / file, pack(header(anna, 1, 1) + R"([1,0,"word","w9",{"word":")" + std::string(1001, 'a') + "\"}]\n"));
         },
         "longer than the bound of 1000"},
        {"a change laid out otherwise",
         [&](const fs::path& p, const std::string&) { write_bytes(p / file, pack(header(anna, 1, 1) + R"({"kind":"word"})" "\n")); },
         "not laid out"},
        {"a file that names a path as its computer",
         [&](const fs::path& p, const std::string&) { write_bytes(p / file, pack(header("../../" + ben, 1, 1) + good_line)); },
         "names no computer"},
        {"a file that names another computer",
         [&](const fs::path& p, const std::string&) { write_bytes(p / file, pack(header(cleo, 1, 1) + good_line)); },
         "another computer"},
        {"a file that is not what its name says",
         [&](const fs::path& p, const std::string&) { write_bytes(p / file, pack(header(anna, 7, 1) + good_line)); },
         "not the file its name says"},
#ifndef _WIN32  // links need a privilege there that tests do not have
        {"a link to a file elsewhere",
         [&](const fs::path& p, const std::string& good) {
             // Two parents up from the computer's folder is the temp folder itself, outside
             // "quillory". The bytes there are good, so being a link is the one thing wrong.
             write_bytes(p.parent_path().parent_path() / "elsewhere.zst", good);
             // Needed here because write_bytes made the folder of the link's target, not the one
             // the link goes in.
             fs::create_directories(p);
             fs::create_symlink(p.parent_path().parent_path() / "elsewhere.zst", p / file);
         },
         "link"},
#endif
    };

    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        const TempDir dir;
        const fs::path place = dir.path() / "quillory" / anna;
        // The first argument is true for a snapshot and false for a file of changes.
        const std::string good = sync::encode_change_file(false, anna, 1, {change(1, anna, "w1")});
        bad.make(place, good);
        ASSERT_FALSE(OwnFolder(dir.path(), cleo).write_changes({change(2, cleo, "c1")}).has_value());

        Reading reading(dir.path(), ben, bounds);
        const auto pass = reading.pass();
        // Some cases hold a valid line, w9, before the fault. It must not be handed on either: a
        // bad file gives nothing at all, not the part before its error.
        EXPECT_EQ(reading.ids(), std::vector<std::string>{"c1"});
        // Asserted, since the next line takes the first entry.
        ASSERT_EQ(unreadable_names(pass), std::vector<std::string>{anna + "/" + file});
        EXPECT_NE(pass.unreadable[0].reason.find(bad.reason), std::string::npos) << pass.unreadable[0].reason;
        // Still reported, and not opened again while it stays as it is.
        const auto still = reading.pass();
        EXPECT_EQ(unreadable_names(still), std::vector<std::string>{anna + "/" + file});
        EXPECT_EQ(still.files_read, 0U);

        // The sync tool brings the whole file at last.
        const auto then = fs::exists(place / file) ? fs::last_write_time(place / file) : fs::file_time_type::clock::now();
        // Removed before it is written, or in the link's case the good bytes would go through the
        // link to its target and the link would stay.
        fs::remove(place / file);
        write_bytes(place / file, good);
        // The file with the flipped bit is exactly as long as the good one, so a later time is all
        // that tells the reader that it changed.
        fs::last_write_time(place / file, then + std::chrono::seconds(2));  // some file systems keep coarse times
        const auto mended = reading.pass();
        EXPECT_TRUE(mended.unreadable.empty());
        // c1 is there once: the reading after the repair did not take Cleo's unchanged file again.
        EXPECT_EQ(reading.ids(), (std::vector<std::string>{"c1", "w1"}));
    }
}

TEST(SyncFiles, OnlyFoldersNamedAsComputersAreEnteredAndNoNameInAFileIsTakenForAPath) {
    const TempDir dir;
    const std::string good = sync::encode_change_file(false, anna, 1, {change(1, anna, "w1")});
    // Folders that are no computer's: never entered.
    std::vector<std::string> strangers{"not-a-computer", "0123456789abcdef"};
#ifndef _WIN32  // where names differ by case alone (there they would be one folder, Anna's)
    strangers.push_back("0123456789ABCDEF0123456789ABCDEF");
#endif
    // Each stranger holds a good file of Anna's, so entering one would show, as a second w1 or as
    // a file reported unreadable.
    for (const std::string& name : strangers) {
        write_bytes(dir.path() / "quillory" / name / "changes-000000000001.zst", good);
    }
    // A computer folder that is a link to another place, and a computer.json naming a path.
    std::vector<std::string> expected;
#ifndef _WIN32
    write_bytes(dir.path() / "outside" / "changes-000000000001.zst", good);
    // Needs the "quillory" folder to exist already, which the loop above saw to.
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "quillory" / cleo);
    // Reported by the id alone, because the folder is what is refused and no file in it is looked
    // at.
    expected.push_back(cleo);
#endif
    expected.push_back(anna + "/computer.json");
    write_bytes(dir.path() / "quillory" / anna / "computer.json",
                Json{{"format", 1}, {"id", "../../" + anna}, {"name", "x"}, {"lastWrite", 1}}.dump());
    // A good change file beside the bad computer.json: the one being refused must not keep the
    // other from being read.
    write_bytes(dir.path() / "quillory" / anna / "changes-000000000001.zst", good);

    Reading reading(dir.path(), ben);
    const auto pass = reading.pass();
    EXPECT_EQ(reading.ids(), std::vector<std::string>{"w1"});
    EXPECT_EQ(unreadable_names(pass), expected);
    // Neither the strangers nor the linked folder count as computers.
    ASSERT_EQ(pass.computers.size(), 1U);
    EXPECT_EQ(pass.computers[0].name, anna);  // known by its id until its computer.json can be read
}

TEST(SyncFiles, ASyncToolsConflictCopyIsReadAndKeptWhileItsPassingAndTemporaryFilesAreNeverRead) {
    const TempDir dir;
    OwnFolder writer(dir.path(), anna);
    ASSERT_FALSE(writer.write_changes({change(1, anna, "w1")}).has_value());
    const fs::path place = dir.path() / "quillory" / anna;
    // Names as sync tools give to conflict copies, with their mark after the number. All three say
    // number 1, as do the files' own headers below, since a file whose header disagrees with its
    // name is refused.
    const std::vector<std::string> copies{
        "changes-000000000001.sync-conflict-20270103-101500-ABCDEFG.zst",
        "changes-000000000001 (Ben's conflicted copy 2027-01-03).zst",
        "snapshot-000000000001 (1).zst",
    };
    for (std::size_t i = 0; i < copies.size(); ++i) {
        write_bytes(place / copies[i],
                    sync::encode_change_file(i == 2, anna, 1, {change(2, anna, "copy" + std::to_string(i))}));
    }
    // Half-written files of ours and of the sync tools': good-looking or not, never opened.
    const std::string tempting = sync::encode_change_file(false, anna, 2, {change(3, anna, "never")});
    for (const std::string name : {".changes-000000000002.zst.part", ".syncthing.changes-000000000002.zst.tmp",
                                   "~syncthing~changes-000000000002.zst.tmp", "changes-000000000002.zst.part",
                                   ".changes-000000000003.zst.part"}) {
        write_bytes(place / name, name == std::string(".changes-000000000003.zst.part") ? "garbage" : tempting);
    }

    Reading reading(dir.path(), ben);
    const auto pass = reading.pass();
    EXPECT_EQ(reading.ids(), (std::vector<std::string>{"copy0", "copy1", "copy2", "w1"}));
    EXPECT_TRUE(pass.unreadable.empty());

    // The writer replaces its own files with a snapshot: the copies stay, as does what is half-written.
    ASSERT_FALSE(writer.write_snapshot({change(1, anna, "w1")}).has_value());
    for (const std::string& copy : copies) EXPECT_TRUE(fs::exists(place / copy)) << copy;
    EXPECT_FALSE(fs::exists(place / "changes-000000000001.zst"));
    // A conflict copy in a computer's own folder is still another's change: it reads it too.
    Reading own(dir.path(), anna);
    own.pass();
    // No w1: it is in the snapshot Anna wrote herself, which her own reader leaves out.
    EXPECT_EQ(own.ids(), (std::vector<std::string>{"copy0", "copy1", "copy2"}));
}

TEST(SyncFiles, AFileThatChangesIsReadAgainByItsSizeOrItsTime) {
    const TempDir dir;
    const fs::path path = dir.path() / "quillory" / anna / "changes-000000000001.zst";
    write_bytes(path, sync::encode_change_file(false, anna, 1, {change(1, anna, "w1")}));
    Reading reading(dir.path(), ben);
    EXPECT_EQ(reading.pass().files_read, 1U);

    write_bytes(path, sync::encode_change_file(false, anna, 1, {change(1, anna, "w1"), change(2, anna, "w2")}));
    EXPECT_EQ(reading.pass().files_read, 1U);
    // A changed file is read again from its start, so w1 comes a second time. Whoever takes the
    // changes must be able to take one twice.
    EXPECT_EQ(reading.ids(), (std::vector<std::string>{"w1", "w1", "w2"}));

    // The same size, another time: a sync tool that put other bytes in place.
    const std::string same_size = sync::encode_change_file(false, anna, 1, {change(1, anna, "w1"), change(2, anna, "w3")});
    // If the two packed sizes differed, the size would give the change away and the time would not
    // be tested at all.
    ASSERT_EQ(same_size.size(), read_bytes(path).size());
    const auto before = fs::last_write_time(path);
    write_bytes(path, same_size);
    // Set forward by hand, because two writes this close together may get the same time.
    fs::last_write_time(path, before + std::chrono::seconds(5));
    EXPECT_EQ(reading.pass().files_read, 1U);
    EXPECT_EQ(reading.got.back().id, "w3");
    EXPECT_EQ(reading.pass().files_read, 0U);
}

TEST(SyncFiles, ASnapshotReplacesItsComputersOlderFilesAndReadsAsTheyDid) {
    const TempDir dir;
    OwnFolder writer(dir.path(), anna);
    Changes all;
    // Passes after each write below, so it has read files 1 to 3 one at a time before the snapshot
    // exists.
    Reading early(dir.path(), ben);
    for (int i = 1; i <= 3; ++i) {
        const Changes one{change(i, anna, "w" + std::to_string(i))};
        ASSERT_FALSE(writer.write_changes(one).has_value());
        all.insert(all.end(), one.begin(), one.end());
        early.pass();
    }
    // Numbered 3 like the last change file it covers; files 1 to 3 are then removed.
    ASSERT_FALSE(writer.write_snapshot(all).has_value());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path() / "quillory" / anna)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"snapshot-000000000003.zst"});
    EXPECT_EQ(writer.summary().files_since_snapshot, 0U);

    // One that read every file has nothing to read in the snapshot; one that comes late reads
    // it alone; both end with the same changes.
    EXPECT_EQ(early.pass().files_read, 0U);
    Reading late(dir.path(), cleo);
    EXPECT_EQ(late.pass().files_read, 1U);
    EXPECT_EQ(late.ids(), early.ids());

    // Numbers go on from the snapshot's, and the next snapshot replaces the last one.
    std::string name;
    ASSERT_FALSE(writer.write_changes({change(4, anna, "w4")}, &name).has_value());
    EXPECT_EQ(name, "changes-000000000004.zst");
    EXPECT_EQ(writer.summary().files_since_snapshot, 1U);
    EXPECT_EQ(early.pass().files_read, 1U);
    EXPECT_EQ(late.pass().files_read, 1U);
    EXPECT_EQ(late.ids(), early.ids());
    all.push_back(change(4, anna, "w4"));
    // Both readers had read change 4 by now, so snapshot 4 likewise brings the early one nothing
    // new.
    ASSERT_FALSE(writer.write_snapshot(all, &name).has_value());
    EXPECT_EQ(name, "snapshot-000000000004.zst");
    EXPECT_FALSE(fs::exists(dir.path() / "quillory" / anna / "snapshot-000000000003.zst"));
    EXPECT_EQ(early.pass().files_read, 0U);

    // A computer folder emptied by hand and begun anew from one is read from one again.
    fs::remove_all(dir.path() / "quillory" / anna);
    // Finds no files to number on from, so it starts at 1. The early reader had come as far as 4
    // and would miss w9 if it just skipped numbers it had already passed.
    OwnFolder anew(dir.path(), anna);
    ASSERT_FALSE(anew.write_changes({change(9, anna, "w9")}, &name).has_value());
    EXPECT_EQ(name, "changes-000000000001.zst");
    early.pass();
    EXPECT_EQ(early.got.back().id, "w9");
}

// One computer: its own word book in a folder of its own, and the engine that keeps it in step
// with the shared folder.
class Computer {
public:
    // Joins the shared folder through the settings in the book, without a command or a thread:
    // passes happen when the test asks for one.
    Computer(const fs::path& shared, const std::string& name) {
        auto opened = db::open_word_book(data.path());
        if (!opened) throw std::runtime_error(opened.error());
        book.emplace(std::move(*opened));
        auto set = db::set_sync_settings(*book, path_to_utf8(shared), name, name, "machine of " + name);
        if (!set) throw std::runtime_error(set.error());
        id = set->computer_id;
        engine = std::make_unique<sync::SyncEngine>(
            [this](const sync::StoreWork& work) { return work(*book); });
    }

    void add(const std::string& word, const std::string& meaning, const std::string& topic = "Deutsch") {
        ASSERT_TRUE(db::add_word(*book, word, meaning, topic).ok());
    }
    // Finds the word by its text alone, so the word should stand in one topic of this book. The id
    // is looked up each time because every book numbers its own rows.
    void grade(const std::string& word, learning::Grade grade, std::int64_t day) {
        const std::int64_t word_id = number("SELECT id FROM words WHERE word = '" + word + "'");
        ASSERT_TRUE(db::grade_word(*book, word_id, grade, day).ok());
    }
    sync::PassOutcome pass() { return engine->pass(); }

    // Any failure gives -1, which no count can be, so a broken query fails the comparison it is
    // used in.
    std::int64_t number(const std::string& sql) {
        auto statement = book->prepare(sql);
        if (!statement || !statement->step().ok()) return -1;
        return statement->integer(0).ok() ? *statement->integer(0) : -1;
    }
    // Everything the learner sees of the book, in an order of its own (local ids left out).
    std::string contents() {
        // Sorted by line, so the order in which changes arrived does not matter. Memory values are
        // printed to nine decimals, so two books must agree that closely on what they worked out
        // from the grades.
        auto statement = book->prepare(
            "SELECT coalesce(group_concat(line, char(10)), '') FROM (SELECT line FROM ("
            "SELECT 'topic ' || topic || ' ' || coalesce(is_active, 0) AS line FROM topics "
            "UNION ALL SELECT 'word ' || topic || '|' || word || '|' || meaning FROM words "
            "UNION ALL SELECT 'grade ' || w.word || ' ' || g.grade || ' ' || g.graded_at || ' ' || g.day "
            "  FROM grade_log g JOIN words w ON w.id = g.word_id "
            "UNION ALL SELECT 'memory ' || w.word || printf(' %.9f %.9f ', m.stability, m.difficulty) || m.due_day "
            "  || ' ' || m.grades || ' ' || m.lapses FROM word_memory m JOIN words w ON w.id = m.word_id"
            ") ORDER BY line)");
        if (!statement || !statement->step().ok()) return "unreadable";
        return statement->text(0).ok() ? *statement->text(0) : "unreadable";
    }

    // Declared first and so destroyed last: the engine goes, then the book's connection closes,
    // and then the folder under it is removed.
    TempDir data;
    std::optional<db::Connection> book;
    std::string id;
    std::unique_ptr<sync::SyncEngine> engine;
};

// Each made its words and grades apart; whatever order their passes run in, they end alike.
TEST(SyncEngine, TwoAndThreeBooksOverOneFolderEndIdenticalWhicheverOrderTheyPassIn) {
    for (const std::size_t computers : {2U, 3U}) {
        std::vector<std::size_t> order(computers);
        // std::next_permutation visits every order only from the sorted one: 2 orders for two
        // computers and 6 for three.
        std::iota(order.begin(), order.end(), 0);
        do {
            SCOPED_TRACE(::testing::PrintToString(order));
            const TempDir shared;
            std::vector<std::unique_ptr<Computer>> all;
            for (std::size_t i = 0; i < computers; ++i) {
                all.push_back(std::make_unique<Computer>(shared.path(), "computer " + std::to_string(i)));
            }
            all[0]->add("Hund", "dog");
            all[0]->add("Katze", "cat");
            all[0]->grade("Hund", learning::Grade::Good, 20000);
            all[1]->add("Hund", "dog");  // the same word in the same topic: one word
            all[1]->add("Haus", "house", "Vokabeln");
            all[1]->grade("Hund", learning::Grade::Again, 20001);
            if (computers == 3) {
                all[2]->add("Baum", "tree");
                all[2]->grade("Baum", learning::Grade::Easy, 20001);
            }
            // Twice round: whoever passed first also reads what the later ones wrote.
            for (int round = 0; round < 2; ++round) {
                // With the order 0, 1, 2, the first round leaves 0 without the others' words and 1
                // without those of 2; the second round brings both what they lack.
                for (const std::size_t i : order) all[i]->pass();
            }
            const std::string first = all[0]->contents();
            for (std::size_t i = 1; i < computers; ++i) EXPECT_EQ(all[i]->contents(), first) << "computer " << i;
            // Two books that both failed to answer would be equal as well, so the text is also
            // checked for real content.
            EXPECT_NE(first.find("word Deutsch|Hund|dog"), std::string::npos) << first;
            EXPECT_NE(first.find("memory Hund"), std::string::npos) << first;  // replayed from both grades
            // One grade was given on each of two computers, Good on day 20000 and Again on day
            // 20001, and both must count for the one merged word.
            EXPECT_EQ(all[0]->number("SELECT grades FROM word_memory WHERE word_id = (SELECT id FROM words WHERE word = 'Hund')"), 2);
            EXPECT_EQ(all[0]->number("SELECT count(*) FROM words WHERE word = 'Hund'"), 1);
            // The two grades of Hund and, with a third computer, the one of Baum; none is doubled
            // by being read again.
            EXPECT_EQ(all[0]->number("SELECT count(*) FROM grade_log"), computers == 3 ? 3 : 2);
            for (const auto& computer : all) {
                const sync::SyncState state = computer->engine->state();
                EXPECT_TRUE(state.up_to_date);
                EXPECT_EQ(state.computers.size(), computers - 1);
                EXPECT_FALSE(state.problem.has_value());
            }
            // Nothing new: a pass writes nothing and reads nothing.
            const auto quiet = all[order[0]]->pass();
            EXPECT_FALSE(quiet.words_changed);
            EXPECT_FALSE(quiet.state_changed);
            EXPECT_EQ(all[order[0]]->engine->last_counts().files_read, 0U);
            // Also shows that changes taken from the others are not written out again as this
            // computer's own, which would send them round without end.
            EXPECT_EQ(all[order[0]]->engine->last_counts().files_written, 0U);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(SyncEngine, ALateComputerThatReadsOnlyTheSnapshotEndsWhereOneThatReadEveryFileEnds) {
    const TempDir shared;
    Computer anna_(shared.path(), "Anna");
    Computer ben_(shared.path(), "Ben");
    sync::EngineOptions often;
    // A snapshot after three change files, so that four passes are enough to see both the snapshot
    // and a file after it.
    often.compact_files = 3;
    // Replaces the engine the constructor made, before its first pass, since the options are given
    // when an engine is made.
    anna_.engine = std::make_unique<sync::SyncEngine>(
        [&](const sync::StoreWork& work) { return work(*anna_.book); }, often);
    const std::vector<std::string> words{"eins", "zwei", "drei", "vier"};
    // Each turn makes one file of Anna's holding a word and its grade. The third turn also folds
    // files 1 to 3 into a snapshot, and the fourth starts anew with file 4. Ben passes each time
    // and so reads every file as it comes.
    for (std::size_t i = 0; i < words.size(); ++i) {
        anna_.add(words[i], std::to_string(i));
        anna_.grade(words[i], learning::Grade::Good, 20000 + static_cast<std::int64_t>(i));
        anna_.pass();
        ben_.pass();
    }
    const fs::path place = shared.path() / "quillory" / anna_.id;
    EXPECT_TRUE(fs::exists(place / "snapshot-000000000003.zst"));
    EXPECT_FALSE(fs::exists(place / "changes-000000000001.zst"));
    EXPECT_TRUE(fs::exists(place / "changes-000000000004.zst"));

    Computer cleo_(shared.path(), "Cleo");
    cleo_.pass();
    EXPECT_EQ(cleo_.engine->last_counts().files_read, 2U);  // the snapshot and Anna's last file (Ben made none)
    ben_.pass();
    anna_.pass();
    EXPECT_EQ(cleo_.contents(), ben_.contents());
    EXPECT_EQ(anna_.contents(), ben_.contents());
    // Four grades, one for each word, though Ben met the first three both as single files and
    // under the snapshot.
    EXPECT_EQ(ben_.number("SELECT count(*) FROM grade_log"), 4);
}

TEST(SyncEngine, AProgramStartedAgainReadsOnlyWhatCameSinceItLastRead) {
    const TempDir shared;
    Computer anna_(shared.path(), "Anna");
    Computer ben_(shared.path(), "Ben");
    anna_.add("Apfel", "apple");
    anna_.pass();
    ben_.pass();
    ASSERT_EQ(ben_.engine->last_counts().files_read, 1U);
    // A new engine on the same book stands for a restart. What was already read has to come from
    // the book, since the old engine's memory is gone.
    const auto again = [&] {
        ben_.engine = std::make_unique<sync::SyncEngine>([&](const sync::StoreWork& work) { return work(*ben_.book); });
        ben_.pass();
        return ben_.engine->last_counts().files_read;
    };
    EXPECT_EQ(again(), 0U);
    anna_.add("Birne", "pear");
    anna_.pass();
    EXPECT_EQ(again(), 1U);
    EXPECT_EQ(ben_.number("SELECT count(*) FROM words"), 2);
    // What it kept of the folder means nothing for another folder: that one is read whole.
    const TempDir elsewhere;
    // The copy holds the same names and the same bytes, so nothing but the folder's path can tell
    // the engine that it has not read these two files there.
    fs::copy(shared.path() / "quillory", elsewhere.path() / "quillory", fs::copy_options::recursive);
    ASSERT_TRUE(db::set_sync_settings(*ben_.book, path_to_utf8(elsewhere.path()), std::nullopt, "Ben", "machine of Ben").ok());
    EXPECT_EQ(again(), 2U);
}

TEST(SyncEngine, AFolderThatGoesAwayPausesKeepingInStepUntilItComesBackWithNothingLost) {
    const TempDir outer;
    const fs::path shared = outer.path() / "shared";
    fs::create_directories(shared);
    Computer anna_(shared, "Anna");
    Computer ben_(shared, "Ben");
    anna_.pass();
    ben_.pass();
    // The second pass lets Anna learn of Ben, who joined after her first; the check that he stays
    // listed while the folder is away needs it.
    anna_.pass();
    EXPECT_TRUE(ben_.engine->state().up_to_date);

    // Renaming takes the folder away with its files whole, as unplugging a disk would, and the
    // same files come back later.
    fs::rename(shared, outer.path() / "unplugged");
    // Added while the folder is away: the word goes into Anna's own book and has to wait there.
    anna_.add("Apfel", "apple");
    const auto paused = anna_.pass();
    EXPECT_TRUE(paused.state_changed);
    const sync::SyncState state = anna_.engine->state();
    EXPECT_FALSE(state.up_to_date);
    ASSERT_TRUE(state.problem.has_value());
    EXPECT_EQ(*state.problem, "The folder cannot be reached: keeping in step is paused until it is back");
    EXPECT_FALSE(fs::exists(shared)) << "nothing is made where the folder was";
    EXPECT_EQ(state.computers.size(), 1U) << "the computers seen stay on the page meanwhile";

    fs::rename(outer.path() / "unplugged", shared);
    const auto back = anna_.pass();
    EXPECT_TRUE(back.state_changed);
    EXPECT_TRUE(anna_.engine->state().up_to_date);
    EXPECT_FALSE(anna_.engine->state().problem.has_value());
    // One pass of Anna's after the return was enough to write the waiting word, as Ben reads it
    // here at his first try.
    EXPECT_TRUE(ben_.pass().words_changed);
    EXPECT_EQ(ben_.number("SELECT count(*) FROM words WHERE word = 'Apfel'"), 1);
}

#ifdef __linux__
TEST(SyncEngine, AFullDiskRefusesTheWriteWithAClearTextAndLosesNothing) {
    const TempDir outer;
    // 1 MiB. Declared after `outer`, so it is unmounted before that folder is removed.
    const SmallDisk disk(outer.path() / "disk", 1 << 20);
    if (!disk.why().empty()) GTEST_SKIP() << disk.why();
    // The word books lie in temp folders of their own, not on this disk, so adding a word still
    // works when the disk is full.
    Computer anna_(outer.path() / "disk", "Anna");
    Computer ben_(outer.path() / "disk", "Ben");
    // Makes Anna's folder while there is room; the loop below walks it.
    anna_.pass();
    disk.fill();
    anna_.add("Apfel", "apple");
    anna_.pass();
    const sync::SyncState state = anna_.engine->state();
    ASSERT_TRUE(state.problem.has_value());
    EXPECT_EQ(*state.problem,
              "The folder's disk is full: this computer's changes are kept here and written once there is room");
    for (const auto& entry : fs::directory_iterator(outer.path() / "disk" / "quillory" / anna_.id)) {
        EXPECT_NE(entry.path().filename().string().front(), '.') << "a passing file was left behind";
    }
    disk.empty_filler();
    // With room again, an ordinary pass writes what was kept back and clears the problem; nothing
    // has to be added or asked for anew.
    anna_.pass();
    EXPECT_TRUE(anna_.engine->state().up_to_date);
    ben_.pass();
    EXPECT_EQ(ben_.number("SELECT count(*) FROM words WHERE word = 'Apfel'"), 1);
}
#endif

}  // namespace
}  // namespace quillory::test
