// The transfer workflow's path rules and entry points on real files against the real FTP server (the
// rules do not depend on the protocol): where an upload or a download lands for each form of the two
// transfer paths, the refusals, and what the centre arrows, the panes' selection, context items and
// drops turn into.
#include "transfer_fixture.h"

#include "app/panes/pane_views.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QMimeData>
#include <QUrl>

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

    // One run with the two paths as the entry points hand them over.
    void transfer(JobType direction, const std::string& localPath, const std::string& remotePath) {
        controller_->runTransfer(direction, localPath, remotePath);
        waitForTransfers();
    }

    [[nodiscard]] std::string local(const std::string& name) const { return (localRoot_ / name).string(); }

    static void select(ZorviFilePaneController& pane, const QStringList& names) { selectRows(pane, names); }

    // Drops local files on the remote pane's table the way the view hands a drop to its model: on the
    // row of that name, or below the rows when `rowName` is empty. True when the pane took the drop.
    bool dropOnRemotePane(const QStringList& localPaths, const QString& rowName = QString()) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : localPaths) {
            urls << QUrl::fromLocalFile(path);
        }
        data.setUrls(urls);
        QAbstractItemModel* model = shell_->remotePane->tableModel();
        QModelIndex onRow;
        if (!rowName.isEmpty()) {
            const PaneEntryList& rows = shell_->remotePane->entries();
            for (int row = 0; row < rows.size(); ++row) {
                if (rows.at(row).name == rowName) {
                    onRow = model->index(row, 0);
                }
            }
            EXPECT_TRUE(onRow.isValid()) << rowName;
        }
        if (!model->canDropMimeData(&data, Qt::CopyAction, -1, -1, onRow)) {
            return false;
        }
        const bool dropped = model->dropMimeData(&data, Qt::CopyAction, -1, -1, onRow);
        waitForTransfers();
        return dropped;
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
    EXPECT_EQ(jobsOf(*controller_).back().localPath, local(topName));
    EXPECT_EQ(jobsOf(*controller_).back().remotePath, remote("new.txt"));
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
    waitForTransfers();
    EXPECT_EQ(shell_->status(), "Select one or more local files or folders to upload.");
    controller_->centerDownloadAction();
    waitForTransfers();
    EXPECT_EQ(shell_->status(), "Select one or more remote files or folders to download.");
    controller_->startTransferFromPanePath(QString(), false, false);
    waitForTransfers();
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

    // The centre arrow uploads each selected item into the remote pane's folder; a selected remote file
    // is no destination.
    select(*shell_->remotePane, {"target.txt"});
    select(*shell_->localPane, {"one.txt", "two.txt"});
    controller_->centerUploadAction();
    waitForTransfers();
    EXPECT_EQ(readFile(serverFolder("one.txt")), "one");
    EXPECT_EQ(readFile(serverFolder("two.txt")), "two");
    EXPECT_EQ(readFile(serverFolder("target.txt")), "old target");
    EXPECT_EQ(jobsOf(*controller_).size(), 2U);

    // The remote pane's Download button fetches into the local pane's folder.
    openRemote();
    select(*shell_->remotePane, {"target.txt"});
    shell_->remotePane->downloadClicked();
    waitForTransfers();
    EXPECT_EQ(readFile(localRoot_ / "target.txt"), "old target");

    // Drops: the local pane ignores them, an empty path is refused, a folder entry takes the file into
    // it, several files go up as one request with one summary.
    const QString one = QString::fromStdString(local("one.txt"));
    controller_->paneControllerDidDropPaths(shell_->localPane.get(), {one}, QString::fromStdString(local("")),
                                            false);
    waitForTransfers();
    EXPECT_EQ(jobsOf(*controller_).size(), 3U) << "a drop on the local pane does nothing";
    controller_->paneControllerDidDropPaths(shell_->remotePane.get(), {QString()}, "/", true);
    waitForTransfers();
    EXPECT_EQ(shell_->status(), "Dropped item path is invalid.");
    EXPECT_TRUE(shell_->statusIsError());

    openRemote();
    controller_->paneControllerDidDropPaths(shell_->remotePane.get(), {one},
                                            QString::fromStdString(remote("inbox")), true);
    waitForTransfers();
    EXPECT_EQ(readFile(serverFolder("inbox/one.txt")), "one");

    openRemote();
    writeFile(localRoot_ / "one.txt", "one again");
    dialogs_->resolveConflict(ConflictDecision::Replace, false, "Replace Existing Item?");
    controller_->paneControllerDidDropPaths(shell_->remotePane.get(),
                                            {one, QString::fromStdString(local("two.txt"))},
                                            QString::fromStdString(remote("inbox")), true);
    waitForTransfers();
    EXPECT_EQ(shell_->status(), "All 2 items uploaded");
    EXPECT_EQ(readFile(serverFolder("inbox/one.txt")), "one again");
    EXPECT_EQ(readFile(serverFolder("inbox/two.txt")), "two");
    EXPECT_EQ(jobsOf(*controller_).size(), 6U);
}

// The Transfer menu's commands move what is selected in one pane into the other pane's open folder;
// what is selected in the other pane stays as it is.
TEST_F(TransferRules, TheMenuCommandsNeverTakeTheOtherPanesSelectionAsDestination) {
    writeFile(localRoot_ / "a.txt", "local a");
    writeFile(localRoot_ / "c.txt", "local c");
    putOnServer(serverFolder("b.txt"), "remote b");
    putOnServer(serverFolder("d.txt"), "remote d");
    openRemote();
    shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));

    select(*shell_->localPane, {"a.txt"});
    select(*shell_->remotePane, {"b.txt"});
    controller_->enqueueUpload();
    waitForTransfers();
    EXPECT_EQ(shell_->status(), "Transfer completed.");
    EXPECT_EQ(readFile(serverFolder("a.txt")), "local a");
    EXPECT_EQ(readFile(serverFolder("b.txt")), "remote b");
    ASSERT_EQ(jobsOf(*controller_).size(), 1U);
    EXPECT_EQ(jobsOf(*controller_).back().remotePath, remote("a.txt"));

    openRemote();
    shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));
    select(*shell_->remotePane, {"d.txt"});
    select(*shell_->localPane, {"c.txt"});
    controller_->enqueueDownload();
    waitForTransfers();
    EXPECT_EQ(shell_->status(), "Transfer completed.");
    EXPECT_EQ(readFile(localRoot_ / "d.txt"), "remote d");
    EXPECT_EQ(readFile(localRoot_ / "c.txt"), "local c");
    ASSERT_EQ(jobsOf(*controller_).size(), 2U);
    EXPECT_EQ(jobsOf(*controller_).back().localPath, local("d.txt"));

    // Nothing selected in the source pane: nothing moves, whatever the other pane shows.
    select(*shell_->localPane, {});
    select(*shell_->remotePane, {"d.txt"});
    controller_->enqueueUpload();
    waitForTransfers();
    EXPECT_EQ(shell_->status(), "Select one or more local files or folders to upload.");
    EXPECT_EQ(jobsOf(*controller_).size(), 2U);
}

// Drops on the remote pane while it shows a folder below the top: the open folder, or the folder row
// the files were dropped on, receives them; a file row is never written over.
TEST_F(TransferRules, DropsInASubFolderLandInTheOpenFolderOrTheFolderRow) {
    writeFile(localRoot_ / "up.txt", "dropped");
    writeFile(localRoot_ / "more.txt", "more");
    makeServerFolder(serverFolder("sub/inner"));
    putOnServer(serverFolder("sub/keep.txt"), "kept");
    openRemote("sub");
    const QString up = QString::fromStdString(local("up.txt"));
    const QString more = QString::fromStdString(local("more.txt"));

    struct Case {
        QString rowName; // empty: below the rows
        std::vector<fs::path> landsAt;
    };
    const std::vector<Case> cases = {
        {"", {serverFolder("sub/up.txt"), serverFolder("sub/more.txt")}},
        {"inner", {serverFolder("sub/inner/up.txt"), serverFolder("sub/inner/more.txt")}},
        {"keep.txt", {serverFolder("sub/up.txt"), serverFolder("sub/more.txt")}},
    };
    // One file, then two at once, on each target.
    const std::vector<std::pair<QStringList, QStringList>> drops = {{{up}, {"dropped"}},
                                                                    {{up, more}, {"dropped", "more"}}};
    for (const Case& c : cases) {
        for (const auto& [dropped, contents] : drops) {
            SCOPED_TRACE("on \"" + c.rowName.toStdString() + "\", " + std::to_string(dropped.size()));
            for (const fs::path& file : c.landsAt) {
                fs::remove(file);
            }
            openRemote("sub");
            const std::size_t jobsBefore = jobsOf(*controller_).size();
            EXPECT_TRUE(dropOnRemotePane(dropped, c.rowName));
            EXPECT_EQ(shell_->status(), dropped.size() == 1 ? "Transfer completed." : "All 2 items uploaded");
            for (qsizetype i = 0; i < contents.size(); ++i) {
                EXPECT_EQ(readFile(c.landsAt[static_cast<std::size_t>(i)]), contents[i].toStdString());
            }
            EXPECT_EQ(jobsOf(*controller_).size(), jobsBefore + static_cast<std::size_t>(dropped.size()));
            EXPECT_EQ(readFile(serverFolder("sub/keep.txt")), "kept");
            EXPECT_TRUE(fs::is_directory(serverFolder("sub/inner")));
        }
    }
    EXPECT_TRUE(dialogs_->asked().empty()) << "no destination existed: no question";

    // A target naming a file of the open folder, as a delegate might send it, means that folder too.
    fs::remove(serverFolder("sub/up.txt"));
    openRemote("sub");
    controller_->paneControllerDidDropPaths(shell_->remotePane.get(), {up},
                                            QString::fromStdString(remote("sub/keep.txt")), true);
    waitForTransfers();
    EXPECT_EQ(readFile(serverFolder("sub/up.txt")), "dropped");
    EXPECT_EQ(readFile(serverFolder("sub/keep.txt")), "kept");
}

} // namespace
} // namespace zorviftp::app::testing
