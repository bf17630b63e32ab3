// Access to the proftpd instance the test fixture started (tests/servers), and a base fixture that
// gives every test its own folder on the server and a connected session.
#pragma once

#include "protocol/remote_session.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorviftp::testing {

struct TestServers {
    std::string host;
    int ftpPort{0};
    int ftpsPort{0};
    int sftpPort{0};
    int cappedSftpPort{0};   // an SFTP server that stores 64 KiB per file at most
    int noMlsdFtpPort{0};    // an FTP server that offers machine listings (MLSD) but refuses them
    int implicitFtpsPort{0}; // FTPS with TLS from the first byte, the certificate of ftpsPort
    int otherKeyFtpsPort{0}; // explicit FTPS with a certificate of another key (otherCaFile)
    std::string caFile;
    std::string otherCaFile;
    std::string ftpsPublicKeySha256;   // base64 SHA-256 of the FTPS certificate's public key
    std::string ftpsCertificateSha256; // "AB:CD:..." of the whole FTPS certificate
    std::filesystem::path rootDir;     // login folder of alice, bob, dave and erin (chrooted)
    std::filesystem::path carolHome;   // carol's login folder, not chrooted
    std::filesystem::path clientHome;
    // "<pid> <command> <arguments>" for every command proftpd served, the pid of its session process.
    std::filesystem::path commandLog;
    std::string sftpEcdsaFingerprint; // as ssh-keygen prints it
    std::string sftpEcdsaKey;         // base64 public key the server offers
    std::string sftpEd25519Fingerprint;
    std::string sftpEd25519Key; // the key a client without a remembered key is shown first
    std::string otherEcdsaKey;  // a key the server does not have

    [[nodiscard]] int portFor(const std::string& protocol) const;
};

// Reads the file named by $ZORVIFTP_TEST_SERVERS; nullopt with `error` set when it is missing.
[[nodiscard]] std::optional<TestServers> loadTestServers(std::string& error);

// The KEY=VALUE lines of the description a server fixture wrote, in the file the environment variable
// names; nothing, and `error` says why, when the variable is unset or the file is missing.
[[nodiscard]] std::optional<std::map<std::string, std::string>>
readFixtureDescription(const char* variable, const std::string& servers, const std::string& fixture,
                       std::string& error);

// Owns a session and disconnects it before deleting it, as its owner must.
struct SessionCloser {
    void operator()(protocol::IRemoteSession* session) const;
};
using SessionPtr = std::unique_ptr<protocol::IRemoteSession, SessionCloser>;

// Records every transfer event.
struct EventLog {
    struct Event {
        protocol::TransferEventType type;
        protocol::TransferProgress progress;
    };
    std::vector<Event> events;
    [[nodiscard]] protocol::TransferCallback callback();
};

// The test's parameter is the protocol. SetUp connects alice through it and gives the test a fresh
// folder on the server (remote path "/<folder>", on disk under rootDir) and one for local files.
class ServerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] const std::string& protocol() const { return GetParam(); }
    [[nodiscard]] SessionPtr newSession() const;
    [[nodiscard]] protocol::SessionResult
    connectAs(protocol::IRemoteSession& session, const std::string& user, const std::string& password) const;

    // "/<folder>/<name>" as the remote pane names it.
    [[nodiscard]] std::string remote(const std::string& name = "") const;
    // The same item on the server's disk.
    [[nodiscard]] std::filesystem::path onServer(const std::string& name = "") const;
    // A path for local files of this test.
    [[nodiscard]] std::filesystem::path local(const std::string& name) const;

    // Creates a file (and its folders) on the server's disk, owned by the virtual users.
    void putOnServer(const std::filesystem::path& path, const std::string& content) const;
    void makeServerFolder(const std::filesystem::path& path) const;

    // The trusted-certificates file the FTPS requests of this test use (none at the start).
    std::filesystem::path trustedCertificates_;

    // Writes the known-hosts file the SFTP requests of this test use.
    void writeKnownHosts(const std::string& content) const;
    [[nodiscard]] std::string knownHostsLine(const std::string& base64Key, int port = 0,
                                             const std::string& keyType = "ecdsa-sha2-nistp256") const;

    TestServers servers_;
    std::string folder_;
    std::filesystem::path knownHosts_;
    SessionPtr session_;
};

// The running test as "Suite_name", letters and digits only: a name for its folders.
[[nodiscard]] std::string currentTestName();

// Server-side files are owned by the virtual users, as files they stored themselves would be.
void giveToServerUsers(const std::filesystem::path& path);
// Creates the folder and its missing parents on the server's disk, each owned by the virtual users.
void makeServerFolder(const std::filesystem::path& path);
// Creates a file (and its folders) on the server's disk, mode 0644, owned by the virtual users.
void putOnServer(const std::filesystem::path& path, const std::string& content);

// The local ports of this process's TCP connections to the loopback `serverPort`.
[[nodiscard]] std::vector<int> ourClientPortsTo(int serverPort);

// readFile and writeFile come from support/temp_folder.h.
[[nodiscard]] std::string randomBytes(std::size_t size);
[[nodiscard]] unsigned fileMode(const std::filesystem::path& path);
[[nodiscard]] std::vector<std::string> namesIn(const std::filesystem::path& folder);

// Test names take letters, digits and "_" only: "ftps-implicit" shows as "ftps_implicit".
inline auto protocolName = [](const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
};

} // namespace zorviftp::testing
