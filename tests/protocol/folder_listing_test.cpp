// listRemoteFolderOrLoginFolder against the real servers: the top folder and a folder of the test answer
// as asked, without a fall back, and a missing folder fails with the server's reason and no entries.
#include "test_servers.h"

#include "protocol/folder_listing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorviftp::testing {
namespace {

using protocol::FolderListing;
using protocol::listRemoteFolderOrLoginFolder;

// Asks the running servers for the top folder, the login folder, the test's own folder and a
// missing one, and checks which folder is reported and whether another spelling had to step in.
// Entries are searched by name, because the top folder may hold more than this test put there.
// Requests go through the fixture's connected session.
bool lists(const FolderListing& listing, const std::string& name) {
    return std::any_of(listing.entries.begin(), listing.entries.end(),
                       [&](const protocol::RemoteEntry& e) { return e.name == name; });
}

class FolderListingOnServer : public ServerTest {};

TEST_P(FolderListingOnServer, TheTopFolderAndATestFolderAnswerAsAsked) {
    putOnServer(onServer("inside.txt"), "x");

    const FolderListing top = listRemoteFolderOrLoginFolder(*session_, "/");
    ASSERT_TRUE(top.ok()) << top.result.message;
    EXPECT_FALSE(top.fellBack);
    EXPECT_EQ(top.folder, "/");
    // The test's folder lies directly below the top, so finding its name shows that the real top
    // was listed and not some other folder.
    EXPECT_TRUE(lists(top, folder_));

    const FolderListing login = listRemoteFolderOrLoginFolder(*session_, "");
    ASSERT_TRUE(login.ok()) << login.result.message;
    // fellBack is not checked here: whichever spelling answers, the folder reported must be the
    // one requested.
    EXPECT_EQ(login.folder, "");

    const FolderListing mine = listRemoteFolderOrLoginFolder(*session_, remote());
    ASSERT_TRUE(mine.ok()) << mine.result.message;
    EXPECT_FALSE(mine.fellBack);
    EXPECT_EQ(mine.folder, remote());
    EXPECT_TRUE(lists(mine, "inside.txt"));
}

TEST_P(FolderListingOnServer, AMissingFolderFailsWithoutAFallBack) {
    const FolderListing missing = listRemoteFolderOrLoginFolder(*session_, remote("no such folder"));
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.fellBack);
    // A failure also reports the folder that was asked for, so the caller can name it. The spaces
    // in it have to survive unchanged.
    EXPECT_EQ(missing.folder, remote("no such folder"));
    EXPECT_FALSE(missing.result.message.empty());
    EXPECT_TRUE(missing.entries.empty());
}

INSTANTIATE_TEST_SUITE_P(Protocols, FolderListingOnServer, ::testing::Values("ftp", "ftps", "sftp"),
                         protocolName);

} // namespace
} // namespace zorviftp::testing
