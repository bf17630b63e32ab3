// Links in the remote pane against the real servers: a link to a folder opens as that folder, and a
// link to a file stays a file of the folder shown, with a line that says so.
#include "transfer_fixture.h"
#include "support/pane_rows.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zorviftp::app::testing {
namespace {

namespace fs = std::filesystem;

// Runs the link case once per protocol name. The links are made directly on the server's disk, and
// the remote pane is then driven by double clicks as a user would.
class LinkOpening : public ServerShellTest, public ::testing::WithParamInterface<std::string> {
protected:
    [[nodiscard]] const std::string& protocol() const { return GetParam(); }

    // Row index in the remote pane; the callers take a negative value as "no such row". The
    // qualified name is needed because this member hides the free function of the same name.
    [[nodiscard]] int rowNamed(const QString& name) const {
        return testing::rowNamed(*shell_->remotePane, name);
    }
};

TEST_P(LinkOpening, ALinkToAFolderOpensItAndALinkToAFileStaysAFile) {
    putOnServer(serverFolder("real/inside.txt"), "inside");
    putOnServer(serverFolder("plain.txt"), "plain");
    // Relative targets are resolved from the folder that holds the link, so they do not depend on
    // which path the server shows as its root.
    fs::create_directory_symlink("real", serverFolder("to-folder"));
    fs::create_symlink("plain.txt", serverFolder("to-file"));
    ASSERT_TRUE(connectAs(protocol()));
    openRemote();

    const int folderLink = rowNamed("to-folder");
    // Ends the test here if the row is missing, since the index is used on the entries next.
    ASSERT_GE(folderLink, 0) << remoteRows(*shell_->remotePane).join("\n").toStdString();
    EXPECT_TRUE(shell_->remotePane->entries()[folderLink].link);
    shell_->remotePane->tableViewDoubleClicked(folderLink);
    // The path keeps the link's own name, not that of its target "real".
    EXPECT_EQ(shell_->remotePane->pathValue(), QString::fromStdString(remote("to-folder")));
    EXPECT_GE(rowNamed("inside.txt"), 0) << remoteRows(*shell_->remotePane).join("\n").toStdString();

    // The double click left the pane inside the linked folder, so it goes back before the rows are
    // recorded for comparison.
    openRemote();
    const QStringList before = remoteRows(*shell_->remotePane);
    const int fileLink = rowNamed("to-file");
    ASSERT_GE(fileLink, 0);
    EXPECT_TRUE(shell_->remotePane->entries()[fileLink].link);
    shell_->remotePane->tableViewDoubleClicked(fileLink);
    EXPECT_EQ(shell_->remotePane->pathValue(), QString::fromStdString(remote()));
    EXPECT_EQ(remoteRows(*shell_->remotePane), before) << "the folder shown stays as it was";
    EXPECT_EQ(shell_->status(), "\"to-file\" is a link to a file; select it and download it to fetch it.");
    EXPECT_FALSE(shell_->statusIsError());
}

INSTANTIATE_TEST_SUITE_P(Protocols, LinkOpening, ::testing::Values("ftp", "sftp"),
                         zorviftp::testing::protocolName);

} // namespace
} // namespace zorviftp::app::testing
