// Real file panes under the offscreen platform, driven through their operations, their widgets and
// real temporary folders, with a delegate that records what the panes ask for.
#include "app/panes/file_pane_controller.h"
#include "app/panes/local_paths.h"
#include "app/panes/pane_views.h"

#include "pane_test_environment.h"
#include "pane_fixture.h"
#include "pane_test_support.h"
#include "support/file_access_capabilities.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace zorviftp::app {
namespace {

using testing::namesOf;
using testing::remoteEntry;
using testing::rowNamed;
using testing::ScriptedOpenPanel;
using testing::writeFile;

// Common ground for the pane tests. The panes from `makePane` report to the shared `delegate_` as
// lines of text such as "open /srv remote"; `take` returns the lines so far and empties the
// record, so a bare `take` discards the noise of the setup. `root_` is the folder the tests fill
// with files.
class FilePaneTest : public testing::PaneFixture {
protected:
    FilePaneTest() : PaneFixture(QStringLiteral("pane-XXXXXX")) {}

    // Shows the pane at a fixed size so that rows have positions on screen.
    static void showPane(ZorviFilePaneController& pane) {
        pane.view()->resize(760, 480);
        pane.view()->show();
        // Lets the pending show and layout events run, so that the positions read afterwards are
        // the final ones.
        QApplication::processEvents();
    }

    // Selects the rows in the order given, which matters: the last one becomes the current row,
    // the one `selectedPath` reports. Each added row also makes the pane report a selection, so
    // {3, 1} leaves two lines in the delegate's record.
    static void selectRows(ZorviFilePaneController& pane, std::initializer_list<int> rows) {
        QItemSelectionModel* selection = pane.tableView()->selectionModel();
        selection->clearSelection();
        for (int row : rows) {
            const QModelIndex index = pane.tableModel()->index(row, 0);
            // `Select` adds to the selection instead of replacing it, and `Rows` widens it from
            // column 0 to the whole row.
            selection->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // The point is in viewport coordinates, inside the first column, and is meaningful only once
    // `showPane` has laid the table out.
    static QPoint rowCenter(ZorviFilePaneController& pane, int row) {
        return pane.tableView()->visualRect(pane.tableModel()->index(row, 0)).center();
    }

    // A point ten pixels above the bottom edge. It is free of rows only while the listing is
    // short, as the ones used with it here are.
    static QPoint belowRows(ZorviFilePaneController& pane) {
        QWidget* viewport = pane.tableView()->viewport();
        return {40, viewport->height() - 10};
    }

    // A remote pane showing "/srv" with a folder, two files and another folder, in listing order.
    std::unique_ptr<ZorviFilePaneController> remotePaneWithListing() {
        auto pane = makePane(true);
        // The pane sorts what it is given: folders first, then by name ignoring case. The rows the
        // tests select by number are therefore 0 Archive, 1 docs, 2 big.bin and 3 small.txt, not
        // the order written here.
        pane->showRemoteEntries({remoteEntry("/srv", "docs", true, 4096, "drwxr-xr-x", "Mar 03 09:00"),
                                 remoteEntry("/srv", "big.bin", false, 1024, "-rw-r--r--", "Feb 10 12:00"),
                                 remoteEntry("/srv", "small.txt", false, 900, "-rw-------", "Jan 05 08:00"),
                                 remoteEntry("/srv", "Archive", true, 0, "drwx------", "Apr 01 00:00")},
                                "/srv");
        // Drops whatever building and filling the pane reported, so that tests start with an empty
        // record.
        delegate_.take();
        return pane;
    }
};

// --- Fresh panes and local listing ---------------------------------------------------------------

TEST_F(FilePaneTest, FreshPanesShowHomeLocallyAndNotConnectedRemotely) {
    // The file has to exist before the pane is made, because a new local pane lists the home
    // folder at once.
    ASSERT_TRUE(writeFile(testing::testHome() + "/notes.txt"));
    auto local = makePane(false);
    EXPECT_EQ(local->pathValue(), testing::testHome());
    EXPECT_EQ(local->pathField()->text(), testing::testHome());
    // Only presence is checked, not the row number, since other tests also create things in the
    // same home folder.
    EXPECT_GE(rowNamed(*local, "notes.txt"), 0);

    auto remote = makePane(true);
    EXPECT_EQ(remote->pathValue(), "/");
    EXPECT_EQ(remote->pathField()->text(), "/");
    // The placeholder counts as an entry, so a pane that is not connected has one row rather than
    // none.
    ASSERT_EQ(remote->entries().size(), 1);
    EXPECT_TRUE(remote->entries().first().placeholder);
    EXPECT_EQ(remote->entries().first().name, "Not connected.");
    EXPECT_EQ(remote->tableModel()->columnCount(), 4);
    EXPECT_EQ(local->tableModel()->columnCount(), 4);
    // Making a pane is silent: neither side asks its delegate for a first listing.
    EXPECT_TRUE(delegate_.calls.isEmpty());
}

TEST_F(FilePaneTest, LocalListingPutsFoldersFirstSortsIgnoringCaseAndFollowsLinks) {
    ASSERT_TRUE(writeFile(root_ + "/b.txt"));
    ASSERT_TRUE(writeFile(root_ + "/.hidden"));
    ASSERT_TRUE(QDir(root_).mkdir("Alpha"));
    ASSERT_TRUE(QDir(root_).mkdir("charlie"));
    // `QFile::link` takes the target first and the link's own path second.
    ASSERT_TRUE(QFile::link(root_ + "/Alpha", root_ + "/Delta-link"));
    ASSERT_TRUE(QFile::link(root_ + "/missing", root_ + "/echo-dangling"));

    auto pane = makePane(false);
    // Without this setting .hidden would not be expected in the list. It is set before the listing
    // it affects.
    pane->setShowsHiddenFiles(true);
    pane->loadLocalDirectory(root_);

    // A case-sensitive sort would put Delta-link before charlie. The link to a folder sorts among
    // the folders, while the dangling one falls in with the files.
    EXPECT_EQ(namesOf(pane->entries()),
              (QStringList{"Alpha", "charlie", "Delta-link", ".hidden", "b.txt", "echo-dangling"}));
    const PaneEntryList& entries = pane->entries();
    EXPECT_EQ(entries.at(0).path, root_ + "/Alpha");
    EXPECT_TRUE(entries.at(0).dir);
    EXPECT_FALSE(entries.at(4).dir);
    EXPECT_TRUE(entries.at(2).dir) << "a link to a folder counts as a folder";
    // With no target to follow, the dangling link counts as a file instead of being left out.
    EXPECT_FALSE(entries.at(5).dir);
    for (const PaneEntry& entry : entries) {
        EXPECT_FALSE(entry.placeholder);
    }
    EXPECT_EQ(pane->tableModel()->rowCount(), entries.size());
}

TEST_F(FilePaneTest, LocalPathsAreStandardizedBeforeListing) {
    const QString home = testing::testHome();
    ASSERT_TRUE(QDir(home).mkpath("Documents"));
    ASSERT_TRUE(QDir(home).mkpath("Desktop"));
    ASSERT_TRUE(writeFile(home + "/Desktop/on-desktop.txt"));
    auto pane = makePane(false);

    // The tilde becomes the home folder, `..` takes Documents away again and the trailing slash
    // goes, which leaves home/Desktop in the pane, in its field and in the paths of its entries.
    pane->loadLocalDirectory("~/Documents/../Desktop/");
    EXPECT_EQ(pane->pathValue(), home + "/Desktop");
    EXPECT_EQ(pane->pathField()->text(), home + "/Desktop");
    EXPECT_EQ(namesOf(pane->entries()), QStringList{"on-desktop.txt"});
    EXPECT_EQ(pane->entries().first().path, home + "/Desktop/on-desktop.txt");

    pane->loadLocalDirectory(root_ + "//./");
    EXPECT_EQ(pane->pathValue(), root_);
}

TEST_F(FilePaneTest, MissingFilesAndEmptyPathsFallBackToHome) {
    ASSERT_TRUE(writeFile(root_ + "/plain.txt"));
    ASSERT_TRUE(QFile::link(root_ + "/nowhere", root_ + "/dangling"));
    // In turn: a path that does not exist, a file where a folder is needed, a link that leads
    // nowhere, and no path at all.
    const QString cases[] = {root_ + "/does-not-exist", root_ + "/plain.txt", root_ + "/dangling", ""};
    auto pane = makePane(false);
    for (const QString& path : cases) {
        // Moving back to `root_` first makes each round meaningful; otherwise the home path left
        // by the round before would pass the checks by itself.
        pane->loadLocalDirectory(root_);
        pane->loadLocalDirectory(path);
        EXPECT_EQ(pane->pathValue(), testing::testHome()) << path.toStdString();
        EXPECT_EQ(pane->pathField()->text(), testing::testHome()) << path.toStdString();
    }
    // The fallback happens without telling the delegate anything.
    EXPECT_TRUE(delegate_.calls.isEmpty());
}

TEST_F(FilePaneTest, EmptyFolderShowsOnePlaceholderCarryingTheFolder) {
    ASSERT_TRUE(QDir(root_).mkdir("empty"));
    auto pane = makePane(false);
    pane->loadLocalDirectory(root_ + "/empty");
    ASSERT_EQ(pane->entries().size(), 1);
    // The reference points into the pane's own list, so nothing below may load another listing
    // while it is in use.
    const PaneEntry& row = pane->entries().first();
    EXPECT_EQ(row.name, "<empty directory>");
    EXPECT_EQ(row.path, root_ + "/empty");
    EXPECT_TRUE(row.placeholder);
    EXPECT_FALSE(row.dir);

    selectRows(*pane, {0});
    // Selecting the placeholder is still reported and gives the folder's path, yet the row never
    // counts as a selected item, so actions on items have nothing to work on.
    EXPECT_EQ(delegate_.take(), QStringList{"selection " + root_ + "/empty local"});
    EXPECT_EQ(pane->selectedPath(), root_ + "/empty");
    EXPECT_TRUE(pane->selectedItems().isEmpty());
}

using zorviftp::testing::FileAccessCapabilitiesDropped;

TEST_F(FilePaneTest, UnreadableFolderShowsTheSystemErrorAndKeepsItsPath) {
    const QString locked = root_ + "/locked";
    ASSERT_TRUE(QDir(root_).mkdir("locked"));
    ASSERT_TRUE(writeFile(locked + "/secret.txt"));
    // Mode 0 takes away the right to read the folder, after the file inside it has been written.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    auto pane = makePane(false);
    {
        // Root may read a folder whatever its mode, so the capabilities that allow this are given
        // up for the length of this block.
        FileAccessCapabilitiesDropped dropped;
        if (!dropped.active()) {
            ::chmod(QFile::encodeName(locked).constData(), 0700);
            // The skip leaves the test at once, which is why the folder's mode is restored just
            // before it; a folder left at mode 0 could hinder the removal of the temporary tree.
            GTEST_SKIP() << "running as root without the right to drop file-access capabilities";
        }
        // The listing has to happen inside the block, while the capabilities are still dropped.
        pane->loadLocalDirectory(locked);
    }
    ::chmod(QFile::encodeName(locked).constData(), 0700);

    // Unlike a missing folder, an unreadable one does not send the pane home: the path stays and a
    // placeholder carries the reason.
    EXPECT_EQ(pane->pathValue(), locked);
    ASSERT_EQ(pane->entries().size(), 1);
    EXPECT_TRUE(pane->entries().first().placeholder);
    EXPECT_EQ(pane->entries().first().name, "Unable to read directory: Permission denied");
    EXPECT_EQ(pane->entries().first().path, locked);

    // Because the path was kept, going up leads to the parent of the locked folder.
    pane->goUp();
    EXPECT_EQ(pane->pathValue(), root_);
    EXPECT_GE(rowNamed(*pane, "locked"), 0);
}

// --- Selection, going up, double-clicks and the path field ---------------------------------------

TEST_F(FilePaneTest, SelectedItemsFollowRowOrderAndSkipPlaceholders) {
    auto pane = remotePaneWithListing();
    // Row 3 is small.txt and row 1 is docs. The selected items come back in row order, docs first,
    // while the reports keep the order of selecting.
    selectRows(*pane, {3, 1});
    EXPECT_EQ(namesOf(pane->selectedItems()), (QStringList{"docs", "small.txt"}));
    EXPECT_EQ(pane->selectedPath(), "/srv/docs") << "the most recently selected row";
    EXPECT_EQ(delegate_.take(),
              (QStringList{"selection /srv/small.txt remote", "selection /srv/docs remote"}));

    pane->tableView()->selectionModel()->clearSelection();
    EXPECT_TRUE(pane->selectedItems().isEmpty());
    EXPECT_EQ(pane->selectedPath(), "");
    // An emptied selection is reported once, with no path in the line.
    EXPECT_EQ(delegate_.take(), QStringList{"selection remote"});

    // The placeholder takes over the pane's current folder, so selecting it yields "/srv" as the
    // path but no item.
    pane->showPlaceholder("List failed: ftp list: timeout");
    selectRows(*pane, {0});
    EXPECT_TRUE(pane->selectedItems().isEmpty());
    EXPECT_EQ(pane->selectedPath(), "/srv");
}

// Rows of an old listing mean nothing in the new one, so the selection must go when rows are
// replaced, and the delegate must hear of it or it would go on showing the old path.
TEST_F(FilePaneTest, NewRowsClearTheSelectionAndSaySo) {
    auto pane = remotePaneWithListing();
    selectRows(*pane, {1});
    delegate_.take();
    pane->showRemoteEntries({remoteEntry("/srv/docs", "a.txt", false, 3)}, "/srv/docs");
    EXPECT_TRUE(pane->selectedItems().isEmpty());
    EXPECT_EQ(delegate_.take(), QStringList{"selection remote"});
}

TEST_F(FilePaneTest, UpStopsAtTheRoot) {
    auto local = makePane(false);
    // At "/" there is no parent, and going up leaves the pane where it is.
    local->loadLocalDirectory("/");
    local->goUp();
    EXPECT_EQ(local->pathValue(), "/");

    local->loadLocalDirectory(root_);
    local->goUp();
    EXPECT_EQ(local->pathValue(), QFileInfo(root_).path());

    auto remote = makePane(true);
    // A fresh remote pane stands at "/", and going up there still asks for "/" rather than staying
    // silent.
    remote->goUp();
    // An empty listing sets the pane's path all the same, so going up now asks for "/srv".
    remote->showRemoteEntries({}, "/srv/ftp");
    remote->goUp();
    EXPECT_EQ(delegate_.take(), (QStringList{"open / remote", "open /srv remote"}));
    EXPECT_EQ(remote->pathValue(), "/srv/ftp") << "the remote pane only asks";
}

TEST_F(FilePaneTest, DoubleClickListsLocallyAndAsksRemotely) {
    ASSERT_TRUE(QDir(root_).mkdir("inner"));
    ASSERT_TRUE(writeFile(root_ + "/inner/deep.txt"));
    ASSERT_TRUE(writeFile(root_ + "/file.txt"));
    auto local = makePane(false);
    local->loadLocalDirectory(root_);
    showPane(*local);

    // Double-clicking a file opens nothing: the delegate only gets the file's path as a selection,
    // and the listing stays.
    local->tableViewDoubleClicked(rowNamed(*local, "file.txt"));
    EXPECT_EQ(delegate_.take(), QStringList{"selection " + root_ + "/file.txt local"});
    EXPECT_EQ(local->pathValue(), root_);

    // A real double click: press and release, then the second press as a double click.
    const QPoint inner = rowCenter(*local, rowNamed(*local, "inner"));
    // The single click comes first, as with a real mouse, and accounts for the selection line of
    // inner that is checked below.
    QTest::mouseClick(local->tableView()->viewport(), Qt::LeftButton, {}, inner);
    QTest::mouseDClick(local->tableView()->viewport(), Qt::LeftButton, {}, inner);
    EXPECT_EQ(local->pathValue(), root_ + "/inner");
    EXPECT_EQ(namesOf(local->entries()), QStringList{"deep.txt"});
    // The click selected the row and the new listing cleared that selection; nothing else was said.
    EXPECT_EQ(delegate_.take(), (QStringList{"selection " + root_ + "/inner local", "selection local"}));

    auto remote = remotePaneWithListing();
    // A folder is only asked for, without a selection line of its own; the path is still "/srv"
    // afterwards, since the delegate does not answer.
    remote->tableViewDoubleClicked(rowNamed(*remote, "docs"));
    remote->tableViewDoubleClicked(rowNamed(*remote, "big.bin"));
    EXPECT_EQ(remote->pathValue(), "/srv");
    remote->showPlaceholder("Not connected.");
    // The placeholder row, a row past the end and -1, which stands for no row, are all ignored.
    remote->tableViewDoubleClicked(0);
    remote->tableViewDoubleClicked(7);
    remote->tableViewDoubleClicked(-1);
    EXPECT_EQ(delegate_.take(), (QStringList{"open /srv/docs remote", "selection /srv/big.bin remote"}));
}

TEST_F(FilePaneTest, CommittedPathsAreTrimmedStandardizedAndLeftToTheDelegate) {
    auto local = makePane(false);
    auto remote = makePane(true);
    // `expected` is the one line the delegate should record for the typed text.
    struct Case {
        ZorviFilePaneController* pane;
        QString typed;
        QString expected;
    };
    // An empty or blank text means home on the local side and "/" on the remote one. Only the
    // local pane expands the tilde: the remote one shortens "~/site/../mail" to "~/mail" and
    // leaves the rest to the delegate.
    const Case cases[] = {
        {local.get(), "  ~/Documents/../Music/ \n", "open " + testing::testHome() + "/Music local"},
        {local.get(), " \t", "open " + testing::testHome() + " local"},
        {remote.get(), "", "open / remote"},
        {remote.get(), " /srv//www/./logs/ ", "open /srv/www/logs remote"},
        {remote.get(), "~/site/../mail", "open ~/mail remote"},
    };
    for (const Case& c : cases) {
        c.pane->pathField()->setText(c.typed);
        // Return commits the text. The cases share two panes, and `take` on the next line keeps
        // their requests apart.
        QTest::keyClick(c.pane->pathField(), Qt::Key_Return);
        EXPECT_EQ(delegate_.take(), QStringList{c.expected}) << c.typed.toStdString();
    }
    EXPECT_EQ(local->pathValue(), testing::testHome()) << "the local pane waits for the delegate";
}

// --- Buttons -------------------------------------------------------------------------------------

TEST_F(FilePaneTest, DeleteSendsOneOrManyAndNothingForAPlaceholder) {
    auto pane = remotePaneWithListing();
    pane->deleteClicked();
    // Row 1 is docs; one selected item goes out as a plain delete that says whether it is a
    // folder.
    selectRows(*pane, {1});
    delegate_.take();
    pane->deleteButton()->click();
    EXPECT_EQ(delegate_.take(), QStringList{"delete /srv/docs remote dir"});

    // Two rows go out as one combined request, in row order whatever the order of selecting:
    // Archive (0) before big.bin (2).
    selectRows(*pane, {2, 0});
    delegate_.take();
    pane->deleteButton()->click();
    EXPECT_EQ(delegate_.take(), QStringList{"deleteMany [/srv/Archive,/srv/big.bin] remote"});
    // The delegate gets whole entries, not just paths, so the permissions of Archive come along.
    // `lastItems` is still there after `take`.
    ASSERT_EQ(delegate_.lastItems.size(), 2);
    EXPECT_EQ(delegate_.lastItems.at(0).permissions, "drwx------");

    pane->showPlaceholder("<empty directory>");
    selectRows(*pane, {0});
    delegate_.take();
    // A placeholder can be selected but not deleted, so the click leaves no request.
    pane->deleteButton()->click();
    EXPECT_TRUE(delegate_.take().isEmpty());
}

TEST_F(FilePaneTest, EachPaneTransfersOnlyInItsOwnDirection) {
    ASSERT_TRUE(writeFile(root_ + "/one.txt"));
    ASSERT_TRUE(QDir(root_).mkdir("two"));
    auto local = makePane(false);
    local->loadLocalDirectory(root_);
    auto remote = remotePaneWithListing();
    // Enabled state and visibility are checked separately: the button for the wrong direction is
    // both disabled and hidden, while the remote side's folder button is only expected to be
    // disabled.
    EXPECT_TRUE(local->uploadButton()->isEnabled());
    EXPECT_FALSE(local->downloadButton()->isEnabled());
    EXPECT_FALSE(remote->uploadButton()->isEnabled());
    EXPECT_TRUE(remote->downloadButton()->isEnabled());
    // The button that cannot apply on a side is not shown there at all.
    EXPECT_FALSE(local->uploadButton()->isHidden());
    EXPECT_TRUE(local->downloadButton()->isHidden());
    EXPECT_TRUE(remote->uploadButton()->isHidden());
    EXPECT_FALSE(remote->downloadButton()->isHidden());
    EXPECT_TRUE(local->openFolderButton()->isEnabled());
    EXPECT_FALSE(remote->openFolderButton()->isEnabled());

    selectRows(*local, {0, 1});
    selectRows(*remote, {3});
    delegate_.take();
    // The handlers are called directly because a disabled button ignores clicks. They must refuse
    // the wrong direction on their own, and the record checked below holds nothing from these two
    // calls.
    local->downloadClicked();
    remote->uploadClicked();
    remote->contextPermissionAction();
    EXPECT_EQ(delegate_.take(), QStringList{"permissions [/srv/small.txt] remote"});
    local->contextPermissionAction(); // both sides have permissions
    // Rows 0 and 1: the folder first, as the pane sorts.
    EXPECT_EQ(delegate_.take(), QStringList{"permissions [" + root_ + "/two," + root_ + "/one.txt] local"});
    // Permissions go out as one request for all selected items, transfers as one request per item
    // in row order.
    local->uploadClicked();
    remote->downloadClicked();
    EXPECT_EQ(delegate_.take(), (QStringList{"transfer " + root_ + "/two local dir",
                                             "transfer " + root_ + "/one.txt local file",
                                             "transfer /srv/small.txt remote file"}));
}

TEST_F(FilePaneTest, RenameAndCreateFolderGoToTheDelegate) {
    auto pane = remotePaneWithListing();
    // With nothing selected there is no item to rename, and the handler returns without a request.
    pane->renameClicked();
    EXPECT_TRUE(delegate_.take().isEmpty()) << "no row";
    selectRows(*pane, {0});
    delegate_.take();
    pane->renameButton()->click();
    // Creating a folder needs no selected row, and its request names none.
    pane->createFolderButton()->click();
    EXPECT_EQ(delegate_.take(), (QStringList{"rename /srv/Archive remote dir", "create remote"}));
}

// --- Context menu --------------------------------------------------------------------------------

// The titles of a menu's items, "-" for a separator and "(off)" after a disabled item.
QStringList menuState(const QMenu& menu) {
    // A row with nothing to act on gives for example "Rename (off)", so a single list comparison
    // covers order, titles and enablement.
    QStringList state;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            state << "-";
        } else {
            state << action->text() + (action->isEnabled() ? "" : " (off)");
        }
    }
    return state;
}

// Right-clicks `point` of the table the way a mouse does (press, release, context-menu request) and
// returns the menu the table opened.
QMenu* openContextMenu(ZorviFilePaneController& pane, QPoint point) {
    // The table's mouse events go to its viewport, and `point` is in the viewport's coordinates.
    QWidget* viewport = pane.tableView()->viewport();
    QTest::mousePress(viewport, Qt::RightButton, {}, point);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, point);
    // The simulated mouse buttons do not produce this request by themselves, so it is sent by
    // hand, with the global position as well.
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
    QApplication::sendEvent(viewport, &event);
    // `sendEvent` returns only after the table has handled the event, so this finds a menu only if
    // it was opened without waiting for it to close.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_EQ(menu, pane.contextMenu());
    // Null when no menu came up; the callers check for it before use.
    return menu;
}

// The state of the menu opened at `point`, closing it again.
QStringList contextMenuStateAt(ZorviFilePaneController& pane, QPoint point) {
    QMenu* menu = openContextMenu(pane, point);
    if (menu == nullptr) {
        return {};
    }
    // The actions are read while the menu is open, before closing it can change anything they
    // depend on.
    const QStringList state = menuState(*menu);
    menu->close();
    // Lets work posted by the closing run before a test opens the next menu.
    QApplication::processEvents();
    return state;
}

// Opens the menu at `point` and clicks its item `title`.
void chooseFromContextMenu(ZorviFilePaneController& pane, QPoint point, const QString& title) {
    QMenu* menu = openContextMenu(pane, point);
    // A failed `ASSERT` leaves only this helper; the calling test carries on and fails in its own
    // checks too.
    ASSERT_NE(menu, nullptr);
    QAction* item = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            item = action;
        }
    }
    ASSERT_NE(item, nullptr) << title.toStdString();
    // Clicks the item where the menu draws it, so the menu's own handling of the click and its
    // closing are covered, not just the action's slot.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(pane.clickedRow(), -1) << "the clicked row lasts only while its menu is in use";
}

TEST_F(FilePaneTest, ContextMenuTitlesAndEnablementFollowTheActedOnRow) {
    ASSERT_TRUE(writeFile(root_ + "/a.txt"));
    auto local = makePane(false);
    local->loadLocalDirectory(root_);
    showPane(*local);
    EXPECT_EQ(local->contextMenu()->title(), "Pane Actions");
    // The folder holds one file, so row 0 is a.txt.
    EXPECT_EQ(contextMenuStateAt(*local, rowCenter(*local, 0)),
              (QStringList{"Upload", "-", "Create Folder", "Permission...", "Refresh", "Rename", "Delete"}));
    // Below the rows with no selection there is no row to act on.
    local->tableView()->selectionModel()->clearSelection();
    EXPECT_EQ(contextMenuStateAt(*local, belowRows(*local)),
              (QStringList{"Upload (off)", "-", "Create Folder", "Permission... (off)", "Refresh",
                           "Rename (off)", "Delete (off)"}));
    // Below the rows with a selection the selected row is the one acted on.
    selectRows(*local, {0});
    // The click hits no row, but the enabled items match those of a click on a.txt itself.
    EXPECT_EQ(contextMenuStateAt(*local, belowRows(*local)),
              (QStringList{"Upload", "-", "Create Folder", "Permission...", "Refresh", "Rename", "Delete"}));

    auto remote = makePane(true);
    showPane(*remote);
    EXPECT_EQ(remote->contextMenu()->title(), "Pane Actions");
    // Row 0 of an unconnected pane is the placeholder, which counts as no row: only Create Folder
    // and Refresh stay on.
    EXPECT_EQ(contextMenuStateAt(*remote, rowCenter(*remote, 0)),
              (QStringList{"Download (off)", "-", "Create Folder", "Permission... (off)", "Refresh",
                           "Rename (off)", "Delete (off)"}));
    // The titles compared above do not show shortcuts, so their absence is checked here.
    for (const QAction* action : remote->contextMenu()->actions()) {
        EXPECT_TRUE(action->shortcut().isEmpty());
    }
}

TEST_F(FilePaneTest, ContextActionsUseTheRightClickedRow) {
    auto pane = remotePaneWithListing();
    showPane(*pane);
    // Rows 1 and 2 are docs and big.bin; the clicks below land on row 2.
    selectRows(*pane, {1, 2});
    delegate_.take();
    // Inside the selection: the transfer covers the whole selection, rename the clicked row.
    EXPECT_EQ(
        contextMenuStateAt(*pane, rowCenter(*pane, 2)),
        (QStringList{"Download", "-", "Create Folder", "Permission...", "Refresh", "Rename", "Delete"}));
    chooseFromContextMenu(*pane, rowCenter(*pane, 2), "Download");
    chooseFromContextMenu(*pane, rowCenter(*pane, 2), "Rename");
    // Download covers docs and big.bin, while Rename names only big.bin. No selection lines
    // appear, because right-clicking inside the selection does not change it.
    EXPECT_EQ(delegate_.take(),
              (QStringList{"transfer /srv/docs remote dir", "transfer /srv/big.bin remote file",
                           "rename /srv/big.bin remote file"}));

    // Outside the selection: the row becomes the selection and the items act on it alone.
    chooseFromContextMenu(*pane, rowCenter(*pane, 0), "Download");
    // The right-click on row 0 dropped docs and big.bin from the selection.
    EXPECT_EQ(namesOf(pane->selectedItems()), QStringList{"Archive"});
    chooseFromContextMenu(*pane, rowCenter(*pane, 0), "Permission...");
    chooseFromContextMenu(*pane, rowCenter(*pane, 0), "Refresh");
    chooseFromContextMenu(*pane, rowCenter(*pane, 0), "Create Folder");
    QStringList calls = delegate_.take();
    // Only the requests and their order matter here, so the reports of the new selection are taken
    // out first.
    calls.removeAll("selection /srv/Archive remote");
    // Refreshing a remote pane means asking for its current folder again; it does not list by
    // itself.
    EXPECT_EQ(calls, (QStringList{"transfer /srv/Archive remote dir", "permissions [/srv/Archive] remote",
                                  "open /srv remote", "create remote"}));
}

TEST_F(FilePaneTest, LocalContextRefreshListsAgain) {
    auto pane = makePane(false);
    pane->loadLocalDirectory(root_);
    ASSERT_EQ(namesOf(pane->entries()), QStringList{"<empty directory>"});
    // Written after the listing, so only a second reading of the folder can show it.
    ASSERT_TRUE(writeFile(root_ + "/new.txt"));
    pane->contextRefreshAction();
    EXPECT_EQ(namesOf(pane->entries()), QStringList{"new.txt"});
    EXPECT_TRUE(delegate_.take().isEmpty());
}

// --- Remote sorting ------------------------------------------------------------------------------

// Both panes hold the same two folders and two files: sizes, permissions and times differ so that each
// column orders them its own way.
struct SortedItem {
    const char* name;
    bool dir;
    // For files, the number of bytes really written locally; folders have 0.
    quint64 size;
    // Permission bits only; the remote listing adds the leading type letter itself.
    unsigned mode;
    QDate modified;
};
const SortedItem kSortedItems[] = {
    {"docs", true, 0, 0755, QDate(2021, 3, 3)},
    {"big.bin", false, 1024, 0644, QDate(2019, 2, 10)},
    {"small.txt", false, 900, 0600, QDate(2018, 1, 5)},
    {"Archive", true, 0, 0700, QDate(2020, 4, 1)},
};

// Local files and remote rows both take their times from here, so the two panes sort by equal
// values.
qint64 noonOf(const QDate& day) {
    return QDateTime(day, QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
}

TEST_F(FilePaneTest, HeaderClicksSortBothPanesWithFoldersFirstEitherWay) {
    // A local folder and a remote listing of the same items.
    for (const SortedItem& item : kSortedItems) {
        const QString path = root_ + "/" + item.name;
        if (item.dir) {
            ASSERT_TRUE(QDir(root_).mkdir(item.name));
        } else {
            ASSERT_TRUE(writeFile(path, QByteArray(qsizetype(item.size), 'x')));
        }
        // The mode is set explicitly because the process's umask can remove bits from a newly
        // created item.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), item.mode), 0);
        const qint64 time = noonOf(item.modified);
        // Access time first, then modification time, each as seconds and nanoseconds.
        const struct timespec times[2] = {{time, 0}, {time, 0}};
        // The times come last, since writing the contents would move the modification time again.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    const auto remoteListing = [] {
        PaneEntryList rows;
        for (const SortedItem& item : kSortedItems) {
            // `mid(1)` cuts off the type letter, and the right one goes in front: 0700 for a
            // folder gives "drwx------".
            const QString permissions = QString(item.dir ? "d" : "-") + permissionText(item.mode).mid(1);
            // The date text is the same in all rows, so the Modified column can only be ordered by
            // `modifiedTime`.
            PaneEntry row = remoteEntry("/srv", item.name, item.dir, item.size, permissions, "listed");
            row.modifiedTime = noonOf(item.modified);
            rows.append(row);
        }
        return rows;
    };
    struct Case {
        int section;
        QStringList ascending;
        // In descending order only the clicked column is reversed. Both folders have size 0, so
        // column 2 keeps Archive before docs in either direction.
        QStringList descending; // folders still first; ties keep the earlier key (name, ascending)
    };
    const Case cases[] = {
        {0, {"Archive", "docs", "big.bin", "small.txt"}, {"docs", "Archive", "small.txt", "big.bin"}},
        // "-" sorts before letters: "drwx------" before "drwxr-xr-x".
        {1, {"Archive", "docs", "small.txt", "big.bin"}, {"docs", "Archive", "big.bin", "small.txt"}},
        // By number: 900 before 1024; the two folders tie and keep their name order.
        {2, {"Archive", "docs", "small.txt", "big.bin"}, {"Archive", "docs", "big.bin", "small.txt"}},
        {3, {"Archive", "docs", "small.txt", "big.bin"}, {"docs", "Archive", "big.bin", "small.txt"}},
    };
    // Two panes times four columns, each with a new pane, so no sort order carries over from the
    // case before.
    for (const bool remote : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(
                QString("%1 pane, column %2").arg(remote ? "remote" : "local").arg(c.section).toStdString());
            auto pane = makePane(remote);
            if (remote) {
                pane->showRemoteEntries(remoteListing(), "/srv");
            } else {
                pane->loadLocalDirectory(root_);
            }
            EXPECT_EQ(namesOf(pane->entries()), cases[0].ascending) << "by name at first, not listing order";
            pane->headerClicked(c.section);
            // Column 0 starts out ascending, so its first click turns it descending and a second
            // one is needed; the other columns become ascending with the first. From here on they
            // all follow the same steps.
            if (!pane->sortKeys().first().ascending) {
                pane->headerClicked(c.section); // the Name column was already ascending: now descending
            }
            EXPECT_EQ(namesOf(pane->entries()), c.ascending);
            QHeaderView* header = pane->tableView()->horizontalHeader();
            EXPECT_TRUE(header->isSortIndicatorShown());
            EXPECT_EQ(header->sortIndicatorSection(), c.section);
            EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
            // Another click on the same column turns its direction, and the header's arrow must
            // follow.
            pane->headerClicked(c.section);
            EXPECT_EQ(namesOf(pane->entries()), c.descending);
            EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
        }
    }
    // Sorting is done within the pane: no remote listing is requested again.
    EXPECT_TRUE(delegate_.calls.isEmpty());
}

TEST_F(FilePaneTest, LocalRowsShowSizePermissionsAndTimeFromTheFileSystem) {
    // Units go by thousands, so 1,500,000 bytes read "1.5 MB".
    ASSERT_TRUE(writeFile(root_ + "/data.bin", QByteArray(1500000, 'x')));
    ASSERT_TRUE(QDir(root_).mkdir("sub"));
    ASSERT_TRUE(QFile::link(root_ + "/data.bin", root_ + "/link"));
    // The leading 4 is the set-user-ID bit, shown as `s` in place of the owner's `x`: 4754 gives
    // "-rwsr-xr--".
    ASSERT_EQ(::chmod(QFile::encodeName(root_ + "/data.bin").constData(), 04754), 0);
    const qint64 time = noonOf(QDate(2022, 6, 1));
    const struct timespec times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root_ + "/data.bin").constData(), times, 0), 0);
    auto pane = makePane(false);
    pane->loadLocalDirectory(root_);
    const QAbstractItemModel* model = pane->tableModel();
    const int data = rowNamed(*pane, "data.bin");
    const int link = rowNamed(*pane, "link");
    const int sub = rowNamed(*pane, "sub");
    ASSERT_GE(data, 0);
    EXPECT_EQ(model->index(data, 1).data().toString(), "-rwsr-xr--");
    EXPECT_EQ(model->index(data, 2).data().toString(), "1.5 MB");
    // The expectation is built with the running system's locale and time zone, so the test does
    // not depend on either.
    EXPECT_EQ(model->index(data, 3).data().toString(),
              QLocale().toString(QDateTime::fromSecsSinceEpoch(time).toLocalTime(), QLocale::ShortFormat));
    // A link shows itself as a link, and the size and time of what it leads to.
    EXPECT_TRUE(model->index(link, 1).data().toString().startsWith(u'l'));
    EXPECT_EQ(model->index(link, 2).data().toString(), "1.5 MB");
    // The link was made later than this time, so an equal value shows that the target's time was
    // read and not the link's own.
    EXPECT_EQ(pane->entries().at(link).modifiedTime, time);
    EXPECT_TRUE(model->index(sub, 1).data().toString().startsWith(u'd'));
    EXPECT_EQ(model->index(sub, 2).data().toString(), "") << "folders show no size";
}

TEST_F(FilePaneTest, DateSortOrdersByTimeAndShowsTheTimeInTheUsersLocale) {
    // The listed texts sort the other way round from the times; an entry without a known time goes
    // first.
    const auto dated = [](const QString& name, const QString& listed, std::optional<qint64> time) {
        // The listed text and the time are set independently, which lets them disagree.
        PaneEntry entry = remoteEntry("/x", name, false, 1, "-rw-r--r--", listed);
        entry.modifiedTime = time;
        return entry;
    };
    const qint64 jan2019 = QDateTime(QDate(2019, 1, 5), QTime(8, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 apr2020 = QDateTime(QDate(2020, 4, 3), QTime(9, 30), Qt::UTC).toSecsSinceEpoch();
    const qint64 feb2021 = QDateTime(QDate(2021, 2, 1), QTime(23, 59), Qt::UTC).toSecsSinceEpoch();
    auto pane = makePane(true);
    // Sorted by their texts the rows would run unknown, middle, newest, oldest, so the order
    // expected below can only come from the times.
    pane->showRemoteEntries({dated("newest", "Feb  1  2021", feb2021),
                             dated("oldest", "Jan  5  2019", jan2019), dated("unknown", "", std::nullopt),
                             dated("middle", "Apr  3  2020", apr2020)},
                            "/x");
    pane->headerClicked(3);
    // The clicked column becomes the first key and the name stays behind it to break ties.
    EXPECT_EQ(pane->sortKeys(), (PaneSortKeys{{"modifiedTime", true}, {"name", true}}));
    EXPECT_EQ(namesOf(pane->entries()), (QStringList{"unknown", "oldest", "middle", "newest"}));
    pane->headerClicked(3);
    // Descending is the full reverse here, so the entry without a time moves to the end.
    EXPECT_EQ(namesOf(pane->entries()), (QStringList{"newest", "middle", "oldest", "unknown"}));

    const QString shown = pane->tableModel()->index(0, 3).data(Qt::DisplayRole).toString();
    // With a known time the cell shows that time formatted, not the text from the listing.
    EXPECT_EQ(shown,
              QLocale().toString(QDateTime::fromSecsSinceEpoch(feb2021).toLocalTime(), QLocale::ShortFormat));
    // Row 3 is now the entry without a time, and its cell stays blank.
    EXPECT_EQ(pane->tableModel()->index(3, 3).data(Qt::DisplayRole).toString(), "");
}

TEST_F(FilePaneTest, SizeSortIsNumericAndNewListingsArriveSorted) {
    auto pane = remotePaneWithListing();
    showPane(*pane);
    QHeaderView* header = pane->tableView()->horizontalHeader();
    // Ten pixels inside the Size section keeps the click off the section's edge, where a header
    // takes a press as the start of a resize.
    const QPoint sizeHeader(header->sectionViewportPosition(2) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sizeHeader);
    EXPECT_EQ(pane->sortKeys(), (PaneSortKeys{{"sizeValue", true}, {"name", true}}));
    EXPECT_EQ(namesOf(pane->entries()), (QStringList{"Archive", "docs", "small.txt", "big.bin"}));
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // The sort keys outlast the listing they were chosen on. By number the sizes run 900, 1024,
    // 1048576; compared as text, 900 would come last.
    pane->showRemoteEntries({remoteEntry("/x", "k", false, 1024), remoteEntry("/x", "m", false, 1048576),
                             remoteEntry("/x", "n", false, 900)},
                            "/x");
    EXPECT_EQ(namesOf(pane->entries()), (QStringList{"n", "k", "m"}));
    // An empty path is taken as "/", and an empty listing still gets its placeholder row.
    pane->showRemoteEntries({}, "");
    EXPECT_EQ(pane->pathValue(), "/");
    EXPECT_EQ(namesOf(pane->entries()), QStringList{"<empty directory>"});
}

TEST_F(FilePaneTest, TextColumnsSortIgnoringCaseAndFollowingTheLocale) {
    // A default-constructed `QLocale` is a copy of the current default, kept to put it back.
    const QLocale previous;
    // Set before the pane is made and filled, so that the names are compared by French rules.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    auto pane = makePane(true);
    pane->showRemoteEntries({remoteEntry("/", "zeta", false, 1), remoteEntry("/", "Beta", false, 1),
                             remoteEntry("/", "éclair", false, 1), remoteEntry("/", "alpha", false, 1)},
                            "/");
    // Restored before the check, so later tests get the old default even if this one fails.
    QLocale::setDefault(previous);
    // By code point "é" would come after "z"; by the locale's rules it sorts as a kind of "e".
    // Beta also keeps its place despite the capital.
    EXPECT_EQ(namesOf(pane->entries()), (QStringList{"alpha", "Beta", "éclair", "zeta"}));
}

// --- Cells ---------------------------------------------------------------------------------------

TEST_F(FilePaneTest, CellsShowTextsAndIconsByColumn) {
    auto pane = remotePaneWithListing();
    const QAbstractItemModel* model = pane->tableModel();
    const int big = rowNamed(*pane, "big.bin");
    const int docs = rowNamed(*pane, "docs");
    // 1024 bytes are 1.024 thousands, shown with one decimal.
    EXPECT_EQ(model->index(big, 2).data().toString(), "1.0 kB");
    EXPECT_EQ(model->index(docs, 2).data().toString(), "");
    EXPECT_EQ(model->index(big, 1).data().toString(), "-rw-r--r--");
    // This entry was given a date text and no time, and the cell shows the text as listed.
    EXPECT_EQ(model->index(big, 3).data().toString(), "Feb 10 12:00");
    // Only the first column carries an icon; the size cell must return nothing for that role.
    EXPECT_FALSE(model->index(big, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(model->index(big, 2).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Size");
    EXPECT_EQ(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Modified");

    pane->showPlaceholder("Not connected.");
    EXPECT_EQ(model->index(0, 0).data().toString(), "Not connected.");
    // A placeholder has text in its first column only.
    for (int column = 1; column < 4; ++column) {
        EXPECT_EQ(model->index(0, column).data().toString(), "") << column;
    }
    const QIcon info = model->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(info.isNull());
}

// --- Drops ---------------------------------------------------------------------------------------

// Drags `urls` over `point` of the table and drops them; true when the table took the drop.
bool dropOn(ZorviFilePaneController& pane, QPoint point, const QList<QUrl>& urls,
            bool* shownAsAccepted = nullptr) {
    QWidget* viewport = pane.tableView()->viewport();
    // The events below keep only a pointer to this object, so it has to live until the drop has
    // been handled.
    QMimeData data;
    data.setUrls(urls);
    // Enter, move and drop are sent in the order of a real drag, since a view may settle on the
    // move what it does with the drop.
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    // The move's answer is what the user sees while still dragging, so it is reported apart from
    // the drop's.
    if (shownAsAccepted != nullptr) {
        *shownAsAccepted = move.isAccepted();
    }
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    return drop.isAccepted();
}

TEST_F(FilePaneTest, DropsOnTheRemotePaneTargetFoldersOrTheCurrentFolder) {
    ASSERT_TRUE(writeFile(root_ + "/up1.txt"));
    ASSERT_TRUE(writeFile(root_ + "/up2.txt"));
    // The web address in the middle must be left out without spoiling the drop: only the two local
    // files appear in `dropped`.
    const QList<QUrl> files{QUrl::fromLocalFile(root_ + "/up1.txt"), QUrl("https://example.invalid/x"),
                            QUrl::fromLocalFile(root_ + "/up2.txt")};
    const QString dropped = "[" + root_ + "/up1.txt," + root_ + "/up2.txt]";
    auto pane = remotePaneWithListing();
    showPane(*pane);

    bool shown = false;
    // Over a folder row the files go into that folder, here /srv/docs.
    EXPECT_TRUE(dropOn(*pane, rowCenter(*pane, rowNamed(*pane, "docs")), files, &shown));
    EXPECT_TRUE(shown);
    // A file cannot take a drop, so the target is the pane's folder, "/srv", just as below the
    // rows.
    EXPECT_TRUE(dropOn(*pane, rowCenter(*pane, rowNamed(*pane, "big.bin")), files));
    EXPECT_TRUE(dropOn(*pane, belowRows(*pane), files));
    // With no local file among the addresses, the table refuses while the drag is still moving.
    EXPECT_FALSE(dropOn(*pane, rowCenter(*pane, 0), {QUrl("https://example.invalid/only")}, &shown));
    EXPECT_FALSE(shown);
    pane->showPlaceholder("<empty directory>");
    EXPECT_TRUE(dropOn(*pane, rowCenter(*pane, 0), files));
    // Five drops but four requests: the refused one left no line.
    EXPECT_EQ(delegate_.take(),
              (QStringList{"drop " + dropped + " -> /srv/docs remote", "drop " + dropped + " -> /srv remote",
                           "drop " + dropped + " -> /srv remote", "drop " + dropped + " -> /srv remote"}));
}

TEST_F(FilePaneTest, LocalPaneRefusesDrops) {
    ASSERT_TRUE(QDir(root_).mkdir("target"));
    ASSERT_TRUE(writeFile(root_ + "/f.txt"));
    auto pane = makePane(false);
    pane->loadLocalDirectory(root_);
    showPane(*pane);
    // Starts as true, so the false expected below must have come from the drag itself.
    bool shown = true;
    // Even a folder row takes nothing on the local side.
    EXPECT_FALSE(dropOn(*pane, rowCenter(*pane, rowNamed(*pane, "target")),
                        {QUrl::fromLocalFile(root_ + "/f.txt")}, &shown));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(delegate_.take().isEmpty());
}

// --- The pane's own folder chooser ---------------------------------------------------------------

TEST_F(FilePaneTest, OpenFolderButtonListsTheChosenFolderAndCancelChangesNothing) {
    ASSERT_TRUE(QDir(root_).mkpath("chosen/sub"));
    auto panel = std::make_shared<ScriptedOpenPanel>();
    // The answers are used up in order, one per opening: a folder, a canceled chooser and an empty
    // path. The first still has its `..` and trailing slash, which the pane must resolve to
    // "chosen".
    panel->answers = {root_ + "/chosen/sub/../", std::nullopt, QString()};
    auto pane = makePane(false);
    pane->setFolderOpenPanel(panel);
    pane->loadLocalDirectory(root_);

    pane->openFolderButton()->click();
    EXPECT_EQ(pane->pathValue(), root_ + "/chosen");
    pane->openFolderButton()->click();
    // The third opening calls the method directly and gets the empty answer, which changes as
    // little as canceling does.
    pane->openFolder();
    EXPECT_EQ(pane->pathValue(), root_ + "/chosen");
    // The chooser starts from the folder the pane shows at that moment, so the second and third
    // openings start in "chosen".
    EXPECT_EQ(panel->startFolders, (QStringList{root_, root_ + "/chosen", root_ + "/chosen"}));

    auto remote = makePane(true);
    remote->setFolderOpenPanel(panel);
    remote->openFolderClicked();
    // Still the three openings from the local pane.
    EXPECT_EQ(panel->startFolders.size(), 3) << "the remote pane has no local chooser";
}

TEST_F(FilePaneTest, RetargetedOpenFolderButtonRunsTheNewAction) {
    auto panel = std::make_shared<ScriptedOpenPanel>();
    auto pane = makePane(false);
    pane->setFolderOpenPanel(panel);
    int runs = 0;
    // The new action replaces the chooser rather than running beside it, as the untouched panel
    // shows.
    pane->retargetOpenFolderButton([&runs] { ++runs; });
    pane->openFolderButton()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(panel->startFolders.isEmpty());
}

TEST_F(FilePaneTest, PathFieldDoubleClickOpensOneChooserOnTheNextTurn) {
    ASSERT_TRUE(QDir(root_).mkdir("picked"));
    auto panel = std::make_shared<ScriptedOpenPanel>();
    panel->answers = {root_ + "/picked"};
    auto pane = makePane(false);
    pane->setFolderOpenPanel(panel);
    showPane(*pane);
    ASSERT_NE(pane->pathFieldClickMonitor(), nullptr);

    // Both the field's own action and the application-wide watcher notice this double press, and
    // together they may open only one chooser.
    QTest::mouseDClick(pane->pathField(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(panel->startFolders.isEmpty()) << "deferred until the click is over";
    // Runs the opening that was put off.
    QApplication::processEvents();
    EXPECT_EQ(panel->startFolders.size(), 1) << "the field and the watcher report one double press";
    EXPECT_EQ(pane->pathValue(), root_ + "/picked");

    // A remote path cannot be picked in a local chooser, so that side installs no watcher.
    auto remote = makePane(true);
    EXPECT_EQ(remote->pathFieldClickMonitor(), nullptr);
}

TEST_F(FilePaneTest, WatcherCatchesDoublePressesTheFieldLetThrough) {
    auto panel = std::make_shared<ScriptedOpenPanel>();
    auto pane = makePane(false);
    pane->setFolderOpenPanel(panel);
    showPane(*pane);
    // Without its own action the field edits as usual; the application-wide watcher still sees it.
    pane->pathField()->setDoubleClickAction({});
    QTest::mouseDClick(pane->pathField(), Qt::LeftButton, {}, QPoint(20, 10));
    QApplication::processEvents();
    // No answers are scripted, so this counts the opening alone, and it can only have come from
    // the watcher.
    EXPECT_EQ(panel->startFolders.size(), 1);

    // Double presses elsewhere, or with another button, open nothing.
    QTest::mouseDClick(pane->tableView()->viewport(), Qt::LeftButton, {}, belowRows(*pane));
    // Right place, wrong button; the line before has the right button in the wrong place.
    QTest::mouseDClick(pane->pathField(), Qt::RightButton, {}, QPoint(20, 10));
    QApplication::processEvents();
    EXPECT_EQ(panel->startFolders.size(), 1);
}

TEST_F(FilePaneTest, TeardownRemovesTheWatcher) {
    auto pane = makePane(false);
    // A `QPointer` turns null when its object is destroyed, so it can be asked safely after the
    // pane is gone.
    QPointer<QObject> monitor = pane->pathFieldClickMonitor();
    ASSERT_FALSE(monitor.isNull());
    pane.reset();
    // Checked before any events are processed, so the watcher must go together with the pane and
    // not on a later turn.
    EXPECT_TRUE(monitor.isNull());
    QWidget other;
    other.show();
    // A watcher still attached to the application would see this press and reach for the destroyed
    // pane; the test passes by getting through it.
    QTest::mouseDClick(&other, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
}

} // namespace
} // namespace zorviftp::app
