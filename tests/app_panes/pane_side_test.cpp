// The pane's side policies and its table model without a window, and a pane that follows the policy it
// was given rather than the side it lists: the behaviour that differs between the local and the remote
// pane is the policy's answer.
#include "app/panes/file_pane_controller.h"
#include "app/panes/local_paths.h"
#include "app/panes/pane_listing_source.h"
#include "app/panes/pane_side_policy.h"
#include "app/panes/pane_table.h"
#include "app/panes/pane_views.h"
#include "pane_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

namespace zorviftp::app {
namespace {

using testing::namesOf;
using testing::RecordingPaneDelegate;
using testing::remoteEntry;

// Tests the layers of a pane from the inside out: the policy's answers, then the table model with
// handlers made here, then whole controllers. Each controller is built from a changed policy and a
// listing source, and gets a recording delegate afterwards. What a pane does itself shows in its
// path and rows, and what it asks for shows as text lines in the delegate, which take() returns
// and clears. The two controller tests mirror each other: a remote pane that lists itself, and a
// local one that asks.
struct TypedPathCase {
    bool remote;
    QString typed;
    QString expected; // "~" stands for this computer's home folder
};

TEST(PaneSidePolicy, ReadsATypedPathTheSidesWay) {
    // Blank text means the side's starting folder: home for the local pane, "/" for the remote
    // one.
    const QList<TypedPathCase> cases{
        {false, "  ", "~"},
        {false, "~", "~"},
        {false, "/tmp/../usr/", "/usr"},
        {true, "  ", "/"},
        {true, "~", "~"}, // a server's "~" is not this computer's home folder
        {true, "/pub/./incoming/../", "/pub"},
    };
    for (const TypedPathCase& c : cases) {
        const PaneSidePolicy side = paneSide(c.remote);
        // Only local rows swap the "~" mark for the home folder; in a remote row it is the literal
        // expected text.
        const QString expected = c.expected == "~" && !c.remote ? homeFolder() : c.expected;
        EXPECT_EQ(side.readTypedPath(c.typed), expected)
            << (c.remote ? "remote " : "local ") << c.typed.toStdString();
    }
}

TEST(PaneSidePolicy, EachSideAnswersWhatItsPaneDoes) {
    const PaneSidePolicy local = localPaneSide();
    EXPECT_FALSE(local.remote);
    EXPECT_TRUE(local.listsItself());
    EXPECT_TRUE(local.choosesLocalFolders);
    EXPECT_TRUE(local.sortsByHeader);
    EXPECT_FALSE(local.acceptsFileDrops);
    EXPECT_TRUE(local.acceptsRemoteItemDrops);
    EXPECT_TRUE(local.offersPermissions);
    EXPECT_EQ(local.transferTitle(), "Upload");
    // The fallback applies to empty text only; a given folder comes back unchanged, as the next
    // line shows.
    EXPECT_EQ(local.folderOrFallback(""), homeFolder());
    EXPECT_EQ(local.folderOrFallback("/srv"), "/srv");
    EXPECT_EQ(local.parentOf("/srv/data/"), "/srv");

    const PaneSidePolicy remote = remotePaneSide();
    EXPECT_TRUE(remote.remote);
    EXPECT_FALSE(remote.listsItself());
    EXPECT_FALSE(remote.choosesLocalFolders);
    EXPECT_TRUE(remote.sortsByHeader);
    EXPECT_TRUE(remote.acceptsFileDrops);
    EXPECT_FALSE(remote.acceptsRemoteItemDrops);
    EXPECT_TRUE(remote.offersPermissions);
    EXPECT_EQ(remote.transferTitle(), "Download");
    EXPECT_EQ(remote.unlistedText, notConnectedText());
    EXPECT_EQ(remote.folderOrFallback(""), "/");
    EXPECT_EQ(remote.parentOf("/pub"), "/");
    EXPECT_EQ(remote.parentOf("/"), "/");
}

// The model on its own: rows in, drops decided by the handlers it was given, never by a pane.
TEST(PaneTableModel, HandsDropsToItsHandlersOnly) {
    // Both handlers write to this list by reference, so it is declared before the model that holds
    // them and outlives it.
    QStringList asked;
    PaneDropHandlers drops{[&](const QMimeData*, int row) {
                               asked << QString("validate %1").arg(row);
                               return true;
                           },
                           [&](const QMimeData*, int row) {
                               asked << QString("accept %1").arg(row);
                               // Accepting depends on the row, so the checks below can tell that
                               // the model returns the handler's answer and not a fixed one.
                               return row >= 0;
                           }};
    ZorviPaneTableModel model(paneColumns(true), {}, std::move(drops));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setEntries({remoteEntry("/", "a", true, 0), remoteEntry("/", "b", false, 3)});
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), paneColumns(true).size());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/x")});
    // Qt reports a drop directly on an item as row and column -1 with the item as parent, so the
    // handler must get the parent's row, here 1. With an invalid parent, the empty space below the
    // rows, it gets -1.
    EXPECT_TRUE(model.canDropMimeData(&data, Qt::CopyAction, -1, -1, model.index(1, 0)));
    EXPECT_TRUE(model.canDropMimeData(&data, Qt::CopyAction, -1, -1, {}));
    EXPECT_FALSE(model.canDropMimeData(&data, Qt::MoveAction, 0, 0, {})) << "copies only";
    EXPECT_TRUE(model.dropMimeData(&data, Qt::CopyAction, -1, -1, model.index(0, 0)));
    EXPECT_FALSE(model.dropMimeData(&data, Qt::CopyAction, -1, -1, {}));
    // Five calls leave four lines: the move was refused before the validate handler was asked.
    EXPECT_EQ(asked, (QStringList{"validate 1", "validate -1", "accept 0", "accept -1"}));

    model.setEntries({});
    EXPECT_EQ(model.rowCount(), 0);

    ZorviPaneTableModel withoutHandlers(paneColumns(false), {});
    QAbstractItemModelTester otherTester(&withoutHandlers,
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_FALSE(withoutHandlers.canDropMimeData(&data, Qt::CopyAction, -1, -1, {}));
    EXPECT_FALSE(withoutHandlers.dropMimeData(&data, Qt::CopyAction, -1, -1, {}));
}

// Answers any folder with the same two rows under that folder's path. The subfolder comes first,
// so a double click on row 0 always has a folder to open.
RemoteFolderRows answerWithRows(const QString& folder) {
    RemoteFolderRows answer;
    answer.ok = true;
    answer.folder = folder;
    answer.rows = {remoteEntry(folder, "sub", true, 0), remoteEntry(folder, "a.txt", false, 1)};
    return answer;
}

// A server pane that lists its own folders: navigation follows the policy, not the side.
TEST(PaneFollowsItsSide, AServerPaneThatListsItself) {
    PaneSidePolicy side = remotePaneSide();
    // Only the navigation changes; the rest of the policy stays the server's, so isRemote() still
    // holds below.
    side.navigation = PaneNavigation::ListsItself;
    auto source = std::make_unique<RemoteListingSource>();
    QStringList listed;
    // The lister must be set before the source is moved into the pane, which lists "/" before the
    // test asks for any path.
    source->setLister([&](const QString& folder) {
        listed << folder;
        return answerWithRows(folder);
    });
    ZorviFilePaneController pane("Remote", side, std::move(source));
    QAbstractItemModelTester tester(pane.tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    RecordingPaneDelegate delegate;
    pane.setDelegate(&delegate);
    EXPECT_TRUE(pane.isRemote());

    pane.setPathValue(QString("/pub/x"));
    pane.goUp();
    EXPECT_EQ(pane.pathValue(), "/pub");
    EXPECT_EQ(namesOf(pane.entries()), (QStringList{"sub", "a.txt"}));
    pane.tableViewDoubleClicked(0);
    EXPECT_EQ(pane.pathValue(), "/pub/sub");
    pane.contextRefreshAction();
    // In order: the first folder, the path set, its parent from goUp(), the double-clicked "sub",
    // and the same folder again from the refresh.
    EXPECT_EQ(listed, (QStringList{"/", "/pub/x", "/pub", "/pub/sub", "/pub/sub"})) << "the first folder too";
    EXPECT_TRUE(delegate.take().isEmpty()) << "nothing asked of the delegate";
}

// A local pane whose delegate opens its folders, with the server's controls.
TEST(PaneFollowsItsSide, ALocalPaneThatAsksItsDelegate) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath("inner"));
    PaneSidePolicy side = localPaneSide();
    side.navigation = PaneNavigation::AsksDelegate;
    // The transfer direction decides which button is enabled, so this local pane offers download
    // and not upload.
    side.transfer = PaneTransferDirection::Download;
    side.offersPermissions = true;
    // Shown as the pane's single placeholder row until a folder is loaded.
    side.unlistedText = "Waiting.";
    auto source = std::make_unique<LocalListingSource>();
    ZorviFilePaneController pane("Local", side, std::move(source));
    QAbstractItemModelTester tester(pane.tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    RecordingPaneDelegate delegate;
    pane.setDelegate(&delegate);
    EXPECT_EQ(namesOf(pane.entries()), QStringList{"Waiting."}) << "a pane that does not list itself waits";

    // An explicit load lists the folder even under this policy; only the user's navigation is
    // handed to the delegate.
    pane.loadLocalDirectory(root.path());
    ASSERT_EQ(namesOf(pane.entries()), QStringList{"inner"});
    pane.tableViewDoubleClicked(0);
    pane.goUp();
    EXPECT_EQ(pane.pathValue(), root.path()) << "the pane did not list anything itself";
    // The requests end in "local" because they name the pane's side, which the changed navigation
    // leaves alone. The parent is computed, as the temporary folder's place differs from run to
    // run.
    EXPECT_EQ(delegate.take(), (QStringList{QString("open %1/inner local").arg(root.path()),
                                            QString("open %1 local").arg(parentFolderPath(root.path()))}));
    EXPECT_TRUE(pane.downloadButton()->isEnabled());
    EXPECT_FALSE(pane.uploadButton()->isEnabled());
    pane.tableView()->selectRow(0);
    // Drops whatever the selection itself recorded, so the last check sees only the two actions
    // that follow.
    delegate.take();
    pane.downloadClicked();
    pane.contextPermissionAction();
    EXPECT_EQ(delegate.take(), (QStringList{QString("transfer %1/inner local dir").arg(root.path()),
                                            QString("permissions [%1/inner] local").arg(root.path())}));
}

} // namespace
} // namespace zorviftp::app
