// The questions of a login through the real controller: the password dialog after a refusal and for a
// saved password the keyring would not give back, with and without a keyring that answers, against the
// proftpd servers; the key file's passphrase, the agent and the server's keyboard-interactive prompts
// against the OpenSSH sshd, including prompts of a connect on another thread, answered on the main one.
#include "transfer_fixture.h"

#include "app/toolkit/credential_store.h"
#include "protocol/login_prompts.h"
#include "protocol/protocol_factory.h"
#include "protocol/ssh/ssh_session_adapter.h"
#include "protocol/sshd_server.h"
#include "support/files_containing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace zorviftp::app::testing {
namespace {

const QString kPasswordTitle = QStringLiteral("Password Required");
const QString kKeyringBox = QStringLiteral("Save in the keyring");

class LoginPromptTest : public ServerShellTest {
protected:
    void SetUp() override {
        ServerShellTest::SetUp();
        // The cases share one process and its data folder: each starts without saved connections.
        for (const storage::SiteProfile& site : controller_->savedConnections().list()) {
            (void)controller_->savedConnections().remove(site.id);
        }
    }
    void TearDown() override {
        protocol::ssh::setSshLoginOptions({});
        ServerShellTest::TearDown();
    }

    [[nodiscard]] MemoryCredentialStore& keyring() const {
        return dynamic_cast<MemoryCredentialStore&>(*controller_->services().credentialStore);
    }
    [[nodiscard]] QString host() const { return QString::fromStdString(servers_.host); }

    // Saves the form as a saved connection of that name and loads it into the form, as the picker does.
    storage::SiteProfile saveAndLoad(const QString& name) {
        dialogs_->enterText(name, QStringLiteral("Save Connection"));
        controller_->saveConnection();
        const std::optional<storage::SiteProfile> site =
            controller_->savedConnections().findByName(name.toStdString());
        EXPECT_TRUE(site.has_value()) << shell_->status();
        if (!site) {
            return {};
        }
        shell_->secret->clear();
        controller_->applySavedSiteProfile(*site);
        return *site;
    }
    [[nodiscard]] bool connectWithForm() {
        controller_->connectSession();
        return controller_->session != nullptr && controller_->session->isConnected();
    }
    [[nodiscard]] bool refusalLogged() const {
        for (const QString& line : shell_->logLines()) {
            if (line.startsWith(QStringLiteral("Login to %1 refused").arg(host()))) {
                return true;
            }
        }
        return false;
    }
};

// An empty password is tried first (it may be an anonymous login); the refusal asks, and the answer is
// kept in the keyring of the saved connection only when the box stays ticked.
class SavedConnectionWithoutPassword : public LoginPromptTest,
                                       public ::testing::WithParamInterface<std::tuple<std::string, bool>> {};

TEST_P(SavedConnectionWithoutPassword, AsksAfterTheRefusalAndKeepsTheAnswerWhenTicked) {
    const auto& [protocol, keep] = GetParam();
    shell_->fillForm(QString::fromStdString(protocol), host(), servers_.portFor(protocol), "alice", "");
    const storage::SiteProfile site = saveAndLoad(QStringLiteral("Alice"));
    ASSERT_TRUE(site.secretRef.empty());

    dialogs_->enterSecret(QStringLiteral("secret1"), keep, kPasswordTitle);
    ASSERT_TRUE(connectWithForm()) << shell_->status();
    EXPECT_TRUE(refusalLogged()); // the empty password went to the server before anyone was asked
    const AskedQuestion& asked = dialogs_->asked().back();
    EXPECT_EQ(asked.kind, QuestionKind::SecretPrompt);
    EXPECT_EQ(
        asked.message,
        QStringLiteral("The server refused the login.\n\nEnter the password of alice on %1.").arg(host()));
    EXPECT_TRUE(asked.fieldHidesText);
    EXPECT_EQ(asked.checkBoxTitle, kKeyringBox);
    EXPECT_TRUE(asked.checkBoxEnabled);
    EXPECT_TRUE(asked.checkBoxChecked);

    const storage::SiteProfile after = *controller_->savedConnections().findByName("Alice");
    if (!keep) {
        EXPECT_TRUE(after.secretRef.empty());
        EXPECT_TRUE(keyring().entries().empty());
        return;
    }
    ASSERT_EQ(keyring().entries().size(), 1U);
    EXPECT_EQ(keyring().entries().begin()->first, QString::fromStdString(after.secretRef));
    EXPECT_EQ(keyring().entries().begin()->second, "secret1");
    // Loaded again, the saved connection logs in without a question.
    controller_->disconnectSession();
    shell_->secret->clear();
    controller_->applySavedSiteProfile(after);
    EXPECT_EQ(shell_->secret->text(), "secret1");
    EXPECT_TRUE(connectWithForm());
}

INSTANTIATE_TEST_SUITE_P(Protocols, SavedConnectionWithoutPassword,
                         ::testing::Combine(::testing::Values("ftp", "sftp"), ::testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param) +
                                    (std::get<1>(info.param) ? "_kept" : "_not_kept");
                         });

TEST_F(LoginPromptTest, ASavedPasswordTheKeyringWillNotGiveIsAskedForBeforeConnecting) {
    shell_->fillForm("ftps", host(), servers_.portFor("ftps"), "alice", "secret1");
    const storage::SiteProfile saved = saveAndLoad(QStringLiteral("Alice"));
    ASSERT_FALSE(saved.secretRef.empty());
    keyring().setFailure(QStringLiteral("The keyring is locked."));
    controller_->applySavedSiteProfile(saved);
    EXPECT_TRUE(shell_->secret->text().isEmpty());

    // Canceled: nothing went to the server.
    dialogs_->cancelSecretPrompt(kPasswordTitle);
    EXPECT_FALSE(connectWithForm());
    EXPECT_EQ(shell_->status(), "Connect canceled.");
    EXPECT_FALSE(shell_->statusIsError());
    EXPECT_EQ(controller_->session, nullptr);
    EXPECT_FALSE(refusalLogged());
    const AskedQuestion& asked = dialogs_->asked().back();
    EXPECT_EQ(asked.message,
              QStringLiteral("The saved password of \"Alice\" could not be read from the system "
                             "keyring.\n\nEnter the password of alice on %1.")
                  .arg(host()));
    // No keyring answers: the box is there but cannot be ticked.
    EXPECT_EQ(asked.checkBoxTitle, kKeyringBox);
    EXPECT_FALSE(asked.checkBoxEnabled);
    EXPECT_FALSE(asked.checkBoxChecked);

    // Answered (ticking the disabled box changes nothing): connected, and the site keeps its reference.
    dialogs_->enterSecret(QStringLiteral("secret1"), true, kPasswordTitle);
    ASSERT_TRUE(connectWithForm()) << shell_->status();
    EXPECT_FALSE(refusalLogged());
    EXPECT_EQ(controller_->savedConnections().findByName("Alice")->secretRef, saved.secretRef);
}

TEST_F(LoginPromptTest, AFormThatIsNoLongerTheSavedConnectionOffersNoKeyringBox) {
    shell_->fillForm("ftp", host(), servers_.portFor("ftp"), "alice", "");
    (void)saveAndLoad(QStringLiteral("Alice"));
    shell_->user->setText("bob"); // another user: not the saved connection any more
    dialogs_->enterSecret(QStringLiteral("p@ss:w/rd"), std::nullopt, kPasswordTitle);
    ASSERT_TRUE(connectWithForm()) << shell_->status();
    EXPECT_TRUE(dialogs_->asked().back().checkBoxTitle.isEmpty());
    EXPECT_TRUE(keyring().entries().empty());
}

// A session that lets anyone in with any password, under a protocol name of its own.
protocol::IRemoteSession* makeAcceptingSession() {
    return new StandInSession();
}

TEST_F(LoginPromptTest, AnEmptyPasswordTheServerTakesIsNeverAskedFor) {
    protocol::ProtocolFactory::registerProtocol("stand-in", &makeAcceptingSession);
    shell_->protocol->addItem(QStringLiteral("stand-in"));
    shell_->fillForm("stand-in", host(), 21, "anonymous", "");
    EXPECT_TRUE(connectWithForm()) << shell_->status();
    EXPECT_TRUE(dialogs_->asked().empty());
}

// A saved connection without a password has nothing in the keyring to miss: with the keyring down, the
// empty password is still tried first, and the question after the refusal cannot keep the answer.
TEST_F(LoginPromptTest, WithoutAKeyringASavedConnectionWithoutPasswordIsAskedOnlyAfterTheRefusal) {
    shell_->fillForm("ftp", host(), servers_.portFor("ftp"), "alice", "");
    const storage::SiteProfile site = saveAndLoad(QStringLiteral("Alice"));
    keyring().setFailure(QStringLiteral("No keyring."));
    controller_->applySavedSiteProfile(site);
    dialogs_->enterSecret(QStringLiteral("secret1"), true, kPasswordTitle);
    ASSERT_TRUE(connectWithForm()) << shell_->status();
    EXPECT_TRUE(refusalLogged());
    const AskedQuestion& asked = dialogs_->asked().back();
    EXPECT_TRUE(asked.message.startsWith("The server refused the login.")) << asked.message;
    EXPECT_EQ(asked.checkBoxTitle, kKeyringBox);
    EXPECT_FALSE(asked.checkBoxEnabled);
    EXPECT_TRUE(controller_->savedConnections().findByName("Alice")->secretRef.empty());
}

// ---- SSH logins against the OpenSSH sshd --------------------------------------------------------------

class SshLoginPromptTest : public LoginPromptTest {
protected:
    void SetUp() override {
        LoginPromptTest::SetUp();
        std::string error;
        std::optional<zorviftp::testing::SshdServer> server = zorviftp::testing::loadSshdServer(error);
        ASSERT_TRUE(server.has_value()) << error;
        sshd_ = *server;
        const fs::path knownHosts = fs::path(controller_->dataFolder().toStdString()) / "known_hosts";
        std::string lines;
        for (const int port : {sshd_.port, sshd_.keyboardInteractivePort}) {
            lines +=
                "[" + sshd_.host + "]:" + std::to_string(port) + " ssh-ed25519 " + sshd_.ed25519Key + "\n";
        }
        zorviftp::testing::writeFile(knownHosts, lines);
        ::unsetenv("SSH_AUTH_SOCK");
    }
    void fillSshForm(int port, const QString& password, const QString& keyFile = {}) {
        shell_->fillForm("sftp", QString::fromStdString(sshd_.host), port, QString::fromStdString(sshd_.user),
                         password);
        shell_->keyFile->setText(keyFile);
    }
    // The user's key file encrypted with the passphrase, in the test's local folder.
    [[nodiscard]] std::string encryptedKey(const std::string& passphrase) const {
        const fs::path copy = localRoot_ / "encrypted_key";
        fs::copy_file(sshd_.clientKey, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
        const std::string command =
            "ssh-keygen -q -p -P '' -N '" + passphrase + "' -f '" + copy.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return copy.string();
    }

    zorviftp::testing::SshdServer sshd_;
};

TEST_F(SshLoginPromptTest, AKeyFilesPassphraseIsAskedAndKeptWithTheSavedConnection) {
    const std::string key = encryptedKey("open sesame");
    fillSshForm(sshd_.port, {}, QString::fromStdString(key));
    const storage::SiteProfile site = saveAndLoad(QStringLiteral("Key login"));
    EXPECT_EQ(site.keyFile, key);
    EXPECT_EQ(shell_->keyFile->text(), QString::fromStdString(key));

    dialogs_->enterSecret(QStringLiteral("wrong"), false, QStringLiteral("Key Passphrase"));
    dialogs_->enterSecret(QStringLiteral("open sesame"), true, QStringLiteral("Key Passphrase"));
    ASSERT_TRUE(connectWithForm()) << shell_->status();
    ASSERT_EQ(dialogs_->asked().size(), 3U); // the name of the saved connection, then the two passphrases
    const AskedQuestion& first = dialogs_->asked()[1];
    EXPECT_EQ(first.message, QStringLiteral("Enter the passphrase of the key file %1 for %2 on %3.")
                                 .arg(QString::fromStdString(key), QString::fromStdString(sshd_.user),
                                      QString::fromStdString(sshd_.host)));
    EXPECT_TRUE(first.fieldHidesText);
    EXPECT_TRUE(first.checkBoxEnabled && first.checkBoxChecked);
    EXPECT_TRUE(dialogs_->asked()[2].message.startsWith("The passphrase did not unlock the key file."));
    EXPECT_FALSE(refusalLogged());

    // Kept in the keyring, never in the database; the next connect of the saved connection asks nothing.
    const storage::SiteProfile after = *controller_->savedConnections().findByName("Key login");
    ASSERT_FALSE(after.keySecretRef.empty());
    EXPECT_EQ(keyring().entries().at(QString::fromStdString(after.keySecretRef)), "open sesame");
    EXPECT_TRUE(zorviftp::testing::filesContaining(controller_->dataFolder(), "open sesame").isEmpty());
    controller_->disconnectSession();
    protocol::ssh::setSshLoginOptions({});
    controller_->applySavedSiteProfile(after);
    ASSERT_TRUE(connectWithForm()) << shell_->status();
    EXPECT_EQ(dialogs_->asked().size(), 3U);
}

TEST_F(SshLoginPromptTest, TheServersPromptIsShownAndACancelEndsTheAttemptQuietly) {
    fillSshForm(sshd_.keyboardInteractivePort, {});
    dialogs_->enterSecret(QString::fromStdString(sshd_.password), std::nullopt,
                          QStringLiteral("Server Login Prompt"));
    ASSERT_TRUE(connectWithForm()) << shell_->status();
    const AskedQuestion& asked = dialogs_->asked().back();
    EXPECT_TRUE(asked.message.startsWith(
        QStringLiteral("The server asks %1 on %2:")
            .arg(QString::fromStdString(sshd_.user), QString::fromStdString(sshd_.host))))
        << asked.message;
    EXPECT_TRUE(asked.message.contains("assword")) << asked.message;
    EXPECT_TRUE(asked.fieldHidesText);
    EXPECT_TRUE(asked.checkBoxTitle.isEmpty());

    dialogs_->cancelSecretPrompt(QStringLiteral("Server Login Prompt"));
    EXPECT_FALSE(connectWithForm());
    EXPECT_EQ(shell_->status(), "Connect canceled.");
    EXPECT_FALSE(shell_->statusIsError());
    EXPECT_EQ(controller_->session, nullptr);
}

// A session of a worker thread asks too: the question is shown on the main thread, which the worker
// waits for.
TEST_F(SshLoginPromptTest, APromptOfAConnectOnAnotherThreadIsAskedOnTheMainThread) {
    dialogs_->enterSecret(QString::fromStdString(sshd_.password), std::nullopt,
                          QStringLiteral("Server Login Prompt"));
    protocol::SessionResult result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        const std::unique_ptr<protocol::IRemoteSession> session(protocol::ssh::detail::createSftpSession());
        result = session->connect(sshd_.host, sshd_.keyboardInteractivePort, sshd_.user, "");
        (void)session->disconnect();
        done = true;
    });
    // Only a test waits like this: the main thread must run the queued question while the worker waits.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    worker.join();
    EXPECT_TRUE(result.ok) << result.message;
    ASSERT_FALSE(dialogs_->asked().empty());
    EXPECT_EQ(dialogs_->asked().back().kind, QuestionKind::SecretPrompt);
    EXPECT_TRUE(dialogs_->asked().back().askedOnMainThread);
}

// The window closing while another thread's question waits: that question ends unanswered, whether it
// was posted before the controller went or reached it after.
TEST_F(LoginPromptTest, AQuestionOfAnotherThreadEndsUnansweredWhenTheControllerGoes) {
    std::optional<std::string> answer = "not asked yet";
    std::atomic<bool> asking{false};
    std::thread worker([&] {
        protocol::LoginPrompt prompt;
        prompt.host = "example.org";
        prompt.text = "Password: ";
        asking = true;
        answer = protocol::detail::askLoginPrompt(prompt);
    });
    while (!asking) {
        std::this_thread::yield();
    }
    shell_.reset();
    controller_.reset();
    worker.join();
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_TRUE(dialogs_->asked().empty());
}

TEST_F(SshLoginPromptTest, TheAgentLogsInWhenTheFormGivesNoPasswordAndNoKey) {
    // An agent of this test only, holding the user's key. Its socket's path must be short.
    char folder[] = "/tmp/zagent.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    bool started = false;
    bool holdsKey = false;
    std::string startOutput;
    bool connected = false;
    {
        const zorviftp::testing::TestSshAgent agent(fs::path(folder) / "s", sshd_.clientKey);
        started = agent.started();
        holdsKey = agent.holdsKey();
        startOutput = agent.startOutput();
        fillSshForm(sshd_.port, {});
        connected = connectWithForm();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    ASSERT_TRUE(started) << startOutput;
    ASSERT_TRUE(holdsKey);
    EXPECT_TRUE(connected) << shell_->status();
    EXPECT_FALSE(refusalLogged());
}

} // namespace
} // namespace zorviftp::app::testing
