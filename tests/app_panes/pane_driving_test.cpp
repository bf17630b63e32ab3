// Driving the real panes from the keyboard, their hidden-files switch, their Back and Forward, the
// local path field's folder completion and the drag data their rows carry, under the offscreen
// platform with real temporary folders and a delegate that records what the panes ask for.
#include "app/panes/file_pane_controller.h"
#include "app/panes/pane_history.h"
#include "app/panes/pane_table.h"
#include "app/panes/pane_views.h"
#include "app/panes/remote_drag_data.h"

#include "pane_test_environment.h"
#include "pane_fixture.h"
#include "pane_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBoxLayout>
#include <QCompleter>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <memory>
#include <utility>

namespace zorviftp::app {
namespace {

using testing::namesOf;
using testing::remoteEntry;
using testing::rowNamed;
using testing::writeFile;

// Sends key presses, clicks and drag events to pane widgets and checks the folder shown, the rows,
// and the messages a recording delegate received. A local pane reads folders itself, so its tests
// look at the pane; a remote pane just asks its delegate, so its tests look at the recorded calls
// and supply the listing by hand. The recorder hands out its calls through take(), which also
// empties it, so tests call it right before the action of interest to discard earlier messages.
// Other tests use the history and the drag data as objects of their own, without a pane.
class PaneDrivingTest : public testing::PaneFixture {
protected:
    // The base fixture gets the name pattern for this suite's temporary folder.
    PaneDrivingTest() : PaneFixture(QStringLiteral("drive-XXXXXX")) {}

    // A remote pane showing "/srv": two folders and two files.
    std::unique_ptr<ZorviFilePaneController> remotePane() {
        auto pane = makePane(true);
        // Given in mixed order on purpose: the pane has to sort them, folders first.
        pane->showRemoteEntries(
            {remoteEntry("/srv", "docs", true, 0), remoteEntry("/srv", "big.bin", false, 1024),
             remoteEntry("/srv", "bigger.txt", false, 900), remoteEntry("/srv", "Archive", true, 0)},
            "/srv");
        // Messages caused by the setup are thrown away, so a test starts with an empty record.
        delegate_.take();
        return pane;
    }

    // Makes the named rows the selection, the last one current.
    static void select(ZorviFilePaneController& pane, const QStringList& names) {
        // Rows are added to a cleared selection one by one, so all of them stay selected and the
        // last name becomes the current row. This triggers selection messages, which is why many
        // tests empty the record afterwards.
        QItemSelectionModel* selection = pane.tableView()->selectionModel();
        selection->clearSelection();
        for (const QString& name : names) {
            const int row = rowNamed(pane, name);
            // A name that is not shown gives a negative row. The assertion ends this helper alone,
            // not the test that called it.
            ASSERT_GE(row, 0) << name.toStdString();
            selection->setCurrentIndex(pane.tableModel()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Keys go to the table itself, where a user's key presses arrive while it has the focus.
    static void press(ZorviFilePaneController& pane, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(pane.tableView(), key, modifiers);
    }
};

// --- Keys ----------------------------------------------------------------------------------------

TEST_F(PaneDrivingTest, ReturnOpensAFolderAndBackspaceOrAltUpGoesToItsParent) {
    ASSERT_TRUE(QDir(root_).mkpath("outer/inner"));
    ASSERT_TRUE(writeFile(root_ + "/outer/inner/deep.txt"));
    auto pane = makePane(false);
    pane->loadLocalDirectory(root_);

    select(*pane, {"outer"});
    press(*pane, Qt::Key_Return);
    EXPECT_EQ(pane->pathValue(), root_ + "/outer");
    select(*pane, {"inner"});
    // The Enter key of the number pad has its own key code and modifier, and must open a folder
    // just as Return does.
    press(*pane, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pane->pathValue(), root_ + "/outer/inner");
    EXPECT_EQ(namesOf(pane->entries()), QStringList{"deep.txt"});
    press(*pane, Qt::Key_Backspace);
    EXPECT_EQ(pane->pathValue(), root_ + "/outer");
    press(*pane, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(pane->pathValue(), root_);
    // A plain Up moves the cursor and goes nowhere.
    press(*pane, Qt::Key_Up);
    EXPECT_EQ(pane->pathValue(), root_);
    // Had the local pane asked its delegate as well, each folder would have been requested twice.
    EXPECT_TRUE(delegate_.take().filter("open").isEmpty()) << "the local pane lists by itself";

    // The remote pane asks its delegate, which lists.
    auto remote = remotePane();
    select(*remote, {"docs"});
    press(*remote, Qt::Key_Return);
    press(*remote, Qt::Key_Backspace);
    QStringList calls = delegate_.take();
    // Selecting "docs" is reported too; how often does not matter here, so those messages are
    // taken out.
    calls.removeAll("selection /srv/docs remote");
    // The recorder lists nothing, so after Return the pane still shows "/srv". Backspace therefore
    // asks for "/", the parent of "/srv", and not for the parent of "/srv/docs".
    EXPECT_EQ(calls, (QStringList{"open /srv/docs remote", "open / remote"}));
}

TEST_F(PaneDrivingTest, ReturnOnFilesTransfersThemToTheOtherPane) {
    ASSERT_TRUE(writeFile(root_ + "/one.txt"));
    ASSERT_TRUE(writeFile(root_ + "/two.txt"));
    ASSERT_TRUE(QDir(root_).mkdir("sub"));
    auto local = makePane(false);
    local->loadLocalDirectory(root_);
    select(*local, {"one.txt"});
    // Drops the message that the selection itself caused, leaving just what Return does.
    delegate_.take();
    press(*local, Qt::Key_Return);
    EXPECT_EQ(delegate_.take(), QStringList{"transfer " + root_ + "/one.txt local file"});
    // Several rows, a folder among them: all of them go, none is opened.
    select(*local, {"sub", "two.txt"});
    delegate_.take();
    press(*local, Qt::Key_Return);
    // One message for each row, in the order of the table: the folder "sub" stands above the file.
    EXPECT_EQ(delegate_.take(), (QStringList{"transfer " + root_ + "/sub local dir",
                                             "transfer " + root_ + "/two.txt local file"}));
    EXPECT_EQ(local->pathValue(), root_);

    auto remote = remotePane();
    select(*remote, {"big.bin"});
    delegate_.take();
    press(*remote, Qt::Key_Return);
    EXPECT_EQ(delegate_.take(), QStringList{"transfer /srv/big.bin remote file"});
    // Nothing selected, nothing happens.
    remote->tableView()->selectionModel()->clearSelection();
    delegate_.take();
    press(*remote, Qt::Key_Return);
    EXPECT_TRUE(delegate_.take().isEmpty());
}

TEST_F(PaneDrivingTest, DeleteRenameRefreshAndSelectAllKeys) {
    ASSERT_TRUE(writeFile(root_ + "/a.txt"));
    ASSERT_TRUE(writeFile(root_ + "/b.txt"));
    auto local = makePane(false);
    local->loadLocalDirectory(root_);

    select(*local, {"a.txt"});
    delegate_.take();
    press(*local, Qt::Key_Delete);
    press(*local, Qt::Key_F2);
    // With a single row selected, Delete and F2 use the messages that carry one path and its kind.
    EXPECT_EQ(delegate_.take(), (QStringList{"delete " + root_ + "/a.txt local file",
                                             "rename " + root_ + "/a.txt local file"}));

    press(*local, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(namesOf(local->selectedItems()), (QStringList{"a.txt", "b.txt"}));
    delegate_.take();
    press(*local, Qt::Key_Delete);
    // Several rows lead to one message with the whole list, so the receiver can treat them as one
    // deletion.
    EXPECT_EQ(delegate_.take(), QStringList{"deleteMany [" + root_ + "/a.txt," + root_ + "/b.txt] local"});

    // F5 and Ctrl+R list the folder again.
    ASSERT_TRUE(writeFile(root_ + "/c.txt"));
    // The file was created behind the pane's back, so it can appear only if the folder is read
    // again.
    press(*local, Qt::Key_F5);
    EXPECT_EQ(namesOf(local->entries()), (QStringList{"a.txt", "b.txt", "c.txt"}));
    ASSERT_TRUE(QFile::remove(root_ + "/a.txt"));
    press(*local, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(namesOf(local->entries()), (QStringList{"b.txt", "c.txt"}));

    auto remote = remotePane();
    press(*remote, Qt::Key_F5);
    press(*remote, Qt::Key_R, Qt::ControlModifier);
    // A remote refresh is an ordinary open request for the folder already shown.
    EXPECT_EQ(delegate_.take(), (QStringList{"open /srv remote", "open /srv remote"}));
}

TEST_F(PaneDrivingTest, TypedLettersFindANameWhicheverColumnIsCurrent) {
    auto pane = remotePane();
    pane->view()->resize(760, 480);
    pane->view()->show();
    QItemSelectionModel* selection = pane->tableView()->selectionModel();
    // The current cell is in column 2, which does not hold the names; a search limited to the
    // current column would not find them.
    selection->setCurrentIndex(pane->tableModel()->index(0, 2),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Three letters fit both "big.bin" and "bigger.txt"; the fourth decides for the second.
    QTest::keyClicks(pane->tableView(), "bigg");
    EXPECT_EQ(namesOf(pane->selectedItems()), QStringList{"bigger.txt"});
    // Without this the next letter could be added to the earlier ones, and "biggd" matches no row.
    pane->tableView()->keyboardSearch({}); // an empty search starts a new one
    QTest::keyClicks(pane->tableView(), "d");
    EXPECT_EQ(namesOf(pane->selectedItems()), QStringList{"docs"});
}

TEST_F(PaneDrivingTest, TabMovesTheFocusBetweenThePanes) {
    auto local = makePane(false);
    auto remote = remotePane();
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(local->view());
    layout->addWidget(remote->view());
    window.resize(1200, 500);
    window.show();
    window.activateWindow();
    // Keyboard focus is given to widgets of the active window, so the test has to wait for the
    // window system before it checks focusWidget().
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    local->tableView()->setFocus();
    QTest::keyClick(local->tableView(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), remote->tableView());
    QTest::keyClick(remote->tableView(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), local->tableView()) << "and round again";
    // With two panes in the ring, stepping backwards from the local table also lands on the remote
    // one.
    QTest::keyClick(local->tableView(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), remote->tableView());
    window.hide();
    // The views became children of the window when they were added to its layout. The window is
    // destroyed before the pane controllers and deletes its children, so the views are taken out
    // first.
    layout->removeWidget(local->view());
    layout->removeWidget(remote->view());
    local->view()->setParent(nullptr);
    remote->view()->setParent(nullptr);
}

// --- Hidden files --------------------------------------------------------------------------------

TEST_F(PaneDrivingTest, HiddenItemsAreLeftOutUntilShownInBothPanes) {
    ASSERT_TRUE(writeFile(root_ + "/.profile"));
    ASSERT_TRUE(writeFile(root_ + "/plain.txt"));
    ASSERT_TRUE(QDir(root_).mkdir(".cache"));
    ASSERT_TRUE(QDir(root_).mkdir("work"));
    ASSERT_TRUE(QDir(root_).mkpath("only-hidden/.secret"));
    auto local = makePane(false);
    local->loadLocalDirectory(root_);
    EXPECT_FALSE(local->showsHiddenFiles());
    // Folders come first and then files, each group by name; the names with a leading dot are
    // missing.
    EXPECT_EQ(namesOf(local->entries()), (QStringList{"only-hidden", "work", "plain.txt"}));
    // The pane keeps all five entries, including ".profile" and ".cache", so the switch can show
    // them without reading the folder again.
    EXPECT_EQ(local->listedEntries().size(), 5);

    local->setShowsHiddenFiles(true);
    EXPECT_EQ(namesOf(local->entries()),
              (QStringList{".cache", "only-hidden", "work", ".profile", "plain.txt"}));
    // The path field's completion follows.
    auto* folders = qobject_cast<QFileSystemModel*>(local->pathCompleter()->model());
    ASSERT_NE(folders, nullptr);
    EXPECT_TRUE(folders->filter().testFlag(QDir::Hidden));
    local->setShowsHiddenFiles(false);
    EXPECT_FALSE(folders->filter().testFlag(QDir::Hidden));
    EXPECT_EQ(namesOf(local->entries()), (QStringList{"only-hidden", "work", "plain.txt"}));

    // A folder of hidden items only reads as empty, and shows them when asked.
    local->loadLocalDirectory(root_ + "/only-hidden");
    // The folder has one entry, but none to show, so the pane puts its placeholder row there.
    EXPECT_EQ(namesOf(local->entries()), QStringList{"<empty directory>"});
    EXPECT_TRUE(local->entries().first().placeholder);
    local->setShowsHiddenFiles(true);
    EXPECT_EQ(namesOf(local->entries()), QStringList{".secret"});

    auto remote = makePane(true);
    remote->showRemoteEntries({remoteEntry("/srv", ".htaccess", false, 10),
                               remoteEntry("/srv", "index.html", false, 5),
                               remoteEntry("/srv", ".git", true, 0)},
                              "/srv");
    EXPECT_EQ(namesOf(remote->entries()), QStringList{"index.html"});
    remote->setShowsHiddenFiles(true);
    EXPECT_EQ(namesOf(remote->entries()), (QStringList{".git", ".htaccess", "index.html"}));
    // The switch keeps the sort order the user chose.
    remote->headerClicked(2);
    // Off and on again rebuilds the rows twice, and the chosen order must survive both.
    remote->setShowsHiddenFiles(false);
    remote->setShowsHiddenFiles(true);
    EXPECT_EQ(namesOf(remote->entries()), (QStringList{".git", "index.html", ".htaccess"}));
}

// --- History -------------------------------------------------------------------------------------

TEST(PaneHistoryRecord, KeepsAPositionAndDropsWhatLiesAheadOnANewVisit) {
    // back() and forward() move the position and return the folder reached, or nothing at the
    // ends. canGoBack() and canGoForward() leave the position alone.
    PaneHistory history;
    EXPECT_FALSE(history.back().has_value());
    history.visit("/a");
    history.visit("/a"); // the same folder again is no step
    history.visit("/b");
    history.visit("/c");
    EXPECT_EQ(history.folders(), (QStringList{"/a", "/b", "/c"}));
    // Two steps lead from "/c" through "/b" to "/a"; a third finds nothing and leaves the position
    // at "/a".
    EXPECT_EQ(history.back(), "/b");
    EXPECT_EQ(history.back(), "/a");
    EXPECT_FALSE(history.canGoBack());
    EXPECT_FALSE(history.back().has_value());
    EXPECT_EQ(history.forward(), "/b");
    // A step through the history makes the pane show that folder, which is then reported as a
    // visit. It must be recognised as the current one, or each Back would wipe out the way
    // forward.
    history.visit("/b"); // arriving where the step led changes nothing
    EXPECT_TRUE(history.canGoForward());
    history.visit("/d");
    // The position was on "/b", so visiting "/d" removes "/c" ahead of it and appends "/d".
    EXPECT_EQ(history.folders(), (QStringList{"/a", "/b", "/d"}));
    EXPECT_FALSE(history.canGoForward());
    EXPECT_EQ(history.current(), "/d");

    PaneHistory longOne;
    // With five visits more than the limit, the oldest five, "/f0" to "/f4", are dropped, and
    // "/f5" becomes the first.
    for (int i = 0; i < PaneHistory::kLimit + 5; ++i) {
        longOne.visit(QString("/f%1").arg(i));
    }
    EXPECT_EQ(longOne.folders().size(), PaneHistory::kLimit);
    EXPECT_EQ(longOne.folders().first(), "/f5");
}

TEST_F(PaneDrivingTest, AltLeftAndAltRightStepThroughTheVisitedFolders) {
    ASSERT_TRUE(QDir(root_).mkpath("a/b"));
    ASSERT_TRUE(QDir(root_).mkpath("c"));
    const QString home = testing::testHome();
    auto pane = makePane(false);
    EXPECT_EQ(pane->history().folders(), QStringList{home}) << "a fresh pane shows the home folder";
    EXPECT_FALSE(pane->backButton()->isEnabled());
    EXPECT_FALSE(pane->forwardButton()->isEnabled());
    pane->loadLocalDirectory(root_);
    select(*pane, {"a"});
    press(*pane, Qt::Key_Return);
    select(*pane, {"b"});
    press(*pane, Qt::Key_Return);
    // The history is now home, the root, "a" and "a/b", with the position at the end.
    EXPECT_EQ(pane->pathValue(), root_ + "/a/b");
    EXPECT_TRUE(pane->backButton()->isEnabled());
    EXPECT_FALSE(pane->forwardButton()->isEnabled());

    press(*pane, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(pane->pathValue(), root_ + "/a");
    pane->backButton()->click();
    EXPECT_EQ(pane->pathValue(), root_);
    press(*pane, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(pane->pathValue(), home);
    EXPECT_FALSE(pane->backButton()->isEnabled());
    EXPECT_TRUE(pane->forwardButton()->isEnabled());
    // At the first folder the key has no effect, and it must not disturb the folders ahead either,
    // as the next key press shows.
    press(*pane, Qt::Key_Left, Qt::AltModifier); // nothing before the first folder
    EXPECT_EQ(pane->pathValue(), home);
    press(*pane, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(pane->pathValue(), root_);
    pane->forwardButton()->click();
    EXPECT_EQ(pane->pathValue(), root_ + "/a");
    EXPECT_TRUE(pane->forwardButton()->isEnabled());

    // A new folder from the middle drops the folders ahead.
    pane->goBack();
    pane->loadLocalDirectory(root_ + "/c");
    EXPECT_FALSE(pane->forwardButton()->isEnabled());
    EXPECT_EQ(pane->history().folders(), (QStringList{home, root_, root_ + "/c"}));

    // The remote pane asks its delegate for the folder stepped to.
    auto remote = remotePane();
    // remotePane() has already shown "/srv", so this second listing gives the remote pane
    // something to go back to.
    remote->showRemoteEntries({remoteEntry("/srv/docs", "x", false, 1)}, "/srv/docs");
    delegate_.take();
    press(*remote, Qt::Key_Left, Qt::AltModifier);
    // The recorder lists nothing itself, so the test delivers the answer. It has to come before
    // the next key: "/srv" must count as the step's arrival, with "/srv/docs" still ahead.
    remote->showRemoteEntries({remoteEntry("/srv", "y", false, 1)}, "/srv"); // what the delegate lists
    press(*remote, Qt::Key_Right, Qt::AltModifier);
    QStringList calls = delegate_.take();
    // New listings also report an empty selection, which is of no interest here.
    calls.removeAll("selection remote");
    EXPECT_EQ(calls, (QStringList{"open /srv remote", "open /srv/docs remote"}));
}

TEST_F(PaneDrivingTest, TheLocalPathFieldCompletesFoldersOnly) {
    ASSERT_TRUE(QDir(root_).mkpath("alpha"));
    ASSERT_TRUE(QDir(root_).mkpath("also"));
    ASSERT_TRUE(writeFile(root_ + "/alps.txt"));
    ASSERT_TRUE(QDir(root_).mkpath("beta"));
    auto local = makePane(false);
    // A remote pane has no completer at all.
    EXPECT_EQ(makePane(true)->pathCompleter(), nullptr) << "server paths are not this computer's";
    QCompleter* completer = local->pathCompleter();
    ASSERT_NE(completer, nullptr);
    EXPECT_EQ(local->pathField()->completer(), completer);
    auto* folders = qobject_cast<QFileSystemModel*>(completer->model());
    ASSERT_NE(folders, nullptr);

    // The model reads folders in the background; typing asks for the folder of the typed name, and the
    // completion is read once that folder is in.
    QSignalSpy loaded(folders, &QFileSystemModel::directoryLoaded);
    local->pathField()->clear();
    QTest::keyClicks(local->pathField(), root_ + "/al");
    // The model may report other folders first, so the loop waits until this one is among the
    // signals. A wait of ten seconds without any signal fails the test.
    while (!loaded.contains(QVariantList{root_})) {
        ASSERT_TRUE(loaded.wait(10000)) << "the folder was never read";
    }
    // The prefix is set again because the matches worked out while typing may date from before the
    // folder was read.
    completer->setCompletionPrefix(root_ + "/al");
    QStringList completions;
    for (int row = 0; row < completer->completionCount(); ++row) {
        // currentCompletion() follows the current row, so each match has to be made current before
        // it is read.
        completer->setCurrentRow(row);
        completions << QFileInfo(completer->currentCompletion()).fileName();
    }
    // Sorted because the order is not under test. "beta" does not fit the prefix; "alps.txt" does,
    // but it is a file and must be missing.
    completions.sort();
    EXPECT_EQ(completions, (QStringList{"alpha", "also"}));
}

// --- Drag data -----------------------------------------------------------------------------------

// Every cell of the named rows, as a view hands a dragged selection to its model.
QModelIndexList cellsOf(const ZorviFilePaneController& pane, const QStringList& names) {
    // Goes through the rows as they stand in the table, so the order of `names` has no influence
    // on the cells. Each row gives one index per column, and the model has to turn these back into
    // one item.
    QModelIndexList cells;
    for (int row = 0; row < pane.entries().size(); ++row) {
        if (names.contains(pane.entries().at(row).name)) {
            for (int column = 0; column < pane.tableModel()->columnCount(); ++column) {
                cells << pane.tableModel()->index(row, column);
            }
        }
    }
    return cells;
}

TEST_F(PaneDrivingTest, DraggedRowsCarryFileUrlsLocallyAndRemoteItemsRemotely) {
    ASSERT_TRUE(writeFile(root_ + "/one.txt"));
    ASSERT_TRUE(QDir(root_).mkdir("sub"));
    auto local = makePane(false);
    local->loadLocalDirectory(root_);
    ZorviPaneTableModel* localModel = local->tableModel();
    EXPECT_TRUE(localModel->flags(localModel->index(0, 0)).testFlag(Qt::ItemIsDragEnabled));
    EXPECT_EQ(localModel->supportedDragActions(), Qt::CopyAction);
    EXPECT_TRUE(local->tableView()->dragEnabled());
    // The caller owns what mimeData() returns, hence the smart pointers here and below.
    const std::unique_ptr<QMimeData> files(localModel->mimeData(cellsOf(*local, {"one.txt", "sub"})));
    ASSERT_NE(files, nullptr);
    // "sub" comes first although it was named last, because the cells follow the rows. Two rows
    // give two URLs, however many columns there are.
    EXPECT_EQ(files->urls(),
              (QList<QUrl>{QUrl::fromLocalFile(root_ + "/sub"), QUrl::fromLocalFile(root_ + "/one.txt")}));
    // Local rows must not carry the remote format, or a pane would take them for server items.
    EXPECT_FALSE(files->hasFormat(remotePaneItemsMimeType()));

    auto remote = remotePane();
    const std::unique_ptr<QMimeData> items(
        remote->tableModel()->mimeData(cellsOf(*remote, {"docs", "big.bin"})));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(remoteItemsFromMimeData(items.get()),
              (QList<RemoteDraggedItem>{{"/srv/docs", true}, {"/srv/big.bin", false}}));
    // File URLs for a program outside the window: asked for after the drag (a drop), the delegate
    // fetches the items, once, and what arrived is offered.
    delegate_.take();
    // The data declares URLs before anything has been fetched; otherwise a program outside would
    // not ask for them.
    EXPECT_TRUE(items->hasUrls());
    const QList<QUrl> fetched = items->urls();
    // Two rows were dragged, but the list holds just what was found after the fetch: here "docs"
    // alone.
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(fetched.at(0).fileName(), "docs");
    // The copy lies two levels below the common root: the root, a folder for this drag, then the
    // item.
    EXPECT_EQ(QFileInfo(QFileInfo(fetched.at(0).toLocalFile()).path()).path(), draggedItemsRoot());
    // Asking again returns the same list, and the single recorded fetch below shows that it was
    // kept.
    EXPECT_EQ(items->urls(), fetched);
    EXPECT_EQ(delegate_.take().filter("fetch"), QStringList{"fetch [/srv/docs,/srv/big.bin]"});
    // Dragged over a pane, they are no local files to upload.
    EXPECT_FALSE(remote->tableModel()->canDropMimeData(items.get(), Qt::CopyAction, -1, -1, {}));
    // The check while dragging must not start a fetch either.
    EXPECT_TRUE(delegate_.take().isEmpty());
    EXPECT_TRUE(remoteItemsFromMimeData(files.get()).isEmpty());

    // A message row is never dragged.
    remote->showPlaceholder("Not connected.");
    // The placeholder is a message, not a file: it offers no drag, and asking for its data gives
    // null.
    EXPECT_FALSE(
        remote->tableModel()->flags(remote->tableModel()->index(0, 0)).testFlag(Qt::ItemIsDragEnabled));
    EXPECT_EQ(remote->tableModel()->mimeData({remote->tableModel()->index(0, 0)}), nullptr);
}

// A program outside the window may ask for the file URLs while the drag still runs (to choose its drop
// action): it is told where the copies will be, and nothing is fetched until it asks after the drop.
TEST_F(PaneDrivingTest, DraggedRemoteRowsAreFetchedOnlyOnceDropped) {
    PaneEntryList items;
    for (const auto& [path, dir] : {std::pair{"/srv/docs", true}, std::pair{"/srv/big.bin", false}}) {
        PaneEntry entry;
        entry.path = path;
        // The part after the last slash: "/srv/docs" gives "docs".
        entry.name = QString(path).section('/', -1);
        entry.dir = dir;
        items.append(entry);
    }
    bool dragging = true;
    QStringList fetches;
    // Stands in for the fetching delegate. While `dragging` is true it declines with false and
    // records nothing; later it notes the folder and creates one file there. Both variables are
    // captured by reference, so the test can switch the phase.
    ZorviRemoteDragData data(items, [&](const PaneEntryList& asked, const QString& folder) {
        if (dragging) {
            return false;
        }
        fetches << folder;
        // Index 1 is "big.bin"; "docs" is never created, which plays a fetch that brings back part
        // of what was asked for.
        QFile copy(QDir(folder).filePath(asked.at(1).name)); // only the file arrives
        return copy.open(QIODevice::WriteOnly);
    });

    // Declined by the fetcher, the data answers with the places where the copies would go, for
    // both items.
    const QList<QUrl> planned = data.urls();
    ASSERT_EQ(planned.size(), 2);
    const QString folder = QFileInfo(planned.at(0).toLocalFile()).path();
    EXPECT_EQ(QFileInfo(folder).path(), draggedItemsRoot());
    EXPECT_EQ(planned,
              (QList<QUrl>{QUrl::fromLocalFile(folder + "/docs"), QUrl::fromLocalFile(folder + "/big.bin")}));
    const QFileDevice::Permissions othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The folder must exist by now, with nothing permitted to the group or to others: the mask
    // covers these six permissions and the result has to be empty.
    EXPECT_EQ(QFile::permissions(folder) & othersMay, QFileDevice::Permissions())
        << "the copies are this user's";
    EXPECT_TRUE(fetches.isEmpty()) << "nothing is fetched while the drag runs";

    // From here on the fetcher accepts, as it would after the drop.
    dragging = false;
    const QByteArray list = data.data(QStringLiteral("text/uri-list"));
    // In this format each URL ends with a carriage return and a line feed. "docs" was planned but
    // did not arrive, so it is left out.
    EXPECT_EQ(list, QUrl::fromLocalFile(folder + "/big.bin").toEncoded() + "\r\n") << "only what arrived";
    EXPECT_EQ(data.urls(), QList<QUrl>{QUrl::fromLocalFile(folder + "/big.bin")});
    // The list was asked for twice after the drop, in two forms, yet there was one fetch. It went
    // to the folder announced during the drag, as a program may have kept those URLs.
    EXPECT_EQ(fetches, QStringList{folder}) << "fetched once, into the folder it was told of";
}

// Drags `data` over the middle of the named row (or below the rows) of the pane's table and drops it,
// as a real drag does; true when the table took the drop.
bool dragAndDrop(ZorviFilePaneController& pane, const QMimeData& data, int row) {
    // The view needs a size and must be shown, with pending events processed, before row positions
    // can be used.
    pane.view()->resize(760, 480);
    pane.view()->show();
    QApplication::processEvents();
    QWidget* viewport = pane.tableView()->viewport();
    // A negative row aims ten pixels above the lower edge of the viewport, which is below the few
    // rows of these tests.
    const QPoint point = row >= 0 ? pane.tableView()->visualRect(pane.tableModel()->index(row, 0)).center()
                                  : QPoint(40, viewport->height() - 10);
    // The events come in the order of a real drag: enter, move, drop. They go to the viewport,
    // which is the widget that receives drops for an item view.
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

TEST_F(PaneDrivingTest, EachPaneTakesTheOtherPanesRowsThroughARealDrop) {
    ASSERT_TRUE(writeFile(root_ + "/one.txt"));
    ASSERT_TRUE(QDir(root_).mkdir("into"));
    auto local = makePane(false);
    local->loadLocalDirectory(root_);
    auto remote = remotePane();
    const std::unique_ptr<QMimeData> remoteRows(
        remote->tableModel()->mimeData(cellsOf(*remote, {"big.bin"})));
    const std::unique_ptr<QMimeData> localRows(local->tableModel()->mimeData(cellsOf(*local, {"one.txt"})));
    // Remote rows of another window of the program: that window's server, offered as the files it fetched.
    QMimeData otherWindowRows;
    // The rows name another program instance, so their server paths mean nothing here. The remote
    // pane uses the file URLs and uploads those; the local pane refuses the drop.
    otherWindowRows.setData(remotePaneItemsMimeType(),
                            R"({"program":"another","items":[{"path":"/srv/big.bin","dir":false}]})");
    otherWindowRows.setUrls({QUrl::fromLocalFile(root_ + "/one.txt")});
    delegate_.take();

    // `call` is the message expected from the recorder, or "" where the pane has to refuse and
    // stay silent.
    struct Case {
        ZorviFilePaneController* target;
        const QMimeData* data;
        QString onRow; // "" for the space below the rows
        bool taken;
        QString call;
    };
    // Dropping on a folder row targets that folder. A file row or the space below the rows means
    // the folder the pane shows: on "one.txt" the target is the root.
    const Case cases[] = {
        {local.get(), remoteRows.get(), "into", true,
         "dropRemote [/srv/big.bin] -> " + root_ + "/into local"},
        {local.get(), remoteRows.get(), "one.txt", true, "dropRemote [/srv/big.bin] -> " + root_ + " local"},
        {local.get(), remoteRows.get(), "", true, "dropRemote [/srv/big.bin] -> " + root_ + " local"},
        {remote.get(), localRows.get(), "docs", true, "drop [" + root_ + "/one.txt] -> /srv/docs remote"},
        {remote.get(), localRows.get(), "", true, "drop [" + root_ + "/one.txt] -> /srv remote"},
        {remote.get(), &otherWindowRows, "", true, "drop [" + root_ + "/one.txt] -> /srv remote"},
        {local.get(), &otherWindowRows, "", false, ""},
        // A pane never takes its own kind of rows.
        {local.get(), localRows.get(), "into", false, ""},
        {remote.get(), remoteRows.get(), "docs", false, ""},
    };
    for (const Case& c : cases) {
        // The empty name must not be looked up; -1 makes the helper aim below the rows.
        const int row = c.onRow.isEmpty() ? -1 : rowNamed(*c.target, c.onRow);
        EXPECT_EQ(dragAndDrop(*c.target, *c.data, row), c.taken) << c.call.toStdString();
        // The word also fits "dropRemote", so both kinds of drop are kept while selection messages
        // fall away. take() empties the record for the next case.
        QStringList calls = delegate_.take().filter("drop");
        EXPECT_EQ(calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
    }
    // A single row was dragged in each case, so the last items recorded are one and not one per
    // column.
    EXPECT_EQ(delegate_.lastItems.size(), 1);
}

} // namespace
} // namespace zorviftp::app
