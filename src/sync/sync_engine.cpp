#include "sync/sync_engine.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <tuple>
#include <vector>
#include <utility>

#include <sqlite3.h>

#include "core/utf8.hpp"
#include "db/sqlite.hpp"
#include "db/sync_store.hpp"
#include "sync/durable_file.hpp"

namespace quillory::sync {
namespace fs = std::filesystem;

namespace {

constexpr const char* paused_text = "The folder cannot be reached: keeping in step is paused until it is back";
constexpr const char* disk_full_text =
    "The folder's disk is full: this computer's changes are kept here and written once there is room";

std::string write_problem(const WriteError& error) {
    switch (error.fault) {
        case WriteFault::folder_gone: return paused_text;
        case WriteFault::disk_full: return disk_full_text;
        default: return "This computer's changes cannot be written to the folder: " + error.text;
    }
}

// What `call` answers on the store's connection, under the store's lock.
template <class T, class Call>
Result<T> from_store(const StoreAccess& store, Call&& call) {
    std::optional<T> value;
    auto done = store([&](db::Connection& connection) -> Result<void> {
        auto got = call(connection);
        if (!got) return std::move(got).take_error();
        value = std::move(*got);
        return {};
    });
    if (!done) return std::move(done).take_error();
    return std::move(*value);
}

// A snapshot reads everything this computer ever wrote that still wins: far more than a batch.
// The book's write-ahead log lets a connection of its own read it in one consistent view while
// the learner's commands go on with the store's; a book that cannot be opened so (in memory, or
// held by a rollback journal) is read under the store's lock as before.
Result<Changes> read_own_snapshot(const StoreAccess& store) {
    auto book = from_store<std::string>(store, [](db::Connection& connection) -> Result<std::string> {
        return connection.file_name();
    });
    if (book && !book->empty()) {
        if (auto reader = db::Connection::open(*book, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX)) {
            sqlite3_busy_timeout(reader->handle(), 5000);
            if (reader->execute_batch("BEGIN")) {
                auto snapshot = db::own_snapshot(*reader);
                static_cast<void>(reader->execute_batch("COMMIT"));
                if (snapshot) return snapshot;
            }
        }
    }
    return from_store<Changes>(store, [](db::Connection& connection) { return db::own_snapshot(connection); });
}

// What was read, kept beside the book: a restart then reads only what came since. A book
// restored or copied takes a new computer id, and with it reads the whole folder again.
Json read_ledger(const fs::path& path) {
    constexpr std::streamsize most = std::streamsize{64} << 20;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Json();
    std::string bytes(static_cast<std::size_t>(most) + 1, '\0');
    in.read(bytes.data(), most + 1);
    if (in.gcount() > most) return Json();
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return parse_json_bounded(bytes, 8);
}

void write_ledger(const fs::path& path, const Json& ledger) {
    fs::path passing = path;
    passing += ".part";
    std::error_code error;
    if (write_file_durably(passing, to_json_text(ledger))) {
        fs::remove(passing, error);
        return;  // kept in memory meanwhile; at worst a restart reads some files again
    }
    fs::rename(passing, path, error);
    if (error) fs::remove(passing, error);
}

// Topics first, then the learner's preferences, words, grades by their word, undos: the merge
// does not depend on the order, but a word's grades side by side are merged into its log at once,
// and a word that is already there when its grades come is replayed only then.
int kind_rank(const Change& change) {
    if (change.kind == "topic") return 0;
    if (change.kind == "preferences") return 1;
    if (change.kind == "word") return 2;
    if (change.kind == "grade") return 3;
    return 4;
}

// What a change is about for grouping: a grade's word, else its own identity.
std::string_view group_of(const Change& change) {
    if (change.kind == "grade" && change.fields.is_object()) {
        const auto word = change.fields.find("word");
        if (word != change.fields.end() && word->is_string()) return word->get_ref<const std::string&>();
    }
    return change.id;
}

// The order to hand `changes` over in; sorted by position, as moving the changes themselves
// about costs more than the sort.
std::vector<std::size_t> grouped_by_word(const Changes& changes) {
    struct Key {
        int rank;
        std::string_view group;
        std::size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) keys.push_back({kind_rank(changes[i]), group_of(changes[i]), i});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.rank, a.group, a.at) < std::tie(b.rank, b.group, b.at);
    });
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys) order.push_back(key.at);
    return order;
}

std::int64_t system_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct SyncEngine::Folder {
    Folder(std::string place, std::string id, const FileBounds& bounds)
        : folder(std::move(place)), computer_id(std::move(id)), own(path_from_utf8(folder), computer_id),
          reader(path_from_utf8(folder), computer_id, bounds) {}

    std::string folder;
    std::string computer_id;
    OwnFolder own;
    FolderReader reader;
    bool wrote_before = false;  // so a folder emptied behind our back gets a snapshot again
    fs::path ledger;            // empty for a book that has no file
    Json ledger_written;
    std::optional<ComputerFile> computer_written;
};

bool SyncState::operator==(const SyncState&) const = default;

Json sync_state_json(const SyncState& state) {
    Json answer = Json::object();
    answer["folder"] = state.folder ? Json(*state.folder) : Json(nullptr);
    answer["computer"] = Json{{"id", state.computer_id}, {"name", state.computer_name}};
    Json computers = Json::array();
    for (const OtherComputer& computer : state.computers) {
        computers.push_back(Json{{"id", computer.id}, {"name", computer.name}, {"lastWrite", computer.last_write_ms}});
    }
    answer["computers"] = std::move(computers);
    answer["upToDate"] = state.up_to_date;
    answer["problem"] = state.problem ? Json(*state.problem) : Json(nullptr);
    Json unreadable = Json::array();
    for (const UnreadableFile& file : state.unreadable) {
        unreadable.push_back(Json{{"file", file.file}, {"reason", file.reason}});
    }
    answer["unreadableFiles"] = std::move(unreadable);
    return answer;
}

SyncEngine::SyncEngine(StoreAccess store, EngineOptions options)
    : store_(std::move(store)), options_(std::move(options)) {
    if (!options_.now_ms) options_.now_ms = system_now_ms;
    options_.write_batch = std::max<std::size_t>(options_.write_batch, 1);
    options_.apply_batch = std::max<std::size_t>(options_.apply_batch, 1);
}

SyncEngine::~SyncEngine() = default;

SyncState SyncEngine::state() const {
    const std::lock_guard lock(state_mutex_);
    return state_;
}

SyncEngine::Counts SyncEngine::last_counts() const {
    const std::lock_guard lock(state_mutex_);
    return counts_;
}

PassOutcome SyncEngine::pass() {
    PassOutcome outcome;
    Counts counts;
    SyncState next = state();
    const auto publish = [&] {
        const std::lock_guard lock(state_mutex_);
        outcome.state_changed = !(next == state_);
        state_ = std::move(next);
        counts_ = counts;
        return outcome;
    };

    auto read_settings = from_store<db::SyncSettings>(store_, [](db::Connection& connection) {
        return db::sync_settings(connection);
    });
    if (!read_settings) {
        next.up_to_date = false;
        next.problem = read_settings.error();
        return publish();
    }
    const db::SyncSettings settings = std::move(*read_settings);
    next.folder = settings.folder;
    next.computer_id = settings.computer_id;
    next.computer_name = settings.computer_name;
    if (!settings.folder) {
        folder_.reset();
        next.computers.clear();
        next.unreadable.clear();
        next.up_to_date = false;
        next.problem.reset();
        return publish();
    }
    if (!well_formed_computer_id(settings.computer_id)) {
        next.up_to_date = false;
        next.problem = "This computer has no usable id";
        return publish();
    }
    if (!folder_ || folder_->folder != *settings.folder || folder_->computer_id != settings.computer_id) {
        folder_ = std::make_unique<Folder>(*settings.folder, settings.computer_id, options_.bounds);
        // The time of this computer's last write survives a restart in its own computer.json.
        std::ifstream in(folder_->own.path() / "computer.json", std::ios::binary);
        std::string bytes(options_.bounds.computer_file_bytes + 1, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        if (auto known = decode_computer_file(bytes, options_.bounds); known && known->id == settings.computer_id) {
            folder_->computer_written = *known;
        }
        auto book = from_store<std::string>(store_, [](db::Connection& connection) -> Result<std::string> {
            return connection.file_name();
        });
        if (book && !book->empty()) {
            folder_->ledger = path_from_utf8(*book + ".sync-read.json");
            folder_->ledger_written = read_ledger(folder_->ledger);
            folder_->reader.take_ledger(folder_->ledger_written);
        }
        next.computers.clear();
        next.unreadable.clear();
    }
    std::error_code error;
    if (!fs::is_directory(path_from_utf8(*settings.folder), error)) {
        // Nothing is made in its place: a drive that is away comes back to find it as it was.
        next.up_to_date = false;
        next.problem = paused_text;
        return publish();
    }
    next.problem.reset();
    const std::int64_t now = options_.now_ms();

    // Our files gone from a folder we wrote to (emptied by hand, restored from an old copy):
    // a snapshot puts everything back for a computer that comes later.
    const bool lost = folder_->wrote_before && !folder_->own.summary().any;

    // The book's cache is kept grown for the whole pass, not dropped after each batch.
    static_cast<void>(store_([](db::Connection& connection) { return db::keep_merge_cache(connection, true); }));
    struct UsualCache {
        const StoreAccess& store;
        ~UsualCache() {
            static_cast<void>(store([](db::Connection& connection) { return db::keep_merge_cache(connection, false); }));
        }
    } const usual_cache{store_};

    // 1. What this computer did, as one change file per batch taken from the store.
    std::optional<std::string> problem;
    bool wrote = false;
    for (;;) {
        auto took = from_store<db::PendingChanges>(store_, [&](db::Connection& connection) {
            return db::take_pending_changes(connection, options_.write_batch, options_.now_ms());
        });
        if (!took) {
            problem = took.error();
            break;
        }
        const db::PendingChanges pending = std::move(*took);
        if (pending.changes.empty()) break;
        // Until the file is whole on the disk the store keeps them pending: a full disk loses nothing.
        if (auto failed = folder_->own.write_changes(pending.changes)) {
            problem = write_problem(*failed);
            break;
        }
        ++counts.files_written;
        wrote = true;
        if (auto marked = store_([&](db::Connection& connection) { return db::mark_changes_written(connection, pending.up_to); });
            !marked) {
            problem = marked.error();  // written again next time; reading a change twice changes nothing
            break;
        }
        if (pending.changes.size() < options_.write_batch) break;
    }
    folder_->wrote_before = folder_->wrote_before || wrote;

    ComputerFile computer{settings.computer_id, settings.computer_name,
                          folder_->computer_written ? folder_->computer_written->last_write_ms : 0};
    if (wrote) computer.last_write_ms = now;
    if (!problem && (!folder_->computer_written || !(*folder_->computer_written == computer) ||
                     !fs::exists(folder_->own.path() / "computer.json", error))) {
        if (auto failed = folder_->own.write_computer(computer)) {
            problem = write_problem(*failed);
        } else {
            folder_->computer_written = computer;
        }
    }

    // 2. What the others wrote, applied a batch per hold of the store's lock.
    // A batch ends where a word's grades end (within twice its size), so that no word is
    // merged twice from one read.
    const auto same_group = [](const Change& a, const Change& b) {
        return kind_rank(a) == kind_rank(b) && group_of(a) == group_of(b);
    };
    auto read = folder_->reader.read_new(std::max(options_.read_batch, options_.apply_batch), [&](Changes&& read_changes) -> Result<void> {
        const std::vector<std::size_t> order = grouped_by_word(read_changes);
        std::size_t from = 0;
        while (from < order.size()) {
            std::size_t to = from + std::min(options_.apply_batch, order.size() - from);
            const std::size_t most = from + std::min(2 * options_.apply_batch, order.size() - from);
            while (to < most && same_group(read_changes[order[to]], read_changes[order[to - 1]])) ++to;
            Changes batch;
            batch.reserve(to - from);
            for (std::size_t i = from; i < to; ++i) batch.push_back(std::move(read_changes[order[i]]));
            auto done = store_([&](db::Connection& connection) -> Result<void> {
                auto applied = db::apply_changes(connection, batch, options_.now_ms());
                if (!applied) return std::move(applied).take_error();
                outcome.words_changed = outcome.words_changed || applied->words_changed;
                outcome.settings_changed = outcome.settings_changed || applied->settings_changed;
                return {};
            });
            if (!done) return done;
            from = to;
        }
        return {};
    });
    if (read) {
        if (!folder_->ledger.empty()) {
            Json ledger = folder_->reader.ledger();
            if (ledger != folder_->ledger_written) {
                write_ledger(folder_->ledger, ledger);
                folder_->ledger_written = std::move(ledger);
            }
        }
        counts.files_read = read->files_read;
        counts.changes_read = read->changes_read;
        next.computers.clear();
        for (const ComputerFile& other : read->computers) {
            next.computers.push_back({other.id, other.name, other.last_write_ms});
        }
        next.unreadable = std::move(read->unreadable);
    } else if (!fs::is_directory(path_from_utf8(*settings.folder), error)) {
        problem = paused_text;
    } else if (!problem) {
        problem = read.error();
    }

    // 3. Now and then, one snapshot in place of this computer's change files.
    if (!problem) {
        const OwnFolder::Summary summary = folder_->own.summary();
        const bool due = summary.files_since_snapshot >= options_.compact_files ||
                         (summary.files_since_snapshot > 0 &&
                          summary.bytes_since_snapshot >= std::max(options_.compact_bytes, summary.snapshot_bytes / 4)) ||
                         lost;
        if (due) {
            const auto snapshot = read_own_snapshot(store_);
            if (!snapshot) {
                problem = snapshot.error();
            } else if (auto failed = folder_->own.write_snapshot(*snapshot)) {
                problem = write_problem(*failed);
            } else {
                counts.compacted = true;
            }
        }
    }

    next.problem = problem;
    next.up_to_date = !problem.has_value();
    return publish();
}

}  // namespace quillory::sync
