// SQLite connection, statement and transaction owners of the site store.
#include "storage/sqlite_handles.h"

#include <sqlite3.h>

#include <utility>

namespace zorviftp::storage::detail {

// unique_ptr calls this only with a handle that is not null. sqlite3_close refuses with
// SQLITE_BUSY while a prepared statement is unfinalised and leaves the connection open, so
// statements must be destroyed first; the result is not looked at.
void CloseDatabase::operator()(sqlite3* handle) const noexcept {
    sqlite3_close(handle);
}

void FinalizeStatement::operator()(sqlite3_stmt* handle) const noexcept {
    sqlite3_finalize(handle);
}

// handle_ is set only at the very end, so a failed open leaves it null and the other methods
// answer with their fallback values.
SqliteDatabase::SqliteDatabase(const std::string& path) {
    sqlite3* opened = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK || opened == nullptr) {
        // A handle comes back even for most failures and has to be closed all the same.
        sqlite3_close(opened);
        return;
    }
    // Set before the handle is stored, so the wait applies to the first statement run through this
    // owner as well.
    sqlite3_busy_timeout(opened, kBusyTimeoutMs);
    handle_.reset(opened);
}

// No error string is requested from sqlite3_exec, so there is none to free; the message stays on
// the connection for lastError().
bool SqliteDatabase::execute(const char* sql) {
    return handle_ != nullptr && sqlite3_exec(handle_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string SqliteDatabase::lastError() const {
    return handle_ != nullptr ? std::string(sqlite3_errmsg(handle_.get())) : std::string("database not open");
}

bool SqliteDatabase::lastErrorWasBusy() const {
    if (handle_ == nullptr) {
        return false;
    }
    // The low byte is the primary result code; extended codes add detail above it.
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY. The code is that of the
    // latest call on this connection, so ask before making another one.
    const int primary = sqlite3_errcode(handle_.get()) & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

int SqliteDatabase::changes() const {
    return handle_ != nullptr ? sqlite3_changes(handle_.get()) : 0;
}

SqliteStatement::SqliteStatement(SqliteDatabase& database, const char* sql) {
    if (!database.isOpen()) {
        return;
    }
    sqlite3_stmt* prepared = nullptr;
    // Only the first statement of the text is compiled, as no tail pointer is passed. A text that
    // is empty or just a comment yields SQLITE_OK with a null statement, so isPrepared() is false
    // then too.
    if (sqlite3_prepare_v2(database.handle(), sql, -1, &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return;
    }
    handle_.reset(prepared);
}

// Fails for an index outside the statement's parameters, and also after step() until reset() has
// been called.
bool SqliteStatement::bindInt(int index, std::int32_t value) {
    return handle_ != nullptr && sqlite3_bind_int(handle_.get(), index, value) == SQLITE_OK;
}

bool SqliteStatement::bindInt64(int index, std::int64_t value) {
    return handle_ != nullptr && sqlite3_bind_int64(handle_.get(), index, value) == SQLITE_OK;
}

bool SqliteStatement::bindText(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite take its copy during the call, so the caller's string may be
    // changed or destroyed before step().
    return handle_ != nullptr &&
           sqlite3_bind_text(handle_.get(), index, value.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
}

StepResult SqliteStatement::step() {
    if (handle_ == nullptr) {
        return StepResult::Error;
    }
    // The mask folds extended codes into their primary code; SQLITE_ROW (100) and SQLITE_DONE
    // (101) fit in the low byte and pass unchanged.
    switch (sqlite3_step(handle_.get()) & 0xff) {
    case SQLITE_ROW:
        return StepResult::Row;
    case SQLITE_DONE:
        return StepResult::Done;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StepResult::Busy;
    default:
        return StepResult::Error;
    }
}

void SqliteStatement::reset() {
    if (handle_ != nullptr) {
        // Bound values survive a reset, so a reused statement keeps any parameter that is not
        // bound again. The result only repeats the last step's error, so it is dropped.
        sqlite3_reset(handle_.get());
    }
}

void SqliteStatement::clearBindings() {
    if (handle_ != nullptr) {
        // Sets every parameter back to NULL.
        sqlite3_clear_bindings(handle_.get());
    }
}

std::int32_t SqliteStatement::intColumn(int index) const {
    // NULL also reads as 0, so use isNullColumn() where the difference matters. Column values are
    // valid only after step() returned Row.
    return handle_ != nullptr ? sqlite3_column_int(handle_.get(), index) : 0;
}

std::int64_t SqliteStatement::int64Column(int index) const {
    return handle_ != nullptr ? sqlite3_column_int64(handle_.get(), index) : 0;
}

bool SqliteStatement::isNullColumn(int index) const {
    // Ask this before reading the column as another type: after a conversion SQLite leaves the
    // reported type undefined.
    return handle_ == nullptr || sqlite3_column_type(handle_.get(), index) == SQLITE_NULL;
}

std::string SqliteStatement::textColumn(int index) const {
    if (handle_ == nullptr) {
        return {};
    }
    const unsigned char* text = sqlite3_column_text(handle_.get(), index);
    if (text == nullptr) {
        return {};
    }
    // The length is fetched after the text, so it counts the bytes of the UTF-8 form, and zero
    // bytes inside the value are kept. The copy is needed because SQLite's buffer lasts only until
    // the next step, reset or finalise.
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(handle_.get(), index)));
}

// IMMEDIATE takes the write lock here, so a competing writer shows up now and not halfway through
// the changes. If a transaction is already open, BEGIN fails and active_ stays false, so this
// object will not roll back the outer one.
SqliteTransaction::SqliteTransaction(SqliteDatabase& database)
    : database_(&database), active_(database.execute("BEGIN IMMEDIATE TRANSACTION")) {}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : database_(other.database_), active_(std::exchange(other.active_, false)) {}

SqliteTransaction& SqliteTransaction::operator=(SqliteTransaction&& other) noexcept {
    if (this != &other) {
        // Must run before database_ changes, since the old transaction belongs to the old
        // connection. The self-assignment check keeps this from ending the very transaction being
        // kept.
        rollback();
        database_ = other.database_;
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

SqliteTransaction::~SqliteTransaction() noexcept {
    rollback();
}

void SqliteTransaction::rollback() noexcept {
    // The flag is cleared before the statement runs, so a second call or the destructor does not
    // send ROLLBACK again.
    if (std::exchange(active_, false)) {
        // Nothing to do about a failed roll-back: SQLite undoes an unfinished transaction when the
        // connection closes.
        (void)database_->execute("ROLLBACK");
    }
}

bool SqliteTransaction::commit() {
    // active_ stays true when COMMIT fails, for instance because of a lock, so the caller may try
    // again or let the destructor roll back. A second commit after a successful one returns false.
    if (!active_ || !database_->execute("COMMIT")) {
        return false;
    }
    active_ = false;
    return true;
}

} // namespace zorviftp::storage::detail
