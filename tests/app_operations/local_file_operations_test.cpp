// File operations in the local pane on real temporary folders, the questions they ask, and the remote
// requests that need a connection and stop before touching anything without one.
#include "fake_session.h"
#include "operations_fixture.h"

#include "app_controller/controller_test_environment.h"
#include "support/qt_files.h"

#include "app/panes/pane_views.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

namespace {

using namespace zorviftp::app;
using namespace zorviftp::app::testing;

using zorviftp::testing::readFile;
using zorviftp::testing::writeFile;

// The tests queue answers to the questions, start an operation through the pane's buttons, its
// keys, the delegate or the controller itself, and then check the status line, the pop-up and the
// disk. The fixture gives each test its own temporary folder, already loaded in the local pane.
// Files written afterwards show up in the pane only after a reload, which a successful operation
// also brings about. Remote cases use a fake session whose recorded calls are compared, or no
// session at all to see the request refused.
PaneEntry localEntry(const QString& path, bool dir = false) {
    PaneEntry entry;
    entry.name = QFileInfo(path).fileName();
    entry.path = path;
    entry.dir = dir;
    return entry;
}

// Members are destroyed in reverse order, so the window goes before the temporary folder that its
// pane shows is deleted. Keep the folder declared first.
class LocalFileOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // Symbolic links in the temporary path are resolved first, so that the comparison with the
        // path the pane reports does not depend on where the test root lies.
        root_ = QDir(folder_.path()).canonicalPath();
        w_.localPane->loadLocalDirectory(root_);
        ASSERT_EQ(w_.localPane->pathValue(), root_);
    }

    [[nodiscard]] QString at(const QString& name) const { return QDir(root_).filePath(name); }
    // Gives the rows as the pane holds them, not the disk's content: an empty folder yields the
    // one placeholder row "<empty directory>".
    [[nodiscard]] QStringList listedNames() const {
        QStringList names;
        for (const PaneEntry& entry : w_.localPane->entries()) {
            names << entry.name;
        }
        return names;
    }
    // The last pop-up message, kept by the pop-up until its delayed close.
    [[nodiscard]] QString popupMessage() const {
        // Gives a null string while no pop-up message exists, so a comparison with an expected
        // text fails instead of dereferencing null.
        return w_.controller->statusPopupMessage != nullptr ? w_.controller->statusPopupMessage->text()
                                                            : QString();
    }

    QTemporaryDir folder_{QDir(testRoot()).filePath(QStringLiteral("local-XXXXXX"))};
    QString root_;
    ControllerWindow w_;
};

TEST_F(LocalFileOperationsTest, CreatesAFolderInTheShownFolderAndRefusesAnExistingName) {
    // The pane's own "New" button reaches the controller through the delegate.
    w_.services.dialogs->enterText(QStringLiteral("docs"), QStringLiteral("Create Folder"));
    w_.localPane->createFolderButton()->click();
    EXPECT_EQ(w_.statusText(), QStringLiteral("Created local folder docs"));
    EXPECT_FALSE(w_.statusIsError());
    EXPECT_EQ(popupMessage(), QStringLiteral("Created local folder docs."));
    EXPECT_TRUE(QFileInfo(at("docs")).isDir());
    EXPECT_EQ(listedNames(), QStringList{"docs"});

    const AskedQuestion& prompt = w_.services.dialogs->asked().back();
    EXPECT_EQ(prompt.message, QStringLiteral("Enter a new local folder name."));
    EXPECT_EQ(prompt.fieldText, QString());
    EXPECT_EQ(prompt.fieldPlaceholder, QStringLiteral("New Folder"));

    // The folder made above is still there, so the same name now has to fail, with the system's
    // reason in both the status and the pop-up.
    w_.services.dialogs->enterText(QStringLiteral("docs"), QStringLiteral("Create Folder"));
    w_.controller->createFolderInPane(false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Local folder create failed: File exists"));
    EXPECT_TRUE(w_.statusIsError());
    EXPECT_EQ(popupMessage(), w_.statusText());

    // Missing parents are not made.
    w_.services.dialogs->enterText(QStringLiteral("missing/child"), QStringLiteral("Create Folder"));
    w_.controller->createFolderInPane(false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Local folder create failed: No such file or directory"));
    EXPECT_FALSE(QFileInfo::exists(at("missing")));
}

TEST_F(LocalFileOperationsTest, ACanceledPromptOrConfirmationChangesNothing) {
    ASSERT_TRUE(writeFile(at("keep.txt")));
    w_.services.dialogs->cancelTextPrompt(QStringLiteral("Create Folder"));
    w_.controller->createFolderInPane(false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Folder creation canceled."));
    EXPECT_FALSE(w_.statusIsError());

    // A name of blanks alone counts as a cancel, not as a new name.
    w_.services.dialogs->enterText(QStringLiteral("   "), QStringLiteral("Rename Item"));
    w_.controller->renamePanePath(at("keep.txt"), false, false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Rename canceled."));

    w_.services.dialogs->confirm(false, QStringLiteral("Delete Item"));
    w_.controller->deletePanePath(at("keep.txt"), false, false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Delete canceled."));
    EXPECT_FALSE(w_.statusIsError());
    EXPECT_EQ(w_.services.dialogs->asked().back().message, QStringLiteral("Delete \"keep.txt\"?"));

    w_.services.dialogs->confirm(false, QStringLiteral("Delete Items"));
    // "other" was never created. The question still says 2, because it counts the entries handed
    // over without looking at the disk.
    w_.controller->deleteSelectedItems({localEntry(at("keep.txt")), localEntry(at("other"))}, false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Delete canceled."));
    EXPECT_EQ(w_.services.dialogs->asked().back().message, QStringLiteral("Delete 2 selected item(s)?"));
    EXPECT_TRUE(QFileInfo::exists(at("keep.txt")));
    // The pop-up is for operations that ran; cancels and refusals speak through the status line
    // only.
    EXPECT_TRUE(w_.controller->statusPopupWindow.isNull()); // nothing ran
}

TEST_F(LocalFileOperationsTest, RenamesInPlaceAndNeverOverwritesAnotherItem) {
    ASSERT_TRUE(writeFile(at("a.txt"), "first"));
    ASSERT_TRUE(writeFile(at("taken.txt"), "second"));

    // An unchanged name is caught before the rename and is no error; otherwise the file would be
    // found to exist under its own new name.
    w_.services.dialogs->enterText(QStringLiteral("a.txt"), QStringLiteral("Rename Item"));
    w_.controller->paneControllerDidRequestRenamePath(w_.localPane.get(), at("a.txt"), false, false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Rename skipped because the name did not change."));
    EXPECT_FALSE(w_.statusIsError());
    const AskedQuestion& prompt = w_.services.dialogs->asked().back();
    EXPECT_EQ(prompt.message, QStringLiteral("Enter the new name."));
    EXPECT_EQ(prompt.fieldText, QStringLiteral("a.txt"));
    EXPECT_EQ(prompt.fieldPlaceholder, QStringLiteral("a.txt"));

    w_.services.dialogs->enterText(QStringLiteral("b.txt"), QStringLiteral("Rename Item"));
    w_.controller->renamePanePath(at("a.txt"), false, false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Renamed local item to b.txt"));
    EXPECT_EQ(popupMessage(), QStringLiteral("Renamed local item to b.txt."));
    EXPECT_EQ(readFile(at("b.txt")), "first");
    EXPECT_FALSE(QFileInfo::exists(at("a.txt")));
    // The pane has reloaded by itself after the rename, so the old name is gone from its rows as
    // well as from the disk.
    EXPECT_EQ(listedNames(), (QStringList{"b.txt", "taken.txt"}));

    // A plain POSIX rename would silently replace taken.txt. The refusal therefore has to come
    // from the operation, and both contents are read to show that neither file was touched.
    w_.services.dialogs->enterText(QStringLiteral("taken.txt"), QStringLiteral("Rename Item"));
    w_.controller->renamePanePath(at("b.txt"), false, false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Local rename failed: File exists"));
    EXPECT_TRUE(w_.statusIsError());
    EXPECT_EQ(readFile(at("b.txt")), "first");
    EXPECT_EQ(readFile(at("taken.txt")), "second");

    // No answer is queued here: an empty path has to be refused before any question is asked.
    w_.controller->renamePanePath(QString(), false, false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Select an item to rename."));
    EXPECT_TRUE(w_.statusIsError());
}

TEST_F(LocalFileOperationsTest, DeletesAFileAFolderTreeAndALinkWithoutItsTarget) {
    ASSERT_TRUE(writeFile(at("file.txt")));
    ASSERT_TRUE(QDir().mkpath(at("tree/inner/deeper")));
    ASSERT_TRUE(writeFile(at("tree/inner/deeper/leaf.txt")));
    // The target lies outside the pane's folder, so a delete could reach precious.txt only by
    // following the link.
    const QString target = QDir(testRoot()).filePath(QStringLiteral("link-target"));
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(writeFile(QDir(target).filePath(QStringLiteral("precious.txt")), "keep me"));
    ASSERT_TRUE(QFile::link(target, at("link")));

    // The selected row and the pane's "Delete" button, through the delegate.
    w_.localPane->loadLocalDirectory(root_);
    // The row is looked up by name in the freshly loaded list, so the test does not depend on the
    // sort order. An index of -1 would mean that the file is not listed.
    const int fileRow = static_cast<int>(listedNames().indexOf(QStringLiteral("file.txt")));
    ASSERT_GE(fileRow, 0);
    w_.localPane->tableView()->selectRow(fileRow);
    w_.services.dialogs->confirm(true, QStringLiteral("Delete Item"));
    w_.localPane->deleteButton()->click();
    EXPECT_EQ(w_.statusText(), QStringLiteral("Deleted local item file.txt"));
    EXPECT_EQ(popupMessage(), QStringLiteral("Deleted local item file.txt."));
    EXPECT_FALSE(QFileInfo::exists(at("file.txt")));

    w_.services.dialogs->confirm(true, QStringLiteral("Delete Item"));
    w_.controller->deletePanePath(at("tree"), false, true);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Deleted local item tree"));
    EXPECT_FALSE(QFileInfo::exists(at("tree")));

    // The pane lists a link to a folder as a folder; deleting it removes the link alone.
    w_.services.dialogs->confirm(true, QStringLiteral("Delete Item"));
    // The link is passed as a folder, the case in which a recursive delete could descend into the
    // target.
    w_.controller->deletePanePath(at("link"), false, true);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Deleted local item link"));
    // Both checks are needed: exists follows the link and would also be false for a dangling one,
    // while isSymLink looks at the link itself.
    EXPECT_FALSE(QFileInfo(at("link")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(at("link")));
    EXPECT_EQ(readFile(QDir(target).filePath(QStringLiteral("precious.txt"))), "keep me");
    EXPECT_EQ(listedNames(), QStringList{"<empty directory>"});

    w_.controller->deletePanePath(QString(), false, false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Select an item to delete."));
    EXPECT_TRUE(w_.statusIsError());
}

TEST_F(LocalFileOperationsTest, TheKeysOfTheListAskFirstAndActOnTheSelection) {
    ASSERT_TRUE(writeFile(at("one.txt")));
    ASSERT_TRUE(writeFile(at("two.txt")));
    w_.localPane->loadLocalDirectory(root_);
    ZorviPaneTableView* table = w_.localPane->tableView();
    table->selectRow(static_cast<int>(listedNames().indexOf(QStringLiteral("one.txt"))));

    // Delete asks, and a "no" keeps the file.
    w_.services.dialogs->confirm(false, QStringLiteral("Delete Item"));
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Delete canceled."));
    EXPECT_TRUE(QFileInfo::exists(at("one.txt")));

    // F2 renames the selected row in place.
    w_.services.dialogs->enterText(QStringLiteral("first.txt"), QStringLiteral("Rename Item"));
    // The row was not selected again, so this also shows that a declined delete leaves the
    // selection as it was.
    QTest::keyClick(table, Qt::Key_F2);
    EXPECT_TRUE(QFileInfo::exists(at("first.txt")));
    EXPECT_EQ(listedNames(), (QStringList{"first.txt", "two.txt"}));

    // Ctrl+A and Delete: one question for both, then both are gone.
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    w_.services.dialogs->confirm(true, QStringLiteral("Delete Items"));
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(w_.services.dialogs->asked().back().message, QStringLiteral("Delete 2 selected item(s)?"));
    EXPECT_FALSE(QFileInfo::exists(at("first.txt")));
    EXPECT_FALSE(QFileInfo::exists(at("two.txt")));
    EXPECT_EQ(listedNames(), QStringList{"<empty directory>"});
}

TEST_F(LocalFileOperationsTest, DeletingSeveralStopsAtTheFirstFailure) {
    ASSERT_TRUE(writeFile(at("first.txt")));
    ASSERT_TRUE(writeFile(at("third.txt")));
    // The second item went away after it was listed; its removal fails.
    w_.services.dialogs->confirm(true, QStringLiteral("Delete Items"));
    // The order matters: first.txt goes, gone.txt fails because it was never created, and
    // third.txt must then be left alone. What was deleted before the failure is not brought back.
    w_.controller->paneControllerDidRequestDeletePaths(
        w_.localPane.get(),
        {localEntry(at("first.txt")), localEntry(at("gone.txt")), localEntry(at("third.txt"))}, false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Local delete failed: No such file or directory"));
    EXPECT_TRUE(w_.statusIsError());
    EXPECT_EQ(popupMessage(), w_.statusText());
    EXPECT_FALSE(QFileInfo::exists(at("first.txt")));
    EXPECT_TRUE(QFileInfo::exists(at("third.txt")));
}

TEST_F(LocalFileOperationsTest, DeletingSeveralCountsEveryRowHandedOver) {
    ASSERT_TRUE(writeFile(at("one.txt")));
    ASSERT_TRUE(QDir().mkpath(at("two/sub")));
    // An entry with an empty path has nothing to remove, yet it is counted: two items leave the
    // disk and the status says 3.
    PaneEntry withoutPath;
    w_.services.dialogs->confirm(true, QStringLiteral("Delete Items"));
    w_.controller->deleteSelectedItems({localEntry(at("one.txt")), withoutPath, localEntry(at("two"), true)},
                                       false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Deleted 3 local item(s)."));
    EXPECT_FALSE(w_.statusIsError());
    EXPECT_EQ(popupMessage(), w_.statusText());
    // The disk is asked rather than the pane, to show that the folder "two" went together with its
    // content.
    EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    w_.controller->deleteSelectedItems({}, false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Select one or more items to delete."));
    EXPECT_TRUE(w_.statusIsError());
}

// Without a connection nothing is asked: no name is typed and no deletion confirmed for nothing.
TEST_F(LocalFileOperationsTest, RemoteRequestsWithoutAConnectionRefuseBeforeAsking) {
    PaneEntry remote;
    remote.path = QStringLiteral("/pub/a.txt");
    remote.permissions = QStringLiteral("-rw-r--r--");

    // The requests are stored as functions and run in the loop below, so the captured entry has to
    // outlive the table, as it does here.
    const struct {
        std::function<void()> request;
        const char* refusal;
    } cases[] = {
        {[this] { w_.controller->createFolderInPane(true); }, "Connect before creating a remote folder."},
        {[&] { w_.controller->renamePanePath(remote.path, true, false); },
         "Connect before renaming a remote item."},
        {[&] { w_.controller->deletePanePath(remote.path, true, false); },
         "Connect before deleting a remote item."},
        {[&] {
             w_.controller->deleteSelectedItems({remote, remote}, true);
         },
         "Connect before deleting remote items."},
        {[&] { w_.controller->changePermissionsForItems({remote}, true); },
         "Connect before changing permissions."},
    };
    for (const auto& each : cases) {
        // Each case starts from a neutral text without the error flag, so a refusal left over from
        // the case before cannot make this one pass.
        w_.controller->setStatusText(QStringLiteral("before"), false);
        each.request();
        EXPECT_EQ(w_.statusText(), QString::fromUtf8(each.refusal));
        EXPECT_TRUE(w_.statusIsError()) << each.refusal;
    }
    // No answer was queued for any of the cases, and no question may have been asked.
    EXPECT_TRUE(w_.services.dialogs->asked().empty());
    // Called directly, without the check its callers make, the recursive delete still reports
    // failure when there is no session.
    EXPECT_FALSE(w_.controller->deleteRemotePathRecursive("/pub"));
    EXPECT_TRUE(w_.controller->statusPopupWindow.isNull());
}

// The question before a local folder goes says how much it holds, counted at every depth.
TEST_F(LocalFileOperationsTest, DeletingAFolderSaysHowManyItemsItHolds) {
    ASSERT_TRUE(QDir().mkpath(at("Holiday photos/day one")));
    ASSERT_TRUE(QDir().mkpath(at("one/inner")));
    ASSERT_TRUE(QDir().mkpath(at("empty")));
    for (const char* name :
         {"Holiday photos/a.jpg", "Holiday photos/b.jpg", "Holiday photos/day one/c.jpg"}) {
        ASSERT_TRUE(writeFile(at(QString::fromUtf8(name))));
    }
    // "Holiday photos" holds a.jpg, b.jpg, the folder "day one" and c.jpg inside it: folders count
    // as items too, which makes 4. One item takes the singular, and none gets a question of its
    // own without a number.
    const struct {
        const char* folder;
        const char* question;
    } cases[] = {
        {"Holiday photos", "Delete \"Holiday photos\" and the 4 items in it?"},
        {"one", "Delete \"one\" and the 1 item in it?"},
        {"empty", "Delete the empty folder \"empty\"?"},
    };
    for (const auto& each : cases) {
        // Declined each time, so the folder is still there for the confirmed delete after the
        // loop.
        w_.services.dialogs->confirm(false, QStringLiteral("Delete Item"));
        w_.controller->deletePanePath(at(QString::fromUtf8(each.folder)), false, true);
        EXPECT_EQ(w_.services.dialogs->asked().back().message, QString::fromUtf8(each.question));
    }
    w_.services.dialogs->confirm(true, QStringLiteral("Delete Item"));
    w_.controller->deletePanePath(at("Holiday photos"), false, true);
    EXPECT_FALSE(QFileInfo::exists(at("Holiday photos")));

    // A remote folder's contents are not listed for the question.
    auto* session = new FakeSession;
    w_.controller->session.reset(session);
    // The fake has no listing for this path, so the question has to be put without one. Declining
    // it keeps the delete itself out of the test.
    w_.services.dialogs->confirm(false, QStringLiteral("Delete Item"));
    w_.controller->deletePanePath(QStringLiteral("/pub/photos"), true, true);
    EXPECT_EQ(w_.services.dialogs->asked().back().message,
              QStringLiteral("Delete the folder \"photos\" and everything in it?"));
}

// Local permissions through the dialog: the first item's own bits at first, then the chosen ones on the
// folder alone or on everything inside it; a link inside is passed over, its target left alone.
TEST_F(LocalFileOperationsTest, PermissionsOfALocalFolderAndEverythingInsideIt) {
    ASSERT_TRUE(QDir().mkpath(at("site/assets")));
    ASSERT_TRUE(writeFile(at("site/index.html")));
    ASSERT_TRUE(writeFile(at("site/assets/app.js")));
    ASSERT_TRUE(writeFile(at("outside.txt")));
    ASSERT_TRUE(QFile::link(at("outside.txt"), at("site/link.txt")));
    QFile::setPermissions(at("outside.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // 751 differs from the 755 chosen later, so the dialog's first value can only have come from
    // the folder itself.
    ASSERT_EQ(::chmod(at("site").toLocal8Bit().constData(), 0751), 0);
    // lstat does not follow links, and the mask drops the file type and keeps the permission bits.
    // A failed call gives 0, which matches none of the modes expected below.
    const auto mode = [this](const char* name) {
        struct stat info {};
        return ::lstat(at(QString::fromUtf8(name)).toLocal8Bit().constData(), &info) == 0
                   ? info.st_mode & 07777
                   : 0U;
    };
    // A new file's mode depends on the umask, so it is remembered here instead of being written as
    // a fixed number.
    const unsigned fileBefore = mode("site/index.html");

    // The false keeps the change to the folder alone, and index.html must keep its earlier mode.
    w_.services.dialogs->setPermissions(QStringLiteral("755"), false, QStringLiteral("Change Permissions"));
    w_.controller->changePermissionsForItems({localEntry(at("site"), true)}, false);
    EXPECT_EQ(w_.services.dialogs->asked().back().fieldText, QStringLiteral("751"));
    EXPECT_EQ(w_.services.dialogs->asked().back().message, QStringLiteral("Permissions of \"site\"."));
    EXPECT_EQ(w_.statusText(), QStringLiteral("Updated permissions of 1 local item(s) to 755."));
    EXPECT_EQ(mode("site"), 0755U);
    EXPECT_EQ(mode("site/index.html"), fileBefore);

    // The symbolic form is accepted as well: rwx is 7, r-x is 5 and --- is 0, hence the 750 in the
    // status.
    w_.services.dialogs->setPermissions(QStringLiteral("rwxr-x---"), true,
                                        QStringLiteral("Change Permissions"));
    w_.controller->paneControllerDidRequestChangePermissions(w_.localPane.get(),
                                                             {localEntry(at("site"), true)}, false);
    EXPECT_EQ(w_.statusText(),
              QStringLiteral("Updated permissions of 1 local item(s) and everything inside to 750."));
    EXPECT_FALSE(w_.statusIsError());
    // Files and folders get the same mode, so the plain files gain execute bits too.
    for (const char* name : {"site", "site/assets", "site/index.html", "site/assets/app.js"}) {
        EXPECT_EQ(mode(name), 0750U) << name;
    }
    // chmod follows links, so applying 750 to link.txt would have changed this file from 600.
    EXPECT_EQ(mode("outside.txt"), 0600U);

    // An empty selection is refused before the dialog, for which no answer is queued.
    w_.controller->changePermissionsForItems({}, false);
    EXPECT_EQ(w_.statusText(), QStringLiteral("Select one or more items to change permissions."));
    EXPECT_TRUE(w_.statusIsError());
}

// The delete lists a folder, removes its plain entries, descends into its subfolders and removes
// the folder itself last. A name that is empty, "." or "..", or that holds a slash, would give a
// path outside the folder or back to it, so it is logged and passed over without failing the whole
// delete.
TEST(RecursiveRemoteDelete, NamesThatWouldLeaveTheFolderAreSkipped) {
    ControllerWindow w;
    // The controller owns the session after the reset. The raw pointer stays usable for the checks
    // as long as the window lives and keeps that session.
    auto* session = new FakeSession;
    w.controller->session.reset(session);
    // The explicit length 4 keeps the NUL and the slash behind it in the third name; a check that
    // stopped at the NUL would see a harmless "x".
    session->listings["/box"] = {
        listedEntry("../outside", true),
        listedEntry("a/b", false),
        listedEntry(std::string("x\0/y", 4), false),
        listedEntry("..", true),
        listedEntry(".", true),
        listedEntry("", true),
        listedEntry("ok.txt", false),
        listedEntry("sub", true),
    };
    session->listings["/box/sub"] = {listedEntry("f", false)};

    EXPECT_TRUE(w.controller->deleteRemotePathRecursive("/box"));
    EXPECT_EQ(session->listed, (std::vector<std::string>{"/box", "/box/sub"}));
    // Contents go before their folder, since a folder has to be empty to be removed. The trailing
    // slash marks the paths of folders in the calls to remove.
    EXPECT_EQ(session->removed,
              (std::vector<std::string>{"/box/ok.txt", "/box/sub/f", "/box/sub/", "/box/"}));
    // One line for each of the six bad names; ok.txt and sub are the two that pass.
    EXPECT_EQ(w.logLines().size(), 6);
    for (const QString& line : w.logLines()) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("Remote recursive delete skipped"))) << line.toStdString();
    }
}

TEST(RecursiveRemoteDelete, AFolderThatCannotBeListedIsNotRemoved) {
    ControllerWindow w;
    auto* session = new FakeSession;
    w.controller->session.reset(session);
    // The path has no prepared listing, so list fails. The delete must then stop without a remove
    // call, as the folder's contents are unknown, and the log line carries the session's own
    // message behind the prefix.
    EXPECT_FALSE(w.controller->deleteRemotePathRecursive("/unlisted"));
    EXPECT_TRUE(session->removed.empty());
    EXPECT_EQ(w.logLines(), QStringList{"Remote recursive delete list failed: fake list failed: /unlisted"});
}

} // namespace
