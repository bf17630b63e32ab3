// The SQLite site store: schema, a load that is whole or an error, saves that write only what changed
// (one immediate transaction each, on top of what other programs wrote meanwhile), the hand-over from an
// older plain-text snapshot at the same path, and setting an unreadable file aside.
#include "storage/persistent_store.h"

#include "logging/logger.h"
#include "storage/legacy_snapshot.h"
#include "storage/sqlite_handles.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <variant>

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
    "use_encryption INTEGER NOT NULL,key_file TEXT NOT NULL DEFAULT '',"
    "key_secret_ref TEXT NOT NULL DEFAULT '')";
// Columns later versions added to site_profiles, each with the clause that adds it to an older database.
// Every one has a default, so that an older program that inserts rows without it keeps working.
struct AddedSiteColumn {
    const char* name;
    const char* addSql;
};
constexpr std::array<AddedSiteColumn, 2> kAddedSiteColumns{{
    {"key_file", "ALTER TABLE site_profiles ADD COLUMN key_file TEXT NOT NULL DEFAULT ''"},
    {"key_secret_ref", "ALTER TABLE site_profiles ADD COLUMN key_secret_ref TEXT NOT NULL DEFAULT ''"},
}};
// The bookmarked remote folders of each site, in order. A database from before bookmarks lacks the table
// until its next save; loading reads no bookmarks from it.
constexpr const char* kCreateBookmarksSql =
    "CREATE TABLE IF NOT EXISTS site_bookmarks (site_id INTEGER NOT NULL,path TEXT NOT NULL,"
    "position INTEGER NOT NULL,PRIMARY KEY (site_id, position))";
constexpr const char* kBookmarksTableExistsSql =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'site_bookmarks'";
constexpr const char* kReadBookmarksSql =
    "SELECT site_id, path FROM site_bookmarks ORDER BY site_id ASC, position ASC";
constexpr const char* kDeleteBookmarksSql = "DELETE FROM site_bookmarks WHERE site_id = ?";
constexpr const char* kWriteBookmarkSql =
    "INSERT INTO site_bookmarks (site_id, path, position) VALUES (?, ?, ?)";
constexpr const char* kSiteNamedExistsSql = "SELECT 1 FROM site_profiles WHERE id = ? AND name = ?";
constexpr const char* kSiteTableColumnsSql = "SELECT name FROM pragma_table_info('site_profiles')";
constexpr const char* kReadSettingsSql =
    "SELECT version, auto_reconnect, concurrent_transfers, retry_limit, use_dark_theme, default_protocol, "
    "operation_timeout_ms, log_level, ui_layout_json FROM app_settings WHERE id = 1";
// The added columns come last; a database without them (loading writes nothing) reads '' in their place.
constexpr const char* kReadSitesSqlStart =
    "SELECT id, name, protocol, host, port, user, secret_ref, local_root, remote_root, status, "
    "profile_group, "
    "favorite, quick_connect, auto_connect, transfer_mode, connect_timeout_ms, transfer_timeout_ms, "
    "use_encryption";
constexpr const char* kReadSitesSqlEnd = " FROM site_profiles ORDER BY id ASC";
constexpr const char* kClearSettingsSql = "DELETE FROM app_settings";
constexpr const char* kQuickCheckSql = "PRAGMA quick_check";
constexpr const char* kDeleteSiteSql = "DELETE FROM site_profiles WHERE id = ?";
constexpr const char* kSiteExistsSql = "SELECT 1 FROM site_profiles WHERE id = ?";
constexpr const char* kNextFreeIdSql = "SELECT COALESCE(MAX(id), 0) + 1 FROM site_profiles";
constexpr const char* kWriteSettingsSql = "INSERT INTO app_settings (id, version, auto_reconnect, "
                                          "concurrent_transfers, retry_limit, use_dark_theme, "
                                          "default_protocol, operation_timeout_ms, log_level, "
                                          "ui_layout_json) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// The settings row of a new database, when this program has no settings of its own to write.
constexpr const char* kWriteMissingSettingsSql = "INSERT OR IGNORE INTO app_settings (id, version, "
                                                 "auto_reconnect, concurrent_transfers, retry_limit, "
                                                 "use_dark_theme, default_protocol, operation_timeout_ms, "
                                                 "log_level, ui_layout_json) VALUES (1, ?, ?, ?, ?, ?, ?, ?, "
                                                 "?, ?)";
constexpr const char* kWriteSiteSql =
    "INSERT INTO site_profiles (id, name, protocol, host, port, user, secret_ref, local_root, remote_root, "
    "status, profile_group, favorite, quick_connect, auto_connect, transfer_mode, connect_timeout_ms, "
    "transfer_timeout_ms, use_encryption, key_file, key_secret_ref) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Where an older text snapshot waits while the database that replaces it is written.
constexpr const char* kLegacyAsideSuffix = ".legacy";
// What a copy of an unreadable file is called: the path, this and a time stamp.
constexpr const char* kUnreadableAsideInfix = ".unreadable-";
// Side files SQLite may leave beside a database it created.
constexpr std::array<const char*, 3> kDatabaseSideSuffixes{"-wal", "-shm", "-journal"};
// The side files that hold rows not yet in the database itself (the shared-memory index is rebuilt).
constexpr std::array<const char*, 2> kDatabaseJournalSuffixes{"-wal", "-journal"};
// How much of a file is searched for a zero byte, which no text snapshot holds.
constexpr std::size_t kTextProbeBytes = 64 * 1024;

// The site columns after id, in table order; siteColumnValues gives their values in the same order.
constexpr std::array<const char*, 19> kSiteColumns{"name",
                                                   "protocol",
                                                   "host",
                                                   "port",
                                                   "user",
                                                   "secret_ref",
                                                   "local_root",
                                                   "remote_root",
                                                   "status",
                                                   "profile_group",
                                                   "favorite",
                                                   "quick_connect",
                                                   "auto_connect",
                                                   "transfer_mode",
                                                   "connect_timeout_ms",
                                                   "transfer_timeout_ms",
                                                   "use_encryption",
                                                   "key_file",
                                                   "key_secret_ref"};
using ColumnValue = std::variant<std::int64_t, std::string>;
using SiteColumnValues = std::array<ColumnValue, kSiteColumns.size()>;

SiteColumnValues siteColumnValues(const SiteProfile& site) {
    const auto flag = [](bool value) { return ColumnValue(std::int64_t{value ? 1 : 0}); };
    const auto number = [](std::int32_t value) { return ColumnValue(std::int64_t{value}); };
    return {site.name,
            site.protocol,
            site.host,
            number(site.port),
            site.user,
            site.secretRef,
            site.localRoot,
            site.remoteRoot,
            number(site.status),
            site.profileGroup,
            flag(site.favorite),
            flag(site.quickConnect),
            flag(site.autoConnect),
            detail::transferModeToString(site.transferMode),
            number(site.connectTimeoutMs),
            number(site.transferTimeoutMs),
            flag(site.useEncryption),
            site.keyFile,
            site.keySecretRef};
}

bool bindValue(SqliteStatement& statement, int index, const ColumnValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return statement.bindInt64(index, *number);
    }
    return statement.bindText(index, std::get<std::string>(value));
}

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

// A text snapshot never holds a zero byte; every database does (a database whose header was damaged
// included), so such a file is not handed to the text reader, whose failure would look like "no sites".
bool fileHoldsZeroByte(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string probe(kTextProbeBytes, '\1');
    in.read(probe.data(), static_cast<std::streamsize>(probe.size()));
    probe.resize(static_cast<std::size_t>(in.gcount()));
    return probe.find('\0') != std::string::npos;
}

enum class FileKind { Absent, Empty, Database, TextSnapshot, Unreadable };

FileKind classifyFile(const std::string& path, std::string* reason = nullptr) {
    const auto unreadable = [reason](const char* why) {
        if (reason != nullptr) {
            *reason = why;
        }
        return FileKind::Unreadable;
    };
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        return FileKind::Absent;
    }
    if (error || status.type() != fs::file_type::regular) {
        return unreadable("not a regular file");
    }
    if (!std::ifstream(path, std::ios::binary)) {
        return unreadable("the file cannot be opened for reading");
    }
    if (fs::file_size(path, error) == 0 && !error) {
        return FileKind::Empty; // SQLite takes an empty file for a new database: nothing can be lost
    }
    if (fileLooksLikeSqliteDatabase(path)) {
        return FileKind::Database;
    }
    if (fileHoldsZeroByte(path)) {
        return unreadable("neither an SQLite database nor a text snapshot (its header is damaged?)");
    }
    return FileKind::TextSnapshot;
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

bool hasRepeatedIds(const std::vector<SiteProfile>& sites) {
    std::unordered_set<std::int32_t> seen;
    for (const SiteProfile& site : sites) {
        if (!seen.insert(site.id).second) {
            return true;
        }
    }
    return false;
}

// Why a read stopped, as the load reports it.
enum class ReadOutcome { Done, Busy, Damaged };

ReadOutcome outcomeOf(StepResult step) {
    return step == StepResult::Busy ? ReadOutcome::Busy : ReadOutcome::Damaged;
}

class SQLiteStore final : public IPersistentStore {
public:
    explicit SQLiteStore(std::string path) : path_(std::move(path)) {}

    [[nodiscard]] std::optional<Snapshot> load() override;
    [[nodiscard]] LoadReport lastLoadReport() const override { return report_; }
    [[nodiscard]] bool saveChanges(const Snapshot& before, const Snapshot& after,
                                   RenumberedSites* renumbered) override;
    [[nodiscard]] bool save(const Snapshot& snapshot) override;
    [[nodiscard]] SetAsideResult setAsideUnreadableFile(const std::string& stamp) override;
    [[nodiscard]] const std::string& path() const override { return path_; }
    [[nodiscard]] std::int32_t schemaVersion() const override { return kCurrentSnapshotVersion; }

    [[nodiscard]] static bool ensureSchema(SqliteDatabase& database);
    // Adds the columns of kAddedSiteColumns an older database lacks.
    [[nodiscard]] static bool addMissingSiteColumns(SqliteDatabase& database);
    // The site table's column names; nothing when they cannot be read.
    [[nodiscard]] static std::optional<std::unordered_set<std::string>>
    siteTableColumns(SqliteDatabase& database);
    [[nodiscard]] static bool executeSql(SqliteDatabase& database, const char* sql);
    [[nodiscard]] static std::string textColumn(const SqliteStatement& statement, int index);
    [[nodiscard]] static TransferMode transferModeFromString(const std::string& text);

private:
    [[nodiscard]] std::optional<Snapshot> loadFile();
    [[nodiscard]] std::optional<Snapshot> loadDatabase();
    [[nodiscard]] std::optional<Snapshot> loadTextSnapshot(const std::string& path);
    [[nodiscard]] bool writeDatabase(const Snapshot* before, Snapshot& after, RenumberedSites& renumbered);
    [[nodiscard]] bool replaceLegacyFile(Snapshot& snapshot);
    [[nodiscard]] bool finishLegacyReplacement(Snapshot& snapshot);
    [[nodiscard]] std::string legacyAsidePath() const { return path_ + kLegacyAsideSuffix; }
    [[nodiscard]] std::string freeUnreadableAsidePath(const std::string& stamp) const;
    void reportProblem(LoadStatus status, const std::string& reason);
    // A full quick check: a damaged page shows here even when the rows read happen to avoid it.
    [[nodiscard]] static ReadOutcome checkIntegrity(SqliteDatabase& database, std::string& problem);
    [[nodiscard]] static ReadOutcome readSettings(SqliteDatabase& database, Snapshot& snapshot);
    [[nodiscard]] static ReadOutcome readSites(SqliteDatabase& database, std::vector<SiteProfile>& sites);
    [[nodiscard]] static bool writeSettings(SqliteDatabase& database, const Snapshot* before,
                                            const Snapshot& after);
    [[nodiscard]] static bool writeSiteChanges(SqliteDatabase& database,
                                               const std::vector<SiteProfile>& before,
                                               std::vector<SiteProfile>& after, RenumberedSites& renumbered);
    [[nodiscard]] static bool insertSite(SqliteDatabase& database, SiteProfile& site,
                                         RenumberedSites& renumbered);
    [[nodiscard]] static bool deleteSite(SqliteDatabase& database, std::int32_t id);
    [[nodiscard]] static bool updateSite(SqliteDatabase& database, const SiteProfile& before,
                                         const SiteProfile& after);
    // Attaches the rows of site_bookmarks (when the table exists) to the sites they belong to.
    [[nodiscard]] static ReadOutcome readBookmarks(SqliteDatabase& database, std::vector<SiteProfile>& sites);
    [[nodiscard]] static bool updateBookmarks(SqliteDatabase& database, const SiteProfile& site);
    // Replaces the site's bookmark rows by its bookmarks.
    [[nodiscard]] static bool writeBookmarks(SqliteDatabase& database, const SiteProfile& site);

    std::string path_;
    LoadReport report_;
    // What this store last loaded or saved: the "before" of save().
    std::optional<Snapshot> base_;
    // Set by a load that found the file unreadable, until the file is set aside: nothing overwrites it.
    bool refuseSaves_{false};
};

bool SQLiteStore::ensureSchema(SqliteDatabase& database) {
    return executeSql(database, kSecureDeleteSql) && executeSql(database, kJournalModeSql) &&
           executeSql(database, kSynchronousSql) && executeSql(database, kCreateSettingsSql) &&
           executeSql(database, kCreateSitesSql) && addMissingSiteColumns(database) &&
           executeSql(database, kCreateBookmarksSql);
}

std::optional<std::unordered_set<std::string>> SQLiteStore::siteTableColumns(SqliteDatabase& database) {
    SqliteStatement statement(database, kSiteTableColumnsSql);
    if (!statement.isPrepared()) {
        return std::nullopt;
    }
    std::unordered_set<std::string> columns;
    StepResult step = StepResult::Done;
    while ((step = statement.step()) == StepResult::Row) {
        columns.insert(statement.textColumn(0));
    }
    if (step != StepResult::Done) {
        return std::nullopt;
    }
    return columns;
}

bool SQLiteStore::addMissingSiteColumns(SqliteDatabase& database) {
    const std::optional<std::unordered_set<std::string>> columns = siteTableColumns(database);
    if (!columns) {
        return false;
    }
    for (const AddedSiteColumn& added : kAddedSiteColumns) {
        if (columns->count(added.name) != 0 || executeSql(database, added.addSql)) {
            continue;
        }
        // Another program may have added it a moment ago.
        const std::optional<std::unordered_set<std::string>> now = siteTableColumns(database);
        if (!now || now->count(added.name) == 0) {
            return false;
        }
    }
    return true;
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

void SQLiteStore::reportProblem(LoadStatus status, const std::string& reason) {
    report_ = {status, reason};
    logging::Logger::global().warning("Site database " + path_ + " could not be read: " + reason);
}

std::optional<Snapshot> SQLiteStore::load() {
    report_ = {};
    std::optional<Snapshot> snapshot = loadFile();
    if (snapshot) {
        report_ = {LoadStatus::Loaded, {}};
    }
    refuseSaves_ = report_.status == LoadStatus::Unreadable;
    base_ = snapshot;
    return snapshot;
}

std::optional<Snapshot> SQLiteStore::loadFile() {
    std::string reason;
    switch (classifyFile(path_, &reason)) {
    case FileKind::Absent:
        // A text snapshot left aside by an interrupted replacement still holds the saved connections.
        if (classifyFile(legacyAsidePath()) == FileKind::TextSnapshot) {
            return loadTextSnapshot(legacyAsidePath());
        }
        return std::nullopt;
    case FileKind::Empty:
        return std::nullopt;
    case FileKind::Unreadable:
        reportProblem(LoadStatus::Unreadable, reason);
        return std::nullopt;
    case FileKind::TextSnapshot:
        return loadTextSnapshot(path_);
    case FileKind::Database:
        break;
    }
    return loadDatabase();
}

std::optional<Snapshot> SQLiteStore::loadTextSnapshot(const std::string& path) {
    std::optional<Snapshot> snapshot = detail::loadLegacySnapshotFromPath(path);
    if (!snapshot) {
        reportProblem(LoadStatus::Unreadable, "neither an SQLite database nor a valid text snapshot");
    }
    return snapshot;
}

std::optional<Snapshot> SQLiteStore::loadDatabase() {
    SqliteDatabase database(path_);
    if (!database.isOpen()) {
        reportProblem(LoadStatus::Unreadable, "the database cannot be opened");
        return std::nullopt;
    }
    const auto fail = [&](ReadOutcome outcome, const std::string& step) {
        reportProblem(outcome == ReadOutcome::Busy ? LoadStatus::Busy : LoadStatus::Unreadable,
                      step + ": " + database.lastError());
        return std::nullopt;
    };
    std::string problem;
    if (const ReadOutcome checked = checkIntegrity(database, problem); checked != ReadOutcome::Done) {
        return fail(checked, "integrity check " + problem);
    }
    // Nothing is written while loading (no schema set-up either), so any site database can be read as it
    // is, another program's included; a database without the tables is not one of ours.
    Snapshot snapshot = detail::applyDefaults(AppSettings{});
    if (const ReadOutcome read = readSettings(database, snapshot); read != ReadOutcome::Done) {
        return fail(read, "settings");
    }
    if (const ReadOutcome read = readSites(database, snapshot.sites); read != ReadOutcome::Done) {
        return fail(read, "sites");
    }
    return detail::normalizeSnapshot(std::move(snapshot));
}

ReadOutcome SQLiteStore::checkIntegrity(SqliteDatabase& database, std::string& problem) {
    SqliteStatement statement(database, kQuickCheckSql);
    if (!statement.isPrepared()) {
        return database.lastErrorWasBusy() ? ReadOutcome::Busy : ReadOutcome::Damaged;
    }
    StepResult step = statement.step();
    if (step == StepResult::Row) {
        problem = textColumn(statement, 0);
        if (problem != "ok") {
            problem = "(" + problem + ")";
            return ReadOutcome::Damaged;
        }
        problem.clear();
        step = statement.step();
    }
    return step == StepResult::Done ? ReadOutcome::Done : outcomeOf(step);
}

// A missing settings row leaves the defaults in place; a failing read is an error.
ReadOutcome SQLiteStore::readSettings(SqliteDatabase& database, Snapshot& snapshot) {
    SqliteStatement statement(database, kReadSettingsSql);
    if (!statement.isPrepared()) {
        return database.lastErrorWasBusy() ? ReadOutcome::Busy : ReadOutcome::Damaged;
    }
    const StepResult step = statement.step();
    if (step == StepResult::Done) {
        return ReadOutcome::Done;
    }
    if (step != StepResult::Row) {
        return outcomeOf(step);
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
    return ReadOutcome::Done;
}

// Every row or an error: a list cut short by a failing step would pass for the whole list.
ReadOutcome SQLiteStore::readSites(SqliteDatabase& database, std::vector<SiteProfile>& sites) {
    const std::optional<std::unordered_set<std::string>> columns = siteTableColumns(database);
    if (!columns) {
        return database.lastErrorWasBusy() ? ReadOutcome::Busy : ReadOutcome::Damaged;
    }
    std::string sql = kReadSitesSqlStart;
    for (const AddedSiteColumn& added : kAddedSiteColumns) {
        sql += columns->count(added.name) != 0 ? std::string(", ") + added.name : std::string(", ''");
    }
    sql += kReadSitesSqlEnd;
    SqliteStatement statement(database, sql.c_str());
    if (!statement.isPrepared()) {
        return database.lastErrorWasBusy() ? ReadOutcome::Busy : ReadOutcome::Damaged;
    }
    StepResult step = StepResult::Done;
    while ((step = statement.step()) == StepResult::Row) {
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
        site.keyFile = textColumn(statement, 18);
        site.keySecretRef = textColumn(statement, 19);
        detail::normalizeSiteProfile(site);
        sites.push_back(std::move(site));
    }
    if (step != StepResult::Done) {
        return outcomeOf(step);
    }
    return readBookmarks(database, sites);
}

ReadOutcome SQLiteStore::readBookmarks(SqliteDatabase& database, std::vector<SiteProfile>& sites) {
    SqliteStatement exists(database, kBookmarksTableExistsSql);
    if (!exists.isPrepared()) {
        return database.lastErrorWasBusy() ? ReadOutcome::Busy : ReadOutcome::Damaged;
    }
    const StepResult found = exists.step();
    if (found == StepResult::Done) {
        return ReadOutcome::Done; // an older database: no site has bookmarks yet
    }
    if (found != StepResult::Row) {
        return outcomeOf(found);
    }
    std::unordered_map<std::int32_t, SiteProfile*> byId;
    for (SiteProfile& site : sites) {
        byId.emplace(site.id, &site);
    }
    SqliteStatement statement(database, kReadBookmarksSql);
    if (!statement.isPrepared()) {
        return database.lastErrorWasBusy() ? ReadOutcome::Busy : ReadOutcome::Damaged;
    }
    StepResult step = StepResult::Done;
    while ((step = statement.step()) == StepResult::Row) {
        // Rows of a site that is gone (deleted by an older program) belong to nobody.
        if (const auto owner = byId.find(statement.intColumn(0)); owner != byId.end()) {
            owner->second->bookmarks.push_back(textColumn(statement, 1));
        }
    }
    return step == StepResult::Done ? ReadOutcome::Done : outcomeOf(step);
}

bool SQLiteStore::writeBookmarks(SqliteDatabase& database, const SiteProfile& site) {
    SqliteStatement clear(database, kDeleteBookmarksSql);
    if (!clear.bindInt(1, site.id) || clear.step() != StepResult::Done) {
        return false;
    }
    for (std::size_t position = 0; position < site.bookmarks.size(); ++position) {
        SqliteStatement statement(database, kWriteBookmarkSql);
        if (!statement.bindInt(1, site.id) || !statement.bindText(2, site.bookmarks[position]) ||
            !statement.bindInt64(3, static_cast<std::int64_t>(position)) ||
            statement.step() != StepResult::Done) {
            return false;
        }
    }
    return true;
}

bool SQLiteStore::save(const Snapshot& snapshot) {
    return saveChanges(base_ ? *base_ : Snapshot{}, snapshot, nullptr);
}

bool SQLiteStore::saveChanges(const Snapshot& before, const Snapshot& after, RenumberedSites* renumbered) {
    if (refuseSaves_) {
        logging::Logger::global().warning("Site database save refused: " + path_ +
                                          " could not be read and has not been set aside");
        return false;
    }
    Snapshot target = detail::normalizeSnapshot(after);
    if (hasRepeatedIds(target.sites)) {
        return false;
    }
    RenumberedSites moved;
    bool saved = false;
    switch (classifyFile(path_)) {
    case FileKind::Unreadable:
        return false;
    case FileKind::TextSnapshot:
        // Only a text snapshot that reads is replaced; anything else is not ours to overwrite.
        if (!detail::loadLegacySnapshotFromPath(path_)) {
            return false;
        }
        saved = replaceLegacyFile(target);
        break;
    case FileKind::Absent:
        saved = classifyFile(legacyAsidePath()) == FileKind::TextSnapshot
                    ? finishLegacyReplacement(target)
                    : writeDatabase(nullptr, target, moved);
        break;
    case FileKind::Empty:
        saved = writeDatabase(nullptr, target, moved);
        break;
    case FileKind::Database: {
        const Snapshot normalizedBefore = detail::normalizeSnapshot(before);
        saved = writeDatabase(&normalizedBefore, target, moved);
        break;
    }
    }
    if (saved) {
        base_ = target; // with the ids as stored
        if (renumbered != nullptr) {
            *renumbered = std::move(moved);
        }
    }
    return saved;
}

// The text snapshot is moved aside, not deleted, until the database that replaces it is committed; a failed
// save puts it back so that no saved connection is lost.
bool SQLiteStore::replaceLegacyFile(Snapshot& snapshot) {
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
bool SQLiteStore::finishLegacyReplacement(Snapshot& snapshot) {
    RenumberedSites none; // a new database holds no ids of others
    if (!writeDatabase(nullptr, snapshot, none)) {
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

// Without `before` (a new database) every site of `after` is added.
bool SQLiteStore::writeDatabase(const Snapshot* before, Snapshot& after, RenumberedSites& renumbered) {
    if (!createParentFolder(path_)) {
        return false;
    }
    SqliteDatabase database(path_);
    if (!database.isOpen()) {
        return false;
    }
    const auto fail = [&database](const std::string& step) {
        logging::Logger::global().warning("Site database save failed (" + step +
                                          "): " + database.lastError());
        return false;
    };
    if (!ensureSchema(database)) {
        return fail("schema");
    }
    // Takes the write lock now (waiting while another program holds it), so the changes go on top of
    // exactly what the file holds when they are written.
    SqliteTransaction transaction(database);
    if (!transaction.isActive()) {
        return fail("begin");
    }
    std::string problem;
    if (checkIntegrity(database, problem) != ReadOutcome::Done) {
        return fail("integrity check " + problem); // a damaged file is not written to
    }
    static const std::vector<SiteProfile> kNoSites;
    if (!writeSettings(database, before, after) ||
        !writeSiteChanges(database, before != nullptr ? before->sites : kNoSites, after.sites, renumbered)) {
        return fail("write");
    }
    if (!transaction.commit()) {
        return fail("commit");
    }
    return true;
}

// The settings row is rewritten only when this program changed the settings; a missing row is created.
bool SQLiteStore::writeSettings(SqliteDatabase& database, const Snapshot* before, const Snapshot& after) {
    const bool changed = before == nullptr || before->settings != after.settings;
    if (changed && !executeSql(database, kClearSettingsSql)) {
        return false;
    }
    SqliteStatement statement(database, changed ? kWriteSettingsSql : kWriteMissingSettingsSql);
    const AppSettings& settings = after.settings;
    const bool bound =
        statement.bindInt(1, after.version) && statement.bindInt(2, settings.autoReconnect ? 1 : 0) &&
        statement.bindInt(3, settings.concurrentTransfers) && statement.bindInt(4, settings.retryLimit) &&
        statement.bindInt(5, settings.useDarkTheme ? 1 : 0) &&
        statement.bindText(6, settings.defaultProtocol) &&
        statement.bindInt(7, settings.operationTimeoutMs) && statement.bindInt(8, settings.logLevel) &&
        statement.bindText(9, settings.uiLayoutJson);
    return bound && statement.step() == StepResult::Done;
}

bool SQLiteStore::writeSiteChanges(SqliteDatabase& database, const std::vector<SiteProfile>& before,
                                   std::vector<SiteProfile>& after, RenumberedSites& renumbered) {
    std::unordered_map<std::int32_t, const SiteProfile*> previous;
    for (const SiteProfile& site : before) {
        previous.emplace(site.id, &site);
    }
    std::unordered_set<std::int32_t> kept;
    for (const SiteProfile& site : after) {
        kept.insert(site.id);
    }
    for (const SiteProfile& site : before) {
        if (kept.count(site.id) == 0 && !deleteSite(database, site.id)) {
            return false;
        }
    }
    for (SiteProfile& site : after) {
        const auto found = previous.find(site.id);
        const bool written = found == previous.end()  ? insertSite(database, site, renumbered)
                             : *found->second == site ? true
                                                      : updateSite(database, *found->second, site);
        if (!written) {
            return false;
        }
    }
    return true;
}

// Ids are given out by each program from what it loaded, so two programs may pick the same one for their
// new sites. Under the write lock the file tells: an id it holds already belongs to another program's site,
// and this site takes the next free id instead of replacing that one.
bool SQLiteStore::insertSite(SqliteDatabase& database, SiteProfile& site, RenumberedSites& renumbered) {
    SqliteStatement taken(database, kSiteExistsSql);
    if (!taken.bindInt(1, site.id)) {
        return false;
    }
    const StepResult existing = taken.step();
    if (existing == StepResult::Row) {
        SqliteStatement next(database, kNextFreeIdSql);
        if (next.step() != StepResult::Row) {
            return false;
        }
        const std::int64_t free = next.int64Column(0);
        if (free > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        renumbered.emplace_back(site.id, static_cast<std::int32_t>(free));
        site.id = static_cast<std::int32_t>(free);
    } else if (existing != StepResult::Done) {
        return false;
    }
    SqliteStatement statement(database, kWriteSiteSql);
    if (!statement.bindInt(1, site.id)) {
        return false;
    }
    const SiteColumnValues values = siteColumnValues(site);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!bindValue(statement, static_cast<int>(i) + 2, values[i])) {
            return false;
        }
    }
    // Rows an older program left behind for a site it deleted under this id are replaced too.
    return statement.step() == StepResult::Done && writeBookmarks(database, site);
}

// The site's bookmarks go with it.
bool SQLiteStore::deleteSite(SqliteDatabase& database, std::int32_t id) {
    SqliteStatement statement(database, kDeleteSiteSql);
    SqliteStatement bookmarks(database, kDeleteBookmarksSql);
    return statement.bindInt(1, id) && statement.step() == StepResult::Done && bookmarks.bindInt(1, id) &&
           bookmarks.step() == StepResult::Done;
}

// Only the fields this program changed, so that another program's change to other fields of the same
// site stays. A site that is gone from the file was deleted elsewhere and stays deleted; so does one whose
// id now names another site (its name differs from the one this program saw).
bool SQLiteStore::updateSite(SqliteDatabase& database, const SiteProfile& before, const SiteProfile& after) {
    const SiteColumnValues old = siteColumnValues(before);
    const SiteColumnValues now = siteColumnValues(after);
    std::string sql = "UPDATE site_profiles SET ";
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (old[i] != now[i]) {
            sql += std::string(changed.empty() ? "" : ", ") + kSiteColumns[i] + " = ?";
            changed.push_back(i);
        }
    }
    if (changed.empty()) {
        return before.bookmarks == after.bookmarks || updateBookmarks(database, after);
    }
    sql += " WHERE id = ? AND name = ?";
    SqliteStatement statement(database, sql.c_str());
    int index = 1;
    for (const std::size_t column : changed) {
        if (!bindValue(statement, index++, now[column])) {
            return false;
        }
    }
    if (!statement.bindInt(index, after.id) || !statement.bindText(index + 1, before.name) ||
        statement.step() != StepResult::Done) {
        return false;
    }
    if (database.changes() == 0) {
        logging::Logger::global().info("Saved connection \"" + after.name +
                                       "\" was deleted by another window; the edit is not kept");
        return true;
    }
    return before.bookmarks == after.bookmarks || updateBookmarks(database, after);
}

// The bookmarks of a site that is still the one this program saw (another program may have deleted it).
bool SQLiteStore::updateBookmarks(SqliteDatabase& database, const SiteProfile& site) {
    SqliteStatement exists(database, kSiteNamedExistsSql);
    if (!exists.bindInt(1, site.id) || !exists.bindText(2, site.name)) {
        return false;
    }
    const StepResult found = exists.step();
    if (found == StepResult::Done) {
        return true;
    }
    return found == StepResult::Row && writeBookmarks(database, site);
}

std::string SQLiteStore::freeUnreadableAsidePath(const std::string& stamp) const {
    const std::string base = path_ + kUnreadableAsideInfix + stamp;
    std::string candidate = base;
    std::error_code error;
    for (int n = 2; fs::exists(candidate, error) || error; ++n) {
        candidate = base + "-" + std::to_string(n);
    }
    return candidate;
}

SetAsideResult SQLiteStore::setAsideUnreadableFile(const std::string& stamp) {
    if (!refuseSaves_) {
        return {{}, "the file was not found unreadable"};
    }
    const std::string copy = freeUnreadableAsidePath(stamp);
    std::error_code error;
    // The copy is made whole first; the file itself is touched only once every part of it is safe.
    const auto copyFile = [&error](const std::string& from, const std::string& to) {
        const std::uintmax_t size = fs::file_size(from, error);
        return !error && fs::copy_file(from, to, fs::copy_options::none, error) && !error &&
               fs::file_size(to, error) == size && !error;
    };
    if (!copyFile(path_, copy)) {
        return {{}, "the file could not be copied to " + copy + ": " + error.message()};
    }
    for (const char* suffix : kDatabaseJournalSuffixes) {
        if (fs::exists(path_ + suffix, error) && !copyFile(path_ + suffix, copy + suffix)) {
            return {copy, "the journal " + path_ + suffix + " could not be copied: " + error.message()};
        }
    }
    removeDatabaseFiles(path_);
    if (fs::exists(path_, error)) {
        return {copy, "the file could not be removed after it was copied"};
    }
    refuseSaves_ = false;
    base_.reset();
    report_ = {};
    SqliteDatabase database(path_);
    if (!database.isOpen() || !ensureSchema(database)) {
        return {copy, "a new database could not be created: " + database.lastError()};
    }
    logging::Logger::global().warning("Unreadable site database copied to " + copy);
    return {copy, {}};
}

} // namespace

std::unique_ptr<IPersistentStore> createFileStore(const std::string& path) {
    return std::make_unique<SQLiteStore>(path);
}

} // namespace zorviftp::storage
