// The saved-connections service without a window: real site databases in a temporary folder and an
// in-memory keyring that can be told to refuse. Saves, replacing by name, deleting, the last-used mark,
// the move of older databases' passwords into the keyring, a damaged database at start, the import of
// another database, and the form of the keyring references.
#include "storage/saved_connections_service.h"

#include "storage/secret_references.h"
#include "support/site_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zorviftp::storage;
using zorviftp::testing::readFile;
using zorviftp::testing::SiteBuilder;
using zorviftp::testing::TempFolder;
using zorviftp::testing::writeFile;

// Written in the narrow form a new reference takes: lower-case hex, a 4 opening the third group
// and 8, 9, a or b opening the fourth, which is how a random UUID is marked. It is stricter than
// isSecretReference, which also takes upper case, so use it only for references the service has
// just made.
const std::regex
    kReferenceForm("^zorviftp:site:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

// Each operation looks at failure before it touches the map, so a refused call leaves entries
// exactly as they were. Tests read entries directly to see what the service left behind, and they
// can set or clear failure midway because the service shares this same object.
class FakeSecretStore final : public ISecretStore {
public:
    SecretResult writeSecret(const std::string& reference, const std::string& secret) override {
        if (!failure.empty()) {
            return {SecretStatus::Failed, {}, failure};
        }
        // Writing under a reference already present replaces its secret, so the size of the map
        // counts references and not writes.
        entries[reference] = secret;
        return {SecretStatus::Ok, {}, {}};
    }
    SecretResult readSecret(const std::string& reference) override {
        if (!failure.empty()) {
            return {SecretStatus::Failed, {}, failure};
        }
        // A plain find is needed here: indexing the map would add an empty entry for an unknown
        // reference and upset the tests that count entries.
        const auto found = entries.find(reference);
        return found == entries.end() ? SecretResult{SecretStatus::NotFound, {}, {}}
                                      : SecretResult{SecretStatus::Ok, found->second, {}};
    }
    SecretResult removeSecret(const std::string& reference) override {
        if (!failure.empty()) {
            return {SecretStatus::Failed, {}, failure};
        }
        // erase returns how many entries went, 0 or 1 for a map, so a second removal of the same
        // reference gives NotFound and not Failed.
        return {entries.erase(reference) != 0 ? SecretStatus::Ok : SecretStatus::NotFound, {}, {}};
    }

    std::map<std::string, std::string> entries;
    std::string failure; // when set, every operation fails with it
};

// Reads through a store of its own, so a test sees what reached the disk and not what the service
// holds in memory. A load without a snapshot gives an empty list, just like a database without
// sites, so check the size first where that difference matters.
std::vector<SiteProfile> sitesIn(const std::string& path) {
    const std::optional<Snapshot> snapshot = createFileStore(path)->load();
    return snapshot ? snapshot->sites : std::vector<SiteProfile>{};
}

// Writes a database without going through the service, which allows states its save would not
// leave, such as a plain password in secretRef or an unsupported protocol. A failed ASSERT here
// marks the test as failed but only leaves this helper; the calling test runs on.
void writeSites(const std::string& path, std::vector<SiteProfile> sites) {
    Snapshot snapshot;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        // Ids follow the order of the list, starting at 1: two sites get 1 and 2, whatever the
        // builder had set.
        sites[i].id = static_cast<std::int32_t>(i + 1);
    }
    snapshot.sites = std::move(sites);
    ASSERT_TRUE(createFileStore(path)->save(snapshot)) << path;
}

// Every test gets a fresh fixture, so the folder, keyring and log start empty. Within one test
// they outlast the service, which is what lets a second open() stand for a restart of the program.
class SavedConnectionsServiceTest : public ::testing::Test {
protected:
    // A service over the database in the temporary folder, opened.
    SavedConnections& open(const std::string& stamp = "20240517-093000") {
        // Assigning the new service destroys the previous one, so a reference returned by an
        // earlier open() must not be used after this. Its unsaved state is gone too; only the
        // database file and the keyring carry over.
        service_ = std::make_unique<SavedConnections>(
            secrets_, [this](const std::string& line) { logged_.push_back(line); });
        // The report is kept in the fixture because open() hands back only the service. The stamp
        // ends up in the name of the copy made of an unreadable database.
        report_ = service_->open(createFileStore(databasePath()), stamp);
        return *service_;
    }

    [[nodiscard]] std::string databasePath() const { return folder_.file("sites.db"); }
    // Searches for a part of a line, in everything logged since the test began, including lines
    // from services that an earlier open() created.
    [[nodiscard]] bool logHolds(const std::string& text) const {
        for (const std::string& line : logged_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Members are destroyed in reverse order, so the folder outlives the service whose database
    // lies in it.
    TempFolder folder_{"zorviftp-sites"};
    std::shared_ptr<FakeSecretStore> secrets_ = std::make_shared<FakeSecretStore>();
    std::unique_ptr<SavedConnections> service_;
    OpenReport report_;
    std::vector<std::string> logged_;
};

// ---- Save, replace, delete --------------------------------------------------------------------------

TEST_F(SavedConnectionsServiceTest, SavingKeepsThePasswordInTheKeyringAndOnlyTheReferenceOnDisk) {
    SavedConnections& sites = open();
    const SaveResult saved =
        sites.save(SiteBuilder("Work").host("work.example.org").user("alice"), "s3cret-password", false);
    ASSERT_EQ(saved.status, SaveStatus::Saved);
    EXPECT_FALSE(saved.passwordRefused);

    const std::vector<SiteProfile> onDisk = sitesIn(databasePath());
    ASSERT_EQ(onDisk.size(), 1U);
    EXPECT_TRUE(std::regex_match(onDisk[0].secretRef, kReferenceForm)) << onDisk[0].secretRef;
    // The builder was not asked for this mark, so it comes from the save: the site saved last
    // counts as the last used.
    EXPECT_TRUE(onDisk[0].quickConnect);
    ASSERT_EQ(secrets_->entries.size(), 1U);
    EXPECT_EQ(secrets_->entries.at(onDisk[0].secretRef), "s3cret-password");
    EXPECT_EQ(sites.passwordFor(onDisk[0]), "s3cret-password");
    // Every file in the folder is searched as raw bytes, not just the database, so a password left
    // in a side file would be found as well.
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
        EXPECT_EQ(readFile(entry.path()).find("s3cret-password"), std::string::npos) << entry.path();
    }
}

TEST_F(SavedConnectionsServiceTest, ANameInUseIsReplacedOnlyWhenAskedAndKeepsItsId) {
    SavedConnections& sites = open();
    ASSERT_EQ(sites.save(SiteBuilder("Work").host("old.example.org"), "old-password", false).status,
              SaveStatus::Saved);
    // A copy taken before the replacement, since the old id and the old reference are compared
    // after the stored site has changed.
    const SiteProfile first = *sites.findByName("Work");

    // With false as the last argument a taken name is only reported. The result carries the stored
    // site, so a caller can show what would be replaced before asking again with true.
    const SaveResult asked = sites.save(SiteBuilder("Work").host("new.example.org"), "new-password", false);
    EXPECT_EQ(asked.status, SaveStatus::NameExists);
    ASSERT_TRUE(asked.existing.has_value());
    EXPECT_EQ(asked.existing->host, "old.example.org");
    EXPECT_EQ(sitesIn(databasePath())[0].host, "old.example.org");
    EXPECT_EQ(secrets_->entries.size(), 1U); // nothing written for a save that did not happen

    ASSERT_EQ(sites.save(SiteBuilder("Work").host("new.example.org"), "new-password", true).status,
              SaveStatus::Updated);
    const std::vector<SiteProfile> onDisk = sitesIn(databasePath());
    ASSERT_EQ(onDisk.size(), 1U);
    EXPECT_EQ(onDisk[0].id, first.id);
    EXPECT_EQ(onDisk[0].host, "new.example.org");
    // The replaced password is gone from the keyring; only the new one remains.
    EXPECT_EQ(secrets_->entries.count(first.secretRef), 0U);
    // One entry, and not under the old reference: a replaced password gets a new reference instead
    // of overwriting the old one.
    ASSERT_EQ(secrets_->entries.size(), 1U);
    EXPECT_EQ(secrets_->entries.at(onDisk[0].secretRef), "new-password");
}

TEST_F(SavedConnectionsServiceTest, RefusedProfilesChangeNothing) {
    struct Case {
        SiteProfile profile;
        SiteRefusal refusal;
    };
    const Case cases[] = {
        {SiteBuilder("   "), SiteRefusal::MissingName},
        {SiteBuilder("Gopher").protocol("gopher"), SiteRefusal::UnsupportedProtocol},
        {SiteBuilder("Blank").host("   "), SiteRefusal::MissingHost},
        // Names compare trimmed: this is "Work", which the exact look-up for replacing does not find.
        {SiteBuilder(" Work "), SiteRefusal::NameInUse},
    };
    SavedConnections& sites = open();
    // An empty password writes nothing to the keyring, which is why the keyring can be expected to
    // be empty at the end.
    ASSERT_EQ(sites.save(SiteBuilder("Work"), {}, false).status, SaveStatus::Saved);
    for (const Case& c : cases) {
        // Replacing is allowed and a password is given, so the refusal can come only from the
        // profile, and it has to come before the password is written to the keyring.
        const SaveResult result = sites.save(c.profile, "password", true);
        EXPECT_EQ(result.status, SaveStatus::Refused) << c.profile.name;
        EXPECT_EQ(result.refusal, c.refusal) << c.profile.name;
    }
    EXPECT_EQ(sites.list().size(), 1U);
    EXPECT_EQ(sitesIn(databasePath()).size(), 1U);
    EXPECT_TRUE(secrets_->entries.empty());
}

TEST_F(SavedConnectionsServiceTest, APasswordTheKeyringRefusesIsNotSavedAnywhere) {
    SavedConnections& sites = open();
    // Set after open(), so only the save meets the refusal.
    secrets_->failure = "The collection is locked.";
    const SaveResult saved = sites.save(SiteBuilder("Work"), "refused-password", false);
    EXPECT_EQ(saved.status, SaveStatus::Saved);
    EXPECT_TRUE(saved.passwordRefused);
    // The site itself is still stored. Its reference stays empty, since neither a reference
    // without a secret nor the password in plain text may reach the file; passwordRefused is how
    // the caller learns of it.
    EXPECT_EQ(sitesIn(databasePath())[0].secretRef, "");
    EXPECT_EQ(readFile(databasePath()).find("refused-password"), std::string::npos);
    EXPECT_TRUE(logHolds("The collection is locked."));
}

TEST_F(SavedConnectionsServiceTest, DeletingForgetsThePasswordAndMarksTheLastRemainingSite) {
    SavedConnections& sites = open();
    for (const char* name : {"One", "Two", "Three"}) {
        ASSERT_EQ(sites.save(SiteBuilder(name), std::string(name) + "-password", false).status,
                  SaveStatus::Saved);
    }
    // Copied before the removal, because the id and reference are needed once the site is gone.
    const SiteProfile three = *sites.findByName("Three");
    ASSERT_EQ(sites.remove(three.id), DeleteStatus::Deleted);
    EXPECT_EQ(secrets_->entries.count(three.secretRef), 0U);
    EXPECT_EQ(secrets_->entries.size(), 2U);

    const std::vector<SiteProfile> onDisk = sitesIn(databasePath());
    ASSERT_EQ(onDisk.size(), 2U);
    // "Three" was saved last and held the mark. Deleting it passes the mark to the end of the
    // list, so of "One" and "Two" only the second has it.
    EXPECT_FALSE(onDisk[0].quickConnect);
    EXPECT_TRUE(onDisk[1].quickConnect); // "Two", the last one left
    EXPECT_EQ(sites.lastUsed()->name, "Two");
    EXPECT_EQ(sites.remove(three.id), DeleteStatus::NotFound);
}

// Bookmarks belong to the saved connection: saving it again from a form (which has none) keeps them, a
// new start reads them back, and deleting the connection drops them.
TEST_F(SavedConnectionsServiceTest, BookmarksSurviveSavingAgainAndAStartAndGoWithTheSite) {
    SavedConnections& sites = open();
    ASSERT_EQ(sites.save(SiteBuilder("Work").host("work.example"), {}, false).status, SaveStatus::Saved);
    ASSERT_EQ(sites.save(SiteBuilder("Other").host("other.example"), {}, false).status, SaveStatus::Saved);
    // This id is used again after a replacing save and after a restart, so the test also depends
    // on both of them keeping it.
    const std::int32_t work = sites.findByName("Work")->id;
    ASSERT_EQ(sites.setBookmarks(work, {"/srv/www", "/var/log"}), BookmarkStatus::Stored);
    EXPECT_EQ(sites.setBookmarks(999, {"/nowhere"}), BookmarkStatus::NotFound);

    // The changed port shows that the profile really was replaced, so the bookmarks were carried
    // over and not merely left by a save that did nothing.
    ASSERT_EQ(sites.save(SiteBuilder("Work").host("work.example").port(2121), {}, true).status,
              SaveStatus::Updated);
    EXPECT_EQ(sites.findByName("Work")->bookmarks, (std::vector<std::string>{"/srv/www", "/var/log"}));
    EXPECT_TRUE(sites.findByName("Other")->bookmarks.empty());

    // From here on only reopened may be used; the service behind sites no longer exists.
    SavedConnections& reopened = open();
    EXPECT_EQ(reopened.findByName("Work")->port, 2121);
    EXPECT_EQ(reopened.findByName("Work")->bookmarks, (std::vector<std::string>{"/srv/www", "/var/log"}));
    ASSERT_EQ(reopened.remove(work), DeleteStatus::Deleted);
    // A new site of the same name starts without them.
    ASSERT_EQ(reopened.save(SiteBuilder("Work").host("work.example"), {}, false).status, SaveStatus::Saved);
    EXPECT_TRUE(open().findByName("Work")->bookmarks.empty());
}

TEST_F(SavedConnectionsServiceTest, ADatabaseThatCannotBeWrittenKeepsTheChangeInMemoryAndSaysSo) {
    // create_directories returns true only when it made something, so this also proves that the
    // path was free. The folder then blocks the writing of the database for the whole test.
    ASSERT_TRUE(fs::create_directories(databasePath())); // a folder where the file belongs
    SavedConnections& sites = open();
    EXPECT_EQ(sites.save(SiteBuilder("Work"), {}, false).status, SaveStatus::NotStored);
    EXPECT_EQ(sites.list().size(), 1U);
    // The two failures differ: a site that could not be stored stays in the list, while bookmarks
    // that could not be stored return to what they were, here none.
    EXPECT_EQ(sites.setBookmarks(sites.list()[0].id, {"/a"}), BookmarkStatus::NotStored);
    EXPECT_TRUE(sites.list()[0].bookmarks.empty()); // taken back
    EXPECT_EQ(sites.remove(sites.list()[0].id), DeleteStatus::NotStored);
}

// The settings row is written on its own, read back on the next start, and later site saves keep it.
TEST_F(SavedConnectionsServiceTest, SettingsAreSavedReadBackAndSurviveSiteChanges) {
    SavedConnections& first = open();
    EXPECT_EQ(first.settings(), AppSettings{});
    ASSERT_EQ(first.save(SiteBuilder("Work"), {}, false).status, SaveStatus::Saved);
    AppSettings changed;
    // The 0 and the false are settings in their own right and have to come back as such, not be
    // taken for values left out.
    changed.concurrentTransfers = 7;
    changed.retryLimit = 0;
    changed.autoReconnect = false;
    changed.operationTimeoutMs = 45000;
    ASSERT_TRUE(first.saveSettings(changed));
    EXPECT_EQ(first.settings(), changed);
    ASSERT_EQ(first.save(SiteBuilder("Home"), {}, false).status, SaveStatus::Saved);

    SavedConnections& second = open();
    EXPECT_EQ(second.settings(), changed);
    EXPECT_EQ(second.list().size(), 2U);
}

TEST_F(SavedConnectionsServiceTest, SettingsThatCannotBeWrittenStayAsTheyWere) {
    ASSERT_TRUE(fs::create_directories(databasePath())); // a folder where the file belongs
    SavedConnections& sites = open();
    AppSettings changed;
    changed.concurrentTransfers = 9;
    // Unlike a site, settings are not kept in memory when the write fails, so settings() does not
    // report values that the next start would lose.
    EXPECT_FALSE(sites.saveSettings(changed));
    EXPECT_EQ(sites.settings(), AppSettings{});
}

TEST_F(SavedConnectionsServiceTest, TheLastUsedSiteIsTheMarkedOneElseTheLastOne) {
    // The mark sits on the first site on purpose: if it were ignored, the fallback to the end of
    // the list would give "Two".
    writeSites(databasePath(), {SiteBuilder("One").quickConnect(), SiteBuilder("Two")});
    EXPECT_EQ(open().lastUsed()->name, "One");
    writeSites(folder_.file("unmarked.db"), {SiteBuilder("One"), SiteBuilder("Two")});
    // The rename puts a different file in place of the old one, so the next open() finds only the
    // unmarked sites.
    fs::rename(folder_.file("unmarked.db"), databasePath());
    EXPECT_EQ(open().lastUsed()->name, "Two");
    fs::remove(databasePath());
    EXPECT_FALSE(open().lastUsed().has_value());
}

// ---- Start-up ---------------------------------------------------------------------------------------

TEST_F(SavedConnectionsServiceTest, OlderPasswordsMoveIntoTheKeyringAtStart) {
    // Three kinds of old content: readable text, two bytes that cannot occur in UTF-8, and nothing
    // at all. Only the first can be moved into the keyring.
    writeSites(databasePath(),
               {SiteBuilder("Old").secretRef("legacy-password"),
                SiteBuilder("Binary").secretRef(std::string("\xff\xfe", 2)), SiteBuilder("None")});
    SavedConnections& sites = open();
    EXPECT_EQ(report_.status, LoadStatus::Loaded);

    // Read before any save, so the new reference must have been written by open() itself.
    const std::vector<SiteProfile> onDisk = sitesIn(databasePath());
    ASSERT_EQ(onDisk.size(), 3U);
    EXPECT_TRUE(std::regex_match(onDisk[0].secretRef, kReferenceForm)) << onDisk[0].secretRef;
    EXPECT_EQ(secrets_->entries.at(onDisk[0].secretRef), "legacy-password");
    EXPECT_EQ(sites.passwordFor(*sites.findByName("Old")), "legacy-password");
    // Bytes that are not text stay where they are and are not offered as a password.
    EXPECT_EQ(onDisk[1].secretRef, std::string("\xff\xfe", 2));
    EXPECT_EQ(sites.passwordFor(onDisk[1]), "");
    EXPECT_EQ(onDisk[2].secretRef, "");
    // The whole file is searched, so the old password may not linger in unused space of the
    // database either.
    EXPECT_EQ(readFile(databasePath()).find("legacy-password"), std::string::npos);
}

TEST_F(SavedConnectionsServiceTest, WithoutAKeyringOlderPasswordsStayAndAreStillUsed) {
    writeSites(databasePath(), {SiteBuilder("Old").secretRef("legacy-password")});
    secrets_->failure = "No keyring.";
    SavedConnections& sites = open();
    // The old value may be dropped from the database only once the keyring has taken it; otherwise
    // a locked keyring at start would lose the password for good.
    EXPECT_EQ(sitesIn(databasePath())[0].secretRef, "legacy-password");
    EXPECT_EQ(sites.passwordFor(sites.list()[0]), "legacy-password");
    EXPECT_TRUE(logHolds("A saved password could not be moved into the system keyring: No keyring."));

    // The next start with a keyring moves it.
    secrets_->failure.clear();
    open();
    EXPECT_TRUE(std::regex_match(sitesIn(databasePath())[0].secretRef, kReferenceForm));
}

TEST_F(SavedConnectionsServiceTest, ADamagedDatabaseIsSetAsideAndANewOneTakesNewSites) {
    static constexpr char kDamaged[] = "\x01\x02\0\x03 not a database";
    // The length is given because of the zero byte in the middle. The array takes 20 bytes with
    // its terminator, so 19 are used; built from the pointer alone, the string would end after 2.
    const std::string damaged(kDamaged, sizeof kDamaged - 1);
    ASSERT_TRUE(writeFile(databasePath(), damaged));
    SavedConnections& sites = open("20240517-093000");
    EXPECT_EQ(report_.status, LoadStatus::Unreadable);
    EXPECT_FALSE(report_.reason.empty());
    ASSERT_TRUE(report_.aside.ok()) << report_.aside.error;
    EXPECT_EQ(report_.aside.copyPath, databasePath() + ".unreadable-20240517-093000");
    // The copy has to match byte for byte, as it is all that remains of the old content once new
    // sites are saved.
    EXPECT_EQ(readFile(report_.aside.copyPath), damaged);

    EXPECT_EQ(sites.save(SiteBuilder("Fresh"), {}, false).status, SaveStatus::Saved);
    EXPECT_EQ(sitesIn(databasePath()).size(), 1U);
}

// ---- Import -----------------------------------------------------------------------------------------

TEST_F(SavedConnectionsServiceTest, ImportAddsTheOtherSitesUnderFreeNamesWithTheirOwnPasswords) {
    SavedConnections& sites = open();
    ASSERT_EQ(sites.save(SiteBuilder("Work").host("here.example.org"), "here-password", false).status,
              SaveStatus::Saved);
    const std::string other = folder_.file("other.db");
    // Each site tries one rule: "Work" clashes with a name in use and brings a plain password and
    // a mark, "Home" is free and has no password, and "Broken" has a protocol that is not
    // supported. Three sites therefore give two additions.
    writeSites(other,
               {SiteBuilder("Work").host("there.example.org").secretRef("their-password").quickConnect(),
                SiteBuilder("Home").host("home.example.org"), SiteBuilder("Broken").protocol("gopher")});

    const ImportPreview preview = sites.previewImport(other);
    ASSERT_EQ(preview.status, ImportPreviewStatus::Ready);
    ASSERT_EQ(preview.additions.size(), 2U);
    EXPECT_EQ(preview.additions[0].name, "Work (imported)");
    // The mark is dropped, so an import does not change which site counts as the last used here.
    EXPECT_FALSE(preview.additions[0].quickConnect);
    EXPECT_EQ(preview.additions[1].name, "Home");
    EXPECT_EQ(sites.list().size(), 1U); // a preview changes nothing

    // The import works from the preview, so what was shown is what gets added: one site before,
    // two additions, three after.
    ASSERT_EQ(sites.import(preview), ImportStatus::Imported);
    const std::vector<SiteProfile> onDisk = sitesIn(databasePath());
    ASSERT_EQ(onDisk.size(), 3U);
    EXPECT_EQ(onDisk[0].host, "here.example.org");
    EXPECT_TRUE(onDisk[0].quickConnect);
    EXPECT_EQ(onDisk[1].name, "Work (imported)");
    EXPECT_TRUE(std::regex_match(onDisk[1].secretRef, kReferenceForm));
    // An imported plain password goes straight into the keyring under a new reference, in the same
    // way as an old one at start.
    EXPECT_EQ(secrets_->entries.at(onDisk[1].secretRef), "their-password");
    EXPECT_EQ(onDisk[2].secretRef, "");
    EXPECT_EQ(sitesIn(other).size(), 3U); // the other file is only read
}

TEST_F(SavedConnectionsServiceTest, ImportRefusesTheDatabaseInUseAndReportsUnreadableFiles) {
    SavedConnections& sites = open();
    ASSERT_EQ(sites.save(SiteBuilder("Work"), {}, false).status, SaveStatus::Saved);
    EXPECT_EQ(sites.previewImport(databasePath()).status, ImportPreviewStatus::SameFile);
    // A different spelling of the same path, so comparing the two as plain text would not be
    // enough.
    EXPECT_EQ(sites.previewImport(folder_.file("./sites.db")).status, ImportPreviewStatus::SameFile);

    const std::string junk = folder_.file("junk.db");
    // The content begins with a zero byte, so the length of 7 must be given; without it the string
    // would be empty.
    ASSERT_TRUE(writeFile(junk, std::string("\0\1\2junk", 7)));
    const ImportPreview unreadable = sites.previewImport(junk);
    EXPECT_EQ(unreadable.status, ImportPreviewStatus::Unreadable);
    EXPECT_TRUE(logHolds("Import from " + junk + " failed"));
    // A missing file is reported as unreadable, not as a database with nothing in it.
    EXPECT_EQ(sites.previewImport(folder_.file("missing.db")).status, ImportPreviewStatus::Unreadable);

    const std::string empty = folder_.file("empty.db");
    // This database loads well, but its only site has no host and is refused, which gives a
    // different status from a file that cannot be read.
    writeSites(empty, {SiteBuilder("Broken").host("")});
    EXPECT_EQ(sites.previewImport(empty).status, ImportPreviewStatus::NothingToImport);
}

// ---- Keyring references -----------------------------------------------------------------------------

TEST(SecretReferences, FreshReferencesHaveTheFormAndDiffer) {
    const std::string first = detail::newSecretReference();
    const std::string second = detail::newSecretReference();
    EXPECT_TRUE(std::regex_match(first, kReferenceForm)) << first;
    EXPECT_NE(first, second);
    // The maker and the checker must agree: a fresh reference that failed this check would be
    // taken for an old password at the next start.
    EXPECT_TRUE(detail::isSecretReference(first));
}

TEST(SecretReferences, OnlyThePrefixAndAUuidAreAReference) {
    // Whatever is not a reference counts as an old password, so the check must be exact. Upper
    // case passes, while braces, the all-zero UUID, a missing digit and a letter outside hex do
    // not. In the sixth case the length is right but the first hyphen is one place late, so
    // counting characters is not enough.
    const struct {
        std::string text;
        bool reference;
    } cases[] = {
        {"zorviftp:site:0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"zorviftp:site:0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"zorviftp:site:{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
        {"zorviftp:site:00000000-0000-0000-0000-000000000000", false},
        {"zorviftp:site:0f8fad5b-d9cb-469f-a165-70867728950", false},
        {"zorviftp:site:0f8fad5bd-9cb-469f-a165-70867728950e", false},
        {"zorviftp:site:0f8fad5b-d9cb-469f-a165-70867728950g", false},
        {"other:site:0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {"hunter2", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::isSecretReference(c.text), c.reference) << c.text;
    }
}

TEST(SecretReferences, Utf8CheckRefusesMalformedSequences) {
    // Decoding shows why well-formed lead bytes are not enough. E2 82 AC gives U+20AC and is
    // valid. C0 AF gives 2F, a slash that fits in one byte, so the longer form is refused. ED A0
    // 80 gives D800, the first surrogate, and F4 90 80 80 gives 110000, one past the highest code
    // point.
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"gr\xc3\xbc\xc3\x9f", true}, // two-byte letters
        {"\xe2\x82\xac", true},       // euro sign
        {"\xf0\x9f\x94\x91", true},   // a key, four bytes
        {"\xc3", false},              // cut short
        {"\x80", false},              // a continuation byte alone
        {"\xc0\xaf", false},          // overlong slash
        {"\xe0\x80\xaf", false},      // overlong, three bytes
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // above U+10FFFF
        {"\xe2\x28\xa1", false},      // a broken continuation
    };
    for (const auto& c : cases) {
        // PrintToString escapes the bytes, so a failing case can be read in the output even though
        // it is not valid text.
        EXPECT_EQ(detail::isValidUtf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
    }
}

} // namespace
