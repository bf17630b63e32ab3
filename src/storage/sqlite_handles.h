// Owners of the SQLite handles used by the site store: a database connection, a prepared statement that
// finalises itself, and an immediate transaction that rolls back unless committed. Internal to storage;
// the SQLite header stays in the source file.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace zorviftp::storage::detail {

// How long a statement waits for another connection's lock before it fails with "busy". Several copies of
// the program may save at the same moment; each holds the lock for a few milliseconds, so a queue of them
// clears well within this. The store runs on the main thread: the window waits at most this long.
inline constexpr int kBusyTimeoutMs = 5000;

class SqliteDatabase {
public:
    // Opens (creating when missing) the database at the path; check isOpen().
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase() noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    [[nodiscard]] bool isOpen() const { return handle_ != nullptr; }
    [[nodiscard]] sqlite3* handle() const { return handle_; }
    // Runs one statement text, reading no rows; false on any error or without an open database.
    [[nodiscard]] bool execute(const char* sql);
    [[nodiscard]] std::string lastError() const;
    // The last failure was another connection's lock (busy or locked), not a fault of the file.
    [[nodiscard]] bool lastErrorWasBusy() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    [[nodiscard]] int changes() const;

private:
    sqlite3* handle_{nullptr};
};

// Busy: another connection holds a lock the statement needs; Error: anything else that went wrong.
enum class StepResult { Row, Done, Busy, Error };

class SqliteStatement {
public:
    // Prepares the text on the database; check isPrepared().
    SqliteStatement(SqliteDatabase& database, const char* sql);
    ~SqliteStatement() noexcept;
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
    sqlite3_stmt* handle_{nullptr};
};

// "BEGIN IMMEDIATE TRANSACTION" on construction (check isActive()); "ROLLBACK" on destruction unless
// commit() succeeded.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& database);
    ~SqliteTransaction() noexcept;
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    [[nodiscard]] bool isActive() const { return active_; }
    // "COMMIT"; true when it succeeded. A failed commit leaves the transaction to be rolled back.
    [[nodiscard]] bool commit();

private:
    SqliteDatabase& database_;
    bool active_{false};
};

} // namespace zorviftp::storage::detail
