// Access to the OpenSSH sshd the zorviftp_sshd fixture started (tests/servers/sshd-up.sh), a base
// fixture with a connected libssh SFTP session and a fresh folder in the test user's home, and the
// server processes behind this process's connection (to stop or kill them mid-transfer).
#pragma once

#include "test_servers.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorviftp::testing {

struct SshdServer {
    std::string host;
    int port{0};
    int keyboardInteractivePort{0}; // an instance that takes the password only through PAM's prompt
    std::string user;
    std::string password;
    std::filesystem::path homeDir;
    std::string clientKey; // private key file the user's authorized_keys accepts
    std::string ed25519Key;
    std::string ed25519Fingerprint;
    std::string ecdsaKey;
    std::string otherEcdsaKey; // a key the server does not have
};

// Reads the file named by $ZORVIFTP_TEST_SSHD; nullopt with `error` set when it is missing.
[[nodiscard]] std::optional<SshdServer> loadSshdServer(std::string& error);

class SshdTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] SessionPtr newSession() const;
    [[nodiscard]] protocol::SessionResult connect(protocol::IRemoteSession& session) const;
    // "<home>/<folder>/<name>": the server's real path, which is also the remote path.
    [[nodiscard]] std::string remote(const std::string& name = "") const;
    [[nodiscard]] std::filesystem::path local(const std::string& name) const;
    // Creates a file (and its folders) owned by the test user.
    void putOnServer(const std::string& name, const std::string& content) const;
    void writeKnownHosts(const std::string& content) const;
    [[nodiscard]] std::string knownHostsLine(const std::string& type, const std::string& base64Key,
                                             const std::string& host = "") const;

    SshdServer server_;
    std::filesystem::path clientDir_;
    std::filesystem::path knownHosts_;
    std::string folder_;
    SessionPtr session_;
};

// An SSH agent of one test, listening at `socket` and holding the private key in `keyFile`, named by
// SSH_AUTH_SOCK while it lives; it is ended by its own process id, and SSH_AUTH_SOCK unset, when it goes.
class TestSshAgent {
public:
    TestSshAgent(const std::filesystem::path& socket, const std::string& keyFile);
    ~TestSshAgent();
    TestSshAgent(const TestSshAgent&) = delete;
    TestSshAgent& operator=(const TestSshAgent&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] bool holdsKey() const { return keyAdded_; }
    // What ssh-agent printed when it started, for failure messages.
    [[nodiscard]] const std::string& startOutput() const { return output_; }

private:
    pid_t pid_{0};
    bool keyAdded_{false};
    std::string output_;
};

// The sshd processes that serve the connection from our local `clientPort` to `serverPort`.
[[nodiscard]] std::vector<pid_t> serverProcessesOfClientPort(int serverPort, int clientPort);
// The sshd processes that serve this process's one connection to `serverPort`.
[[nodiscard]] std::vector<pid_t> serverProcessesOfOurConnection(int serverPort);

} // namespace zorviftp::testing
