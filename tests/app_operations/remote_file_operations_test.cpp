// File operations in the remote pane against the real test servers, over FTP and SFTP: create, rename,
// delete one and several items, recursive folder deletes with and without a failure inside, and
// permission changes checked on the server's disk and in the pane's listing.
#include "operations_fixture.h"
#include "support/pane_rows.h"

#include "app/controller/text_conversion.h"
#include "app/panes/pane_views.h"

#include "protocol/protocol_factory.h"
#include "protocol/security_settings.h"
#include "protocol/test_servers.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace zorviftp::app;
using namespace zorviftp::app::testing;
namespace fs = std::filesystem;
using zorviftp::testing::fileMode;
using zorviftp::testing::ServerTest;

// Drives the controller's remote file operations on a live session and checks the outcome in up to
// four places: the server's disk, the pane's listing, the status banner and the pop-up. SetUp
// connects a session, gives it to the controller and lists the test's folder. A test then puts
// files on the server's disk, queues the answers for the coming dialogs, and calls the controller
// or clicks in the pane. Answers have to be queued before the action, because the question is
// asked while the call runs. The same tests run once for each protocol.
class RemoteFileOperationsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so without this check the
        // code below would go on without a working server.
        if (HasFatalFailure()) {
            return;
        }
        w_ = std::make_unique<ControllerWindow>();
        // The controller points the protocol layer at its own known-hosts file; this test's knows the server.
        zorviftp::protocol::setKnownHostsPath(knownHosts_.string());
        auto* session = zorviftp::protocol::ProtocolFactory::create(protocol().c_str());
        ASSERT_NE(session, nullptr);
        // The controller takes ownership before the connection is tried, so a failed ASSERT below
        // does not leak the session; the plain pointer stays usable for connecting.
        w_->controller->session.reset(session);
        const auto connected = connectAs(*session, "alice", "secret1");
        ASSERT_TRUE(connected.ok) << connected.message;
        showRemoteFolder(remote());
    }

    void TearDown() override {
        // The window, and with it the controller and its session, is destroyed before the base
        // class clears up the server side. After a SetUp that stopped early the pointer is null
        // and this does nothing.
        w_.reset();
        ServerTest::TearDown();
    }

    void showRemoteFolder(const std::string& path) {
        // The refresh takes no argument, so the pane's path has to be set before it.
        w_->remotePane->setPathValue(QString::fromStdString(path));
        w_->controller->refreshRemoteDirectory();
    }

    [[nodiscard]] QString remoteQ(const std::string& name = "") const {
        // fromStdString() reads the bytes as UTF-8, so this suits names that are valid UTF-8; a
        // Latin-1 name would lose its byte here and must take its path from a listing.
        return QString::fromStdString(remote(name));
    }

    // Gives null when no row has the name. The pointer leads into the pane's own entries, so copy
    // the entry or look it up again once an operation has refreshed the listing.
    [[nodiscard]] const PaneEntry* listed(const QString& name) const {
        for (const PaneEntry& entry : w_->remotePane->entries()) {
            if (entry.name == name) {
                return &entry;
            }
        }
        return nullptr;
    }

    [[nodiscard]] int rowOf(const QString& name) const { return rowNamed(*w_->remotePane, name); }

    // Makes an entry without consulting the listing, so a test can name an item that does not
    // exist or one inside a subfolder. Fields other than name, path and dir keep their defaults.
    [[nodiscard]] PaneEntry remoteEntry(const std::string& name, bool dir = false) const {
        PaneEntry entry;
        entry.name = QString::fromStdString(name);
        entry.path = remoteQ(name);
        entry.dir = dir;
        return entry;
    }

    // A folder (with a file in it) that the server's users may not change: owned by root.
    void makeLockedFolder(const fs::path& folder) const {
        makeServerFolder(folder.parent_path());
        fs::create_directories(folder);
        zorviftp::testing::writeFile(folder / "stuck.txt", "stuck");
        // Giving the folder to root needs a test process with that right. Mode 0755 still lets
        // other users enter and list it, but removing stuck.txt takes write permission on the
        // folder, which they lack.
        ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
        fs::permissions(folder, fs::perms(0755));
    }

    [[nodiscard]] QString popupMessage() const {
        // Without a pop-up this is a null string, so a comparison with the expected text fails
        // instead of following a null pointer.
        return w_->controller->statusPopupMessage != nullptr ? w_->controller->statusPopupMessage->text()
                                                             : QString();
    }

    // Held by pointer so that it can be created after the base SetUp and destroyed before the base
    // TearDown.
    std::unique_ptr<ControllerWindow> w_;
};

TEST_P(RemoteFileOperationsTest, CreatesRenamesAndDeletesOneItem) {
    ScriptedDialogs& dialogs = *w_->services.dialogs;
    dialogs.enterText(QStringLiteral("docs"), QStringLiteral("Create Folder"));
    w_->controller->paneControllerDidRequestCreateFolder(w_->remotePane.get(), true);
    EXPECT_EQ(w_->statusText(), QStringLiteral("Created remote folder docs"));
    EXPECT_FALSE(w_->statusIsError());
    EXPECT_EQ(popupMessage(), QStringLiteral("Created remote folder docs."));
    EXPECT_TRUE(fs::is_directory(onServer("docs")));
    // The test has not asked for a new listing, so finding the row shows that the controller
    // refreshed the pane itself.
    ASSERT_NE(listed(QStringLiteral("docs")), nullptr);
    EXPECT_TRUE(listed(QStringLiteral("docs"))->dir);

    // The file goes straight to the server's disk, so the pane has no row for it yet. The rename
    // below works from a path and needs none; the one by button does, hence the new listing before
    // it.
    putOnServer(onServer("a.txt"), "alpha");
    dialogs.enterText(QStringLiteral("a.txt"), QStringLiteral("Rename Item"));
    w_->controller->renamePanePath(remoteQ("a.txt"), true, false);
    EXPECT_EQ(w_->statusText(), QStringLiteral("Rename skipped because the name did not change."));

    // The listed row and the pane's "Rename" button, through the delegate.
    showRemoteFolder(remote());
    const int row = rowOf(QStringLiteral("a.txt"));
    // A missing row would leave nothing selected for the button to rename, so the test stops here.
    ASSERT_GE(row, 0);
    w_->remotePane->tableView()->selectRow(row);
    dialogs.enterText(QStringLiteral("b.txt"), QStringLiteral("Rename Item"));
    w_->remotePane->renameButton()->click();
    EXPECT_EQ(w_->statusText(), QStringLiteral("Renamed remote item to b.txt"));
    EXPECT_EQ(popupMessage(), QStringLiteral("Renamed remote item to b.txt."));
    EXPECT_FALSE(fs::exists(onServer("a.txt")));
    EXPECT_EQ(zorviftp::testing::readFile(onServer("b.txt")), "alpha");
    EXPECT_NE(listed(QStringLiteral("b.txt")), nullptr);

    dialogs.confirm(true, QStringLiteral("Delete Item"));
    w_->controller->paneControllerDidRequestDeletePath(w_->remotePane.get(), remoteQ("b.txt"), true, false);
    EXPECT_EQ(w_->statusText(), QStringLiteral("Deleted remote item b.txt"));
    EXPECT_EQ(popupMessage(), QStringLiteral("Deleted remote item b.txt."));
    EXPECT_FALSE(fs::exists(onServer("b.txt")));
    EXPECT_EQ(listed(QStringLiteral("b.txt")), nullptr);

    // A rename onto a missing item fails with the session's message.
    dialogs.enterText(QStringLiteral("c.txt"), QStringLiteral("Rename Item"));
    w_->controller->renamePanePath(remoteQ("missing.txt"), true, false);
    // Just the start is compared, for example "Remote rename failed: ftp", because the rest comes
    // from the session and can differ between servers.
    EXPECT_TRUE(w_->statusText().startsWith(
        QStringLiteral("Remote rename failed: %1").arg(QString::fromStdString(protocol()))))
        << w_->statusText().toStdString();
    EXPECT_TRUE(w_->statusIsError());
    // A failure shows the same text in both places, whereas the single-item successes above end
    // with a full stop in the pop-up alone.
    EXPECT_EQ(popupMessage(), w_->statusText());
}

TEST_P(RemoteFileOperationsTest, AFolderCreatedAtTheTopGoesDirectlyBelowTheRoot) {
    // Dropping the leading slash turns a folder such as "/run" into the name "run_top", which ties
    // the new folder to this test.
    const std::string name = remote().substr(1) + "_top";
    showRemoteFolder("/");
    w_->services.dialogs->enterText(QString::fromStdString(name), QStringLiteral("Create Folder"));
    w_->controller->createFolderInPane(true);
    EXPECT_EQ(w_->statusText(), QStringLiteral("Created remote folder %1").arg(QString::fromStdString(name)));
    const fs::path created = servers_.rootDir / name;
    EXPECT_TRUE(fs::is_directory(created));
    // The new folder lies outside the test's own folder, so it is removed here; the error code
    // form keeps a failed removal from throwing.
    std::error_code ignored;
    fs::remove_all(created, ignored);
}

TEST_P(RemoteFileOperationsTest, ANameThatIsNotUtf8IsShownReadablyAndActedOnByItsOwnBytes) {
    // Two files whose names read the same: one in Latin-1 bytes, one in UTF-8.
    const std::string latin1 = "caf\xE9.txt";
    // The lone byte E9 is é in Latin-1 but not valid UTF-8, where é is the pair C3 A9. The disk
    // therefore holds two files that look alike.
    const std::string utf8 = "caf\xC3\xA9.txt";
    putOnServer(onServer(latin1), "latin");
    putOnServer(onServer(utf8), "utf");
    showRemoteFolder(remote());
    ASSERT_EQ(w_->remotePane->entries().size(), 2);
    const PaneEntry* single = nullptr;
    for (const PaneEntry& entry : w_->remotePane->entries()) {
        EXPECT_EQ(entry.name, QStringLiteral("caf\u00e9.txt"));
        // Both rows show the same name, so the path, turned back into bytes, is what tells them
        // apart.
        if (zorviftp::app::detail::nsToCpp(entry.path) == remote(latin1)) {
            single = &entry;
        }
    }
    ASSERT_NE(single, nullptr) << "no row names the Latin-1 file by its bytes";

    w_->services.dialogs->confirm(true, QStringLiteral("Delete Items"));
    w_->controller->deleteSelectedItems({*single}, true);
    EXPECT_FALSE(w_->statusIsError()) << w_->statusText().toStdString();
    EXPECT_FALSE(fs::exists(onServer(latin1)));
    EXPECT_TRUE(fs::exists(onServer(utf8)));
    // The folder itself must survive too: a path that lost its file name would point at it.
    EXPECT_TRUE(fs::exists(onServer("")));
}

TEST_P(RemoteFileOperationsTest, DeletingThreeStopsAtTheSecondWhenItFails) {
    putOnServer(onServer("one.txt"), "1");
    putOnServer(onServer("three.txt"), "3");
    w_->services.dialogs->confirm(true, QStringLiteral("Delete Items"));
    // two.txt was not created, so its delete fails. one.txt is already gone by then and is not
    // restored, and three.txt is not reached.
    w_->controller->paneControllerDidRequestDeletePaths(
        w_->remotePane.get(), {remoteEntry("one.txt"), remoteEntry("two.txt"), remoteEntry("three.txt")},
        true);
    EXPECT_TRUE(w_->statusText().startsWith(
        QStringLiteral("Remote delete failed: %1").arg(QString::fromStdString(protocol()))))
        << w_->statusText().toStdString();
    EXPECT_TRUE(w_->statusIsError());
    EXPECT_EQ(popupMessage(), w_->statusText());
    EXPECT_FALSE(fs::exists(onServer("one.txt")));
    EXPECT_TRUE(fs::exists(onServer("three.txt")));
}

TEST_P(RemoteFileOperationsTest, DeletesFoldersWithEverythingInThem) {
    putOnServer(onServer("tree/a.txt"), "a");
    putOnServer(onServer("tree/sub/b.txt"), "b");
    putOnServer(onServer("tree/sub/deeper/c.txt"), "c");
    // An empty folder yields no files to delete, yet must go as well. A folder has to be empty
    // before it can be removed, so c.txt goes before deeper, deeper before sub, and sub before
    // tree.
    makeServerFolder(onServer("tree/empty"));
    putOnServer(onServer("other/d.txt"), "d");
    putOnServer(onServer("plain.txt"), "p");

    w_->services.dialogs->confirm(true, QStringLiteral("Delete Item"));
    w_->controller->deletePanePath(remoteQ("tree"), true, true);
    EXPECT_EQ(w_->statusText(), QStringLiteral("Deleted remote item tree"));
    EXPECT_FALSE(fs::exists(onServer("tree")));

    w_->services.dialogs->confirm(true, QStringLiteral("Delete Items"));
    w_->controller->deleteSelectedItems({remoteEntry("other", true), remoteEntry("plain.txt")}, true);
    // The count is of the selected items, here a folder and a file; d.txt inside the folder does
    // not add to it.
    EXPECT_EQ(w_->statusText(), QStringLiteral("Deleted 2 remote item(s)."));
    EXPECT_FALSE(w_->statusIsError());
    EXPECT_EQ(popupMessage(), w_->statusText());
    EXPECT_FALSE(fs::exists(onServer("other")));
    EXPECT_FALSE(fs::exists(onServer("plain.txt")));
    // An empty folder is listed as one placeholder row, so the size is 1 and not 0.
    ASSERT_EQ(w_->remotePane->entries().size(), 1);
    EXPECT_EQ(w_->remotePane->entries()[0].name, QStringLiteral("<empty directory>"));
}

TEST_P(RemoteFileOperationsTest, AFailureInsideAFolderStopsItsDeletionAndIsLogged) {
    putOnServer(onServer("box/loose.txt"), "l");
    makeLockedFolder(onServer("box/locked"));
    w_->services.dialogs->confirm(true, QStringLiteral("Delete Item"));
    w_->controller->deletePanePath(remoteQ("box"), true, true);
    // The banner gives a general message here; the session's own reason for the nested failure
    // goes to the log, checked below.
    EXPECT_EQ(w_->statusText(), QStringLiteral("Remote delete failed: recursive remote delete failed"));
    EXPECT_TRUE(w_->statusIsError());
    EXPECT_EQ(popupMessage(), w_->statusText());
    // The locked file keeps its folder, and so box, from being removed. Nothing is checked for
    // loose.txt, which may have been deleted before the failure.
    EXPECT_TRUE(fs::exists(onServer("box/locked/stuck.txt")));
    EXPECT_TRUE(fs::is_directory(onServer("box")));

    const QStringList log = w_->logLines();
    // last() must not be called on an empty list, so this stops the test first.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith(
        QStringLiteral("Remote nested file delete failed: %1").arg(QString::fromStdString(protocol()))))
        << log.join('\n').toStdString();
}

TEST_P(RemoteFileOperationsTest, ChangesPermissionsAsTheServerThenListsThem) {
    putOnServer(onServer("script.sh"), "#!/bin/sh\n");
    putOnServer(onServer("notes.txt"), "n");
    showRemoteFolder(remote());
    const PaneEntry* script = listed(QStringLiteral("script.sh"));
    const PaneEntry* notes = listed(QStringLiteral("notes.txt"));
    ASSERT_NE(script, nullptr);
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(script->permissions, QStringLiteral("-rw-r--r--"));
    // The entries are copied because the change refreshes the listing that both pointers lead
    // into.
    const PaneEntryList items{*script, *notes};

    // The text stands for 750: rwx is 4+2+1, r-x is 4+1 and --- is 0. The false leaves "apply to
    // everything inside" off.
    w_->services.dialogs->setPermissions(QStringLiteral("rwxr-x---"), false,
                                         QStringLiteral("Change Permissions"));
    w_->controller->paneControllerDidRequestChangePermissions(w_->remotePane.get(), items, true);
    const AskedQuestion& prompt = w_->services.dialogs->asked().back();
    EXPECT_EQ(prompt.message, QStringLiteral("Permissions of the 2 selected items."));
    EXPECT_EQ(prompt.buttons, QStringList({"Apply", "Cancel"}));
    EXPECT_EQ(prompt.fieldText, QStringLiteral("644")); // the first item's listed permissions
    EXPECT_EQ(prompt.fieldPlaceholder, QStringLiteral("644 or rwxr-xr-x"));
    EXPECT_EQ(w_->statusText(), QStringLiteral("Updated permissions of 2 remote item(s) to 750."));
    EXPECT_FALSE(w_->statusIsError());
    EXPECT_EQ(popupMessage(), w_->statusText());
    EXPECT_EQ(fileMode(onServer("script.sh")), 0750U);
    EXPECT_EQ(fileMode(onServer("notes.txt")), 0750U);
    ASSERT_NE(listed(QStringLiteral("script.sh")), nullptr);
    // The pane now shows the mode the server reports, with the file-type letter in front.
    EXPECT_EQ(listed(QStringLiteral("script.sh"))->permissions, QStringLiteral("-rwxr-x---"));

    // White space and the leading zero drop out, so "0 6 0 0" is applied and reported as 600.
    w_->services.dialogs->setPermissions(QStringLiteral("0 6 0 0"), false,
                                         QStringLiteral("Change Permissions"));
    w_->controller->changePermissionsForItems({*listed(QStringLiteral("notes.txt"))}, true);
    // The prompt offers 750, the mode set a moment ago, so the entry came from the refreshed
    // listing.
    EXPECT_EQ(w_->services.dialogs->asked().back().fieldText, QStringLiteral("750"));
    EXPECT_EQ(w_->statusText(), QStringLiteral("Updated permissions of 1 remote item(s) to 600."));
    EXPECT_EQ(fileMode(onServer("notes.txt")), 0600U);
    EXPECT_EQ(listed(QStringLiteral("notes.txt"))->permissions, QStringLiteral("-rw-------"));
}

TEST_P(RemoteFileOperationsTest, RefusedPermissionTextsAndServersChangeNothing) {
    putOnServer(onServer("file.txt"), "f");
    makeLockedFolder(onServer("locked"));
    showRemoteFolder(remote());
    // A copy, so that the item can be used again after later operations.
    const PaneEntry file = *listed(QStringLiteral("file.txt"));

    w_->services.dialogs->cancelPermissions(QStringLiteral("Change Permissions"));
    w_->controller->changePermissionsForItems({file}, true);
    EXPECT_EQ(w_->statusText(), QStringLiteral("Permission update canceled."));
    EXPECT_FALSE(w_->statusIsError());

    // A text that is no permission keeps the dialog open with its message; canceling then changes nothing.
    w_->services.dialogs->setPermissions(QStringLiteral("rwxr-xr-q"), false,
                                         QStringLiteral("Change Permissions"));
    w_->services.dialogs->cancelPermissions(QStringLiteral("Change Permissions"));
    w_->controller->changePermissionsForItems({file}, true);
    EXPECT_EQ(
        w_->services.dialogs->asked().back().problems,
        QStringList({"\"rwxr-xr-q\" is not a permission value. Use octal (644) or symbolic (rwxr-xr-x)."}));
    EXPECT_EQ(w_->statusText(), QStringLiteral("Permission update canceled."));
    EXPECT_EQ(fileMode(onServer("file.txt")), 0644U);

    // The server refuses a change to root's file; the first failure stops before the next item.
    PaneEntry stuck = remoteEntry("locked/stuck.txt");
    stuck.permissions = QStringLiteral("unknown");
    w_->services.dialogs->setPermissions(QStringLiteral("777"), false, QStringLiteral("Change Permissions"));
    w_->controller->changePermissionsForItems({stuck, file}, true);
    EXPECT_EQ(w_->services.dialogs->asked().back().fieldText,
              QStringLiteral("644")); // unreadable: a file's default
    EXPECT_TRUE(w_->statusText().startsWith(
        QStringLiteral("Remote permission change failed: %1").arg(QString::fromStdString(protocol()))))
        << w_->statusText().toStdString();
    EXPECT_TRUE(w_->statusIsError());
    // Had the loop gone on after the failure, this file would now have mode 0777.
    EXPECT_EQ(fileMode(onServer("file.txt")), 0644U);
}

// "Apply to everything inside" goes through the listing to every depth; without it the folder alone
// changes. Links are passed over.
TEST_P(RemoteFileOperationsTest, PermissionsApplyToEverythingInsideAFolderWhenAsked) {
    putOnServer(onServer("tree/a.txt"), "a");
    putOnServer(onServer("tree/sub/b.txt"), "b");
    showRemoteFolder(remote());
    const PaneEntry tree = remoteEntry("tree", true);

    w_->services.dialogs->setPermissions(QStringLiteral("700"), false, QStringLiteral("Change Permissions"));
    w_->controller->changePermissionsForItems({tree}, true);
    EXPECT_EQ(w_->statusText(), QStringLiteral("Updated permissions of 1 remote item(s) to 700."));
    // Mode 0700 still lets the owner enter and list the folder, which the recursive change below
    // depends on.
    EXPECT_EQ(fileMode(onServer("tree")), 0700U);
    EXPECT_EQ(fileMode(onServer("tree/a.txt")), 0644U);

    // The true turns on "apply to everything inside". The banner still counts one item, the
    // selected folder, although four paths change.
    w_->services.dialogs->setPermissions(QStringLiteral("rwxr-x---"), true,
                                         QStringLiteral("Change Permissions"));
    w_->controller->changePermissionsForItems({tree}, true);
    EXPECT_EQ(w_->statusText(),
              QStringLiteral("Updated permissions of 1 remote item(s) and everything inside to 750."));
    EXPECT_FALSE(w_->statusIsError());
    // Files and folders get the same mode, so the text files become executable too.
    for (const char* path : {"tree", "tree/a.txt", "tree/sub", "tree/sub/b.txt"}) {
        EXPECT_EQ(fileMode(onServer(path)), 0750U) << path;
    }
}

// The value is both the protocol the session is created for and the word expected after "failed:"
// in the error texts, so a new value has to fit both uses.
INSTANTIATE_TEST_SUITE_P(Protocols, RemoteFileOperationsTest, ::testing::Values("ftp", "sftp"),
                         zorviftp::testing::protocolName);

} // namespace
