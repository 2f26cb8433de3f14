#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <sqlite3.h>

#include "core/result.hpp"

namespace quillory::db {

class Statement;
class StatementLease;

// Why a connection takes no writes, and the text every refused write answers instead of
// SQLite's own "attempt to write a readonly database".
// What a statement answers when another program holds the book past the short wait: the file
// is sound and the learner need only try again.
inline constexpr const char* held_text =
    "Another program is using the word book; nothing was changed. Try again in a moment.";

struct WriteRefusal {
    enum class Cause { Damaged, ReadOnly, NoRoom };
    Cause cause;
    std::string text;
};

// The one connection to the word store. Opened without SQLite's own mutex: the
// DbState lock is what serialises every use of it.
class Connection {
public:
    static Result<Connection> open(const std::string& path, int flags);

    // Runs a batch of statements that return no rows.
    Result<void> execute_batch(const char* sql);
    Result<Statement> prepare(std::string_view sql);
    // The statement for this exact text, prepared once and kept for the connection's life.
    // The lease resets it when dropped so no finished query keeps a read transaction open.
    Result<StatementLease> cached(const std::string& sql);

    [[nodiscard]] std::int64_t changes() const;
    [[nodiscard]] sqlite3* handle() const noexcept { return db_.get(); }
    [[nodiscard]] Error last_error() const;
    // Whether the latest failure on this connection was another connection's hold on the file
    // (SQLITE_BUSY once the busy timeout ran out, or SQLITE_LOCKED): worth trying again later,
    // unlike a failure of the file or of its contents. Asked right after the failing call, as
    // any later call replaces what it reports.
    [[nodiscard]] bool busy() const noexcept;

    // From now on every write this connection refuses (a read-only connection refuses them
    // all) answers the refusal's text.
    void refuse_writes(WriteRefusal refusal);
    [[nodiscard]] const std::optional<WriteRefusal>& refusal() const;
    // The file's full path as SQLite opened it; empty for a database in memory.
    [[nodiscard]] std::string file_name() const;

    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    ~Connection();

private:
    struct Closer {
        void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
    };
    struct Cache;
    using SharedRefusal = std::shared_ptr<std::optional<WriteRefusal>>;
    explicit Connection(sqlite3* db);

    // The cache is declared after the handle so its statements are finalised first.
    std::unique_ptr<sqlite3, Closer> db_;
    std::unique_ptr<Cache> cache_;
    // Shared with every statement prepared here, so their failures answer it too.
    SharedRefusal refusal_;
};

enum class Step { Row, Done };

class Statement {
public:
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() = default;

    // Clears the previous run's bindings and position so the statement can run again.
    void reset() noexcept;
    Result<void> bind(int index, std::int64_t value);
    Result<void> bind(int index, double value);
    Result<void> bind(int index, std::string_view value);
    Result<void> bind_null(int index);
    Result<Step> step();

    // Strict column readers: a value of another storage class fails with a text.
    [[nodiscard]] Result<std::int64_t> integer(int column) const;
    [[nodiscard]] Result<bool> boolean(int column) const;
    // A REAL column; an INTEGER one reads as its value, as SQLite stores whole reals so.
    [[nodiscard]] Result<double> real(int column) const;
    [[nodiscard]] Result<std::string> text(int column) const;
    // Reads into an existing string, reusing its storage when rows are read in a loop.
    [[nodiscard]] Result<void> read_text(int column, std::string& into) const;
    [[nodiscard]] Result<void> read_optional_text(int column, std::optional<std::string>& into) const;

private:
    friend class Connection;
    Statement(sqlite3_stmt* stmt, std::shared_ptr<std::optional<WriteRefusal>> refusal)
        : stmt_(stmt), refusal_(std::move(refusal)) {}
    [[nodiscard]] Error column_type_error(int column) const;
    [[nodiscard]] Error error() const;

    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
    std::shared_ptr<std::optional<WriteRefusal>> refusal_;
};

class StatementLease {
public:
    explicit StatementLease(Statement& statement) : statement_(&statement) {}
    StatementLease(StatementLease&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
    StatementLease& operator=(StatementLease&&) = delete;
    StatementLease(const StatementLease&) = delete;
    StatementLease& operator=(const StatementLease&) = delete;
    ~StatementLease() {
        if (statement_ != nullptr) {
            statement_->reset();
        }
    }

    Statement& operator*() const noexcept { return *statement_; }
    Statement* operator->() const noexcept { return statement_; }

private:
    Statement* statement_;
};

// Steps a statement to its end, failing with SQLite's message.
Result<void> run_to_end(Statement& statement);

// Hands every row to on_row (which answers a Result<void>), stopping at the first failure of a
// step or of on_row.
template <class OnRow>
Result<void> each_row(Statement& statement, OnRow&& on_row) {
    for (;;) {
        auto step = statement.step();
        if (!step) return std::move(step).take_error();
        if (*step == Step::Done) return {};
        if (auto done = on_row(std::as_const(statement)); !done) return done;
    }
}

// Binds ?1.. in order: integers, reals and texts, and NULL for an empty optional of one.
template <class... Values>
Result<void> bind_all(Statement& statement, const Values&... values) {
    int index = 0;
    Result<void> bound;
    const auto bind_one = [&](const auto& value) {
        ++index;
        if (!bound) return;
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::optional<std::int64_t>> || std::is_same_v<T, std::optional<double>> ||
                      std::is_same_v<T, std::optional<std::string>>) {
            bound = value ? statement.bind(index, *value) : statement.bind_null(index);
        } else {
            bound = statement.bind(index, value);
        }
    };
    (bind_one(values), ...);
    return bound;
}

// The first column of the first row as an integer; nothing when there is no row.
Result<std::optional<std::int64_t>> first_integer(Statement& statement);

// BEGIN IMMEDIATE until commit(); rolled back when it goes out of scope uncommitted, so an early
// return on any failure leaves the file as it was.
class Transaction {
public:
    static Result<Transaction> begin(Connection& connection) {
        if (auto begun = connection.execute_batch("BEGIN IMMEDIATE"); !begun) return std::move(begun).take_error();
        return Transaction(connection);
    }
    Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (connection_ != nullptr) static_cast<void>(connection_->execute_batch("ROLLBACK"));
    }

    Result<void> commit() {
        auto done = connection_->execute_batch("COMMIT");
        if (done) connection_ = nullptr;
        return done;
    }

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
};

}  // namespace quillory::db
