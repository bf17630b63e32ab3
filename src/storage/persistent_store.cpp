// The SQLite site store: schema, load and save of a Snapshot (one immediate transaction per save), and the
// hand-over from an older plain-text snapshot at the same path.
#include "storage/persistent_store.h"

#include "logging/logger.h"
#include "storage/legacy_snapshot.h"
#include "storage/sqlite_handles.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace zorviftp::storage {

namespace {

namespace fs = std::filesystem;
using detail::SqliteDatabase;
using detail::SqliteStatement;
using detail::SqliteTransaction;
using detail::StepResult;

constexpr const char* kJournalModeSql = "PRAGMA journal_mode=WAL";
constexpr const char* kSynchronousSql = "PRAGMA synchronous=NORMAL";
// Rows written over are zeroed on disk, not left in free space: older databases held passwords in
// secret_ref, and those must be gone once the rows are rewritten (not every SQLite build does this).
constexpr const char* kSecureDeleteSql = "PRAGMA secure_delete=ON";
// Adjacent literals: the statements are one line each, split only to fit the source width.
constexpr const char* kCreateSettingsSql =
    "CREATE TABLE IF NOT EXISTS app_settings (id INTEGER PRIMARY KEY CHECK (id = 1),version INTEGER NOT NULL,"
    "auto_reconnect INTEGER NOT NULL,concurrent_transfers INTEGER NOT NULL,retry_limit INTEGER NOT NULL,"
    "use_dark_theme INTEGER NOT NULL,default_protocol TEXT NOT NULL,operation_timeout_ms INTEGER NOT NULL,"
    "log_level INTEGER NOT NULL,ui_layout_json TEXT NOT NULL)";
constexpr const char* kCreateSitesSql =
    "CREATE TABLE IF NOT EXISTS site_profiles (id INTEGER PRIMARY KEY,name TEXT NOT NULL,protocol TEXT NOT "
    "NULL,"
    "host TEXT NOT NULL,port INTEGER NOT NULL,user TEXT NOT NULL,secret_ref TEXT NOT NULL,"
    "local_root TEXT NOT NULL,remote_root TEXT NOT NULL,status INTEGER NOT NULL,profile_group TEXT NOT NULL,"
    "favorite INTEGER NOT NULL,quick_connect INTEGER NOT NULL,auto_connect INTEGER NOT NULL,"
    "transfer_mode TEXT NOT NULL,connect_timeout_ms INTEGER NOT NULL,transfer_timeout_ms INTEGER NOT NULL,"
    "use_encryption INTEGER NOT NULL)";
constexpr const char* kReadSettingsSql =
    "SELECT version, auto_reconnect, concurrent_transfers, retry_limit, use_dark_theme, default_protocol, "
    "operation_timeout_ms, log_level, ui_layout_json FROM app_settings WHERE id = 1";
constexpr const char* kReadSitesSql =
    "SELECT id, name, protocol, host, port, user, secret_ref, local_root, remote_root, status, "
    "profile_group, "
    "favorite, quick_connect, auto_connect, transfer_mode, connect_timeout_ms, transfer_timeout_ms, "
    "use_encryption FROM site_profiles ORDER BY id ASC";
constexpr const char* kClearSettingsSql = "DELETE FROM app_settings";
constexpr const char* kClearSitesSql = "DELETE FROM site_profiles";
constexpr const char* kWriteSettingsSql = "INSERT INTO app_settings (id, version, auto_reconnect, "
                                          "concurrent_transfers, retry_limit, use_dark_theme, "
                                          "default_protocol, operation_timeout_ms, log_level, "
                                          "ui_layout_json) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kWriteSiteSql =
    "INSERT INTO site_profiles (id, name, protocol, host, port, user, secret_ref, local_root, remote_root, "
    "status, profile_group, favorite, quick_connect, auto_connect, transfer_mode, connect_timeout_ms, "
    "transfer_timeout_ms, use_encryption) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Where an older text snapshot waits while the database that replaces it is written.
constexpr const char* kLegacyAsideSuffix = ".legacy";
// Side files SQLite may leave beside a database it created.
constexpr std::array<const char*, 3> kDatabaseSideSuffixes{"-wal", "-shm", "-journal"};

bool fileLooksLikeSqliteDatabase(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::array<char, 16> header{};
    in.read(header.data(), static_cast<std::streamsize>(header.size()));
    static constexpr std::string_view kMagic = "SQLite format 3";
    return std::string_view(header.data(), kMagic.size()) == kMagic;
}

enum class FileKind { Absent, Database, Legacy, Unreadable };

// A file that exists but cannot be read is neither a database nor a legacy snapshot: treating it as legacy
// would let a save throw it away.
FileKind classifyFile(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        return FileKind::Absent;
    }
    if (error || status.type() != fs::file_type::regular || !std::ifstream(path, std::ios::binary)) {
        return FileKind::Unreadable;
    }
    return fileLooksLikeSqliteDatabase(path) ? FileKind::Database : FileKind::Legacy;
}

void removeDatabaseFiles(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
    for (const char* suffix : kDatabaseSideSuffixes) {
        fs::remove(path + suffix, ignored);
    }
}

bool createParentFolder(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    if (parent.empty()) {
        return true;
    }
    std::error_code error;
    fs::create_directories(parent, error);
    return !error;
}

class SQLiteStore final : public IPersistentStore {
public:
    explicit SQLiteStore(std::string path) : path_(std::move(path)) {}

    [[nodiscard]] std::optional<Snapshot> load() override;
    [[nodiscard]] bool save(const Snapshot& snapshot) override;
    [[nodiscard]] std::int32_t schemaVersion() const override { return kCurrentSnapshotVersion; }

    [[nodiscard]] static bool ensureSchema(SqliteDatabase& database);
    [[nodiscard]] static bool executeSql(SqliteDatabase& database, const char* sql);
    [[nodiscard]] static std::string textColumn(const SqliteStatement& statement, int index);
    [[nodiscard]] static TransferMode transferModeFromString(const std::string& text);

private:
    [[nodiscard]] bool writeDatabase(const Snapshot& snapshot);
    [[nodiscard]] bool replaceLegacyFile(const Snapshot& snapshot);
    [[nodiscard]] bool finishLegacyReplacement(const Snapshot& snapshot);
    [[nodiscard]] std::string legacyAsidePath() const { return path_ + kLegacyAsideSuffix; }
    static void readSettings(SqliteDatabase& database, Snapshot& snapshot);
    [[nodiscard]] static bool readSites(SqliteDatabase& database, std::vector<SiteProfile>& sites);
    [[nodiscard]] static bool writeSettings(SqliteDatabase& database, const Snapshot& snapshot);
    [[nodiscard]] static bool writeSites(SqliteDatabase& database, const std::vector<SiteProfile>& sites);
    [[nodiscard]] static bool bindSite(SqliteStatement& statement, const SiteProfile& site);

    std::string path_;
};

bool SQLiteStore::ensureSchema(SqliteDatabase& database) {
    return executeSql(database, kSecureDeleteSql) && executeSql(database, kJournalModeSql) &&
           executeSql(database, kSynchronousSql) && executeSql(database, kCreateSettingsSql) &&
           executeSql(database, kCreateSitesSql);
}

bool SQLiteStore::executeSql(SqliteDatabase& database, const char* sql) {
    return database.execute(sql);
}

std::string SQLiteStore::textColumn(const SqliteStatement& statement, int index) {
    return statement.textColumn(index);
}

TransferMode SQLiteStore::transferModeFromString(const std::string& text) {
    return detail::transferModeFromString(text);
}

std::optional<Snapshot> SQLiteStore::load() {
    switch (classifyFile(path_)) {
    case FileKind::Absent:
        // A text snapshot left aside by an interrupted replacement still holds the saved connections.
        if (classifyFile(legacyAsidePath()) == FileKind::Legacy) {
            return detail::loadLegacySnapshotFromPath(legacyAsidePath());
        }
        return std::nullopt;
    case FileKind::Unreadable:
        return std::nullopt;
    case FileKind::Legacy:
        return detail::loadLegacySnapshotFromPath(path_);
    case FileKind::Database:
        break;
    }
    SqliteDatabase database(path_);
    if (!database.isOpen()) {
        return std::nullopt;
    }
    Snapshot snapshot = detail::applyDefaults(AppSettings{});
    if (!ensureSchema(database)) {
        return std::nullopt;
    }
    readSettings(database, snapshot);
    if (!readSites(database, snapshot.sites)) {
        return std::nullopt;
    }
    return detail::normalizeSnapshot(std::move(snapshot));
}

// A missing or unreadable settings row leaves the defaults in place.
void SQLiteStore::readSettings(SqliteDatabase& database, Snapshot& snapshot) {
    SqliteStatement statement(database, kReadSettingsSql);
    if (!statement.isPrepared() || statement.step() != StepResult::Row) {
        return;
    }
    AppSettings& settings = snapshot.settings;
    snapshot.version = statement.intColumn(0);
    settings.autoReconnect = statement.intColumn(1) != 0;
    settings.concurrentTransfers = statement.intColumn(2);
    settings.retryLimit = statement.intColumn(3);
    settings.useDarkTheme = statement.intColumn(4) != 0;
    settings.defaultProtocol = statement.isNullColumn(5) ? std::string("sftp") : textColumn(statement, 5);
    settings.operationTimeoutMs = statement.intColumn(6);
    settings.logLevel = statement.intColumn(7);
    settings.uiLayoutJson = statement.isNullColumn(8) ? std::string("{}") : textColumn(statement, 8);
}

// False only when the sites cannot be queried at all; a failing row ends the list early.
bool SQLiteStore::readSites(SqliteDatabase& database, std::vector<SiteProfile>& sites) {
    SqliteStatement statement(database, kReadSitesSql);
    if (!statement.isPrepared()) {
        return false;
    }
    while (statement.step() == StepResult::Row) {
        SiteProfile site;
        site.id = statement.intColumn(0);
        site.name = textColumn(statement, 1);
        site.protocol = textColumn(statement, 2);
        site.host = textColumn(statement, 3);
        site.port = statement.intColumn(4);
        site.user = textColumn(statement, 5);
        site.secretRef = textColumn(statement, 6);
        site.localRoot = textColumn(statement, 7);
        site.remoteRoot = textColumn(statement, 8);
        site.status = statement.intColumn(9);
        site.profileGroup = textColumn(statement, 10);
        site.favorite = statement.intColumn(11) != 0;
        site.quickConnect = statement.intColumn(12) != 0;
        site.autoConnect = statement.intColumn(13) != 0;
        site.transferMode = transferModeFromString(textColumn(statement, 14));
        site.connectTimeoutMs = statement.intColumn(15);
        site.transferTimeoutMs = statement.intColumn(16);
        site.useEncryption = statement.intColumn(17) != 0;
        detail::normalizeSiteProfile(site);
        sites.push_back(std::move(site));
    }
    return true;
}

bool SQLiteStore::save(const Snapshot& snapshot) {
    switch (classifyFile(path_)) {
    case FileKind::Unreadable:
        return false;
    case FileKind::Legacy:
        return replaceLegacyFile(snapshot);
    case FileKind::Absent:
        if (classifyFile(legacyAsidePath()) == FileKind::Legacy) {
            return finishLegacyReplacement(snapshot);
        }
        break;
    case FileKind::Database:
        break;
    }
    return writeDatabase(snapshot);
}

// The text snapshot is moved aside, not deleted, until the database that replaces it is committed; a failed
// save puts it back so that no saved connection is lost.
bool SQLiteStore::replaceLegacyFile(const Snapshot& snapshot) {
    std::error_code error;
    fs::rename(path_, legacyAsidePath(), error);
    if (error) {
        return false;
    }
    if (finishLegacyReplacement(snapshot)) {
        return true;
    }
    fs::rename(legacyAsidePath(), path_, error);
    if (error) {
        // load still finds them there while no database exists.
        logging::Logger::global().error("Saved connections remain in " + legacyAsidePath());
    }
    return false;
}

// Writes the database while the text snapshot waits aside, and removes the text once the database is
// committed (it may hold passwords of older versions in the clear).
bool SQLiteStore::finishLegacyReplacement(const Snapshot& snapshot) {
    if (!writeDatabase(snapshot)) {
        removeDatabaseFiles(path_);
        return false;
    }
    std::error_code error;
    fs::remove(legacyAsidePath(), error);
    if (error) {
        logging::Logger::global().warning("Imported site file could not be removed: " + legacyAsidePath());
    }
    return true;
}

bool SQLiteStore::writeDatabase(const Snapshot& snapshot) {
    if (!createParentFolder(path_)) {
        return false;
    }
    SqliteDatabase database(path_);
    if (!database.isOpen()) {
        return false;
    }
    const Snapshot normalized = detail::normalizeSnapshot(snapshot);
    const auto fail = [&database](const char* step) {
        logging::Logger::global().warning(std::string("Site database save failed (") + step +
                                          "): " + database.lastError());
        return false;
    };
    if (!ensureSchema(database)) {
        return fail("schema");
    }
    // Takes the write lock now: another writer makes the save fail here instead of interleaving.
    SqliteTransaction transaction(database);
    if (!transaction.isActive()) {
        return fail("begin");
    }
    if (!executeSql(database, kClearSettingsSql) || !executeSql(database, kClearSitesSql)) {
        return fail("clear");
    }
    if (!writeSettings(database, normalized) || !writeSites(database, normalized.sites)) {
        return fail("insert");
    }
    if (!transaction.commit()) {
        return fail("commit");
    }
    return true;
}

bool SQLiteStore::writeSettings(SqliteDatabase& database, const Snapshot& snapshot) {
    SqliteStatement statement(database, kWriteSettingsSql);
    const AppSettings& settings = snapshot.settings;
    const bool bound =
        statement.bindInt(1, snapshot.version) && statement.bindInt(2, settings.autoReconnect ? 1 : 0) &&
        statement.bindInt(3, settings.concurrentTransfers) && statement.bindInt(4, settings.retryLimit) &&
        statement.bindInt(5, settings.useDarkTheme ? 1 : 0) &&
        statement.bindText(6, settings.defaultProtocol) &&
        statement.bindInt(7, settings.operationTimeoutMs) && statement.bindInt(8, settings.logLevel) &&
        statement.bindText(9, settings.uiLayoutJson);
    return bound && statement.step() == StepResult::Done;
}

bool SQLiteStore::writeSites(SqliteDatabase& database, const std::vector<SiteProfile>& sites) {
    SqliteStatement statement(database, kWriteSiteSql);
    if (!statement.isPrepared()) {
        return false;
    }
    for (const SiteProfile& site : sites) {
        statement.reset();
        statement.clearBindings();
        if (!bindSite(statement, site) || statement.step() != StepResult::Done) {
            return false;
        }
    }
    return true;
}

bool SQLiteStore::bindSite(SqliteStatement& statement, const SiteProfile& site) {
    return statement.bindInt(1, site.id) && statement.bindText(2, site.name) &&
           statement.bindText(3, site.protocol) && statement.bindText(4, site.host) &&
           statement.bindInt(5, site.port) && statement.bindText(6, site.user) &&
           statement.bindText(7, site.secretRef) && statement.bindText(8, site.localRoot) &&
           statement.bindText(9, site.remoteRoot) && statement.bindInt(10, site.status) &&
           statement.bindText(11, site.profileGroup) && statement.bindInt(12, site.favorite ? 1 : 0) &&
           statement.bindInt(13, site.quickConnect ? 1 : 0) &&
           statement.bindInt(14, site.autoConnect ? 1 : 0) &&
           statement.bindText(15, detail::transferModeToString(site.transferMode)) &&
           statement.bindInt(16, site.connectTimeoutMs) && statement.bindInt(17, site.transferTimeoutMs) &&
           statement.bindInt(18, site.useEncryption ? 1 : 0);
}

} // namespace

std::unique_ptr<IPersistentStore> createFileStore(const std::string& path) {
    return std::make_unique<SQLiteStore>(path);
}

} // namespace zorviftp::storage
