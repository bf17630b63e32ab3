// The transfer workflow's path rules and entry points on real files against the real FTP server (the
// rules do not depend on the protocol): where an upload or a download lands for each form of the two
// transfer paths, the refusals, and what the centre arrows, the panes' selection, context items and
// drops turn into.
#include "transfer_fixture.h"

#include "app/panes/pane_views.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTableView>

namespace zorviftp::app::testing {
namespace {

using transfer::JobState;
using transfer::JobType;
using zorviftp::testing::readFile;
using zorviftp::testing::writeFile;

class TransferRules : public ServerShellTest {
protected:
    void SetUp() override {
        ServerShellTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(connectAs("ftp"));
        openRemote();
    }

    void transfer(JobType direction, const std::string& localPath, const std::string& remotePath) {
        shell_->localTransfer->setText(QString::fromStdString(localPath));
        shell_->remoteTransfer->setText(QString::fromStdString(remotePath));
        if (direction == JobType::Upload) {
            controller_->enqueueUpload();
        } else {
            controller_->enqueueDownload();
        }
    }

    [[nodiscard]] std::string local(const std::string& name) const { return (localRoot_ / name).string(); }

    // Selects rows of a pane's table by the items' names.
    static void select(ZorviFilePaneController& pane, const QStringList& names) {
        QTableView* table = pane.tableView();
        table->clearSelection();
        for (int row = 0; row < pane.entries().size(); ++row) {
            if (names.contains(pane.entries().at(row).name)) {
                table->selectionModel()->select(table->model()->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
};

TEST_F(TransferRules, UploadsLandWhereTheRemotePathSays) {
    // The top folder is shared by every test process: this file's name is this test's own.
    const std::string topName = folder_ + "_notes.txt";
    writeFile(localRoot_ / topName, "notes");
    struct Case {
        std::string remotePath;
        fs::path landsAt;
    };
    const std::vector<Case> cases = {
        {"/", servers_.rootDir / topName},
        {remote() + "/", serverFolder(topName)},
        {remote("new.txt"), serverFolder("new.txt")},
    };
    for (const Case& c : cases) {
        transfer(JobType::Upload, local(topName), c.remotePath);
        EXPECT_EQ(shell_->status(), "Transfer completed.") << c.remotePath;
        EXPECT_EQ(shell_->popupMessage(), "Transfer completed.");
        EXPECT_EQ(readFile(c.landsAt), "notes") << c.remotePath;
        EXPECT_EQ(jobsOf(*controller_).back().state, JobState::Completed);
    }
    fs::remove(servers_.rootDir / topName);
    EXPECT_EQ(shell_->localTransfer->text().toStdString(), local(topName));
    EXPECT_EQ(shell_->remoteTransfer->text().toStdString(), remote("new.txt"));
}

TEST_F(TransferRules, DownloadsLandWhereTheLocalPathSaysOrAreRefused) {
    putOnServer(serverFolder("a.txt"), "remote a");
    fs::create_directories(localRoot_ / "Downloads");
    struct Case {
        std::string localPath;
        std::string remotePath;
        QString status; // "Transfer completed." or the refusal
        std::string landsAt;
    };
    const std::vector<Case> cases = {
        {local("Downloads"), remote("a.txt"), "Transfer completed.", local("Downloads/a.txt")},
        {local("Downloads") + "/", remote("a.txt"), "Transfer completed.", local("Downloads/a.txt")},
        {local("x.txt"), remote("a.txt"), "Transfer completed.", local("x.txt")},
        {local("x.txt"), remote() + "/", "Select a remote file to download.", ""},
        {local("Downloads") + "/", remote() + "/", "Select a remote file before downloading.", ""},
        {local("Downloads"), remote() + "/", "Select a remote file before downloading.", ""},
    };
    for (const Case& c : cases) {
        fs::remove(local("Downloads/a.txt"));
        fs::remove(local("x.txt"));
        const std::size_t jobsBefore = jobsOf(*controller_).size();
        transfer(JobType::Download, c.localPath, c.remotePath);
        EXPECT_EQ(shell_->status(), c.status) << c.localPath << " <- " << c.remotePath;
        EXPECT_EQ(shell_->popupMessage(), c.status);
        if (c.landsAt.empty()) {
            EXPECT_TRUE(shell_->statusIsError());
            EXPECT_EQ(jobsOf(*controller_).size(), jobsBefore) << "a refused download starts no job";
        } else {
            EXPECT_EQ(readFile(c.landsAt), "remote a") << c.localPath;
        }
    }

    // A local path ending with "/" that is not a folder yet gets the file name added.
    transfer(JobType::Download, local("fresh") + "/", remote("a.txt"));
    EXPECT_EQ(shell_->status(), "Transfer completed.");
    EXPECT_EQ(jobsOf(*controller_).back().localPath, local("fresh/a.txt"));
    EXPECT_EQ(readFile(local("fresh/a.txt")), "remote a");
}

TEST_F(TransferRules, IncompleteRequestsAreRefusedWithTheirOwnMessage) {
    struct Case {
        JobType direction;
        std::string localPath;
        std::string remotePath;
        QString status;
        QString popup;
    };
    const std::vector<Case> cases = {
        {JobType::Upload, "", remote("x"), "Both local and remote paths are required to create a transfer.",
         "Both local and remote paths are required."},
        {JobType::Download, local("x"), "", "Both local and remote paths are required to create a transfer.",
         "Both local and remote paths are required."},
        {JobType::Upload, local("missing.txt"), remote("x"), "Upload source file does not exist.",
         "Upload source file does not exist."},
    };
    for (const Case& c : cases) {
        transfer(c.direction, c.localPath, c.remotePath);
        EXPECT_EQ(shell_->status(), c.status);
        EXPECT_TRUE(shell_->statusIsError());
        EXPECT_EQ(shell_->popupMessage(), c.popup);
    }

    controller_->centerUploadAction();
    EXPECT_EQ(shell_->status(), "Select one or more local files or folders to upload.");
    controller_->centerDownloadAction();
    EXPECT_EQ(shell_->status(), "Select one or more remote files or folders to download.");
    controller_->startTransferFromPanePath(QString(), false, false);
    EXPECT_EQ(shell_->status(), "Selected item path is invalid.");
    EXPECT_TRUE(jobsOf(*controller_).empty());

    // Without a connection nothing starts, and no pop-up opens.
    controller_->disconnectSession();
    clock_->advance(std::chrono::seconds(1));
    ASSERT_TRUE(controller_->statusPopupWindow.isNull());
    transfer(JobType::Upload, local("a"), remote("a"));
    EXPECT_EQ(shell_->status(), "Connect before starting transfer (Upload or Download).");
    EXPECT_TRUE(shell_->statusIsError());
    EXPECT_TRUE(controller_->statusPopupWindow.isNull());
}

TEST_F(TransferRules, PaneSelectionArrowsContextItemsAndDropsStartTheRightTransfers) {
    writeFile(localRoot_ / "one.txt", "one");
    writeFile(localRoot_ / "two.txt", "two");
    putOnServer(serverFolder("target.txt"), "old target");
    makeServerFolder(serverFolder("inbox"));
    openRemote();
    shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));

    // Selecting fills the transfer paths.
    select(*shell_->localPane, {"one.txt"});
    EXPECT_EQ(shell_->localTransfer->text().toStdString(), local("one.txt"));
    select(*shell_->remotePane, {"target.txt"});
    EXPECT_EQ(shell_->remoteTransfer->text().toStdString(), remote("target.txt"));

    // The centre arrow uploads each selected item into the remote pane's folder.
    select(*shell_->localPane, {"one.txt", "two.txt"});
    controller_->centerUploadAction();
    EXPECT_EQ(readFile(serverFolder("one.txt")), "one");
    EXPECT_EQ(readFile(serverFolder("two.txt")), "two");
    EXPECT_EQ(jobsOf(*controller_).size(), 2U);

    // The remote pane's Download button fetches into the local pane's folder.
    openRemote();
    select(*shell_->remotePane, {"target.txt"});
    shell_->remotePane->downloadClicked();
    EXPECT_EQ(readFile(localRoot_ / "target.txt"), "old target");

    // Drops: several at once are refused, the local pane ignores them, a folder entry takes the file
    // into it, a file entry is replaced by it (after the conflict question).
    const QString one = QString::fromStdString(local("one.txt"));
    controller_->paneControllerDidDropPaths(shell_->remotePane.get(),
                                            {one, QString::fromStdString(local("two.txt"))},
                                            QString::fromStdString(remote()), true);
    EXPECT_EQ(shell_->status(), "Multi-file drag upload is not implemented yet. Drop one item at a time.");
    EXPECT_TRUE(shell_->statusIsError());
    controller_->paneControllerDidDropPaths(shell_->localPane.get(), {one}, QString::fromStdString(local("")),
                                            false);
    EXPECT_EQ(shell_->status(), "Multi-file drag upload is not implemented yet. Drop one item at a time.")
        << "a drop on the local pane does nothing";
    controller_->paneControllerDidDropPaths(shell_->remotePane.get(), {QString()}, "/", true);
    EXPECT_EQ(shell_->status(), "Dropped item path is invalid.");

    openRemote();
    controller_->paneControllerDidDropPaths(shell_->remotePane.get(), {one},
                                            QString::fromStdString(remote("inbox")), true);
    EXPECT_EQ(readFile(serverFolder("inbox/one.txt")), "one");

    openRemote();
    dialogs_->resolveConflict(ConflictDecision::Replace, false, "Replace Existing Item?");
    controller_->paneControllerDidDropPaths(shell_->remotePane.get(), {one},
                                            QString::fromStdString(remote("target.txt")), true);
    EXPECT_EQ(readFile(serverFolder("target.txt")), "one");
    EXPECT_EQ(shell_->status(), "Transfer completed.");
}

} // namespace
} // namespace zorviftp::app::testing
