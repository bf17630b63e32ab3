// The site manager: identifiers, clean-up and validation, the unique-name rule, updates and look-ups.
#include "storage/site_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using zorviftp::storage::AppSettings;
using zorviftp::storage::SiteManager;
using zorviftp::storage::SiteProfile;
using zorviftp::storage::SiteRefusal;
using zorviftp::storage::Snapshot;

// Text goes in exactly as given, blanks and capitals included, so a test sees the clean-up done by
// the manager and not by this helper. Fields without a parameter, such as the id, the group and
// the timeouts, keep the defaults of SiteProfile, and tests that need others set them on the
// returned value.
SiteProfile site(const std::string& name, const std::string& host, const std::string& user = "alice",
                 const std::string& protocol = "sftp", std::int32_t port = 22) {
    SiteProfile profile;
    profile.name = name;
    profile.host = host;
    profile.user = user;
    profile.protocol = protocol;
    profile.port = port;
    return profile;
}

// Keeps the list order, so comparing the result with an Ids value checks the order of the sites as
// well as which ones are there.
std::vector<std::int32_t> ids(const std::vector<SiteProfile>& sites) {
    std::vector<std::int32_t> result;
    for (const auto& s : sites) {
        result.push_back(s.id);
    }
    return result;
}

using Ids = std::vector<std::int32_t>;

TEST(SiteManagerAdd, StoresTrimmedTextLowerCaseProtocolAndDefaultGroup) {
    SiteManager manager;
    SiteProfile profile = site("  My Server\t", " Files.Example.COM ", " bob ", " SFTP\n", 0);
    // The caller's id is ignored: 44 goes in, yet the empty manager hands out 1.
    profile.id = 44;
    // Zero and negative timeouts both count as unset, so 0 becomes 10000 here and -1 becomes 60000
    // below.
    profile.connectTimeoutMs = 0;
    profile.transferTimeoutMs = -1;
    profile.secretRef = " ref ";
    EXPECT_FALSE(manager.isValidProfile(profile)); // port 0 is only fixed by the clean-up before the check
    const std::int32_t id = manager.addSite(profile);
    ASSERT_EQ(id, 1);
    const SiteProfile* stored = manager.findSite(id);
    // Stops the test on a miss, because every check below dereferences the pointer.
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->name, "My Server");
    EXPECT_EQ(stored->protocol, "sftp");
    // The host loses its outer blanks but keeps its case, unlike the protocol, which is also
    // lowered.
    EXPECT_EQ(stored->host, "Files.Example.COM");
    EXPECT_EQ(stored->user, "bob");
    EXPECT_EQ(stored->profileGroup, "General");
    // The fallback port is 21 even though this site uses sftp; it does not follow the protocol.
    EXPECT_EQ(stored->port, 21);
    EXPECT_EQ(stored->connectTimeoutMs, 10000);
    EXPECT_EQ(stored->transferTimeoutMs, 60000);
    EXPECT_EQ(stored->secretRef, " ref "); // not one of the cleaned fields
}

// The label is used both in failure messages and as the test's name suffix, so it must be unique
// in the list and free of blanks and punctuation.
struct InvalidCase {
    const char* label;
    SiteProfile profile;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InvalidCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const InvalidCase& c, std::ostream* out) {
    *out << c.label;
}

class SiteManagerRefuses : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(SiteManagerRefuses, InvalidProfilesWithZero) {
    SiteManager manager;
    EXPECT_FALSE(manager.isValidProfile(GetParam().profile));
    // Zero can stand for a refusal because ids start at 1. The check above and the add must agree
    // on each profile, and a refused one must leave the list empty.
    EXPECT_EQ(manager.addSite(GetParam().profile), 0);
    EXPECT_TRUE(manager.listSites().empty());
}

// Each profile has one bad field and is otherwise acceptable, so a refusal can only come from the
// field named in the label. A text of blanks counts as empty after trimming, while the blank
// inside "s ftp" survives it and makes the protocol unknown.
INSTANTIATE_TEST_SUITE_P(Cases, SiteManagerRefuses,
                         ::testing::Values(InvalidCase{"unknownProtocol", site("n", "h", "u", "http")},
                                           InvalidCase{"emptyProtocol", site("n", "h", "u", " ")},
                                           InvalidCase{"protocolWithInnerBlank",
                                                       site("n", "h", "u", "s ftp")},
                                           InvalidCase{"emptyHost", site("n", "", "u")},
                                           InvalidCase{"blankHost", site("n", " \t ")},
                                           InvalidCase{"blankName", site("   ", "h")}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SiteManagerAdd, AcceptsEverySupportedProtocolInAnyCase) {
    SiteManager manager;
    // The names differ because a repeated name would be refused; host and user can stay the same.
    EXPECT_NE(manager.addSite(site("a", "h", "u", "FTP")), 0);
    EXPECT_NE(manager.addSite(site("b", "h", "u", "Ftps")), 0);
    EXPECT_NE(manager.addSite(site("c", "h", "u", "sftp")), 0);
    EXPECT_EQ(manager.listSites().size(), 3u);
}

TEST(SiteManagerNames, TellConnectionsApartWhileOneServerMayBeSavedSeveralTimes) {
    SiteManager manager;
    ASSERT_EQ(manager.addSite(site("First", "files.example.com", "alice", "sftp", 22)), 1);
    // The same server, user and protocol under other names and ports.
    EXPECT_EQ(manager.addSite(site("Other name", " FILES.example.COM ", "alice", "SFTP", 2222)), 2);
    EXPECT_EQ(manager.addSite(site("Same port too", "files.example.com", "alice", "sftp", 22)), 3);
    // A name already used, blanks around it or not, is refused whatever the server.
    EXPECT_EQ(manager.addSite(site(" First ", "elsewhere.example", "bob", "ftp", 21)), 0);
    // The refused add before this used up no id, so this site gets 4, directly after 3.
    EXPECT_EQ(manager.addSite(site("first", "files.example.com")), 4); // names compare exactly
    EXPECT_EQ(ids(manager.listSites()), (Ids{1, 2, 3, 4}));
    // The second argument is the id of a site to leave out of the comparison. No site has -1, so
    // "First" is found at site 1; leaving out site 1 in the next check removes the only match.
    EXPECT_TRUE(manager.hasDuplicate(site("First", "x.example"), -1));
    EXPECT_FALSE(manager.hasDuplicate(site("First", "x.example"), 1));
}

TEST(SiteManagerNames, TheRefusalNamesItsReason) {
    SiteManager manager;
    ASSERT_EQ(manager.addSite(site("Taken", "taken.example")), 1);
    // Each refused row has a single fault, so the table does not settle which reason is reported
    // when several apply.
    const struct {
        SiteProfile profile;
        std::int32_t excluded;
        SiteRefusal expected;
    } cases[] = {
        {site("New", "new.example"), -1, SiteRefusal::None},
        {site(" ", "new.example"), -1, SiteRefusal::MissingName},
        {site("New", "new.example", "u", "http"), -1, SiteRefusal::UnsupportedProtocol},
        {site("New", " "), -1, SiteRefusal::MissingHost},
        {site(" Taken", "other.example"), -1, SiteRefusal::NameInUse},
        {site("Taken", "other.example"), 1, SiteRefusal::None}, // its own name, when updating it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.refusalFor(c.profile, c.excluded), c.expected) << c.profile.name;
        // Ties refusalFor to the two yes-or-no checks: None must come back exactly when the
        // profile is valid and no other site has its name. For " Taken" with -1 the profile is
        // valid but a duplicate, so the left side is false and the reason is NameInUse.
        EXPECT_EQ(manager.isValidProfile(c.profile) && !manager.hasDuplicate(c.profile, c.excluded),
                  c.expected == SiteRefusal::None)
            << c.profile.name;
    }
}

TEST(SiteManagerIds, ChangeIdMovesASiteToAFreeIdOnly) {
    SiteManager manager;
    ASSERT_EQ(manager.addSite(site("a", "a.example")), 1);
    ASSERT_EQ(manager.addSite(site("b", "b.example")), 2);
    // Refused because id 1 belongs to another site; the next call is refused because no site has
    // id 9.
    EXPECT_FALSE(manager.changeId(2, 1));
    EXPECT_FALSE(manager.changeId(9, 12));
    EXPECT_TRUE(manager.changeId(2, 12));
    EXPECT_EQ(manager.findSite(12)->name, "b");
    // Moving a site to 12 also pushes the next id past it, giving 13 instead of 3. Otherwise later
    // adds would count up to 12 and meet an id already in use.
    EXPECT_EQ(manager.addSite(site("c", "c.example")), 13);
}

TEST(SiteManagerIds, GrowOnlyUntilTheNextLoad) {
    SiteManager manager;
    EXPECT_EQ(manager.addSite(site("a", "a.example")), 1);
    EXPECT_EQ(manager.addSite(site("b", "b.example")), 2);
    EXPECT_TRUE(manager.removeSite(2));
    // Site 2 is gone, but its id is not given out again while the same manager keeps running.
    EXPECT_EQ(manager.addSite(site("c", "c.example")), 3);
    EXPECT_TRUE(manager.removeSite(3));

    // A reload recomputes the next id from the ids it holds, so the removed last id comes back.
    manager.loadFromSnapshot(manager.snapshot());
    // The snapshot holds only id 1, so the next is 1 + 1 = 2, although 3 had already been handed
    // out before the reload.
    EXPECT_EQ(manager.addSite(site("d", "d.example")), 2);
}

TEST(SiteManagerLoad, KeepsIdsAndSitesSharingAServerOrANameSkipsInvalid) {
    SiteProfile five = site("five", "five.example");
    five.id = 5;
    SiteProfile nine = site("nine", "nine.example");
    nine.id = 9;
    // Same server as "five" apart from case, which must not get it dropped on loading.
    SiteProfile copyOfFive = site("copy", "FIVE.example");
    copyOfFive.id = 12;
    // The unsupported protocol gets this site skipped. Its id is the highest of all, so it would
    // show in the next id if it were counted.
    SiteProfile invalid = site("bad", "bad.example", "u", "gopher");
    invalid.id = 40;
    // Blanks and capitals in the protocol are cleaned on loading too, otherwise this site would be
    // skipped as unsupported.
    SiteProfile otherUser = site("other user", "five.example", "Alice", " SFTP ");
    otherUser.id = 8;
    SiteProfile sameName = site(" five", "elsewhere.example"); // older versions allowed this
    sameName.id = 3;
    SiteManager manager(Snapshot{3, {five, nine, copyOfFive, invalid, otherUser, sameName}, {}});
    // The sites stay in snapshot order and are not sorted by id; only 40 is missing.
    EXPECT_EQ(ids(manager.listSites()), (Ids{5, 9, 12, 8, 3}));
    // The highest id kept is 12, so the next is 13; counting the skipped 40 would have given 41.
    EXPECT_EQ(manager.addSite(site("thirteen", "thirteen.example")), 13);

    // Skipped sites do not raise the next id.
    manager.loadFromSnapshot(Snapshot{3, {five, invalid}, {}});
    // Loading replaces the earlier sites: with only 5 kept the next id is 6, whereas a leftover 12
    // would have led to 13.
    EXPECT_EQ(manager.addSite(site("six", "six.example")), 6);
}

TEST(SiteManagerIds, TheLargestIdDoesNotOverflow) {
    SiteProfile top = site("top", "top.example");
    top.id = std::numeric_limits<std::int32_t>::max();
    SiteManager manager(Snapshot{3, {top}, {}});
    // No id is left above the maximum, so the add is refused with 0. Adding one to it would be
    // signed overflow, which is undefined in C++.
    EXPECT_EQ(manager.addSite(site("more", "more.example")), 0);
    EXPECT_EQ(manager.listSites().size(), 1u);

    SiteProfile below = top;
    // Starting one below the maximum leaves exactly one id, which must still be handed out before
    // adds are refused.
    below.id = std::numeric_limits<std::int32_t>::max() - 1;
    manager.loadFromSnapshot(Snapshot{3, {below}, {}});
    EXPECT_EQ(manager.addSite(site("last", "last.example")), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(manager.addSite(site("more", "more.example")), 0);
}

TEST(SiteManagerUpdate, RefusesAnotherSitesNameAndAcceptsItsOwn) {
    SiteManager manager;
    ASSERT_EQ(manager.addSite(site("a", "a.example")), 1);
    ASSERT_EQ(manager.addSite(site("b", "b.example")), 2);

    // Trimmed, " a" is the name of site 1, so the update is refused and site 2 keeps its old
    // values.
    EXPECT_FALSE(manager.updateSite(2, site(" a", "b.example")));
    EXPECT_EQ(manager.findSite(2)->name, "b");
    EXPECT_TRUE(manager.updateSite(2, site("b", "A.EXAMPLE"))); // another site's server is fine
    EXPECT_EQ(manager.findSite(2)->host, "A.EXAMPLE");

    SiteProfile changed = site("  b renamed ", "b.example", "alice", "SFTP", 2200);
    // The id inside the profile has no effect; the first argument of updateSite picks the site,
    // which keeps id 2.
    changed.id = 77;
    changed.favorite = true;
    EXPECT_TRUE(manager.updateSite(2, changed));
    const SiteProfile* updated = manager.findSite(2);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->id, 2);
    EXPECT_EQ(updated->name, "b renamed");
    EXPECT_EQ(updated->protocol, "sftp");
    EXPECT_EQ(updated->port, 2200);
    EXPECT_TRUE(updated->favorite);
    EXPECT_EQ(manager.findSite(77), nullptr);

    // The name "b" is free again after the rename, so the empty host alone causes this refusal.
    // The stored site must come through unchanged.
    EXPECT_FALSE(manager.updateSite(2, site("b", "")));
    EXPECT_EQ(manager.findSite(2)->name, "b renamed");
    EXPECT_FALSE(manager.updateSite(3, site("c", "c.example")));
}

TEST(SiteManagerRemove, RemovesEverySiteWithTheIdAndReportsMisses) {
    SiteProfile a = site("a", "a.example");
    a.id = 4;
    SiteProfile b = site("b", "b.example");
    b.id = 4; // the same id twice can only come from a snapshot
    SiteProfile c = site("c", "c.example");
    c.id = 6;
    SiteManager manager(Snapshot{3, {a, b, c}, {}});
    EXPECT_FALSE(manager.removeSite(5));
    EXPECT_EQ(manager.listSites().size(), 3u);
    // One call takes out both sites that share id 4, not just the first match.
    EXPECT_TRUE(manager.removeSite(4));
    EXPECT_EQ(ids(manager.listSites()), (Ids{6}));
}

TEST(SiteManagerFlags, SetOnTheFoundSiteOnly) {
    SiteManager manager;
    const std::int32_t id = manager.addSite(site("a", "a.example"));
    EXPECT_TRUE(manager.setActive(id, false));
    // The active flag is kept as a status number, 1 for active and 2 for inactive. A new site
    // starts at 1, so switching it off first makes the later switch back on a real change.
    EXPECT_EQ(manager.findSite(id)->status, 2);
    EXPECT_TRUE(manager.setActive(id, true));
    EXPECT_EQ(manager.findSite(id)->status, 1);
    EXPECT_TRUE(manager.setFavorite(id, true));
    EXPECT_TRUE(manager.setQuickConnect(id, true));
    EXPECT_TRUE(manager.setAutoConnect(id, true));
    const SiteProfile* flagged = manager.findSite(id);
    EXPECT_TRUE(flagged->favorite && flagged->quickConnect && flagged->autoConnect);

    EXPECT_FALSE(manager.setActive(99, true));
    EXPECT_FALSE(manager.setFavorite(99, true));
    EXPECT_FALSE(manager.setQuickConnect(99, true));
    EXPECT_FALSE(manager.setAutoConnect(99, true));
}

TEST(SiteManagerLookups, ByProtocolGroupAndFavouriteInListOrder) {
    SiteManager manager;
    SiteProfile work = site("w1", "w1.example", "u", "ftp");
    // Groups are trimmed when stored, so this site and the third end up in the same group "Work".
    work.profileGroup = " Work ";
    SiteProfile home = site("h1", "h1.example", "u", "sftp");
    SiteProfile work2 = site("w2", "w2.example", "u", "ftp");
    work2.profileGroup = "Work";
    work2.favorite = true;
    for (const auto& profile : {work, home, work2}) {
        ASSERT_NE(manager.addSite(profile), 0);
    }
    EXPECT_EQ(ids(manager.findByProtocol("ftp")), (Ids{1, 3}));
    EXPECT_EQ(ids(manager.findByProtocol(" ftp\t")), (Ids{1, 3}));
    // Look-ups trim the text they are given but do not lower it. Stored protocols are lower case,
    // so "FTP" matches nothing.
    EXPECT_TRUE(manager.findByProtocol("FTP").empty());
    EXPECT_EQ(ids(manager.findByGroup(" Work")), (Ids{1, 3}));
    EXPECT_EQ(ids(manager.findByGroup("General")), (Ids{2}));
    // An empty group stands neither for "General" nor for all sites, and group names compare with
    // case, as the next check shows.
    EXPECT_TRUE(manager.findByGroup("").empty());
    EXPECT_TRUE(manager.findByGroup("work").empty());
    EXPECT_EQ(ids(manager.findFavorites()), (Ids{3}));
}

TEST(SiteManagerSnapshot, CarriesVersion3AndDefaultSettings) {
    Snapshot loaded{1, {site("a", "a.example")}, {}};
    loaded.sites[0].id = 3;
    // These settings differ from the defaults on purpose: the manager takes only the sites from a
    // snapshot, and the one it returns carries fresh settings.
    loaded.settings.defaultProtocol = "ftp";
    loaded.settings.logLevel = 0;
    const SiteManager manager(loaded);
    const Snapshot snapshot = manager.snapshot();
    EXPECT_EQ(snapshot.version, 3);
    EXPECT_EQ(snapshot.settings, AppSettings{});
    EXPECT_EQ(snapshot.sites, manager.listSites());
}

TEST(SiteManagerClone, CopiesUnderTheSuffixedNameOutsideTheFavourites) {
    SiteManager manager;
    SiteProfile source = site(" Origin ", "origin.example");
    source.favorite = true;
    const std::int32_t id = manager.addSite(source);
    const std::int32_t copy = manager.cloneSite(id, "copy");
    ASSERT_EQ(copy, id + 1);
    const SiteProfile* cloned = manager.findSite(copy);
    ASSERT_NE(cloned, nullptr);
    // The suffix goes in parentheses after the stored name, which was already trimmed when the
    // source was added.
    EXPECT_EQ(cloned->name, "Origin (copy)");
    EXPECT_EQ(cloned->host, "origin.example");
    EXPECT_FALSE(cloned->favorite);
    // A repeated clone gets the same name, "Origin (copy)", and the unique-name rule refuses it;
    // no number is appended to make it fit.
    EXPECT_EQ(manager.cloneSite(id, "copy"), 0); // that name is taken now
    EXPECT_EQ(manager.cloneSite(id + 5, "other"), 0);
    EXPECT_EQ(manager.listSites().size(), 2u);
}

} // namespace
