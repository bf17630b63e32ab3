// The remote folder of a saved connection against the real servers: Connect opens it, and when it no
// longer exists the login folder is listed with a line that says so.
#include "transfer_fixture.h"

#include "storage/site_profile.h"

#include <gtest/gtest.h>

namespace zorviftp::app::testing {
namespace {

class SavedRemoteFolderOverServer : public ServerShellTest,
                                    public ::testing::WithParamInterface<std::string> {
protected:
    [[nodiscard]] const std::string& protocol() const { return GetParam(); }

    // Loads a saved connection to the test server whose remote folder is `remoteRoot`, while disconnected.
    void loadSavedConnection(const std::string& remoteRoot) {
        storage::SiteProfile site;
        site.name = "Saved";
        site.protocol = protocol();
        site.host = servers_.host;
        site.port = servers_.portFor(protocol());
        site.user = "alice";
        site.remoteRoot = remoteRoot;
        controller_->applySavedSiteProfile(site);
    }
};

TEST_P(SavedRemoteFolderOverServer, ConnectOpensTheSavedFolder) {
    putOnServer(serverFolder("inside.txt"), "inside");
    loadSavedConnection(remote());
    ASSERT_TRUE(connectAs(protocol()));
    EXPECT_EQ(shell_->remotePane->pathValue(), QString::fromStdString(remote()));
    EXPECT_EQ(
        remoteRows(*shell_->remotePane),
        QStringList{QStringLiteral("inside.txt|%1/inside.txt|file").arg(QString::fromStdString(remote()))});
    // Plain FTP says on connect that it is not encrypted; the others tell of the listing.
    EXPECT_EQ(shell_->status().startsWith("Connected to ") &&
                  shell_->status().contains("The connection is not encrypted"),
              protocol() == "ftp")
        << shell_->status();
    if (protocol() != "ftp") {
        EXPECT_EQ(shell_->status(), "Remote listing refreshed.");
    }

    // The folder goes with that one connect: connecting again starts at the login folder.
    ASSERT_TRUE(connectAs(protocol()));
    EXPECT_EQ(shell_->remotePane->pathValue(), "/");
}

TEST_P(SavedRemoteFolderOverServer, AFolderThatIsGoneFallsBackToTheLoginFolderAndSaysSo) {
    const std::string missing = remote("gone");
    loadSavedConnection(missing);
    ASSERT_TRUE(connectAs(protocol()));
    EXPECT_EQ(shell_->remotePane->pathValue(), "/");
    const QString folderRow = QStringLiteral("%1|/%1|dir").arg(QString::fromStdString(folder_));
    EXPECT_TRUE(remoteRows(*shell_->remotePane).contains(folderRow))
        << remoteRows(*shell_->remotePane).join("\n").toStdString();
    const QString note =
        QStringLiteral("The saved remote folder %1 could not be opened; showing the login folder.")
            .arg(QString::fromStdString(missing));
    EXPECT_EQ(shell_->status(), note);
    EXPECT_FALSE(shell_->statusIsError());
    EXPECT_TRUE(shell_->logLines().join("\n").contains(note)) << shell_->logLines().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Protocols, SavedRemoteFolderOverServer, ::testing::Values("ftp", "sftp"),
                         zorviftp::testing::protocolName);

} // namespace
} // namespace zorviftp::app::testing
