/*
 * Wraps SQLite's C interface so that failures come back as Result values carrying a text. A
 * Connection owns the database handle and a cache of prepared statements; a Statement is bound,
 * stepped, and read column by column with strict type checks. A statement from the cache is
 * reached through a lease, which resets it when dropped. The connection and its statements share
 * one refusal, which decides the text a failed write answers. Error texts come from the handle's
 * latest failure, so they are read before another SQLite call can replace it.
 */
#include "db/sqlite.hpp"

#include "core/utf8.hpp"

#include <climits>
#include <unordered_map>

namespace quillory::db {
namespace {

const char* storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        case SQLITE_BLOB:
            return "Blob";
        default:
            return "Null";
    }
}

// A write the connection refuses answers the refusal's text, and so does whatever meets the
// damage of a damaged book; another program's hold answers what the learner can do about it;
// every other failure SQLite's own.
Error failure_text(sqlite3* db, const char* message, const std::shared_ptr<std::optional<WriteRefusal>>& refusal) {
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, is 0x205
    // and masks to 5, SQLITE_BUSY.
    const int code = sqlite3_extended_errcode(db) & 0xff;
    // Tested before the refusal, so a held file answers held_text even on a connection that
    // refuses writes.
    if (code == SQLITE_BUSY) return fail(held_text);
    if (refusal && *refusal) {
        // A corruption error takes the refusal's text only when the cause is Damaged; under
        // ReadOnly or NoRoom it keeps SQLite's own message.
        if (code == SQLITE_READONLY ||
            (code == SQLITE_CORRUPT && (*refusal)->cause == WriteRefusal::Cause::Damaged)) {
            return fail((*refusal)->text);
        }
    }
    return fail(message);
}

}  // namespace

// Leases keep a pointer to a statement in this map. An unordered_map never moves its elements when
// it grows, so those pointers stay valid; a container that relocates its elements would break
// them.
struct Connection::Cache {
    std::unordered_map<std::string, Statement> statements;
};

Connection::Connection(sqlite3* db)
    : db_(db), cache_(std::make_unique<Cache>()), refusal_(std::make_shared<std::optional<WriteRefusal>>()) {}
// The moves and the destructor are defaulted here because unique_ptr<Cache> needs the complete
// Cache type, which the header only declares.
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

Result<Connection> Connection::open(const std::string& path, int flags) {
    // c_str() would end at the first NUL for SQLite, so a path such as "a\0b" would open the file
    // "a" instead.
    if (path.find('\0') != std::string::npos) {
        return fail("the database path contains a NUL character");
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Even a failed open hands back a handle that carries the message and must be closed.
    std::unique_ptr<sqlite3, Closer> handle(raw);
    if (rc != SQLITE_OK) {
        return fail(raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    }
    return Connection(handle.release());
}

Error Connection::last_error() const { return failure_text(db_.get(), sqlite3_errmsg(db_.get()), refusal_); }

// Assigns into the shared optional instead of replacing the pointer, so statements prepared
// earlier, cached ones included, answer the new text too.
void Connection::refuse_writes(WriteRefusal refusal) { *refusal_ = std::move(refusal); }

const std::optional<WriteRefusal>& Connection::refusal() const { return *refusal_; }

std::string Connection::file_name() const {
    const char* name = sqlite3_db_filename(db_.get(), "main");
    return name != nullptr ? name : "";
}

bool Connection::busy() const noexcept {
    const int code = sqlite3_extended_errcode(db_.get()) & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

Result<void> Connection::execute_batch(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message);
    const std::unique_ptr<char, decltype(&sqlite3_free)> owned(message, &sqlite3_free);
    if (rc != SQLITE_OK) {
        return failure_text(db_.get(), message != nullptr ? message : sqlite3_errstr(rc), refusal_);
    }
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    // The length is passed on as an int, and a negative one would make SQLite read up to a NUL,
    // which a string_view need not have.
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) {
        return fail("statement too long");
    }
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &raw, nullptr);
    Statement statement(raw, refusal_);
    if (rc != SQLITE_OK) {
        return last_error();
    }
    // SQLite reports success with a null statement for text that holds only blanks or comments.
    if (raw == nullptr) {
        return fail("empty statement");
    }
    return statement;
}

// The key is the exact text, so SQL differing by one space gets its own statement. Two leases on
// one text share a single statement: dropping either resets it for both, so the same text must not
// be leased again while its rows are being read. A failed prepare stores nothing, and the next
// call tries again.
Result<StatementLease> Connection::cached(const std::string& sql) {
    auto found = cache_->statements.find(sql);
    if (found == cache_->statements.end()) {
        auto prepared = prepare(sql);
        if (!prepared) {
            return std::move(prepared).take_error();
        }
        found = cache_->statements.emplace(sql, std::move(*prepared)).first;
    }
    return StatementLease(found->second);
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }

// Resetting alone would keep the old bindings, so they are cleared separately. The result of
// sqlite3_reset is ignored because it only repeats the failure of the last step.
void Statement::reset() noexcept {
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
}

Error Statement::error() const {
    sqlite3* db = sqlite3_db_handle(stmt_.get());
    return failure_text(db, sqlite3_errmsg(db), refusal_);
}

Result<void> Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) {
        return error();
    }
    return {};
}

Result<void> Statement::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_.get(), index, value) != SQLITE_OK) {
        return error();
    }
    return {};
}

Result<void> Statement::bind_null(int index) {
    if (sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK) {
        return error();
    }
    return {};
}

Result<void> Statement::bind(int index, std::string_view value) {
    // A null pointer would bind SQL NULL; an empty text must stay an empty text.
    const char* bytes = value.data() != nullptr ? value.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before the
    // statement is stepped.
    if (sqlite3_bind_text64(stmt_.get(), index, bytes, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK) {
        return error();
    }
    return {};
}

Result<Step> Statement::step() {
    switch (sqlite3_step(stmt_.get())) {
        case SQLITE_ROW:
            return Step::Row;
        case SQLITE_DONE:
            return Step::Done;
        default: {
            // Read the message before reset, which may replace it.
            Error failure = error();
            sqlite3_reset(stmt_.get());
            return failure;
        }
    }
}

Error Statement::column_type_error(int column) const {
    const int type = sqlite3_column_type(stmt_.get(), column);
    const char* name = sqlite3_column_name(stmt_.get(), column);
    return fail(std::string("Invalid column type ") + storage_class_name(type) + " at index: " +
                std::to_string(column) + ", name: " + (name != nullptr ? name : "?"));
}

// The type is checked first because SQLite would otherwise convert silently: NULL would read as 0
// and the text "12abc" as 12.
Result<std::int64_t> Statement::integer(int column) const {
    if (sqlite3_column_type(stmt_.get(), column) != SQLITE_INTEGER) {
        return column_type_error(column);
    }
    return static_cast<std::int64_t>(sqlite3_column_int64(stmt_.get(), column));
}

Result<double> Statement::real(int column) const {
    const int type = sqlite3_column_type(stmt_.get(), column);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) {
        return column_type_error(column);
    }
    return sqlite3_column_double(stmt_.get(), column);
}

Result<bool> Statement::boolean(int column) const {
    auto value = integer(column);
    if (!value) {
        return std::move(value).take_error();
    }
    return *value != 0;
}

// The type and the encoding are checked before the assignment, so a failed read leaves the
// caller's string as it was.
Result<void> Statement::read_text(int column, std::string& into) const {
    if (sqlite3_column_type(stmt_.get(), column) != SQLITE_TEXT) {
        return column_type_error(column);
    }
    const auto* bytes = sqlite3_column_text(stmt_.get(), column);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column));
    const std::string_view value(reinterpret_cast<const char*>(bytes), size);
    if (!is_valid_utf8(value)) {
        return fail("Invalid UTF-8 text in column " + std::to_string(column));
    }
    into.assign(value);
    return {};
}

Result<std::string> Statement::text(int column) const {
    std::string value;
    if (auto read = read_text(column, value); !read) {
        return std::move(read).take_error();
    }
    return value;
}

Result<void> Statement::read_optional_text(int column, std::optional<std::string>& into) const {
    if (sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL) {
        into.reset();
        return {};
    }
    // An existing string is kept so its storage can be reused. If the optional was empty and the
    // read then fails, it is left holding an empty string.
    if (!into) {
        into.emplace();
    }
    return read_text(column, *into);
}

Result<void> run_to_end(Statement& statement) {
    for (;;) {
        auto step = statement.step();
        if (!step) {
            return std::move(step).take_error();
        }
        if (*step == Step::Done) {
            return {};
        }
    }
}

// Only a missing row gives nothing; a NULL in the first column, such as max() over an empty table,
// fails as a type error. The statement is left on its row, so it must be reset before it runs
// again, which a lease does when dropped.
Result<std::optional<std::int64_t>> first_integer(Statement& statement) {
    auto step = statement.step();
    if (!step) return std::move(step).take_error();
    if (*step == Step::Done) return std::optional<std::int64_t>();
    auto value = statement.integer(0);
    if (!value) return std::move(value).take_error();
    return std::optional<std::int64_t>(*value);
}

}  // namespace quillory::db
