// Whole folders both ways against the real FTP, FTPS and SFTP servers: a tree with nested folders, an
// empty folder and a name with blanks arrives byte for byte, every file is one completed job, and every
// remote folder is listed at most once.
#include "transfer_fixture.h"

#include <gtest/gtest.h>

namespace zorviftp::app::testing {
namespace {

using transfer::JobState;
using transfer::JobType;
using zorviftp::testing::randomBytes;
using zorviftp::testing::writeFile;

class FolderTransfer : public ServerShellTest, public ::testing::WithParamInterface<std::string> {
protected:
    void makeTree(const fs::path& root) {
        fs::create_directories(root / "sub" / "deeper");
        fs::create_directories(root / "empty");
        writeFile(root / "a.txt", "alpha\n");
        writeFile(root / "with blank.txt", "blanks in the name\n");
        writeFile(root / "sub" / "b.bin", randomBytes(300 * 1024));
        writeFile(root / "sub" / "deeper" / "c.txt", "");
    }

    // Counts the listings of the controller's session from here on.
    CountingSession& countListings() {
        auto* counting = new CountingSession(controller_->session);
        controller_->session = counting;
        return *counting;
    }

    static std::vector<std::string> remotePathsOf(const std::vector<transfer::TransferQueueItem>& jobs) {
        std::vector<std::string> paths;
        for (const auto& job : jobs) {
            paths.push_back(job.remotePath);
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

TEST_P(FolderTransfer, ATreeGoesUpAndComesBackWhole) {
    ASSERT_TRUE(connectAs(GetParam()));
    makeTree(localRoot_ / "tree");
    openRemote();
    CountingSession& counting = countListings();

    controller_->startTransferFromPanePath(QString::fromStdString((localRoot_ / "tree").string()), false,
                                           true);

    EXPECT_EQ(shell_->status(), "Folder upload completed.");
    EXPECT_EQ(shell_->popupMessage(), "Folder upload completed.");
    EXPECT_EQ(treeOf(serverFolder("tree")), treeOf(localRoot_ / "tree"));
    const auto uploaded = jobsOf(*controller_);
    const std::vector<std::string> files = {remote("tree/a.txt"), remote("tree/sub/b.bin"),
                                            remote("tree/sub/deeper/c.txt"), remote("tree/with blank.txt")};
    EXPECT_EQ(remotePathsOf(uploaded), files);
    for (const auto& job : uploaded) {
        EXPECT_EQ(job.state, JobState::Completed) << job.remotePath;
        EXPECT_EQ(job.type, JobType::Upload);
    }
    EXPECT_EQ(shell_->queueSummary->text(), "Queue: 4 total | Running: 0 | Completed: 4 | Failed: 0");
    // Folders this upload created are known to be empty: only the root's parent is listed, once for the
    // conflict check and once more when the remote pane shows the result.
    EXPECT_EQ(counting.listings, (std::map<std::string, int>{{remote(), 2}}));
    EXPECT_TRUE(remoteRows(*shell_->remotePane)
                    .contains(QStringLiteral("tree|%1|dir").arg(QString::fromStdString(remote("tree")))));

    // And back into another local folder, each remote folder listed once.
    fs::create_directories(localRoot_ / "back");
    shell_->localPane->loadLocalDirectory(QString::fromStdString((localRoot_ / "back").string()));
    counting.listings.clear();

    controller_->startTransferFromPanePath(QString::fromStdString(remote("tree")), true, true);

    EXPECT_EQ(shell_->status(), "Folder download completed.");
    EXPECT_EQ(shell_->popupMessage(), "Folder download completed.");
    EXPECT_EQ(treeOf(localRoot_ / "back" / "tree"), treeOf(localRoot_ / "tree"));
    const auto all = jobsOf(*controller_);
    const std::vector<transfer::TransferQueueItem> downloaded(all.begin() + 4, all.end());
    EXPECT_EQ(remotePathsOf(downloaded), files);
    for (const auto& job : downloaded) {
        EXPECT_EQ(job.state, JobState::Completed) << job.remotePath;
        EXPECT_EQ(job.type, JobType::Download);
    }
    const std::map<std::string, int> listedOnce = {{remote(), 1},
                                                   {remote("tree"), 1},
                                                   {remote("tree/empty"), 1},
                                                   {remote("tree/sub"), 1},
                                                   {remote("tree/sub/deeper"), 1}};
    EXPECT_EQ(counting.listings, listedOnce) << "the last listing of the test folder is the remote pane's";
}

TEST_P(FolderTransfer, AnUploadIntoAnExistingTreeListsEachExistingFolderOnce) {
    ASSERT_TRUE(connectAs(GetParam()));
    makeTree(localRoot_ / "tree");
    for (const char* folder : {"tree/sub/deeper", "tree/empty"}) {
        makeServerFolder(serverFolder(folder));
    }
    openRemote();
    CountingSession& counting = countListings();
    // The root exists; "Replace", remembered, answers every later conflict without a question.
    dialogs_->resolveConflict(ConflictDecision::Replace, true, "Replace Existing Item?");

    controller_->startTransferFromPanePath(QString::fromStdString((localRoot_ / "tree").string()), false,
                                           true);

    EXPECT_EQ(shell_->status(), "Folder upload completed.");
    EXPECT_EQ(treeOf(serverFolder("tree")), treeOf(localRoot_ / "tree"));
    for (const auto& [path, count] : counting.listings) {
        EXPECT_LE(count, path == remote() ? 2 : 1) << path;
    }
    EXPECT_EQ(counting.listings.count(remote("tree/sub")), 1U);
}

INSTANTIATE_TEST_SUITE_P(Protocols, FolderTransfer, ::testing::Values("ftp", "ftps", "sftp"),
                         zorviftp::testing::protocolName);

} // namespace
} // namespace zorviftp::app::testing
