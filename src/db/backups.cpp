#include "db/backups.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

#include "core/utf8.hpp"
#include "db/deck_imports.hpp"
#include "db/file_errors.hpp"
#include "db/sync_store.hpp"
#include "db/word_store.hpp"
#include "learning/memory_model.hpp"
#include "platform/local_time.hpp"

namespace quillory::db {
namespace {

constexpr std::string_view prefix = "quillory-";
constexpr std::string_view suffix = ".db";

// A reason as it may stand in a file name: small letters, digits and single hyphens.
std::string file_reason(std::string_view reason) {
    // A run of other bytes becomes one hyphen, and none is left at either end: "Before Import!"
    // gives "before-import". A reason without an ASCII letter or digit becomes the daily one. A
    // result passed in again comes back unchanged, which parse_backup uses to recognise names.
    std::string kept;
    for (const char c : reason) {
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
            kept.push_back(lower);
        } else if (!kept.empty() && kept.back() != '-') {
            kept.push_back('-');
        }
    }
    while (!kept.empty() && kept.back() == '-') kept.pop_back();
    return kept.empty() ? std::string(daily_reason) : kept;
}

std::string backup_name(std::int64_t day, const std::string& reason) {
    std::string name(prefix);
    name.append(learning::civil_text(day).data());
    if (reason != daily_reason) name.append("-").append(reason);
    return name.append(suffix);
}

// "YYYY-MM-DD" as days since 1970-01-01; nothing for any other text.
std::optional<std::int64_t> parse_day(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < lengths[i]; ++k) {
            const char c = text[starts[i] + k];
            if (c < '0' || c > '9') return std::nullopt;
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return std::nullopt;
    // "2023-02-30" passes the range test, but its day number is that of 2023-03-02, whose text
    // differs from the input.
    const auto day = learning::days_from_civil(parts[0], static_cast<unsigned>(parts[1]), static_cast<unsigned>(parts[2]));
    // A day past the month's end comes back as another date.
    if (std::string_view(learning::civil_text(day).data()) != text) return std::nullopt;
    return day;
}

// The backup a file name stands for, or nothing for any other file.
std::optional<Backup> parse_backup(const std::string& name) {
    // The shortest name has 9 + 10 + 3 = 22 characters. Testing the size first keeps the suffix
    // subtraction from wrapping round and prefix and suffix from overlapping.
    if (name.size() < prefix.size() + 10 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const auto day = parse_day(rest.substr(0, 10));
    if (!day) return std::nullopt;
    std::string reason(daily_reason);
    if (rest.size() > 10) {
        // Only a reason in the form file_reason produces is accepted: "Import" is refused for its
        // capital, and a bare trailing hyphen because an empty reason comes back as "daily".
        if (rest[10] != '-' || file_reason(rest.substr(11)) != rest.substr(11)) return std::nullopt;
        reason = std::string(rest.substr(11));
    }
    return Backup{name, *day, std::move(reason), 0};
}

// Weeks run Monday to Sunday; 1970-01-01 was a Thursday.
std::int64_t week_of(std::int64_t day) { return (day + 3 >= 0 ? day + 3 : day - 3) / 7; }

Result<void> prune_daily_backups(const std::filesystem::path& folder) {
    auto all = list_backups(folder);
    if (!all) return std::move(all).take_error();
    std::size_t dailies = 0;
    std::set<std::int64_t> weeks;
    for (const Backup& backup : *all) {
        if (backup.reason != daily_reason) continue;
        ++dailies;
        if (dailies <= daily_backups_kept) continue;
        // The list is newest first, so the first daily met in a week is that week's newest. Days 4
        // to 10 (Monday 1970-01-05 to Sunday) all give week 1, and insert() succeeds for just one
        // of them. Once 4 weeks are held the size test fails and every older daily is removed.
        if (weeks.size() < weekly_backups_kept && weeks.insert(week_of(backup.day)).second) continue;
        std::error_code error;
        std::filesystem::remove(folder / backups_folder / path_from_utf8(backup.file), error);
        if (error) return fail("cannot remove the old backup " + backup.file + ": " + error.message());
    }
    return {};
}

// Date and time to the second, for the name of a book set aside.
std::string moment_text() {
    const auto now = platform::local_moment_now();
    char clock[16];
    // 13:05:09 is second 47109 and comes out as "130509": 47109 / 3600 = 13, 785 % 60 = 5 and
    // 47109 % 60 = 9.
    const auto seconds = static_cast<unsigned>(now.seconds_of_day % 86400);
    std::snprintf(clock, sizeof clock, "%02u%02u%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return std::string(learning::civil_text(now.civil_day).data()) + "-" + clock;
}

// The names a book has while a restore sets it aside, by why it was set aside; each is given its
// lasting name once the copy is in place.
constexpr const char* damaged_aside_file = "quillory.db.set-aside-damaged";
constexpr const char* replaced_aside_file = "quillory.db.set-aside-replaced";
constexpr const char* restoring_file = "quillory.db.restoring";

// The files SQLite keeps beside a book: a journal left by a write cut short, a write-ahead log
// and its shared memory. They belong to their book wherever it goes, never to the copy.
constexpr const char* companions[] = {"-journal", "-wal", "-shm"};

std::filesystem::path with_tail(std::filesystem::path file, const char* tail) {
    file += tail;
    return file;
}

bool has_companion(const std::filesystem::path& file) {
    std::error_code error;
    for (const char* tail : companions) {
        if (std::filesystem::exists(with_tail(file, tail), error)) return true;
    }
    return false;
}

// Moves each companion of `from` that is there to `to`'s; the first failure stops and is said.
std::error_code move_companions(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    for (const char* tail : companions) {
        if (!std::filesystem::exists(with_tail(from, tail), error)) continue;
        std::filesystem::rename(with_tail(from, tail), with_tail(to, tail), error);
        if (error) return error;
    }
    return {};
}

// "quillory-damaged-<when>.db" or "quillory-replaced-<when>.db", with "-2", "-3" … after the time
// when a book was set aside in the same second, so that no set-aside book ever replaces another.
void name_set_aside(const std::filesystem::path& folder, const std::filesystem::path& aside) {
    const bool damaged = aside.filename() == damaged_aside_file;
    const std::string stem = std::string("quillory-") + (damaged ? "damaged-" : "replaced-") + moment_text();
    std::error_code error;
    for (int n = 1;; ++n) {
        const auto name = folder / path_from_utf8(stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".db");
        if (std::filesystem::exists(name, error) || has_companion(name)) continue;
        if (error) return;
        // Its companions first: a book never stands under a name whose companions are elsewhere.
        if (move_companions(aside, name)) return;
        std::filesystem::rename(aside, name, error);
        return;
    }
}

// A copy kept in write-ahead mode is given an empty log and shared memory by the connection that
// reads it, and a read-only one leaves them: they go once it is closed, so that the copy moves alone.
void drop_empty_log(const std::filesystem::path& file) {
    auto log = file;
    log += "-wal";
    auto shared = file;
    shared += "-shm";
    std::error_code error;
    if (std::filesystem::file_size(log, error) != 0 || error) return;
    std::filesystem::remove(log, error);
    std::filesystem::remove(shared, error);
}

// Whether a file is a whole word book by its quick check.
bool sound_file(const std::filesystem::path& file) {
    const bool sound = [&] {
        auto copy = Connection::open(path_to_utf8(file), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        if (!copy) return false;
        auto problem = quick_check(*copy);
        return problem && !*problem;
    }();
    drop_empty_log(file);
    return sound;
}

// Where a connection goes when the book cannot be opened again: it reads nothing and refuses
// every write with the reason.
Connection unusable(const std::string& why) {
    auto memory = Connection::open(":memory:", SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    // The Damaged cause is the one restore_backup looks for when it names the file set aside.
    memory->refuse_writes({WriteRefusal::Cause::Damaged, why});
    return std::move(*memory);
}


// A failure of a file call in the book's folder, with what to do about it where that is plain.
std::string folder_failure(const std::string& what, const std::error_code& error, const std::filesystem::path& folder) {
    if (no_room(error)) return what + ": " + full_disk_text(folder) + ". " + free_space_advice(folder);
    if (error == std::errc::permission_denied || error == std::errc::read_only_file_system ||
        error == std::errc::operation_not_permitted) {
        return what + ": the folder " + path_to_utf8(folder) + " cannot be written (" + error.message() +
               "). Make the folder writable, then try again.";
    }
    return what + ": " + error.message();
}

Result<std::filesystem::path> copy_book(Connection& connection, const std::filesystem::path& folder,
                                        std::string_view reason, std::optional<std::int64_t> day, std::string& cause) {
    const auto target_folder = folder / backups_folder;
    std::error_code error;
    if (const auto status = std::filesystem::status(target_folder, error);
        std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        cause = backup_cause::not_a_folder;
        return fail("cannot back up the word book: the backup folder " + path_to_utf8(target_folder) +
                    " is a file, not a folder. Move the file away, then a backup is made within the hour.");
    }
    std::filesystem::create_directories(target_folder, error);
    if (error) {
        cause = no_room(error) ? backup_cause::full : backup_cause::other;
        return fail(folder_failure("cannot create the backup folder " + path_to_utf8(target_folder), error, folder));
    }
    const std::int64_t on = day ? *day : platform::local_moment_now().civil_day;
    const auto target = target_folder / path_from_utf8(backup_name(on, file_reason(reason)));
    auto passing = target;
    passing += ".partial";
    // VACUUM INTO takes no file that already has content: one left by a copy cut short goes.
    std::filesystem::remove(passing, error);
    auto copy = connection.prepare("VACUUM INTO ?1");
    if (!copy) return std::move(copy).take_error();
    if (auto bound = copy->bind(1, path_to_utf8(passing)); !bound) return std::move(bound).take_error();
    if (auto done = run_to_end(*copy); !done) {
        const bool full = no_room(Error{done.error()});
        std::error_code ignored;
        std::filesystem::remove(passing, ignored);
        cause = full ? backup_cause::full : backup_cause::other;
        if (full) {
            return fail("cannot back up the word book: " + full_disk_text(target_folder) + ". " +
                        free_space_advice(target_folder));
        }
        return fail("cannot back up the word book: " + done.error());
    }
    std::filesystem::rename(passing, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(passing, ignored);
        cause = no_room(error) ? backup_cause::full : backup_cause::other;
        return fail(folder_failure("cannot back up the word book", error, target_folder));
    }
    return target;
}

Result<bool> daily_copy(Connection& connection, const std::filesystem::path& folder, std::int64_t day, std::string& cause) {
    if (connection.refusal()) return false;
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / backups_folder / path_from_utf8(backup_name(day, daily_reason)), error)) {
        return false;
    }
    if (auto made = copy_book(connection, folder, daily_reason, day, cause); !made) return std::move(made).take_error();
    if (auto pruned = prune_daily_backups(folder); !pruned) {
        cause = backup_cause::other;
        return std::move(pruned).take_error();
    }
    return true;
}

}  // namespace

Result<std::filesystem::path> back_up(Connection& connection, const std::filesystem::path& folder,
                                      std::string_view reason, std::optional<std::int64_t> day, std::string* cause) {
    std::string why;
    auto made = copy_book(connection, folder, reason, day, why);
    if (cause != nullptr) *cause = why;
    return made;
}

Result<bool> back_up_daily(Connection& connection, const std::filesystem::path& folder, std::int64_t day) {
    std::string cause;
    return daily_copy(connection, folder, day, cause);
}

void back_up_daily(Connection& connection, const std::filesystem::path& folder, std::int64_t day,
                   BackupProblems& problems) {
    std::string cause;
    auto made = daily_copy(connection, folder, day, cause);
    auto problem = problems.lock();
    if (!problem) return;
    if (made) {
        if (*made || !connection.refusal()) **problem = std::nullopt;
    } else {
        **problem = BackupProblem{cause.empty() ? std::string(backup_cause::other) : cause, made.error()};
    }
}

Result<std::vector<Backup>> list_backups(const std::filesystem::path& folder) {
    std::vector<Backup> found;
    const auto where = folder / backups_folder;
    std::error_code error;
    if (!std::filesystem::is_directory(where, error)) return found;
    for (std::filesystem::directory_iterator entry(where, error), end; !error && entry != end; entry.increment(error)) {
        // A link is no backup of ours, wherever it leads: only the copies made here are offered.
        if (entry->is_symlink(error) || !entry->is_regular_file(error)) continue;
        auto backup = parse_backup(path_to_utf8(entry->path().filename()));
        if (!backup) continue;
        backup->bytes = entry->file_size(error);
        found.push_back(std::move(*backup));
    }
    if (error) return fail("cannot read the backup folder " + path_to_utf8(where) + ": " + error.message());
    std::sort(found.begin(), found.end(), [](const Backup& a, const Backup& b) {
        if (a.day != b.day) return a.day > b.day;
        const bool a_daily = a.reason == daily_reason;
        const bool b_daily = b.reason == daily_reason;
        if (a_daily != b_daily) return a_daily;
        return a.file < b.file;
    });
    return found;
}

Result<void> restore_backup(Connection& connection, const std::filesystem::path& folder, std::string_view file) {
    auto importing = deck_import_under_way(connection);
    if (!importing) return std::move(importing).take_error();
    if (*importing) return fail(restore_while_importing_text);
    auto all = list_backups(folder);
    if (!all) return std::move(all).take_error();
    const auto chosen = std::find_if(all->begin(), all->end(), [&](const Backup& b) { return b.file == file; });
    if (chosen == all->end()) return fail("There is no backup named \"" + echo_sent(file) + "\"");
    const std::string date = learning::civil_text(chosen->day).data();

    // The copy is checked before the book is touched, so a bad backup changes nothing.
    const auto book = folder / file_name;
    const auto incoming = folder / restoring_file;
    std::error_code error;
    std::filesystem::copy_file(folder / backups_folder / path_from_utf8(chosen->file), incoming,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(incoming, ignored);
        return fail(folder_failure("The backup of " + date + " cannot be copied", error, folder));
    }
    const auto unsound = [&]() -> std::optional<std::string> {
        auto copy = Connection::open(path_to_utf8(incoming), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        if (!copy) return copy.error();
        auto problem = quick_check(*copy);
        if (!problem) return problem.error();
        return *problem;
    }();
    drop_empty_log(incoming);
    if (unsound) {
        std::filesystem::remove(incoming, error);
        return fail("The backup of " + date + " is damaged too: " + *unsound +
                    ". Choose an earlier backup; the word book stays as it was.");
    }

    const bool damaged = connection.refusal() && connection.refusal()->cause == WriteRefusal::Cause::Damaged;
    const auto aside = folder / (damaged ? damaged_aside_file : replaced_aside_file);
    // One an earlier restore could not name yet is named now, so that this one never replaces it.
    if (std::filesystem::exists(aside, error)) name_set_aside(folder, aside);
    if (std::filesystem::exists(aside, error)) {
        std::filesystem::remove(incoming, error);
        return fail("The word book cannot be moved aside: " + path_to_utf8(aside) + " is in the way");
    }
    // Another program with the book open would go on with the file set aside, and its end would
    // take the log of the restored one with it.
    if (open_elsewhere(connection)) {
        std::filesystem::remove(incoming, error);
        return fail(held_text);
    }
    // This computer's way of keeping in step goes on with the restored book.
    const auto carried = sync_carry(connection);
    // Closed first: an open file cannot be renamed everywhere.
    { const Connection closing = std::move(connection); }
    const auto reopen = [&](std::string failure) -> Result<void> {
        auto opened = open_word_book(folder);
        connection = opened ? std::move(*opened) : unusable("The word book cannot be opened: " + opened.error());
        return fail(std::move(failure));
    };
    // Each step is one rename, and every state between two of them is one the next start
    // finishes or undoes (finish_cut_restore): the book is never missing beside its copy.
    std::error_code ignored;
    if (std::filesystem::exists(book, error)) std::filesystem::rename(book, aside, error);
    if (error) {
        const std::string why = folder_failure("The word book cannot be moved aside", error, folder);
        std::filesystem::remove(incoming, ignored);
        return reopen(why);
    }
    // A journal left by a write cut short, and a write-ahead log another program still has
    // open, belong to the file set aside, never to the copy.
    if (const auto moved = move_companions(book, aside)) {
        const std::string why = folder_failure("The word book's journal cannot be moved aside", moved, folder);
        static_cast<void>(move_companions(aside, book));
        std::filesystem::rename(aside, book, ignored);
        std::filesystem::remove(incoming, ignored);
        return reopen(why);
    }
    std::filesystem::rename(incoming, book, error);
    if (error) {
        const std::string why = folder_failure("The backup of " + date + " cannot be put in place", error, folder);
        static_cast<void>(move_companions(aside, book));
        std::filesystem::rename(aside, book, ignored);
        std::filesystem::remove(incoming, ignored);
        return reopen(why);
    }
    // Named last; a name that cannot be given now is given at the next start.
    name_set_aside(folder, aside);
    auto opened = open_word_book(folder);
    if (!opened) {
        connection = unusable("The word book cannot be opened: " + opened.error());
        return fail("The restored word book cannot be opened: " + opened.error());
    }
    connection = std::move(*opened);
    if (!connection.refusal()) static_cast<void>(carry_sync(connection, carried));
    return {};
}

void finish_cut_restore(const std::filesystem::path& folder) {
    const auto book = folder / file_name;
    const auto incoming = folder / restoring_file;
    std::error_code error;
    const bool has_book = std::filesystem::exists(book, error);
    std::optional<std::filesystem::path> aside;
    for (const char* name : {damaged_aside_file, replaced_aside_file}) {
        if (std::filesystem::exists(folder / name, error)) aside = folder / name;
    }
    if (std::filesystem::exists(incoming, error)) {
        if (has_book) {
            // Cut before the book was touched: the copy goes, the book stays.
            std::filesystem::remove(incoming, error);
        } else if (aside || sound_file(incoming)) {
            // Cut between the renames: the copy was checked before the first, so it is put in
            // place; the set-aside book's companions go with it first.
            if (aside) static_cast<void>(move_companions(book, *aside));
            if (!has_companion(book)) std::filesystem::rename(incoming, book, error);
        } else {
            std::filesystem::remove(incoming, error);
        }
    }
    if (!aside) return;
    if (std::filesystem::exists(book, error)) {
        name_set_aside(folder, *aside);
    } else {
        // The copy is gone but the book was set aside: it goes back, its companions first.
        if (!move_companions(*aside, book)) std::filesystem::rename(*aside, book, error);
    }
}

void remove_backup_leftovers(const std::filesystem::path& folder) {
    const auto where = folder / backups_folder;
    std::error_code error;
    std::vector<std::filesystem::path> left;
    for (std::filesystem::directory_iterator entry(where, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = path_to_utf8(entry->path().filename());
        const auto ends_with = [&](std::string_view tail) {
            return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (name.rfind(prefix, 0) == 0 && (ends_with(".partial") || ends_with(".partial-journal"))) {
            left.push_back(entry->path());
        }
    }
    for (const auto& path : left) std::filesystem::remove(path, error);
}

}  // namespace quillory::db
