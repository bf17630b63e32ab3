// A selection of several items is one request against the real FTP server: one plan, every conflict
// question before anything moves, one summary at the end; a cancel at any question moves nothing.
#include "transfer_fixture.h"

#include <gtest/gtest.h>

namespace zorviftp::app::testing {
namespace {

using transfer::JobState;
using transfer::JobType;
using zorviftp::testing::readFile;
using zorviftp::testing::writeFile;

class SelectionRequest : public ServerShellTest {
protected:
    void SetUp() override {
        ServerShellTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(connectAs("ftp"));
    }

    void showLocal(const fs::path& folder) {
        shell_->localPane->loadLocalDirectory(QString::fromStdString(folder.string()));
    }

    // Counts the listings of the controller's session from here on.
    CountingSession& countListings() {
        auto* counting = new CountingSession(controller_->session.release());
        controller_->session.reset(counting);
        // The preparation and the workers reach the server through it too, so that its counts are all.
        useBrowsingSessionForTransfers();
        return *counting;
    }
};

TEST_F(SelectionRequest, TwoFilesAndAFolderGoUpAndComeBackAsOneRequestEach) {
    writeFile(localRoot_ / "a.txt", "alpha");
    writeFile(localRoot_ / "b.txt", "beta");
    fs::create_directories(localRoot_ / "tree" / "sub");
    writeFile(localRoot_ / "tree" / "c.txt", "gamma");
    writeFile(localRoot_ / "tree" / "sub" / "d.txt", "delta");
    openRemote();
    showLocal(localRoot_);
    CountingSession& counting = countListings();

    selectRows(*shell_->localPane, {"a.txt", "b.txt", "tree"});
    controller_->centerUploadAction();
    waitForTransfers();

    EXPECT_EQ(shell_->status(), "All 4 items uploaded");
    EXPECT_FALSE(shell_->statusIsError());
    EXPECT_EQ(shell_->popupTitle(), "Uploading");
    EXPECT_EQ(shell_->popupMessage(), "All 4 items uploaded");
    EXPECT_EQ(readFile(serverFolder("a.txt")), "alpha");
    EXPECT_EQ(readFile(serverFolder("b.txt")), "beta");
    EXPECT_EQ(treeOf(serverFolder("tree")), treeOf(localRoot_ / "tree"));
    // One plan lists the destination once, and the remote pane is listed once when it is done.
    EXPECT_EQ(counting.listings, (std::map<std::string, int>{{remote(), 2}}));
    const auto uploaded = jobsOf(*controller_);
    ASSERT_EQ(uploaded.size(), 4U);
    for (const auto& job : uploaded) {
        EXPECT_EQ(job.state, JobState::Completed) << job.remotePath;
    }
    EXPECT_TRUE(dialogs_->asked().empty());

    // Back into another local folder, with one remote file the server's user may not read: the others
    // still arrive, and the one summary says so.
    putOnServer(serverFolder("locked.txt"), "secret");
    fs::permissions(serverFolder("locked.txt"), fs::perms::none);
    fs::create_directories(localRoot_ / "back");
    showLocal(localRoot_ / "back");
    openRemote();
    selectRows(*shell_->remotePane, {"a.txt", "b.txt", "locked.txt", "tree"});
    controller_->centerDownloadAction();
    waitForTransfers();

    const QString summary = "4 of 5 items downloaded; 1 failed";
    EXPECT_EQ(shell_->status(), summary);
    EXPECT_TRUE(shell_->statusIsError());
    EXPECT_EQ(shell_->popupTitle(), "Downloading");
    EXPECT_EQ(shell_->popupMessage(), summary);
    EXPECT_TRUE(shell_->logLines().contains(summary));
    EXPECT_EQ(readFile(localRoot_ / "back" / "a.txt"), "alpha");
    EXPECT_EQ(readFile(localRoot_ / "back" / "b.txt"), "beta");
    EXPECT_EQ(treeOf(localRoot_ / "back" / "tree"), treeOf(localRoot_ / "tree"));
    const auto all = jobsOf(*controller_);
    ASSERT_EQ(all.size(), 9U);
    std::size_t failed = 0;
    for (std::size_t i = 4; i < all.size(); ++i) {
        EXPECT_EQ(all[i].type, JobType::Download);
        failed += all[i].state == JobState::Failed ? 1 : 0;
    }
    EXPECT_EQ(failed, 1U);
}

TEST_F(SelectionRequest, ACancelAtTheSecondQuestionMovesNothingOfTheRequest) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writeFile(localRoot_ / name, std::string("new ") + name);
    }
    putOnServer(serverFolder("a.txt"), "old a.txt");
    putOnServer(serverFolder("b.txt"), "old b.txt");
    openRemote();
    showLocal(localRoot_);
    dialogs_->resolveConflict(ConflictDecision::Replace, false, "Replace Existing Item?")
        .resolveConflict(ConflictDecision::Cancel, false, "Replace Existing Item?");

    selectRows(*shell_->localPane, {"a.txt", "b.txt", "c.txt"});
    controller_->centerUploadAction();
    waitForTransfers();

    ASSERT_EQ(dialogs_->asked().size(), 2U);
    EXPECT_EQ(dialogs_->asked()[0].message, "File \"a.txt\" already exists at the destination.");
    EXPECT_EQ(dialogs_->asked()[1].message, "File \"b.txt\" already exists at the destination.");
    EXPECT_EQ(shell_->status(), "Upload canceled.");
    EXPECT_FALSE(shell_->statusIsError());
    EXPECT_EQ(shell_->popupMessage(), "Upload canceled.");
    EXPECT_EQ(readFile(serverFolder("a.txt")), "old a.txt") << "the answer before the cancel ran nothing";
    EXPECT_EQ(readFile(serverFolder("b.txt")), "old b.txt");
    EXPECT_FALSE(fs::exists(serverFolder("c.txt"))) << "nothing after the cancel ran either";
    const auto jobs = jobsOf(*controller_);
    ASSERT_EQ(jobs.size(), 1U);
    EXPECT_EQ(jobs[0].state, JobState::Canceled);
    EXPECT_EQ(jobs[0].remotePath, remote("b.txt"));
    EXPECT_EQ(jobs[0].localPath, (localRoot_ / "b.txt").string());
}

} // namespace
} // namespace zorviftp::app::testing
