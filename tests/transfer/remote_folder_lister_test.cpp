// The planner's remote listings against the real FTP, FTPS and SFTP servers: names with blanks and
// dot-files come as listed with their kinds and sizes, a folder that is not there says why, and the
// top folder is the login folder's empty path first and "/" only when the server refuses that.
#include "transfer/remote_folder_lister.h"

#include "protocol/test_servers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zorviftp::testing {
namespace {

using protocol::RemoteEntry;
using protocol::SessionResult;
using transfer::EntryKind;
using transfer::FolderListing;
using transfer::RemoteFolderLister;

// The real session, with the listings it is asked for recorded and chosen paths refused.
class ListingJournal final : public protocol::IRemoteSession {
public:
    // Only a reference is kept, so the wrapped session has to outlive the journal. The tests pass
    // the fixture's session_.
    explicit ListingJournal(protocol::IRemoteSession& inner) : inner_(inner) {}

    // Holds the paths in call order, refused ones included, because list() records before it
    // checks for a refusal.
    std::vector<std::string> listed;
    // Matched as exact strings, so "/" and "" can be refused independently of each other.
    std::set<std::string> refused;

    SessionResult connect(const std::string&, int, const std::string&, const std::string&) override {
        return {false, 1, "not used"};
    }
    // Reports success without forwarding, so the wrapped session stays connected.
    SessionResult disconnect() override { return {true, 0, ""}; }
    SessionResult list(const std::string& path, std::vector<RemoteEntry>& entries) override {
        listed.push_back(path);
        // A refused path never reaches the server and leaves the entries untouched. The path is
        // part of the error text, so a test can tell which of several refusals was passed on.
        if (refused.count(path) != 0) {
            return {false, 550, "refused for the test: " + path};
        }
        return inner_.list(path, entries);
    }
    SessionResult upload(const protocol::TransferParams&, protocol::TransferCallback) override {
        return {false, 1, "not used"};
    }
    SessionResult download(const protocol::TransferParams&, protocol::TransferCallback) override {
        return {false, 1, "not used"};
    }
    SessionResult rename(const std::string&, const std::string&) override { return {false, 1, "not used"}; }
    SessionResult remove(const std::string&) override { return {false, 1, "not used"}; }
    SessionResult mkdir(const std::string&) override { return {false, 1, "not used"}; }
    SessionResult chmod(const std::string&, int) override { return {false, 1, "not used"}; }
    [[nodiscard]] bool isConnected() const override { return inner_.isConnected(); }

private:
    protocol::IRemoteSession& inner_;
};

// Entries as "name|kind|size", sorted, so that the server's order decides nothing.
std::vector<std::string> describe(const FolderListing& listing) {
    std::vector<std::string> lines;
    for (const transfer::FolderEntry& entry : listing.entries) {
        // A kind other than folder or file becomes "?", which makes an unexpected kind show up as
        // a plain mismatch in the comparison.
        const char* kind = entry.kind == EntryKind::Folder ? "dir"
                           : entry.kind == EntryKind::File ? "file"
                                                           : "?";
        lines.push_back(entry.name + "|" + kind + "|" + std::to_string(entry.size) +
                        (entry.isLink ? "|link" : ""));
    }
    // Byte order puts a leading dot before letters, which is why ".config" and ".hidden" come
    // first in the expected lists.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Looks for one name only, because the server's top folder may hold more than the test put there.
bool hasName(const FolderListing& listing, const std::string& name) {
    return std::any_of(listing.entries.begin(), listing.entries.end(),
                       [&](const transfer::FolderEntry& entry) { return entry.name == name; });
}

class RemoteFolderListerTest : public ServerTest {};

TEST_P(RemoteFolderListerTest, NamesWithBlanksAndDotFilesComeAsListed) {
    putOnServer(onServer("with blank.txt"), "abc");
    putOnServer(onServer(".hidden"), "x");
    // This file also accounts for the "a folder|dir|0" line expected in the top listing.
    putOnServer(onServer("a folder/.inner rc"), "12345");
    makeServerFolder(onServer(".config"));
    ListingJournal journal(*session_);
    RemoteFolderLister lister(journal);

    const FolderListing top = lister.list(remote());
    ASSERT_TRUE(top.ok) << top.error;
    EXPECT_EQ(describe(top), (std::vector<std::string>{".config|dir|0", ".hidden|file|1", "a folder|dir|0",
                                                       "with blank.txt|file|3"}));
    const FolderListing inner = lister.list(remote("a folder"));
    ASSERT_TRUE(inner.ok) << inner.error;
    EXPECT_EQ(describe(inner), std::vector<std::string>{".inner rc|file|5"});
    EXPECT_EQ(journal.listed, (std::vector<std::string>{remote(), remote("a folder")}))
        << "a folder below the top is listed as it is, once";

    // A failed listing has to bring an error text and no entries. A second attempt under another
    // spelling would leave a different path at the back of the journal.
    const FolderListing missing = lister.list(remote("not there"));
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_TRUE(missing.entries.empty());
    EXPECT_EQ(journal.listed.back(), remote("not there")) << "only the top folder has a second spelling";
}

// The planner's top folder follows the one rule of the session layer: "/" as asked, then the login
// folder's empty path when the server refuses it.
TEST_P(RemoteFolderListerTest, TheTopFolderFallsBackToTheLoginFolderWhenSlashIsRefused) {
    ListingJournal journal(*session_);
    RemoteFolderLister lister(journal);

    const FolderListing first = lister.list("/");
    ASSERT_TRUE(first.ok) << first.error;
    // The test's own folder has to appear here and again after the fallback, so both spellings
    // must lead to the folder that contains it.
    EXPECT_TRUE(hasName(first, folder_));
    EXPECT_EQ(journal.listed, std::vector<std::string>{"/"});

    journal.listed.clear();
    journal.refused = {"/"};
    const FolderListing fallback = lister.list("/");
    ASSERT_TRUE(fallback.ok) << fallback.error;
    EXPECT_TRUE(hasName(fallback, folder_));
    EXPECT_EQ(journal.listed, (std::vector<std::string>{"/", ""}));

    journal.listed.clear();
    // With both spellings refused, the error has to be the one for "/", the path asked for, and
    // not the later one for "".
    journal.refused = {"", "/"};
    const FolderListing none = lister.list("/");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.error, "refused for the test: /");
    EXPECT_EQ(journal.listed, (std::vector<std::string>{"/", ""}));
}

TEST_P(RemoteFolderListerTest, APrimedFolderIsAnsweredOnceWithoutTheServer) {
    putOnServer(onServer("real.txt"), "r");
    ListingJournal journal(*session_);
    RemoteFolderLister lister(journal);
    // The primed entry differs from the file on the server in name and size (7 against 1), so each
    // answer shows where it came from.
    lister.primeListing(remote(), {RemoteEntry{"shown.txt", false, 7, {}, {}}});

    EXPECT_EQ(describe(lister.list(remote())), std::vector<std::string>{"shown.txt|file|7"});
    EXPECT_TRUE(journal.listed.empty());
    // The first answer used up the primed listing, so this call has to go to the server and is the
    // only one in the journal.
    EXPECT_EQ(describe(lister.list(remote())), std::vector<std::string>{"real.txt|file|1"});
    EXPECT_EQ(journal.listed, std::vector<std::string>{remote()});
}

// Runs each test above once per protocol; protocolName supplies the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Protocols, RemoteFolderListerTest, ::testing::Values("ftp", "ftps", "sftp"),
                         protocolName);

} // namespace
} // namespace zorviftp::testing
