// The panes' listing sources without a window: the local source on a temporary folder tree, the remote
// source with a scripted lister (the remote path lives in the source), and the pane's table model under
// QAbstractItemModelTester while both kinds of listing pass through it.
#include "app/panes/file_pane_controller.h"
#include "app/panes/local_paths.h"
#include "app/panes/pane_listing_source.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace zorviftp::app {
namespace {

// Checks that a listing source turns a folder request into rows, a success flag and a remembered
// folder, and that a pane built on such a source sorts and shows those rows. The local tests
// compare the source's answers with files made in a temporary tree. The remote tests install a
// lambda as the lister, so the test decides each answer and can see which folders were asked for.
// The pane tests then send several listings through one table model while a model tester watches
// it. Most expectations reduce rows to their names, so order and count are checked together.
QStringList namesOf(const PaneEntryList& rows) {
    QStringList names;
    for (const PaneEntry& row : rows) {
        names << row.name;
    }
    return names;
}

// The assertion needs a void function and leaves just this helper when it fails; the calling test
// goes on.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class LocalListingSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // One call makes both levels, so "Sub" holds an entry while "Sub/empty" holds none.
        ASSERT_TRUE(QDir(root_.path()).mkpath("Sub/empty"));
        touch(root_.filePath("b.txt"));
        touch(root_.filePath("A.txt"));
        touch(root_.filePath(".hidden"));
    }
    QTemporaryDir root_;
    LocalListingSource source_;
};

TEST_F(LocalListingSourceTest, ListsEveryNameWithoutRegardToCaseAndKeepsTheFolder) {
    // The detour through "Sub" and the trailing slash must be cleaned away: "<root>/Sub/../" is
    // reported as "<root>".
    const PaneListing listing = source_.list(root_.path() + "/Sub/../");
    EXPECT_TRUE(listing.ok);
    EXPECT_EQ(listing.folder, root_.path());
    EXPECT_EQ(source_.folder(), root_.path());
    // By plain character codes "Sub" would come before "b.txt"; ignoring case puts it last. The
    // source also neither groups folders first nor drops hidden names, since the pane does both
    // later.
    EXPECT_EQ(namesOf(listing.rows), (QStringList{".hidden", "A.txt", "b.txt", "Sub"}));
    EXPECT_TRUE(listing.rows.at(3).dir);
    EXPECT_EQ(listing.rows.at(3).path, root_.path() + "/Sub");
}

TEST_F(LocalListingSourceTest, EmptyMissingAndUnreadableFolders) {
    const PaneListing empty = source_.list(root_.filePath("Sub/empty"));
    ASSERT_EQ(empty.rows.size(), 1);
    EXPECT_TRUE(empty.rows.first().placeholder);
    EXPECT_EQ(empty.rows.first().name, emptyDirectoryText());
    EXPECT_EQ(empty.rows.first().path, root_.filePath("Sub/empty"));

    // A folder that does not exist is replaced by the home folder, and the source remembers the
    // replacement, not the request.
    const PaneListing missing = source_.list(root_.filePath("gone"));
    EXPECT_EQ(missing.folder, homeFolder());
    EXPECT_EQ(source_.folder(), homeFolder());

    if (::geteuid() != 0) { // root reads every folder
        const QString locked = root_.filePath("Sub");
        // Write permission alone takes away reading and entering, so the folder exists but cannot
        // be listed.
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
        const PaneListing unreadable = source_.list(locked);
        // Permissions come back before the checks, because a failed ASSERT would leave the test
        // and the temporary tree could then not be removed.
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(unreadable.ok);
        EXPECT_EQ(unreadable.folder, locked);
        ASSERT_EQ(unreadable.rows.size(), 1);
        EXPECT_TRUE(unreadable.rows.first().name.startsWith("Unable to read directory: "));
    }
}

TEST(RemoteListingSourceTest, KeepsTheRemotePathAndReportsWhatTheListerSaid) {
    RemoteListingSource source;
    EXPECT_EQ(source.folder(), "/");
    EXPECT_FALSE(source.list("/pub").ok) << "no lister: nothing to list through";
    EXPECT_EQ(source.list("/pub").rows.first().name, notConnectedText());

    QStringList asked;
    // Both returns hand back the same type, which the lambda's deduced result needs. A failed
    // answer leaves `ok` and `folder` at their defaults and fills in just `failure`.
    source.setLister([&asked](const QString& folder) {
        asked << folder;
        RemoteFolderRows answer;
        if (folder == "/gone") {
            answer.failure = "no such folder";
            return answer;
        }
        answer.ok = true;
        answer.folder = folder == "" ? "/" : folder; // the top folder answered under "/"
        if (folder != "/empty") {
            PaneEntry row;
            row.name = "a.txt";
            row.path = answer.folder + "/a.txt";
            answer.rows = {row};
        }
        return answer;
    });

    const PaneListing pub = source.list("/pub");
    EXPECT_TRUE(pub.ok);
    EXPECT_EQ(source.folder(), "/pub");
    EXPECT_EQ(namesOf(pub.rows), QStringList{"a.txt"});

    const PaneListing top = source.list("");
    EXPECT_EQ(source.folder(), "/") << "the folder that answered, not the spelling asked for";
    EXPECT_EQ(top.folder, "/");

    const PaneListing gone = source.list("/gone");
    EXPECT_FALSE(gone.ok);
    // The listing keeps the lister's bare text; the "List failed: " prefix appears in the message
    // row alone.
    EXPECT_EQ(gone.failure, "no such folder");
    EXPECT_EQ(source.folder(), "/gone") << "a failed folder stays, so Up and Refresh work from it";
    EXPECT_EQ(namesOf(gone.rows), QStringList{"List failed: no such folder"});

    // A successful answer without rows still gives one row, the placeholder for an empty folder.
    const PaneListing empty = source.list("/empty");
    EXPECT_EQ(namesOf(empty.rows), QStringList{emptyDirectoryText()});
    // Each request reached the lister once and unaltered, even "". The two calls made before a
    // lister was set are absent.
    EXPECT_EQ(asked, (QStringList{"/pub", "", "/gone", "/empty"}));
}

// The remote pane asks its lister, never a session, and its path follows the source.
TEST(RemotePaneListing, ThePaneShowsWhatItsSourceReports) {
    ZorviFilePaneController pane("Remote", true);
    // Fatal mode aborts the test program at the first inconsistency in the model, such as a row
    // count that changes without its signals.
    QAbstractItemModelTester tester(pane.tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    pane.setRemoteLister([](const QString& folder) {
        RemoteFolderRows answer;
        answer.ok = true;
        answer.folder = folder;
        for (const char* name : {"b", "a"}) {
            PaneEntry row;
            row.name = name;
            row.path = folder + "/" + name;
            answer.rows.append(row);
        }
        return answer;
    });
    const PaneListing listing = pane.listRemoteFolder("/srv");
    EXPECT_TRUE(listing.ok);
    EXPECT_EQ(pane.pathValue(), "/srv");
    EXPECT_EQ(pane.listingSource().folder(), "/srv");
    EXPECT_EQ(namesOf(pane.entries()), (QStringList{"a", "b"})) << "by name, not in the listing's order";
    EXPECT_EQ(namesOf(pane.listedEntries()), (QStringList{"b", "a"}));

    // The name column starts ascending, so a click on it turns the order to descending, and that
    // must outlast the next listing.
    pane.headerClicked(0);
    pane.listRemoteFolder("/srv");
    EXPECT_EQ(namesOf(pane.entries()), (QStringList{"b", "a"})) << "a new listing follows the sort keys";

    // Going from two rows to one message row also runs under the model tester.
    pane.showPlaceholder("Not connected.");
    EXPECT_EQ(pane.entries().size(), 1);
}

TEST(LocalPaneListing, TheModelStaysConsistentAcrossListings) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    touch(root.filePath("one"));
    touch(root.filePath("two"));
    ZorviFilePaneController pane("Local", false);
    QAbstractItemModelTester tester(pane.tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    pane.loadLocalDirectory(root.path());
    EXPECT_EQ(namesOf(pane.entries()), (QStringList{"one", "two"}));
    EXPECT_EQ(pane.tableModel()->rowCount(), 2);
    pane.loadLocalDirectory(root.filePath("one")); // a file: the home folder instead
    EXPECT_EQ(pane.pathValue(), homeFolder());
}

} // namespace
} // namespace zorviftp::app
