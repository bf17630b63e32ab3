// Owners of the SQLite handles used by the site store: a database connection, a prepared statement that
// finalises itself, and an immediate transaction that rolls back unless committed. Each is move-only, so
// it can be returned and kept in containers; a moved-from owner holds nothing and releases nothing.
// Internal to storage; the SQLite header stays in the source file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace zorviftp::storage::detail {

// How long a statement waits for another connection's lock before it fails with "busy". Several copies of
// the program may save at the same moment; each holds the lock for a few milliseconds, so a queue of them
// clears well within this. The store runs on the main thread: the window waits at most this long.
inline constexpr int kBusyTimeoutMs = 5000;

// Release the handles (defined where the SQLite header is included).
struct CloseDatabase {
    void operator()(sqlite3* handle) const noexcept;
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* handle) const noexcept;
};

class SqliteDatabase {
public:
    // Opens (creating when missing) the database at the path; check isOpen().
    explicit SqliteDatabase(const std::string& path);
    SqliteDatabase(SqliteDatabase&&) noexcept = default;
    SqliteDatabase& operator=(SqliteDatabase&&) noexcept = default;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    // Every statement is finalised by its own owner first, so the plain close succeeds.
    ~SqliteDatabase() noexcept = default;

    [[nodiscard]] bool isOpen() const { return handle_ != nullptr; }
    [[nodiscard]] sqlite3* handle() const { return handle_.get(); }
    // Runs one statement text, reading no rows; false on any error or without an open database.
    [[nodiscard]] bool execute(const char* sql);
    [[nodiscard]] std::string lastError() const;
    // The last failure was another connection's lock (busy or locked), not a fault of the file.
    [[nodiscard]] bool lastErrorWasBusy() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    [[nodiscard]] int changes() const;

private:
    std::unique_ptr<sqlite3, CloseDatabase> handle_;
};

// Busy: another connection holds a lock the statement needs; Error: anything else that went wrong.
enum class StepResult { Row, Done, Busy, Error };

class SqliteStatement {
public:
    // Prepares the text on the database; check isPrepared(). The database must outlive the statement.
    SqliteStatement(SqliteDatabase& database, const char* sql);
    SqliteStatement(SqliteStatement&&) noexcept = default;
    SqliteStatement& operator=(SqliteStatement&&) noexcept = default;
    ~SqliteStatement() noexcept = default;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    [[nodiscard]] bool isPrepared() const { return handle_ != nullptr; }
    // Parameter indexes start at 1, column indexes at 0.
    [[nodiscard]] bool bindInt(int index, std::int32_t value);
    [[nodiscard]] bool bindInt64(int index, std::int64_t value);
    // The value is bound as a zero-terminated text that SQLite copies, so it ends at its first zero byte.
    [[nodiscard]] bool bindText(int index, const std::string& value);
    [[nodiscard]] StepResult step();
    void reset();
    void clearBindings();
    [[nodiscard]] std::int32_t intColumn(int index) const;
    [[nodiscard]] std::int64_t int64Column(int index) const;
    [[nodiscard]] bool isNullColumn(int index) const;
    // The column's text; the empty text for NULL.
    [[nodiscard]] std::string textColumn(int index) const;

private:
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> handle_;
};

// "BEGIN IMMEDIATE TRANSACTION" on construction (check isActive()); "ROLLBACK" on destruction unless
// commit() succeeded. The database must outlive the transaction; a move hands the duty to roll back on.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& database);
    SqliteTransaction(SqliteTransaction&& other) noexcept;
    // Rolls back this transaction when still active, then takes the other's.
    SqliteTransaction& operator=(SqliteTransaction&& other) noexcept;
    ~SqliteTransaction() noexcept;
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    [[nodiscard]] bool isActive() const { return active_; }
    // "COMMIT"; true when it succeeded. A failed commit leaves the transaction to be rolled back.
    [[nodiscard]] bool commit();
    // "ROLLBACK" now; the transaction is over either way.
    void rollback() noexcept;

private:
    SqliteDatabase* database_;
    bool active_{false};
};

} // namespace zorviftp::storage::detail
