// Whole folders both ways against the real FTP, FTPS and SFTP servers: a tree with nested folders, an
// empty folder and a name with blanks arrives byte for byte, every file is one completed job, and every
// remote folder is listed at most once.
#include "transfer_fixture.h"

#include "support/file_access_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorviftp::app::testing {
namespace {

using transfer::JobState;
using transfer::JobType;
using zorviftp::testing::randomBytes;
using zorviftp::testing::readFile;
using zorviftp::testing::writeFile;

// Runs each case once per protocol: the parameter is the name that connectAs logs in with. The
// cases connect, open the remote test folder and, where listings matter, put a counting session in
// place before the transfer starts.
class FolderTransfer : public ServerShellTest, public ::testing::WithParamInterface<std::string> {
protected:
    // Four files and four folders below the root, chosen for their edge cases. The file sizes add
    // up to 6 + 19 + 307200 + 0 = 307225 bytes, which the queue summary check relies on.
    void makeTree(const fs::path& root) {
        fs::create_directories(root / "sub" / "deeper");
        // No job stands for this folder, as jobs are expected for the files only; just the
        // comparison of the whole trees shows that it arrived.
        fs::create_directories(root / "empty");
        writeFile(root / "a.txt", "alpha\n");
        writeFile(root / "with blank.txt", "blanks in the name\n");
        writeFile(root / "sub" / "b.bin", randomBytes(300 * 1024));
        // A file of no bytes still has to become a job of its own and count as one of the four
        // files.
        writeFile(root / "sub" / "deeper" / "c.txt", "");
    }

    // Counts the listings of the controller's session from here on.
    CountingSession& countListings() {
        // The controller has to let go of the session before reset: otherwise reset would delete
        // the session that the wrapper forwards to. This needs a connected controller, and calling
        // it after openRemote keeps that listing out of the counts.
        auto* counting = new CountingSession(controller_->session.release());
        controller_->session.reset(counting);
        // The preparation and the workers reach the server through it too, so that its counts are all.
        useBrowsingSessionForTransfers();
        // The controller owns the wrapper, so the reference holds only until the session is
        // replaced or disconnected.
        return *counting;
    }

    // Sorting makes the comparison independent of the order in which the jobs were queued, so the
    // expected list has to be in sorted order too. Duplicates stay in, so a file queued twice
    // makes the lists differ.
    static std::vector<std::string> remotePathsOf(const std::vector<transfer::TransferQueueItem>& jobs) {
        std::vector<std::string> paths;
        for (const auto& job : jobs) {
            paths.push_back(job.remotePath);
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

// Sends the tree up, fetches it into another local folder, and compares both copies with the
// source. The same controller and queue serve both directions, so the second half has to set the
// first half's counts and jobs aside.
TEST_P(FolderTransfer, ATreeGoesUpAndComesBackWhole) {
    ASSERT_TRUE(connectAs(GetParam()));
    makeTree(localRoot_ / "tree");
    openRemote();
    CountingSession& counting = countListings();

    // The second argument gives the direction: false uploads a local path, true further down
    // downloads a remote one. The third is true wherever the path is a folder.
    controller_->startTransferFromPanePath(QString::fromStdString((localRoot_ / "tree").string()), false,
                                           true);
    waitForTransfers();

    EXPECT_EQ(shell_->status(), "Folder upload completed.");
    EXPECT_EQ(shell_->popupMessage(), "Folder upload completed.");
    EXPECT_EQ(treeOf(serverFolder("tree")), treeOf(localRoot_ / "tree"));
    const auto uploaded = jobsOf(*controller_);
    // Written in the byte order that remotePathsOf produces: "sub/b.bin" comes before
    // "sub/deeper/c.txt". The empty folder is missing because it has no job.
    const std::vector<std::string> files = {remote("tree/a.txt"), remote("tree/sub/b.bin"),
                                            remote("tree/sub/deeper/c.txt"), remote("tree/with blank.txt")};
    EXPECT_EQ(remotePathsOf(uploaded), files);
    for (const auto& job : uploaded) {
        EXPECT_EQ(job.state, JobState::Completed) << job.remotePath;
        EXPECT_EQ(job.type, JobType::Upload);
    }
    // The summary counts in thousands: 307225 bytes are 307 KB, where units of 1024 would give
    // 300.
    EXPECT_EQ(shell_->queueSummary->text(), "4 of 4 files, 307 KB of 307 KB");
    // Folders this upload created are known to be empty: only the root's parent is listed, once for the
    // conflict check and once more when the remote pane shows the result.
    EXPECT_EQ(counting.listings, (std::map<std::string, int>{{remote(), 2}}));
    EXPECT_TRUE(remoteRows(*shell_->remotePane)
                    .contains(QStringLiteral("tree|%1|dir").arg(QString::fromStdString(remote("tree")))));

    // And back into another local folder, each remote folder listed once.
    fs::create_directories(localRoot_ / "back");
    // The download lands in the folder the local pane shows, so the pane has to move to "back"
    // before the transfer starts; otherwise the result would not be a separate copy to compare
    // with the source.
    shell_->localPane->loadLocalDirectory(QString::fromStdString((localRoot_ / "back").string()));
    // The upload left two listings of the test folder here; without clearing them the exact counts
    // below would be wrong.
    counting.listings.clear();

    controller_->startTransferFromPanePath(QString::fromStdString(remote("tree")), true, true);
    waitForTransfers();

    EXPECT_EQ(shell_->status(), "Folder download completed.");
    EXPECT_EQ(shell_->popupMessage(), "Folder download completed.");
    EXPECT_EQ(treeOf(localRoot_ / "back" / "tree"), treeOf(localRoot_ / "tree"));
    const auto all = jobsOf(*controller_);
    // The queue keeps finished jobs, so the four uploads still stand ahead of the downloads and
    // are skipped.
    const std::vector<transfer::TransferQueueItem> downloaded(all.begin() + 4, all.end());
    // The same list fits both directions, because remotePath names the server's side of a job
    // whether it is source or target.
    EXPECT_EQ(remotePathsOf(downloaded), files);
    for (const auto& job : downloaded) {
        EXPECT_EQ(job.state, JobState::Completed) << job.remotePath;
        EXPECT_EQ(job.type, JobType::Download);
    }
    // The whole map is compared, so a second listing of a folder fails the check, and so does a
    // listing of a folder not named here. The empty folder is listed too, since only a listing can
    // tell that it has nothing inside.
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
    // With "sub" made as the parent of "deeper", every folder of the tree already exists on the
    // server, but none of its files does.
    for (const char* folder : {"tree/sub/deeper", "tree/empty"}) {
        makeServerFolder(serverFolder(folder));
    }
    openRemote();
    CountingSession& counting = countListings();
    // The root exists; "Replace", remembered, answers every later conflict without a question.
    dialogs_->resolveConflict(ConflictDecision::Replace, true, "Replace Existing Item?");

    controller_->startTransferFromPanePath(QString::fromStdString((localRoot_ / "tree").string()), false,
                                           true);
    waitForTransfers();

    EXPECT_EQ(shell_->status(), "Folder upload completed.");
    EXPECT_EQ(treeOf(serverFolder("tree")), treeOf(localRoot_ / "tree"));
    // The test folder may be listed twice, for the conflict check and for the pane afterwards;
    // each folder below it at most once.
    for (const auto& [path, count] : counting.listings) {
        EXPECT_LE(count, path == remote() ? 2 : 1) << path;
    }
    // The loop above would also pass if nothing had been listed, so this proves that an existing
    // folder was really looked into. The count here is the map's own, 0 or 1 for the key, and not
    // a number of listings.
    EXPECT_EQ(counting.listings.count(remote("tree/sub")), 1U);
}

// The jobs of a run by remote path.
std::map<std::string, transfer::TransferQueueItem>
byRemotePath(const std::vector<transfer::TransferQueueItem>& jobs) {
    std::map<std::string, transfer::TransferQueueItem> result;
    for (const auto& job : jobs) {
        // A later job for the same path replaces the earlier one, so this suits a queue that holds
        // a single run. The size checks of the callers notice paths that fell together.
        result[job.remotePath] = job;
    }
    return result;
}

// Compares the start only, because what follows is an error text that can differ between servers.
// An empty list gives false.
bool hasLineStartingWith(const QStringList& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& line) { return line.startsWith(QString::fromStdString(start)); });
}

TEST_P(FolderTransfer, AFileTheServerRefusesFailsAloneAndTheDownloadGoesOn) {
    ASSERT_TRUE(connectAs(GetParam()));
    putOnServer(serverFolder("top/a.txt"), "alpha");
    putOnServer(serverFolder("top/locked.txt"), "secret");
    putOnServer(serverFolder("top/sub/b.txt"), "beta");
    putOnServer(serverFolder("top/z.txt"), "zulu");
    // Taken away only after the content is written. The name still shows in listings, which depend
    // on the folder's permissions, so the refusal comes when the file itself is fetched.
    fs::permissions(serverFolder("top/locked.txt"), fs::perms::none); // the server's user may not read it
    openRemote();
    fs::create_directories(localRoot_ / "back");
    shell_->localPane->loadLocalDirectory(QString::fromStdString((localRoot_ / "back").string()));

    controller_->startTransferFromPanePath(QString::fromStdString(remote("top")), true, true);
    waitForTransfers();

    // The items are the four files, not the folders: "a.txt", "sub/b.txt" and "z.txt" arrive and
    // "locked.txt" fails.
    const QString summary = "3 of 4 items downloaded; 1 failed";
    EXPECT_EQ(shell_->status(), summary);
    EXPECT_TRUE(shell_->statusIsError());
    EXPECT_EQ(shell_->popupMessage(), summary);
    EXPECT_EQ(readFile(localRoot_ / "back/top/a.txt"), "alpha");
    EXPECT_EQ(readFile(localRoot_ / "back/top/sub/b.txt"), "beta");
    EXPECT_EQ(readFile(localRoot_ / "back/top/z.txt"), "zulu");
    const auto jobs = byRemotePath(jobsOf(*controller_));
    ASSERT_EQ(jobs.size(), 4U);
    for (const char* name : {"top/a.txt", "top/sub/b.txt", "top/z.txt"}) {
        EXPECT_EQ(jobs.at(remote(name)).state, JobState::Completed) << name;
    }
    const transfer::TransferQueueItem& refused = jobs.at(remote("top/locked.txt"));
    EXPECT_EQ(refused.state, JobState::Failed);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_EQ(refused.localPath, (localRoot_ / "back/top/locked.txt").string());
    const QStringList log = shell_->logLines();
    EXPECT_TRUE(hasLineStartingWith(log, "Download failed: " + remote("top/locked.txt"))) << log;
    EXPECT_TRUE(log.contains(summary)) << log;

    // A cancel at a conflict question runs nothing of the request: every question comes first.
    const std::size_t before = jobsOf(*controller_).size();
    // With new content on the server, the last check can tell an untouched local copy ("alpha")
    // from one that was fetched again.
    putOnServer(serverFolder("top/a.txt"), "alpha changed");
    // The first answer is not remembered, so the next conflict asks again and gets the cancel.
    // Even the item already agreed to must then stay as it is.
    dialogs_->resolveConflict(ConflictDecision::Replace, false, "Replace Existing Item?")
        .resolveConflict(ConflictDecision::Cancel, false, "Replace Existing Item?");
    controller_->startTransferFromPanePath(QString::fromStdString(remote("top")), true, true);
    waitForTransfers();
    EXPECT_EQ(shell_->status(), "Folder download canceled.");
    EXPECT_EQ(shell_->popupMessage(), "Folder download canceled.");
    const auto all = jobsOf(*controller_);
    ASSERT_EQ(all.size(), before + 1) << "only the cancel is recorded";
    EXPECT_EQ(all.back().state, JobState::Canceled);
    EXPECT_EQ(readFile(localRoot_ / "back/top/a.txt"), "alpha") << "nothing is fetched after a cancel";
}

TEST_P(FolderTransfer, AnUnreadableLocalFileOrFolderFailsAloneAndTheUploadGoesOn) {
    ASSERT_TRUE(connectAs(GetParam()));
    const fs::path top = localRoot_ / "top";
    fs::create_directories(top / "closed");
    fs::create_directories(top / "sub");
    writeFile(top / "a.txt", "alpha");
    writeFile(top / "secret.txt", "secret");
    writeFile(top / "closed" / "x.txt", "inside");
    writeFile(top / "sub" / "b.txt", "beta");
    // The permissions go last, since "x.txt" could not be written into a closed folder.
    fs::permissions(top / "secret.txt", fs::perms::none);
    fs::permissions(top / "closed", fs::perms::none);
    openRemote();
    {
        // Root may read files whatever their permission bits say, so the refusals need these
        // capabilities gone. The transfer starts and is waited for inside the block, while the
        // object lives.
        zorviftp::testing::FileAccessCapabilitiesDropped dropped;
        if (!dropped.active()) {
            // The skip leaves the test at once, so the folder is opened again first; without
            // rights on it an ordinary user could not delete what it holds.
            fs::permissions(top / "closed", fs::perms::owner_all);
            GTEST_SKIP() << "running as root without the right to drop file-access capabilities";
        }
        controller_->startTransferFromPanePath(QString::fromStdString(top.string()), false, true);
        waitForTransfers();
    }
    // Comes before any check that could end the test early. "secret.txt" can stay closed, because
    // deleting a file takes rights on its folder and not on the file.
    fs::permissions(top / "closed", fs::perms::owner_all);

    // The closed folder counts as one failed item beside "secret.txt". Its "x.txt" is not counted,
    // as nobody could see it.
    const QString summary = "2 of 4 items uploaded; 2 failed";
    EXPECT_EQ(shell_->status(), summary);
    EXPECT_TRUE(shell_->statusIsError());
    EXPECT_EQ(shell_->popupMessage(), summary);
    EXPECT_EQ(readFile(serverFolder("top/a.txt")), "alpha");
    EXPECT_EQ(readFile(serverFolder("top/sub/b.txt")), "beta");
    EXPECT_FALSE(fs::exists(serverFolder("top/closed"))) << "a folder that cannot be read is not made";
    const auto jobs = byRemotePath(jobsOf(*controller_));
    ASSERT_EQ(jobs.size(), 4U);
    EXPECT_EQ(jobs.at(remote("top/a.txt")).state, JobState::Completed);
    EXPECT_EQ(jobs.at(remote("top/sub/b.txt")).state, JobState::Completed);
    for (const char* name : {"top/secret.txt", "top/closed"}) {
        const transfer::TransferQueueItem& failed = jobs.at(remote(name));
        EXPECT_EQ(failed.state, JobState::Failed) << name;
        EXPECT_FALSE(failed.error.empty()) << name;
        EXPECT_EQ(failed.localPath, (localRoot_ / name).string());
    }
    // The folder fails on the local side, so the text is the system's own and can be compared in
    // full for every protocol.
    EXPECT_EQ(jobs.at(remote("top/closed")).error, "The folder could not be read: Permission denied");
    const QStringList log = shell_->logLines();
    EXPECT_TRUE(hasLineStartingWith(log, "Upload failed: " + (top / "secret.txt").string() + " -> " +
                                             remote("top/secret.txt") + ": "))
        << log;
    EXPECT_TRUE(log.contains(summary)) << log;
}

INSTANTIATE_TEST_SUITE_P(Protocols, FolderTransfer, ::testing::Values("ftp", "ftps", "sftp"),
                         zorviftp::testing::protocolName);

} // namespace
} // namespace zorviftp::app::testing
