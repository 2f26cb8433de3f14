#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "core/utf8.hpp"
#include "db/sqlite.hpp"
#include "db/word_store.hpp"

namespace quillory::test {

// Another program's hold on a word store: a connection of its own inside BEGIN EXCLUSIVE, so
// every other connection's writes meet SQLITE_BUSY until it lets go; the book's write-ahead log
// still lets them read.
class StoreHolder {
public:
    explicit StoreHolder(const std::filesystem::path& file) {
        auto opened = db::Connection::open(path_to_utf8(file), db::open_flags);
        if (!opened) throw std::runtime_error(opened.error());
        connection_.emplace(std::move(*opened));
        if (auto held = connection_->execute_batch("BEGIN EXCLUSIVE"); !held) throw std::runtime_error(held.error());
    }
    StoreHolder(const StoreHolder&) = delete;
    StoreHolder& operator=(const StoreHolder&) = delete;
    ~StoreHolder() { release(); }

    void release() {
        if (connection_) static_cast<void>(connection_->execute_batch("ROLLBACK"));
        connection_.reset();
    }

private:
    std::optional<db::Connection> connection_;
};

// How long a connection waits on another's hold before it answers SQLITE_BUSY.
inline void set_busy_timeout(DbState& db, int milliseconds) {
    auto connection = db.lock();
    if (!connection) throw std::runtime_error(connection.error());
    sqlite3_busy_timeout((*connection)->handle(), milliseconds);
}

}  // namespace quillory::test
