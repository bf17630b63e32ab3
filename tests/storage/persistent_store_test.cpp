// The site store on real SQLite files in temporary folders: round trips, rows written by others, failed
// saves that must leave the old rows, a second process holding the write lock, damaged files that are
// reported and set aside instead of read in part or overwritten, several processes saving into one file,
// and the import and replacement of the older text snapshot.
#include "storage/persistent_store.h"
#include "storage/site_manager.h"
#include "support/site_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program; posix_spawn below passes it on so
// that the helper gets the same environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zorviftp::storage;
using zorviftp::testing::readFile;
using zorviftp::testing::SiteBuilder;
using zorviftp::testing::TempFolder;
using zorviftp::testing::writeFile;

// The site columns of the first databases, as a program of that time names them when it adds a row.
constexpr const char* kFirstSiteColumns =
    "(id, name, protocol, host, port, user, secret_ref, local_root, remote_root, status, profile_group, "
    "favorite, quick_connect, auto_connect, transfer_mode, connect_timeout_ms, transfer_timeout_ms, "
    "use_encryption)";

// Direct access to the database file, independent of the store under test.
class RawDatabase {
public:
    // SQLite creates a missing file, which lets the first-schema test build its database by hand
    // before a store exists.
    explicit RawDatabase(const fs::path& path) { sqlite3_open(path.c_str(), &db_); }
    // Tests often use a temporary RawDatabase, whose connection closes at the end of the
    // statement, so that it holds no lock when the store opens the file next.
    ~RawDatabase() { sqlite3_close(db_); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Returns void because the ASSERT macros need that. A failure ends this function and marks the
    // test as failed, but the calling test goes on.
    void exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
    }
    // Every row of the query, columns separated by '|', rows by '\n'.
    [[nodiscard]] std::string rows(const std::string& sql) {
        std::string out;
        // A lambda without captures converts to the plain function pointer SQLite expects, so the
        // output string has to travel through the void pointer.
        const auto collect = [](void* target, int count, char** values, char**) {
            auto& text = *static_cast<std::string*>(target);
            for (int i = 0; i < count; ++i) {
                // The separator is put before each column except the first, and an SQL NULL
                // becomes the word "NULL", since its pointer is null and cannot make a string. A
                // row of 1, /b and 1 gives "1|/b|1".
                text += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
            }
            text += '\n';
            // Any other value would make SQLite stop the query after this row.
            return 0;
        };
        sqlite3_exec(db_, sql.c_str(), collect, &out, nullptr);
        return out;
    }

private:
    sqlite3* db_{nullptr};
};

// A second process that holds the database's write lock (see sqlite_lock_holder.cpp) until released.
class LockHolder {
public:
    // Starts the helper with two pipes: this side writes to its standard input and reads from its
    // standard output. If a pipe or the start fails, the object still exists, readLine() gives an
    // empty text and release() gives -1, so a test notices through its own checks.
    LockHolder(const fs::path& database, const std::string& statement) {
        int toChild[2] = {-1, -1};
        int fromChild[2] = {-1, -1};
        // O_CLOEXEC keeps the original descriptors out of the helper. If it inherited the writing
        // end of its own input pipe, it would never see end of file there. The copies made by
        // adddup2 lack the flag and so stay open as its standard input and output.
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        // An argument list takes pointers to writable characters, so the texts are copied into
        // local strings that live until the start call has returned.
        std::string program = ZORVIFTP_SQLITE_LOCK_HOLDER;
        std::string databaseArg = database.string();
        std::string statementArg = statement;
        char* argv[] = {program.data(), databaseArg.data(), statementArg.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            // Marks that there is no child, so that release() does not wait for one.
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Gives up this process's copies of the helper's ends. While a writing end of the output
        // pipe stayed open here, readLine() would block for ever if the helper died without a
        // word.
        close(toChild[0]);
        close(fromChild[1]);
        input_ = toChild[1];
        output_ = fromChild[0];
    }
    // Also lets the helper go when a test ends early at a failed assertion. After an explicit
    // release() the second call does nothing but return -1.
    ~LockHolder() {
        (void)release();
        if (output_ >= 0) {
            close(output_);
        }
    }
    // A copy would close the same descriptors and wait for the same child a second time.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Blocks until the helper reports whether it holds the lock.
    [[nodiscard]] std::string readLine() {
        std::string line;
        char c = 0;
        // Reads byte by byte so that nothing after the line break is consumed. End of file or an
        // error ends the line too, and gives an empty text if nothing had arrived.
        while (output_ >= 0 && read(output_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    // Lets the helper roll back and exit; its exit status, or -1.
    [[nodiscard]] int release() {
        if (input_ >= 0) {
            // Closing the pipe is the signal: the helper sees end of file on its input. This has
            // to come before waitpid, or this process would wait for a child that is itself still
            // waiting.
            close(input_);
            input_ = -1;
        }
        if (pid_ <= 0) {
            return -1;
        }
        int status = 0;
        const pid_t waited = waitpid(pid_, &status, 0);
        // Forgets the child so that the destructor, which calls release() again, does not wait for
        // a process id that no longer belongs to it.
        pid_ = -1;
        // A helper killed by a signal has no exit status and gives -1 as well, so only a regular
        // exit with 0 satisfies a test that expects 0.
        return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_{-1};
    int input_{-1};
    int output_{-1};
};

// The common starting point for sites, an SFTP endpoint on port 22 with user "alice"; tests then
// change the fields they are about. Id 0 is passed where SiteManager is to choose the id.
SiteProfile makeSite(std::int32_t id, const std::string& name, const std::string& host) {
    return SiteBuilder(name).id(id).protocol("sftp").host(host).port(22).user("alice");
}

// Every field away from its default, texts that would break a statement built by concatenation, and ids
// out of order.
Snapshot sampleSnapshot() {
    Snapshot snapshot;
    // Deliberately not the store's schema version, which is 3; a load has to report 3 regardless.
    snapshot.version = 2;
    snapshot.settings = AppSettings{false, 5, 7, false, "ftps", 12345, 4, R"({"split":0.4})"};

    SiteProfile work = makeSite(7, "Work", "files.example.com");
    work.port = 2222;
    work.secretRef = "zorviftp-site-7";
    work.localRoot = "/home/alice/Projects";
    work.remoteRoot = "/srv/www";
    work.status = 2;
    work.profileGroup = "Clients";
    work.favorite = true;
    work.autoConnect = true;
    work.transferMode = TransferMode::Ascii;
    work.connectTimeoutMs = 5000;
    work.transferTimeoutMs = 120000;
    work.useEncryption = false;
    work.keyFile = "/home/alice/.ssh/id_ed25519 work";
    work.keySecretRef = "zorviftp:site:7a1e3d52-35c4-4f0e-9a57-2f0c8c1b3b11";
    // The paths are neither sorted nor plain: both kinds of quotes, letters outside ASCII and a
    // trailing blank must come back unchanged and in this order.
    work.bookmarks = {"/srv/www/logs", "/srv/it's \"here\"/ Ünïcødé ", "/"};

    // The quotes in name and user would end an SQL literal early if the values were pasted into
    // the statement instead of bound to it.
    SiteProfile quoted = makeSite(2, "O'Brien\"; DROP TABLE site_profiles;--", "10.0.0.1");
    quoted.protocol = "ftp";
    quoted.user = "us'er";
    quoted.remoteRoot = "/Ünïcødé/ folder ";
    quoted.quickConnect = true;
    quoted.transferMode = TransferMode::Eager;

    // Port 0 and a negative timeout are values that normalising replaces, while the blanks around
    // the name belong to it. The round-trip test checks that this site comes back with port 21.
    SiteProfile unnormalised = makeSite(3, " Blank group ", "host.example");
    unnormalised.port = 0;
    unnormalised.connectTimeoutMs = -1;

    // Ids 7, 2, 3: a load that kept the insertion order would differ from the ascending order
    // expected.
    snapshot.sites = {work, quoted, unnormalised};
    return snapshot;
}

// What a load gives back for a saved snapshot: normalised, sites in ascending id.
Snapshot expectedAfterLoad(const Snapshot& saved) {
    // Uses the program's own normalising, so a mistake in it would appear on both sides of a
    // comparison. The tests therefore also check selected values literally.
    Snapshot expected = detail::normalizeSnapshot(saved);
    std::sort(expected.sites.begin(), expected.sites.end(),
              [](const SiteProfile& a, const SiteProfile& b) { return a.id < b.id; });
    return expected;
}

// Reduces a snapshot to its ids in their given order, for tests where it matters which sites are
// present and not what they contain.
std::vector<std::int32_t> siteIds(const Snapshot& snapshot) {
    std::vector<std::int32_t> ids;
    for (const auto& site : snapshot.sites) {
        ids.push_back(site.id);
    }
    return ids;
}

// Gives each test a folder of its own and the paths inside it. The file itself is not created
// here, so a test decides whether it starts with nothing, a database, an old text file or junk.
class PersistentStoreTest : public ::testing::Test {
protected:
    // With an empty path the file names below would become relative and land in the working
    // directory.
    void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

    [[nodiscard]] fs::path dbPath() const { return folder_.path() / "zorviftp-sites.db"; }
    // Where the store keeps an old text snapshot while a database takes its place. After a
    // finished or undone replacement nothing may remain here.
    [[nodiscard]] fs::path legacyAside() const { return folder_.path() / "zorviftp-sites.db.legacy"; }
    // Each call makes a new store that has loaded nothing yet, so what it returns comes from the
    // file. Tests that need the remembered "before" snapshot hold on to one store instead.
    [[nodiscard]] std::unique_ptr<IPersistentStore> store() const {
        return createFileStore(dbPath().string());
    }
    // The raw content of settings and sites as one text, to be compared before and after a save.
    // Bookmarks are not part of it.
    [[nodiscard]] std::string tableRows() {
        RawDatabase raw(dbPath());
        return raw.rows("SELECT * FROM app_settings") + raw.rows("SELECT * FROM site_profiles ORDER BY id");
    }

    TempFolder folder_{"zorviftp-store"};
};

TEST_F(PersistentStoreTest, RoundTripCreatesFolderAndDatabaseAndKeepsEveryField) {
    // The folders "a" and "b" do not exist; the save has to create them, while a load must not.
    const fs::path nested = folder_.path() / "a" / "b" / "zorviftp-sites.db";
    const auto nestedStore = createFileStore(nested.string());
    EXPECT_EQ(nestedStore->schemaVersion(), 3);
    EXPECT_FALSE(nestedStore->load().has_value());
    EXPECT_FALSE(fs::exists(nested)); // neither creating nor loading the store writes anything

    ASSERT_TRUE(nestedStore->save(sampleSnapshot()));
    // A SQLite file begins with these 15 characters and a zero byte, which is left out of the
    // comparison.
    EXPECT_EQ(readFile(nested).substr(0, 15), "SQLite format 3");
    // Loaded through a second store, so the values must have reached the file and cannot come from
    // the first store's memory.
    const std::optional<Snapshot> loaded = createFileStore(nested.string())->load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, expectedAfterLoad(sampleSnapshot()));
    EXPECT_EQ(loaded->version, 3);
    EXPECT_EQ(siteIds(*loaded), (std::vector<std::int32_t>{2, 3, 7}));
    // The name came back as text and the table it mentions still exists, since the sites could be
    // read.
    EXPECT_EQ(loaded->sites[0].name, "O'Brien\"; DROP TABLE site_profiles;--");
    // Index 1 is the site with id 3, saved with port 0.
    EXPECT_EQ(loaded->sites[1].port, 21);
    EXPECT_EQ(loaded->sites[1].profileGroup, "General");
}

// An identical second save must leave the rows as they are instead of doubling them, and a later
// save with other content must remove the sites it no longer has.
TEST_F(PersistentStoreTest, EverySaveReplacesBothTablesWithOneSettingsRow) {
    const auto siteStore = store();
    ASSERT_TRUE(siteStore->save(sampleSnapshot()));
    const std::string first = tableRows();
    ASSERT_TRUE(siteStore->save(sampleSnapshot()));
    EXPECT_EQ(tableRows(), first);

    // Shares no id with the sample, so this save deletes the sites 2, 3 and 7 and adds 40.
    Snapshot smaller;
    smaller.sites = {makeSite(40, "Only", "only.example")};
    ASSERT_TRUE(siteStore->save(smaller));
    // The settings live in a single row with id 1, so count, lowest and highest id are all 1.
    EXPECT_EQ(RawDatabase(dbPath()).rows("SELECT COUNT(*), MIN(id), MAX(id) FROM app_settings"), "1|1|1\n");
    const auto loaded = siteStore->load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, expectedAfterLoad(smaller));
}

// The settings and the sites are independent on load: a missing settings row is no damage and does
// not cost the sites.
TEST_F(PersistentStoreTest, MissingSettingsRowLoadsDefaultSettingsAndTheSites) {
    ASSERT_TRUE(store()->save(sampleSnapshot()));
    RawDatabase(dbPath()).exec("DELETE FROM app_settings");
    const auto loaded = store()->load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->settings, AppSettings{});
    EXPECT_EQ(loaded->sites, expectedAfterLoad(sampleSnapshot()).sites);
}

TEST_F(PersistentStoreTest, RowsWrittenByOthersAreNormalisedOnLoad) {
    // An empty save is the quick way to get a database with the current tables for the raw insert
    // that follows.
    ASSERT_TRUE(store()->save(Snapshot{}));
    RawDatabase(dbPath()).exec(std::string("INSERT INTO site_profiles ") + kFirstSiteColumns +
                               " VALUES "
                               "(1,'a','ftp','a.example',0,'u','','','',1,'',0,0,0,'ASCII',0,-1,1),"
                               "(2,'b','ftp','b.example',70000,'u','','','',5,'G',1,1,1,'eager',1,1,0),"
                               "(3,'c','ftp','c.example',-4,'u','','','',1,'G',7,0,0,'ascii',10,20,1)");
    const auto loaded = store()->load();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->sites.size(), 3u);
    // Row 1 has port 0, an empty group, timeouts of 0 and -1, and the mode in capitals. Mode names
    // are compared exactly, so "ASCII" is unknown and falls back to Binary, unlike "ascii" in row
    // 3.
    const SiteProfile& a = loaded->sites[0];
    EXPECT_EQ(a.port, 21);
    EXPECT_EQ(a.transferMode, TransferMode::Binary);
    EXPECT_EQ(a.profileGroup, "General");
    EXPECT_EQ(a.connectTimeoutMs, 10000);
    EXPECT_EQ(a.transferTimeoutMs, 60000);
    // Port 70000 is above 65535 and is replaced like 0 and -4 are. Values that are merely unusual
    // stay: status 5 and timeouts of 1 are not treated as errors.
    const SiteProfile& b = loaded->sites[1];
    EXPECT_EQ(b.port, 21);
    EXPECT_EQ(b.status, 5);
    EXPECT_TRUE(b.favorite && b.quickConnect && b.autoConnect);
    EXPECT_FALSE(b.useEncryption);
    EXPECT_EQ(b.transferMode, TransferMode::Eager);
    EXPECT_EQ(loaded->sites[2].port, 21);
    // The column holds 7; a flag counts as set for this value too, not just for 1.
    EXPECT_TRUE(loaded->sites[2].favorite);
    EXPECT_EQ(loaded->sites[2].transferMode, TransferMode::Ascii);
}

// A database of the first schema has no key columns: it loads as it is (loading writes nothing), the
// first save adds the columns, and a program of that time still adds its rows afterwards.
TEST_F(PersistentStoreTest, ADatabaseWithoutTheKeyColumnsLoadsAndGainsThemOnTheNextSave) {
    {
        // The extra block closes this connection before the store opens the file.
        RawDatabase raw(dbPath());
        raw.exec(
            "CREATE TABLE app_settings (id INTEGER PRIMARY KEY CHECK (id = 1),version INTEGER NOT NULL,"
            "auto_reconnect INTEGER NOT NULL,concurrent_transfers INTEGER NOT NULL,retry_limit INTEGER NOT "
            "NULL,use_dark_theme INTEGER NOT NULL,default_protocol TEXT NOT NULL,operation_timeout_ms "
            "INTEGER NOT NULL,log_level INTEGER NOT NULL,ui_layout_json TEXT NOT NULL)");
        raw.exec(
            "CREATE TABLE site_profiles (id INTEGER PRIMARY KEY,name TEXT NOT NULL,protocol TEXT NOT NULL,"
            "host TEXT NOT NULL,port INTEGER NOT NULL,user TEXT NOT NULL,secret_ref TEXT NOT NULL,"
            "local_root TEXT NOT NULL,remote_root TEXT NOT NULL,status INTEGER NOT NULL,profile_group "
            "TEXT NOT NULL,favorite INTEGER NOT NULL,quick_connect INTEGER NOT NULL,auto_connect INTEGER "
            "NOT NULL,transfer_mode TEXT NOT NULL,connect_timeout_ms INTEGER NOT NULL,transfer_timeout_ms "
            "INTEGER NOT NULL,use_encryption INTEGER NOT NULL)");
        raw.exec(std::string("INSERT INTO site_profiles ") + kFirstSiteColumns +
                 " VALUES (1,'old','sftp','old.example',22,'u','','','/',1,'G',0,1,0,'binary',1000,2000,1)");
    }
    const auto siteStore = store();
    const std::optional<Snapshot> loaded = siteStore->load();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->sites.size(), 1u);
    EXPECT_EQ(loaded->sites[0].name, "old");
    EXPECT_EQ(loaded->sites[0].keyFile, "");
    EXPECT_EQ(loaded->sites[0].keySecretRef, "");
    // Still the 18 columns of the first schema, which shows that the load added nothing.
    EXPECT_EQ(RawDatabase(dbPath()).rows("SELECT COUNT(*) FROM pragma_table_info('site_profiles')"), "18\n");

    // Covers both ways a key file reaches the table, by updating a row that existed before the
    // columns did and by inserting a new one.
    Snapshot edited = *loaded;
    edited.sites[0].keyFile = "/home/u/.ssh/id_ed25519";
    edited.sites.push_back(makeSite(2, "new", "new.example"));
    edited.sites[1].keyFile = "/home/u/key two";
    ASSERT_TRUE(siteStore->saveChanges(*loaded, edited, nullptr));

    // A program of the first schema names its columns; the added ones take their defaults.
    RawDatabase(dbPath()).exec(std::string("INSERT INTO site_profiles ") + kFirstSiteColumns +
                               " VALUES (3,'older program','ftp','o.example',21,'u','','','/',1,'G',0,0,0,"
                               "'binary',1000,2000,1)");
    // Read by a new store. The row of the older program sits beside the two with key files and has
    // an empty one, the default of the added column.
    const std::optional<Snapshot> reloaded = store()->load();
    ASSERT_TRUE(reloaded.has_value());
    ASSERT_EQ(reloaded->sites.size(), 3u);
    EXPECT_EQ(reloaded->sites[0].keyFile, "/home/u/.ssh/id_ed25519");
    EXPECT_EQ(reloaded->sites[1].keyFile, "/home/u/key two");
    EXPECT_EQ(reloaded->sites[2].name, "older program");
    EXPECT_EQ(reloaded->sites[2].keyFile, "");
    // Saving again finds the columns in place.
    Snapshot again = *reloaded;
    // The columns must not be added a second time, which SQLite would refuse as a duplicate.
    // Editing the row the older program wrote also shows that it is an ordinary row from now on.
    again.sites[2].keyFile = "/k";
    ASSERT_TRUE(store()->saveChanges(*reloaded, again, nullptr));
    EXPECT_EQ(store()->load()->sites[2].keyFile, "/k");
}

// Bookmarks live in a table of their own, which databases from before bookmarks lack: such a file loads
// without writing (no site has bookmarks), the first save adds the table, and the rows follow each site
// through edits, reordering and deletion.
TEST_F(PersistentStoreTest, BookmarksFollowTheirSiteAndADatabaseWithoutTheTableGainsItOnTheNextSave) {
    Snapshot first;
    first.sites = {makeSite(1, "one", "one.example"), makeSite(2, "two", "two.example")};
    ASSERT_TRUE(store()->save(first));
    // Turns a current database into one from before bookmarks, with the sites left in place.
    RawDatabase(dbPath()).exec("DROP TABLE site_bookmarks");
    // Gives 0 or 1, depending on whether the table exists.
    const std::string tableCount =
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'site_bookmarks'";

    const auto siteStore = store();
    const std::optional<Snapshot> loaded = siteStore->load();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->sites.size(), 2u);
    EXPECT_TRUE(loaded->sites[0].bookmarks.empty());
    EXPECT_EQ(RawDatabase(dbPath()).rows(tableCount), "0\n"); // loading wrote nothing

    Snapshot marked = *loaded;
    // The order is deliberately not alphabetical: it has to come back from the stored position,
    // not from sorting the paths.
    marked.sites[0].bookmarks = {"/b", "/a", "/c/d e"};
    marked.sites[1].bookmarks = {"/two"};
    ASSERT_TRUE(siteStore->save(marked));
    EXPECT_EQ(RawDatabase(dbPath()).rows(tableCount), "1\n");
    // Compares the optional with a snapshot, so a load that returned nothing counts as unequal.
    EXPECT_EQ(store()->load(), expectedAfterLoad(marked));

    // A reordering and a removal, and a rename in the same save: the rows are replaced, not added to.
    Snapshot edited = marked;
    // Drops "/a" and swaps the other two. If the old rows stayed, five rows would be left for site
    // 1 instead of two.
    edited.sites[0].bookmarks = {"/c/d e", "/b"};
    edited.sites[0].name = "one renamed";
    ASSERT_TRUE(siteStore->save(edited));
    EXPECT_EQ(store()->load(), expectedAfterLoad(edited));
    // Positions count from 0 within each site, so site 2 starts at 0 again.
    EXPECT_EQ(RawDatabase(dbPath()).rows("SELECT site_id, path, position FROM site_bookmarks ORDER BY "
                                         "site_id, position"),
              "1|/c/d e|0\n1|/b|1\n2|/two|0\n");

    // A deleted site takes its bookmarks along.
    Snapshot fewer = edited;
    // Removes site 1; only the row of site 2 may be left.
    fewer.sites.erase(fewer.sites.begin());
    ASSERT_TRUE(siteStore->save(fewer));
    EXPECT_EQ(RawDatabase(dbPath()).rows("SELECT site_id, path FROM site_bookmarks"), "2|/two\n");

    // Another program deleted the site meanwhile: a bookmark added here leaves no row behind.
    RawDatabase(dbPath()).exec("DELETE FROM site_profiles WHERE id = 2");
    // This store still believes in site 2, which is now at index 0. The save succeeds although the
    // site is gone, and it must neither bring the site back nor leave a bookmark whose site_id
    // matches no site.
    Snapshot late = fewer;
    late.sites[0].bookmarks.push_back("/late");
    ASSERT_TRUE(siteStore->save(late));
    EXPECT_EQ(RawDatabase(dbPath()).rows("SELECT COUNT(*) FROM site_bookmarks WHERE path = '/late'"), "0\n");
}

// A save is all or nothing. The changed retry limit and the valid site 1 are part of the same save
// as the repeated id 5, and none of them may stay in the file when it fails.
TEST_F(PersistentStoreTest, DuplicateIdsFailTheWholeSaveAndKeepTheOldRows) {
    const auto siteStore = store();
    ASSERT_TRUE(siteStore->save(sampleSnapshot()));
    const std::string before = tableRows();

    Snapshot clash;
    clash.settings.retryLimit = 99;
    clash.sites = {makeSite(1, "One", "one.example"), makeSite(5, "Five", "five.example"),
                   makeSite(5, "Again", "again.example")};
    EXPECT_FALSE(siteStore->save(clash));
    // Comparing the raw rows also catches changes that normalising on load would hide.
    EXPECT_EQ(tableRows(), before);
    const auto loaded = siteStore->load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, expectedAfterLoad(sampleSnapshot()));
}

TEST_F(PersistentStoreTest, TextIsStoredUpToAZeroByte) {
    Snapshot snapshot;
    // The length of 5 is needed to get the zero byte and the "cd" into the string at all. The name
    // comes back as "ab", so text after a zero byte does not survive a save.
    snapshot.sites = {makeSite(1, std::string("ab\0cd", 5), "host.example")};
    ASSERT_TRUE(store()->save(snapshot));
    const auto loaded = store()->load();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->sites.size(), 1u);
    EXPECT_EQ(loaded->sites[0].name, "ab");
}

TEST_F(PersistentStoreTest, ASecondProcessHoldingTheWriteLockFailsTheSaveAndKeepsTheOldRows) {
    const auto siteStore = store();
    ASSERT_TRUE(siteStore->save(sampleSnapshot()));
    const Snapshot expected = expectedAfterLoad(sampleSnapshot());
    Snapshot changed;
    changed.sites = {makeSite(90, "New", "new.example")};

    // The helper runs the DELETE inside a transaction that it does not commit, so the rows are
    // gone for it alone.
    LockHolder holder(dbPath(), "DELETE FROM site_profiles");
    // Waits until the lock is really held. Without this the save below could run first and
    // succeed.
    ASSERT_EQ(holder.readLine(), "locked");
    EXPECT_FALSE(siteStore->save(changed));
    // Readers are not blocked by the writer and see only committed rows.
    const auto during = siteStore->load();
    // All sample sites are still there, although the other process has already deleted them in its
    // open transaction.
    ASSERT_TRUE(during.has_value());
    EXPECT_EQ(*during, expected);
    // Exit status 0 confirms that the helper ended in order, so the checks below do not race with
    // it.
    ASSERT_EQ(holder.release(), 0);

    const auto after = siteStore->load();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, expected);
    // The same store object can save again once the lock is gone; the failed attempt has not
    // spoiled it.
    ASSERT_TRUE(siteStore->save(changed));
    // The sample's sites are replaced as well: after the refused save the store still treats them
    // as the last known state.
    EXPECT_EQ(siteIds(*siteStore->load()), std::vector<std::int32_t>{90});
}

// An empty file holds nothing worth keeping, so a save replaces it directly, without setting it
// aside and without the refusal that damaged files get.
TEST_F(PersistentStoreTest, AnEmptyFileIsNotADatabaseAndIsReplacedOnSave) {
    writeFile(dbPath(), "");
    const auto siteStore = store();
    EXPECT_FALSE(siteStore->load().has_value());
    ASSERT_TRUE(siteStore->save(sampleSnapshot()));
    EXPECT_FALSE(fs::exists(legacyAside()));
    const auto loaded = siteStore->load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, expectedAfterLoad(sampleSnapshot()));
}

TEST_F(PersistentStoreTest, AFolderAtThePathIsNeitherLoadedNorReplaced) {
    // The inner folder makes the outer one non-empty, and checking it at the end shows that
    // nothing was removed or moved.
    fs::create_directories(dbPath() / "inside");
    EXPECT_FALSE(store()->load().has_value());
    EXPECT_FALSE(store()->save(sampleSnapshot()));
    EXPECT_TRUE(fs::is_directory(dbPath() / "inside"));
}

// --- the older plain-text snapshot ---

std::string legacyHeader(int count) {
    // The first lines of the text format, one value a line: version 1, the number of records, then
    // the settings 0, 4, 5, 0, "ftp", 45000 and 1, an empty line and the layout text. The count is
    // free, so it may disagree with the records that follow.
    return "1\n" + std::to_string(count) + "\n0\n4\n5\n0\nftp\n45000\n1\n\n{\"w\":1}\n";
}

// One record of 18 lines, in the same order as the first database columns, from the id to the
// encryption flag. The port is passed as text so that a test can put something there that is not a
// number.
std::string legacyRecord(int id, const std::string& name, const std::string& port = "2222",
                         const std::string& group = "Work", const std::string& mode = "eager") {
    return std::to_string(id) + "\n" + name + "\nsftp\n" + name + ".example\n" + port + "\nalice\nref-" +
           name + "\n/home/alice\n/srv\n2\n" + group + "\n1\n0\n1\n" + mode + "\n15000\n90000\n0\n";
}

// The second record fields that do not parse take their defaults.
std::string legacyLooseRecord(int id) {
    // Also 18 lines, since empty ones count. The flags are "yes", "1x" and empty, the timeouts
    // "-5" and "abc", and the encryption line is empty. Of the flags only "1x" is read as set, and
    // the empty encryption line gives true.
    return std::to_string(id) +
           "\nBeta \nftp\nbeta.example\n0\nbob\n\n\n/\n1\n\nyes\n1x\n\nascii\n-5\nabc\n\n";
}

TEST_F(PersistentStoreTest, LegacyFileLoadsSettingsAndEveryRecordNormalised) {
    writeFile(dbPath(), legacyHeader(2) + legacyRecord(5, "alpha") + legacyLooseRecord(9));
    const auto loaded = store()->load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->version, 3);
    EXPECT_EQ(loaded->settings, (AppSettings{false, 4, 5, false, "ftp", 45000, 1, "{\"w\":1}"}));
    ASSERT_EQ(loaded->sites.size(), 2u);

    // Built field by field and compared as a whole, so a value that slipped into a neighbouring
    // field by a miscounted line is caught.
    SiteProfile alpha;
    alpha.id = 5;
    alpha.name = "alpha";
    alpha.protocol = "sftp";
    alpha.host = "alpha.example";
    alpha.port = 2222;
    alpha.user = "alice";
    alpha.secretRef = "ref-alpha";
    alpha.localRoot = "/home/alice";
    alpha.remoteRoot = "/srv";
    alpha.status = 2;
    alpha.profileGroup = "Work";
    alpha.favorite = true;
    alpha.autoConnect = true;
    alpha.transferMode = TransferMode::Eager;
    alpha.connectTimeoutMs = 15000;
    alpha.transferTimeoutMs = 90000;
    alpha.useEncryption = false;
    EXPECT_EQ(loaded->sites[0], alpha);

    // Port 0, the empty group and the bad timeouts become the same defaults that a database row
    // would get.
    const SiteProfile& beta = loaded->sites[1];
    EXPECT_EQ(beta.id, 9);
    EXPECT_EQ(beta.name, "Beta "); // lines are taken as they stand
    EXPECT_EQ(beta.port, 21);
    EXPECT_EQ(beta.profileGroup, "General");
    EXPECT_FALSE(beta.favorite);
    EXPECT_TRUE(beta.quickConnect);
    EXPECT_FALSE(beta.autoConnect);
    EXPECT_EQ(beta.transferMode, TransferMode::Ascii);
    EXPECT_EQ(beta.connectTimeoutMs, 10000);
    EXPECT_EQ(beta.transferTimeoutMs, 60000);
    EXPECT_TRUE(beta.useEncryption);
}

// One text file and what the import makes of it. An empty list of ids and no list at all differ:
// the first is a successful import without sites, the second a failed one.
struct LegacyCase {
    const char* label;
    std::string content;
    std::optional<std::vector<std::int32_t>> ids; // empty: the import fails
};

// GoogleTest finds this by argument type and uses it to print the parameter; otherwise it would
// show the raw bytes of the struct.
void PrintTo(const LegacyCase& c, std::ostream* out) {
    *out << c.label;
}

class LegacyImport : public PersistentStoreTest, public ::testing::WithParamInterface<LegacyCase> {};

TEST_P(LegacyImport, KeepsTheRecordsBeforeTheFirstBrokenOne) {
    writeFile(dbPath(), GetParam().content);
    const auto loaded = store()->load();
    // Must stop the test on a mismatch, because the comparison below reads the expected ids
    // whenever a snapshot was loaded.
    ASSERT_EQ(loaded.has_value(), GetParam().ids.has_value());
    if (loaded) {
        EXPECT_EQ(siteIds(*loaded), *GetParam().ids);
    }
}

using Ids = std::vector<std::int32_t>;
// Three of a record's 18 lines, as if writing had stopped there.
const std::string kRecordStart = "6\nGamma\nsftp\n";

// The count is an upper limit: with 1 announced, a second complete record is ignored.
// "truncatedInTail" cuts record 6 after 70 characters, in the middle of its mode line "eager", and
// the whole record is dropped although its endpoint was complete. A port that is not a number ends
// the import, so record 9 behind it is not read. If that happens in the first record, the load
// still succeeds without sites.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyImport,
    ::testing::Values(
        LegacyCase{"whole", legacyHeader(2) + legacyRecord(5, "a") + legacyRecord(9, "b"), Ids{5, 9}},
        LegacyCase{"fewerAnnounced", legacyHeader(1) + legacyRecord(5, "a") + legacyRecord(9, "b"), Ids{5}},
        LegacyCase{"truncatedSecond", legacyHeader(3) + legacyRecord(5, "a") + kRecordStart, Ids{5}},
        LegacyCase{"truncatedInTail",
                   legacyHeader(2) + legacyRecord(5, "a") + legacyRecord(6, "g").substr(0, 70), Ids{5}},
        LegacyCase{"badPortSecond",
                   legacyHeader(3) + legacyRecord(5, "a") + legacyRecord(6, "g", "x21") +
                       legacyRecord(9, "b"),
                   Ids{5}},
        LegacyCase{"badPortFirst", legacyHeader(2) + legacyRecord(5, "a", "port") + legacyRecord(9, "b"),
                   Ids{}},
        LegacyCase{"headerOnly", legacyHeader(0), Ids{}}, LegacyCase{"countMissing", "1\n", std::nullopt},
        LegacyCase{"versionNotANumber", "v1\n1\n", std::nullopt}, LegacyCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PersistentStoreTest, SavingOverALegacyFileReplacesItWithADatabase) {
    writeFile(dbPath(), legacyHeader(1) + legacyRecord(5, "a"));
    const auto siteStore = store();
    // The import itself leaves the text file in place; the save that follows replaces it.
    const auto imported = siteStore->load();
    ASSERT_TRUE(imported.has_value());
    ASSERT_TRUE(siteStore->save(*imported));
    EXPECT_EQ(readFile(dbPath()).substr(0, 15), "SQLite format 3");
    // Once the database is complete, the old text is not kept beside it.
    EXPECT_FALSE(fs::exists(legacyAside()));
    const auto loaded = siteStore->load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, *imported);
}

TEST_F(PersistentStoreTest, AFailedFirstSavePutsTheLegacyFileBack) {
    const std::string legacy = legacyHeader(2) + legacyRecord(5, "a") + legacyRecord(9, "b");
    writeFile(dbPath(), legacy);
    Snapshot clash;
    // The repeated id 5 makes the save fail after the store has accepted the text file as
    // replaceable, which is the case where it has to undo its work.
    clash.sites = {makeSite(5, "a", "a.example"), makeSite(5, "b", "b.example")};

    EXPECT_FALSE(store()->save(clash));
    // Byte for byte the old file, not a version written anew from the imported data.
    EXPECT_EQ(readFile(dbPath()), legacy);
    EXPECT_FALSE(fs::exists(legacyAside()));
    // SQLite's companion files of the abandoned database must go too, or they would lie beside a
    // text file they do not belong to.
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(fs::exists(dbPath().string() + side)) << side;
    }
    const auto loaded = store()->load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(siteIds(*loaded), (std::vector<std::int32_t>{5, 9}));
}

TEST_F(PersistentStoreTest, ATextSnapshotLeftAsideIsImportedWhileNoDatabaseExists) {
    // What an interrupted replacement leaves: the text file set aside and no database.
    writeFile(legacyAside(), legacyHeader(2) + legacyRecord(5, "a") + legacyRecord(9, "b"));
    const auto siteStore = store();
    // There is no file at the normal path, so the load turns to the one set aside and does not
    // report an empty start.
    const auto imported = siteStore->load();
    ASSERT_TRUE(imported.has_value());
    EXPECT_EQ(siteIds(*imported), (std::vector<std::int32_t>{5, 9}));

    ASSERT_TRUE(siteStore->save(*imported));
    // The leftover is deleted only after its sites are in a database.
    EXPECT_FALSE(fs::exists(legacyAside()));
    const auto loaded = siteStore->load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, *imported);
}

TEST_F(PersistentStoreTest, ALegacyFileThatCannotBeMovedAsideStaysAndTheSaveFails) {
    const std::string legacy = legacyHeader(1) + legacyRecord(5, "a");
    writeFile(dbPath(), legacy);
    // A folder with something in it blocks the name the text file would be moved to.
    fs::create_directories(legacyAside() / "occupied");

    // Without a place for the old text the store does not begin the replacement, so at no point is
    // the new database the only copy.
    EXPECT_FALSE(store()->save(sampleSnapshot()));
    EXPECT_EQ(readFile(dbPath()), legacy);
    EXPECT_TRUE(fs::is_directory(legacyAside() / "occupied"));
}

// --- damaged files ---

// A real database of `count` sites, closed (its journal folded in), as the program leaves it.
Snapshot writeSites(const fs::path& path, int count) {
    // The ids run from 1 to `count`. The number of sites controls the size of the file, which the
    // cases that damage one page or cut the file in half depend on.
    Snapshot snapshot;
    for (int i = 1; i <= count; ++i) {
        SiteProfile site = makeSite(i, "Site " + std::to_string(i), "host" + std::to_string(i) + ".example");
        site.remoteRoot = std::string(200, 'r'); // spreads the rows over many pages
        snapshot.sites.push_back(site);
    }
    EXPECT_TRUE(createFileStore(path.string())->save(snapshot));
    // No write-ahead log may be left: the damage is done to the main file, and a log could still
    // hold intact pages.
    EXPECT_FALSE(fs::exists(path.string() + "-wal"));
    return snapshot;
}

// Opening for both reading and writing keeps the existing content; for writing alone the stream
// would empty the file. Only the given bytes at the offset change.
void overwrite(const fs::path& path, std::uintmax_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One kind of damage. It is done by a function because the place to hit may depend on the size of
// the finished file.
struct DamageCase {
    const char* label;
    // 0 where the damage replaces the whole content anyway.
    int sites;
    std::function<void(const fs::path&)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.label;
}

class DamagedDatabase : public PersistentStoreTest, public ::testing::WithParamInterface<DamageCase> {};

// Every damage gives an error instead of fewer sites; nothing overwrites the file until it is copied
// aside whole, and then a new database takes its place.
TEST_P(DamagedDatabase, IsReportedKeptAndSetAsideBeforeANewDatabaseStarts) {
    writeSites(dbPath(), GetParam().sites);
    GetParam().damage(dbPath());
    // Taken after the damage; all later comparisons ask for exactly these bytes, so even an
    // attempted repair would be noticed.
    const std::string damaged = readFile(dbPath());

    const auto siteStore = store();
    EXPECT_FALSE(siteStore->load().has_value());
    // A missing file also gives no snapshot; the load report is what tells the two apart, and it
    // has to carry a reason.
    EXPECT_EQ(siteStore->lastLoadReport().status, LoadStatus::Unreadable);
    EXPECT_FALSE(siteStore->lastLoadReport().reason.empty());
    Snapshot one;
    one.sites = {makeSite(1, "New", "new.example")};
    EXPECT_FALSE(siteStore->save(one));
    EXPECT_FALSE(store()->save(one)); // nor by a store that never loaded it
    EXPECT_EQ(readFile(dbPath()), damaged);

    // The caller supplies the time stamp, which makes the name of the copy predictable here.
    const SetAsideResult aside = siteStore->setAsideUnreadableFile("20261218-235959");
    ASSERT_TRUE(aside.ok()) << aside.error;
    EXPECT_EQ(aside.copyPath, dbPath().string() + ".unreadable-20261218-235959");
    EXPECT_EQ(readFile(aside.copyPath), damaged);
    // An empty but valid database is in place right after the damaged file was set aside, before
    // any save.
    const auto fresh = store()->load();
    ASSERT_TRUE(fresh.has_value());
    EXPECT_TRUE(fresh->sites.empty());
    // The store that refused this very snapshot above accepts it now, so setting the file aside
    // also lifts its refusal.
    ASSERT_TRUE(siteStore->save(one));
    EXPECT_EQ(siteIds(*store()->load()), std::vector<std::int32_t>{1});
    EXPECT_EQ(readFile(aside.copyPath), damaged);

    // A second damaged file set aside in the same second does not replace the first copy.
    writeFile(dbPath(), damaged);
    const auto again = store();
    EXPECT_FALSE(again->load().has_value());
    const SetAsideResult second = again->setAsideUnreadableFile("20261218-235959");
    ASSERT_TRUE(second.ok()) << second.error;
    EXPECT_NE(second.copyPath, aside.copyPath);
    EXPECT_EQ(readFile(second.copyPath), damaged);
}

// The header case replaces the 16 bytes by which SQLite knows its files. The next two keep the
// header, so the file still looks like a database and the loss is further in. The last two were
// never databases: one is binary, and the other is text whose version line "v1" is not a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedDatabase,
    ::testing::Values(
        DamageCase{"header", 200, [](const fs::path& path) { overwrite(path, 0, "Not a database!!"); }},
        DamageCase{"middlePage", 500,
                   [](const fs::path& path) {
                       // Takes pages of 4096 bytes and hits the middle one from its first byte: a
                       // file of 60 pages is overwritten from offset 30 * 4096 = 122880. The first
                       // page, with the header, stays whole.
                       const std::uintmax_t pages = fs::file_size(path) / 4096;
                       overwrite(path, (pages / 2) * 4096, std::string(4096, '\xA5'));
                   }},
        DamageCase{"truncated", 500,
                   [](const fs::path& path) { fs::resize_file(path, fs::file_size(path) / 2); }},
        DamageCase{"binaryJunk", 0,
                   [](const fs::path& path) { writeFile(path, std::string("\x01\x02\0\x03 junk", 9)); }},
        DamageCase{"textThatIsNoSnapshot", 0, [](const fs::path& path) { writeFile(path, "v1\n1\n"); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PersistentStoreTest, AFileThatCannotBeCopiedAsideWholeIsLeftAloneAndSavesStayRefused) {
    // Twenty sites are enough, because the damage is to the header and not to a page further in.
    writeSites(dbPath(), 20);
    overwrite(dbPath(), 0, "Not a database!!");
    const std::string damaged = readFile(dbPath());
    // A journal beside it that cannot be copied (a folder where the file would be).
    fs::create_directories(dbPath().string() + "-wal");
    const auto siteStore = store();
    EXPECT_FALSE(siteStore->load().has_value());
    // The log belongs to the database, so a copy without it would not be whole. The store gives up
    // and leaves both where they are.
    const SetAsideResult aside = siteStore->setAsideUnreadableFile("1");
    EXPECT_FALSE(aside.ok());
    EXPECT_EQ(readFile(dbPath()), damaged);
    EXPECT_TRUE(fs::is_directory(dbPath().string() + "-wal"));
    // Even an empty snapshot, with nothing to write, is refused; the failed attempt to set the
    // file aside must not count as permission.
    EXPECT_FALSE(siteStore->save(Snapshot{}));
    EXPECT_EQ(readFile(dbPath()), damaged);
}

// --- several programs on one file ---

// Each child process opens its own store on the file, loads it, adds one site and saves, all at once.
TEST_F(PersistentStoreTest, TwentyProcessesSavingAtOnceKeepEverySite) {
    writeSites(dbPath(), 1);
    constexpr int kProcesses = 20;
    // Used as a starting gate and never written to: the children block on reading until the last
    // writing end is closed.
    int startPipe[2];
    ASSERT_EQ(pipe(startPipe), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child inherits the writing end and has to close its copy, or the gate would not
            // open for any of them.
            close(startPipe[1]);
            char go = 0;
            // End of file returns 0 and is the expected outcome here; only an error is negative.
            if (read(startPipe[0], &go, 1) < 0) { // all start together when the pipe closes
                // _exit leaves the child at once, without the cleanup of the test framework and
                // the fixture, which belong to the parent. The codes tell the failures apart: 1
                // for the save, 2 for the load, 3 for adding the site and 4 for the gate.
                _exit(4);
            }
            // Created after the fork, because a SQLite connection must not be carried into a child
            // process.
            const auto childStore = createFileStore(dbPath().string());
            const std::optional<Snapshot> loaded = childStore->load();
            if (!loaded) {
                _exit(2);
            }
            SiteManager manager(*loaded);
            // Taken from the manager before the change, so that the difference passed to
            // saveChanges is the one added site.
            const Snapshot before = manager.snapshot();
            // With id 0 the manager picks the id, and it knows only what this child loaded.
            // Children that loaded the same state pick the same id, so the saves have to sort that
            // out among themselves.
            if (manager.addSite(makeSite(0, "Child " + std::to_string(i), "child.example")) == 0) {
                _exit(3);
            }
            _exit(childStore->saveChanges(before, manager.snapshot(), nullptr) ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(startPipe[0]);
    // Opens the gate, as the children have closed their own copies of this end.
    close(startPipe[1]);
    for (const pid_t child : children) {
        int status = 0;
        // Waits for every child before the file is read, so that no save is still under way.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child exit " << WEXITSTATUS(status);
    }
    const auto loaded = store()->load();
    ASSERT_TRUE(loaded.has_value());
    std::set<std::string> names;
    for (const SiteProfile& site : loaded->sites) {
        names.insert(site.name);
    }
    // One original site and 20 added ones make 21. The set would hide a site stored twice and the
    // plain count could hide one lost and one doubled, so both are checked.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kProcesses + 1));
    EXPECT_EQ(loaded->sites.size(), static_cast<std::size_t>(kProcesses + 1));
}

// Two programs started on the same file; each saves only what it changed.
TEST_F(PersistentStoreTest, ASaveWritesOnlyWhatThisProgramChangedOnTopOfTheFile) {
    Snapshot start;
    start.sites = {makeSite(1, "Keep", "keep.example"), makeSite(2, "Gone", "gone.example"),
                   makeSite(3, "Shared", "shared.example")};
    ASSERT_TRUE(store()->save(start));
    const auto first = store();
    const auto second = store();
    // Both programs load before either saves, so each holds all three sites.
    const Snapshot seenByFirst = *first->load();
    const Snapshot seenBySecond = *second->load();

    // The first deletes "Gone" and marks "Shared" as last used.
    Snapshot firstAfter = seenByFirst;
    firstAfter.sites.erase(firstAfter.sites.begin() + 1);
    // After the removal index 1 is "Shared", no longer "Gone".
    firstAfter.sites[1].quickConnect = true;
    ASSERT_TRUE(first->saveChanges(seenByFirst, firstAfter, nullptr));

    // The second, which still holds "Gone", edits it and the host of "Shared" and adds a site.
    Snapshot secondAfter = seenBySecond;
    // An edit to the site that the first program has deleted in the meantime. It must be dropped
    // and not bring the site back.
    secondAfter.sites[1].port = 2200;
    // A different field of "Shared" than the one the first program changed, so both changes can be
    // merged.
    secondAfter.sites[2].host = "moved.example";
    secondAfter.sites.push_back(makeSite(4, "Added", "added.example"));
    ASSERT_TRUE(second->saveChanges(seenBySecond, secondAfter, nullptr));

    const auto loaded = store()->load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(siteIds(*loaded), (std::vector<std::int32_t>{1, 3, 4})); // the deletion stays
    EXPECT_EQ(loaded->sites[1].host, "moved.example");
    EXPECT_TRUE(loaded->sites[1].quickConnect); // both edits of "Shared" are kept
    EXPECT_EQ(loaded->sites[2].name, "Added");

    // save() takes the last loaded or saved snapshot as its "before".
    Snapshot secondAgain = secondAfter;
    // This snapshot still contains "Gone", but so does the remembered one. It is therefore no
    // change and is not written, and the only difference is that "Keep" is missing.
    secondAgain.sites.erase(secondAgain.sites.begin()); // deletes "Keep"
    ASSERT_TRUE(second->save(secondAgain));
    EXPECT_EQ(siteIds(*store()->load()), (std::vector<std::int32_t>{3, 4}));
}

// Both programs give their new site the next id they know of; the second one's is stored under a free id.
TEST_F(PersistentStoreTest, ANewIdThatAnotherProgramTookMeanwhileIsRenumbered) {
    Snapshot start;
    start.sites = {makeSite(1, "One", "one.example")};
    ASSERT_TRUE(store()->save(start));
    const auto mine = store();
    const Snapshot seen = *mine->load();
    // Stands in for another program that added a site after this one had loaded; id 2 is taken
    // from now on.
    RawDatabase(dbPath()).exec(
        std::string("INSERT INTO site_profiles ") + kFirstSiteColumns +
        " VALUES (2,'theirs','ftp','t.example',21,'u','','','',1,'G',0,0,0,'binary',1,1,1)");
    Snapshot after = seen;
    after.sites.push_back(makeSite(2, "mine", "m.example"));
    after.sites.push_back(makeSite(3, "also mine", "m.example"));
    RenumberedSites renumbered;
    ASSERT_TRUE(mine->saveChanges(seen, after, &renumbered));
    // "mine" wanted 2 and gets 3. That takes the id "also mine" wanted, so it moves on to 4. The
    // caller learns both moves as pairs of old and new id and can correct the ids it holds.
    EXPECT_EQ(renumbered, (RenumberedSites{{2, 3}, {3, 4}}));
    const auto loaded = store()->load();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->sites.size(), 4u);
    EXPECT_EQ(loaded->sites[1].name, "theirs");
    EXPECT_EQ(loaded->sites[2].name, "mine");
    EXPECT_EQ(loaded->sites[3].name, "also mine");

    // The store's own "before" holds the ids as stored: editing "mine" now changes id 3.
    Snapshot edited = *store()->load();
    // The fresh load has the ids 1, 2, 3 and 4; without index 1 they are 1, 3 and 4, so index 1 is
    // now "mine" with id 3.
    edited.sites.erase(edited.sites.begin() + 1); // this program never saw "theirs"
    edited.sites[1].port = 2121;
    // "theirs" is missing from this snapshot, but it is missing from the remembered one as well,
    // so its absence is not taken as a deletion.
    ASSERT_TRUE(mine->save(edited));
    EXPECT_EQ(store()->load()->sites[2].port, 2121);
    EXPECT_EQ(store()->load()->sites[1].name, "theirs");
}

// An id that another program's delete freed and its add took again names another site now.
TEST_F(PersistentStoreTest, AnEditDoesNotLandOnAnotherSiteThatTookTheSameId) {
    Snapshot start;
    start.sites = {makeSite(1, "One", "one.example"), makeSite(2, "Two", "two.example")};
    ASSERT_TRUE(store()->save(start));
    const auto mine = store();
    const Snapshot seen = *mine->load();
    // Changes the name and host in place, which leaves the same state as a delete followed by an
    // add under the freed id.
    RawDatabase(dbPath()).exec(
        "UPDATE site_profiles SET name = 'Other', host = 'other.example' WHERE id = 2");
    Snapshot after = seen;
    after.sites[1].quickConnect = true;
    // Succeeds although the edit has nowhere to go: the row with id 2 no longer matches the site
    // this program loaded, so it is left alone.
    ASSERT_TRUE(mine->saveChanges(seen, after, nullptr));
    const auto loaded = store()->load();
    EXPECT_EQ(loaded->sites[1].name, "Other");
    EXPECT_FALSE(loaded->sites[1].quickConnect);
}

} // namespace
