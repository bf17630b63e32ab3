// The question about an unknown SFTP host key, against the real SFTP server: it is asked after the
// refused login has ended, trusting connects and remembers the key, refusing connects nothing, and a
// controller that is gone asks nothing any more.
#include "transfer_fixture.h"

#include "app/controller/text_conversion.h"
#include "protocol/curl/curl_handle.h"
#include "protocol/protocol_factory.h"

#include <gtest/gtest.h>

namespace zorviftp::app::testing {
namespace {

class HostKeyPrompt : public ServerShellTest {
protected:
    void SetUp() override {
        ServerShellTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        knownHosts_ = fs::path(detail::nsToCpp(controller_->dataFolder())) / "known_hosts";
        fs::remove(knownHosts_); // the key is unknown again
    }

    fs::path knownHosts_;
};

TEST_F(HostKeyPrompt, ATrustedKeyConnectsAndIsNotAskedForAgain) {
    // Asked while no request runs: however long the user reads, no connect time-out runs out meanwhile.
    std::vector<int> requestsWhileAsked;
    dialogs_->answer({QuestionKind::Alert, "Unknown Host Key", 0, {}, {}, 0, [&](QWidget*) {
                          requestsWhileAsked.push_back(protocol::curl::detail::requestsInProgress());
                      }});
    ASSERT_TRUE(connectAs("sftp"));
    EXPECT_EQ(requestsWhileAsked, std::vector<int>{0});

    ASSERT_EQ(dialogs_->asked().size(), 1U);
    const AskedQuestion& question = dialogs_->asked()[0];
    EXPECT_EQ(question.buttons, (QStringList{"Trust", "Cancel"}));
    EXPECT_EQ(question.style, AlertStyle::Warning);
    EXPECT_TRUE(question.message.contains(QString::fromStdString(servers_.host)));
    // Without a remembered key the server shows its ed25519 key.
    EXPECT_TRUE(question.message.contains("ssh-ed25519"));
    EXPECT_TRUE(question.message.contains(QString::fromStdString(servers_.sftpEd25519Fingerprint)))
        << question.message.toStdString() << "\nexpected " << servers_.sftpEd25519Fingerprint;
    EXPECT_NE(zorviftp::testing::readFile(knownHosts_).find(servers_.sftpEd25519Key), std::string::npos);

    // Remembered: the next connection asks nothing (an unexpected question fails the test).
    controller_->disconnectSession();
    ASSERT_TRUE(connectAs("sftp"));
    EXPECT_EQ(dialogs_->asked().size(), 1U);
}

TEST_F(HostKeyPrompt, ARefusedKeyConnectsNothingAndAGoneControllerAsksNothing) {
    dialogs_->pressButton(1, "Unknown Host Key");
    EXPECT_FALSE(connectAs("sftp"));
    EXPECT_EQ(controller_->session, nullptr);
    EXPECT_TRUE(shell_->status().startsWith("Connect failed: sftp")) << shell_->status();
    EXPECT_TRUE(shell_->statusIsError());
    EXPECT_FALSE(fs::exists(knownHosts_) && !zorviftp::testing::readFile(knownHosts_).empty());

    // Once the controller is torn down, an unknown key is refused without a question.
    shell_.reset();
    controller_.reset();
    std::unique_ptr<protocol::IRemoteSession> session(protocol::ProtocolFactory::create("sftp"));
    ASSERT_NE(session, nullptr);
    const protocol::SessionResult result =
        session->connect(servers_.host, servers_.sftpPort, "alice", "secret1");
    EXPECT_FALSE(result.ok);
    (void)session->disconnect();
    EXPECT_EQ(dialogs_->asked().size(), 1U);
}

} // namespace
} // namespace zorviftp::app::testing
