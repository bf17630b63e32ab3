// The connection workflow against the real FTP, FTPS and SFTP servers: connecting and the login
// folder's listing, connecting again while connected, a wrong password, a listing that fails, refresh,
// and disconnecting twice.
#include "transfer_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdlib>

namespace zorviftp::app::testing {
namespace {

class ConnectionOverServer : public ServerShellTest, public ::testing::WithParamInterface<std::string> {
protected:
    [[nodiscard]] const std::string& protocol() const { return GetParam(); }
    [[nodiscard]] QString host() const { return QString::fromStdString(servers_.host); }
    // What the banner says after a connect that listed the login folder.
    [[nodiscard]] QString connectedBanner() const {
        return protocol() == "ftp"
                   ? QStringLiteral("Connected to %1. The connection is not encrypted: the password "
                                    "and files travel in the clear.")
                         .arg(host())
                   : QStringLiteral("Remote listing refreshed.");
    }
};

TEST_P(ConnectionOverServer, ConnectsListsReconnectsAndKeepsTheSessionWhenAListingFails) {
    putOnServer(serverFolder("inside.txt"), "inside");

    ASSERT_TRUE(connectAs(protocol()));
    // The login folder is listed into the remote pane, each entry at "/" + its name.
    EXPECT_EQ(shell_->status(), connectedBanner());
    EXPECT_FALSE(shell_->statusIsError());
    EXPECT_EQ(shell_->popupTitle(), "Connecting");
    EXPECT_EQ(shell_->popupMessage(), QStringLiteral("Connected to %1.").arg(host()));
    EXPECT_TRUE(shell_->logLines().contains(QStringLiteral("Connected to %1").arg(host())));
    EXPECT_EQ(shell_->remotePane->pathValue(), "/");
    const QString folderRow = QStringLiteral("%1|/%1|dir").arg(QString::fromStdString(folder_));
    EXPECT_TRUE(remoteRows(*shell_->remotePane).contains(folderRow))
        << remoteRows(*shell_->remotePane).join("\n");
    EXPECT_EQ(shell_->connectButton->text(), "Disconnect");
    EXPECT_EQ(shell_->connectionText->text(),
              protocol() == "ftp" ? "Connected (not encrypted)" : "Connected");

    openRemote();
    EXPECT_EQ(
        remoteRows(*shell_->remotePane),
        QStringList{QStringLiteral("inside.txt|%1/inside.txt|file").arg(QString::fromStdString(remote()))});
    const PaneEntry& file = shell_->remotePane->entries().at(0);
    EXPECT_EQ(file.size, "6");
    EXPECT_FALSE(file.permissions.isEmpty());
    // the listed time reaches the pane as a time, for sorting and the user's own date format
    ASSERT_TRUE(file.modifiedTime.has_value());
    EXPECT_LE(std::llabs(*file.modifiedTime - QDateTime::currentSecsSinceEpoch()), 120);

    // A folder that is not there: the pane and the banner say so, and the session stays.
    shell_->remotePane->setPathValue(QString::fromStdString(remote("missing")));
    controller_->refreshRemoteDirectory();
    EXPECT_TRUE(shell_->status().startsWith(
        QStringLiteral("Remote list failed: %1").arg(QString::fromStdString(protocol()))))
        << shell_->status();
    EXPECT_TRUE(shell_->statusIsError());
    ASSERT_EQ(shell_->remotePane->entries().size(), 1);
    EXPECT_TRUE(shell_->remotePane->entries().at(0).placeholder);
    EXPECT_TRUE(shell_->remotePane->entries().at(0).name.startsWith("List failed: "));
    EXPECT_TRUE(shell_->logLines().last().startsWith("Remote list failed: "));
    ASSERT_NE(controller_->session, nullptr);
    EXPECT_TRUE(controller_->session->isConnected());

    // Refresh goes on from there; the top folder comes back with the next open.
    openRemote();
    controller_->refreshSession();
    EXPECT_EQ(shell_->popupMessage(), "Refresh complete.");
    EXPECT_EQ(shell_->status(), "Remote listing refreshed.");

    // Connecting while connected replaces the session and starts at the login folder again.
    ASSERT_TRUE(connectAs(protocol()));
    EXPECT_EQ(shell_->remotePane->pathValue(), "/");
    EXPECT_TRUE(remoteRows(*shell_->remotePane).contains(folderRow));

    // A wrong password is asked for again (the form is no saved connection: no keyring box), and the
    // password given is the one the form keeps.
    dialogs_->enterSecret(QStringLiteral("secret1"), std::nullopt, QStringLiteral("Password Required"));
    ASSERT_TRUE(connectAs(protocol(), "alice", "wrong-password"));
    const AskedQuestion& asked = dialogs_->asked().back();
    EXPECT_EQ(asked.kind, QuestionKind::SecretPrompt);
    EXPECT_EQ(
        asked.message,
        QStringLiteral("The server refused the login.\n\nEnter the password of alice on %1.").arg(host()));
    EXPECT_TRUE(asked.fieldHidesText);
    EXPECT_TRUE(asked.checkBoxTitle.isEmpty());
    EXPECT_EQ(shell_->secret->text(), "secret1");
    EXPECT_EQ(shell_->status(), connectedBanner());

    // Canceling that question ends the attempt quietly, with no session at all.
    dialogs_->cancelSecretPrompt(QStringLiteral("Password Required"));
    EXPECT_FALSE(connectAs(protocol(), "alice", "wrong-password"));
    EXPECT_EQ(controller_->session, nullptr);
    EXPECT_EQ(shell_->status(), "Connect canceled.");
    EXPECT_FALSE(shell_->statusIsError());
    EXPECT_EQ(shell_->connectButton->text(), "Connect");
    EXPECT_EQ(shell_->connectionText->text(), "Disconnected");

    // Wrong every time: after three questions the refusal stands.
    for (int i = 0; i < 3; ++i) {
        dialogs_->enterSecret(QStringLiteral("still-wrong"));
    }
    EXPECT_FALSE(connectAs(protocol(), "alice", "wrong-password"));
    EXPECT_EQ(controller_->session, nullptr);
    EXPECT_TRUE(shell_->status().startsWith(
        QStringLiteral("Connect failed: %1").arg(QString::fromStdString(protocol()))))
        << shell_->status();
    EXPECT_TRUE(shell_->statusIsError());
    EXPECT_EQ(shell_->popupMessage(), shell_->status());
    EXPECT_EQ(shell_->connectButton->text(), "Connect");
}

TEST_P(ConnectionOverServer, APlainFtpLoginWithAPasswordSaysItIsNotEncrypted) {
    ASSERT_TRUE(connectAs(protocol()));
    const bool inClear = protocol() == "ftp";
    EXPECT_EQ(shell_->connectionText->text(), inClear ? "Connected (not encrypted)" : "Connected");
    const auto notices = [&] {
        int count = 0;
        for (const QString& line : shell_->logLines()) {
            count += line.contains("is not encrypted") ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(notices(), inClear ? 1 : 0);
    EXPECT_EQ(shell_->status().contains("The connection is not encrypted"), inClear) << shell_->status();
    controller_->refreshSession(); // said once per connection, not at every refresh
    EXPECT_EQ(notices(), inClear ? 1 : 0);
    controller_->disconnectSession();
    EXPECT_EQ(shell_->connectionText->text(), "Disconnected");
}

TEST_P(ConnectionOverServer, DisconnectingTwiceTellsTheSecondTimeThatThereIsNoSession) {
    ASSERT_TRUE(connectAs(protocol()));

    controller_->disconnectSession();
    EXPECT_EQ(controller_->session, nullptr);
    EXPECT_EQ(shell_->status(), "Disconnected.");
    EXPECT_FALSE(shell_->statusIsError());
    EXPECT_EQ(shell_->popupMessage(), "Disconnected successfully.");
    EXPECT_EQ(shell_->connectButton->text(), "Connect");
    EXPECT_EQ(shell_->connectionText->text(), "Disconnected");
    ASSERT_EQ(shell_->remotePane->entries().size(), 1);
    EXPECT_EQ(shell_->remotePane->entries().at(0).name, "Not connected.");

    controller_->disconnectSession();
    EXPECT_EQ(shell_->popupTitle(), "Disconnecting");
    EXPECT_EQ(shell_->popupMessage(), "Session already disconnected.");
    EXPECT_EQ(shell_->status(), "Session already disconnected.");
    EXPECT_FALSE(shell_->statusIsError());

    // Without a session, a listing only says so.
    controller_->refreshRemoteDirectory();
    EXPECT_EQ(shell_->status(), "Not connected to remote session. Connect first.");
    EXPECT_FALSE(shell_->statusIsError());
}

INSTANTIATE_TEST_SUITE_P(Protocols, ConnectionOverServer,
                         ::testing::Values("ftp", "ftps", "sftp", "ftps-implicit"),
                         zorviftp::testing::protocolName);

} // namespace
} // namespace zorviftp::app::testing
