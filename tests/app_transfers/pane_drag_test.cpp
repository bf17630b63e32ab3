// Rows dragged between the real panes, and files dragged in from a file manager, against the real
// servers: the drag data comes from the source pane's model, the drop goes through the target pane's
// model as the view hands it on, and the files must arrive where the pointer was.
#include "transfer_fixture.h"
#include "support/pane_rows.h"

#include "app/panes/pane_table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMimeData>
#include <QUrl>

#include <memory>

namespace zorviftp::app::testing {
namespace {

using zorviftp::testing::readFile;
using zorviftp::testing::writeFile;

class PaneDrag : public ServerShellTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        ServerShellTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(connectAs(GetParam()));
    }

    // The drag data of the named rows, as the view asks the model for it (every cell of each row).
    static std::unique_ptr<QMimeData> dragRows(const ZorviFilePaneController& pane,
                                               const QStringList& names) {
        QModelIndexList cells;
        for (const QString& name : names) {
            const int row = rowNamed(pane, name);
            EXPECT_GE(row, 0) << name;
            for (int column = 0; column < pane.tableModel()->columnCount(); ++column) {
                cells << pane.tableModel()->index(row, column);
            }
        }
        return std::unique_ptr<QMimeData>(pane.tableModel()->mimeData(cells));
    }

    // Drops onto the named row, or onto the pane's empty area when `onRow` is empty; true when taken.
    static bool dropOn(ZorviFilePaneController& pane, const QMimeData& data, const QString& onRow = {}) {
        ZorviPaneTableModel* model = pane.tableModel();
        const QModelIndex parent = onRow.isEmpty() ? QModelIndex() : model->index(rowNamed(pane, onRow), 0);
        if (!model->canDropMimeData(&data, Qt::CopyAction, -1, -1, parent)) {
            return false;
        }
        return model->dropMimeData(&data, Qt::CopyAction, -1, -1, parent);
    }
    static QString fetchedRoot() { return draggedItemsRoot(); }
    // Drops, then waits until the transfers the drop started have ended.
    bool dropAndWait(ZorviFilePaneController& pane, const QMimeData& data, const QString& onRow = {}) {
        const bool taken = dropOn(pane, data, onRow);
        waitForTransfers();
        return taken;
    }
};

TEST_P(PaneDrag, RowsDraggedOntoTheOtherPaneArriveInTheFolderUnderThePointer) {
    writeFile(localRoot_ / "a.txt", "alpha");
    fs::create_directories(localRoot_ / "tree");
    writeFile(localRoot_ / "tree" / "c.txt", "gamma");
    fs::create_directories(localRoot_ / "into");
    makeServerFolder(serverFolder("inbox"));
    putOnServer(serverFolder("r.txt"), "remote file");
    openRemote();
    shell_->localPane->loadLocalDirectory(QString::fromStdString(localRoot_.string()));

    // Local rows onto the remote folder row "inbox".
    const std::unique_ptr<QMimeData> local = dragRows(*shell_->localPane, {"a.txt", "tree"});
    ASSERT_NE(local, nullptr);
    // In row order: folders first.
    EXPECT_EQ(local->urls(),
              (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString((localRoot_ / "tree").string())),
                           QUrl::fromLocalFile(QString::fromStdString((localRoot_ / "a.txt").string()))}));
    EXPECT_FALSE(dropOn(*shell_->localPane, *local)) << "the local pane does not take its own rows";
    ASSERT_TRUE(dropAndWait(*shell_->remotePane, *local, "inbox"));
    EXPECT_EQ(readFile(serverFolder("inbox/a.txt")), "alpha");
    EXPECT_EQ(readFile(serverFolder("inbox/tree/c.txt")), "gamma");
    EXPECT_FALSE(fs::exists(serverFolder("a.txt")));

    // Onto the empty area: the remote pane's open folder.
    const std::unique_ptr<QMimeData> again = dragRows(*shell_->localPane, {"a.txt"});
    ASSERT_TRUE(dropAndWait(*shell_->remotePane, *again));
    EXPECT_EQ(readFile(serverFolder("a.txt")), "alpha");

    // Remote rows onto the local folder row "into", then onto the local pane's empty area.
    openRemote();
    const std::unique_ptr<QMimeData> remote = dragRows(*shell_->remotePane, {"r.txt", "inbox"});
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(dropOn(*shell_->remotePane, *remote)) << "the remote pane does not take its own rows";
    EXPECT_FALSE(QDir(fetchedRoot()).exists()) << "nothing is fetched for a drop inside the window";
    ASSERT_TRUE(dropAndWait(*shell_->localPane, *remote, "into"));
    EXPECT_EQ(readFile(localRoot_ / "into" / "r.txt"), "remote file");
    EXPECT_EQ(readFile(localRoot_ / "into" / "inbox" / "tree" / "c.txt"), "gamma");
    const std::unique_ptr<QMimeData> single = dragRows(*shell_->remotePane, {"r.txt"});
    ASSERT_TRUE(dropAndWait(*shell_->localPane, *single));
    EXPECT_EQ(readFile(localRoot_ / "r.txt"), "remote file");
    EXPECT_FALSE(shell_->statusIsError()) << shell_->status();
}

// A file manager asks for dropped remote rows as files: they are downloaded then, once, and handed
// over as file URLs of the fetched copies.
TEST_P(PaneDrag, RemoteRowsDroppedOutsideTheWindowAreFetchedAsFiles) {
    makeServerFolder(serverFolder("inbox/deeper"));
    putOnServer(serverFolder("inbox/deeper/d.txt"), "deep");
    putOnServer(serverFolder("r.txt"), "remote file");
    openRemote();
    const std::unique_ptr<QMimeData> remote = dragRows(*shell_->remotePane, {"r.txt", "inbox"});
    ASSERT_NE(remote, nullptr);
    ASSERT_TRUE(remote->hasUrls());

    const QList<QUrl> urls = remote->urls();
    ASSERT_EQ(urls.size(), 2) << shell_->status().toStdString();
    const fs::path folder = fs::path(urls.at(0).toLocalFile().toStdString());
    const fs::path file = fs::path(urls.at(1).toLocalFile().toStdString());
    EXPECT_EQ(folder.filename(), "inbox");
    EXPECT_EQ(readFile(folder / "deeper" / "d.txt"), "deep");
    EXPECT_EQ(readFile(file), "remote file");
    EXPECT_EQ(folder.parent_path().parent_path(), fs::path(fetchedRoot().toStdString()));

    // Asked again (a drop target reads the type more than once): the same files, no second download.
    EXPECT_EQ(remote->urls(), urls);
    const QByteArray list = remote->data(QStringLiteral("text/uri-list"));
    EXPECT_TRUE(list.contains(urls.at(1).toEncoded())) << list.toStdString();
    EXPECT_EQ(QDir(fetchedRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_FALSE(shell_->statusIsError()) << shell_->status();
}

TEST_P(PaneDrag, FilesFromAFileManagerDroppedOnTheRemotePaneUpload) {
    // A file manager drags file URLs of any folder, not the local pane's.
    const fs::path elsewhere = localRoot_ / "elsewhere";
    fs::create_directories(elsewhere);
    writeFile(elsewhere / "desk.txt", "from the desktop");
    makeServerFolder(serverFolder("box"));
    openRemote();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((elsewhere / "desk.txt").string())),
                  QUrl(QStringLiteral("https://example.invalid/not-a-file"))});
    ASSERT_TRUE(dropAndWait(*shell_->remotePane, data, "box"));
    EXPECT_EQ(readFile(serverFolder("box/desk.txt")), "from the desktop");

    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.invalid/page"))});
    EXPECT_FALSE(dropOn(*shell_->remotePane, web)) << "only file URLs are taken";
}

INSTANTIATE_TEST_SUITE_P(Protocols, PaneDrag, ::testing::Values("ftp", "sftp"));

} // namespace
} // namespace zorviftp::app::testing
