// The test servers' description and the per-test server folder.
#include "test_servers.h"

#include "protocol/protocol_factory.h"
#include "protocol/security_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;

// Owner and group given to what the tests place in the server's folders.
constexpr uid_t serverUid = 1999;
constexpr gid_t serverGid = 1999;

// Turns whatever is not a letter or digit into "_", so "Suite/0" becomes "Suite_0" and can be part
// of a file name. The cast matters: isalnum is undefined for negative char values. Different names
// can end up the same, such as "a/b" and "a_b".
std::string safeName(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return out;
}

} // namespace

// Works while a test is running; outside of one GoogleTest has no current test and hands back
// null.
std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return safeName(std::string(info->test_suite_name()) + "_" + info->name());
}

// Giving a file to another user takes root rights. A failure is recorded on the test without
// ending the function.
void giveToServerUsers(const fs::path& path) {
    const int status = ::chown(path.c_str(), serverUid, serverGid);
    EXPECT_EQ(status, 0) << "chown " << path;
}

void makeServerFolder(const fs::path& path) {
    std::vector<fs::path> created;
    // Collects the missing folders before they are created, because afterwards new and old ones
    // look alike. With /srv present, /srv/a/b notes b and then a, and the owner of /srv stays as
    // it was. The path should be absolute, so that the walk ends at an existing folder.
    for (fs::path p = path; !fs::exists(p); p = p.parent_path()) {
        created.push_back(p);
    }
    fs::create_directories(path);
    for (const fs::path& p : created) {
        giveToServerUsers(p);
    }
}

void putOnServer(const fs::path& path, const std::string& content) {
    makeServerFolder(path.parent_path());
    writeFile(path, content);
    // Set explicitly, so the umask of the test program has no say in what the server's users can
    // read.
    fs::permissions(path, fs::perms(0644));
    giveToServerUsers(path);
}

// A name that is none of the three compared here gets the plain FTP port.
int TestServers::portFor(const std::string& protocol) const {
    if (protocol == "ftps") {
        return ftpsPort;
    }
    if (protocol == "ftps-implicit") {
        return implicitFtpsPort;
    }
    return protocol == "sftp" ? sftpPort : ftpPort;
}

std::optional<std::map<std::string, std::string>> readFixtureDescription(const char* variable,
                                                                         const std::string& servers,
                                                                         const std::string& fixture,
                                                                         std::string& error) {
    const char* file = std::getenv(variable);
    // A variable set to nothing is treated like one that is not set.
    if (file == nullptr || *file == '\0') {
        error = std::string(variable) + " is not set: run these tests through ctest, which starts " + servers;
        return std::nullopt;
    }
    std::ifstream in(file);
    if (!in) {
        error = "no " + servers + ": " + file + " is missing (did the " + fixture + " fixture fail?)";
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first "=", so a value may contain more of them, as base64 keys do:
        // "KEY=AAA=" gives "KEY" and "AAA=". Lines without one are skipped, and a repeated name
        // keeps its last value.
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return values;
}

std::optional<TestServers> loadTestServers(std::string& error) {
    std::optional<std::map<std::string, std::string>> description =
        readFixtureDescription("ZORVIFTP_TEST_SERVERS", "the servers", "servers_up", error);
    if (!description) {
        return std::nullopt;
    }
    std::map<std::string, std::string>& values = *description;
    TestServers s;
    // Looking up a missing name yields an empty string, and atoi turns that into 0. Gaps therefore
    // pass quietly through this block and are caught by the check after it.
    s.host = values["HOST"];
    s.ftpPort = std::atoi(values["FTP_PORT"].c_str());
    s.ftpsPort = std::atoi(values["FTPS_PORT"].c_str());
    s.sftpPort = std::atoi(values["SFTP_PORT"].c_str());
    s.cappedSftpPort = std::atoi(values["CAPPED_SFTP_PORT"].c_str());
    s.noMlsdFtpPort = std::atoi(values["NO_MLSD_FTP_PORT"].c_str());
    s.implicitFtpsPort = std::atoi(values["IMPLICIT_FTPS_PORT"].c_str());
    s.otherKeyFtpsPort = std::atoi(values["OTHER_KEY_FTPS_PORT"].c_str());
    s.caFile = values["CA_FILE"];
    s.otherCaFile = values["OTHER_CA_FILE"];
    s.ftpsPublicKeySha256 = values["FTPS_PUBLIC_KEY_SHA256"];
    s.ftpsCertificateSha256 = values["FTPS_CERTIFICATE_SHA256"];
    s.rootDir = values["ROOT_DIR"];
    s.carolHome = values["CAROL_HOME"];
    s.clientHome = values["CLIENT_HOME"];
    s.commandLog = values["COMMAND_LOG"];
    s.sftpEcdsaFingerprint = values["SFTP_ECDSA_FINGERPRINT"];
    s.sftpEcdsaKey = values["SFTP_ECDSA_KEY"];
    s.sftpEd25519Fingerprint = values["SFTP_ED25519_FINGERPRINT"];
    s.sftpEd25519Key = values["SFTP_ED25519_KEY"];
    s.otherEcdsaKey = values["OTHER_ECDSA_KEY"];
    // Covers part of the fields. Others, such as cappedSftpPort or the SFTP keys, may be left at 0
    // or empty without an error.
    if (s.host.empty() || s.ftpPort <= 0 || s.ftpsPort <= 0 || s.sftpPort <= 0 || s.implicitFtpsPort <= 0 ||
        s.otherKeyFtpsPort <= 0 || s.ftpsPublicKeySha256.empty() || !fs::is_directory(s.rootDir)) {
        error = std::string("incomplete test server description in ") + std::getenv("ZORVIFTP_TEST_SERVERS");
        return std::nullopt;
    }
    return s;
}

// Disconnects before deleting, and ignores the result because the connection may be gone already.
void SessionCloser::operator()(protocol::IRemoteSession* session) const {
    if (session != nullptr) {
        (void)session->disconnect();
        delete session;
    }
}

protocol::TransferCallback EventLog::callback() {
    // Holds a pointer to the log, which therefore has to outlive the transfer it is passed to.
    return [this](protocol::TransferEventType type, const protocol::TransferProgress& progress) {
        events.push_back({type, progress});
    };
}

// The order counts: the description gives the paths, the program-wide settings and a clean folder
// follow, and the session is made and connected last, under those settings. An ASSERT that fails
// ends the set-up, and GoogleTest then skips the test body.
void ServerTest::SetUp() {
    std::string error;
    std::optional<TestServers> servers = loadTestServers(error);
    ASSERT_TRUE(servers.has_value()) << error;
    servers_ = *servers;

    // No ~/.ssh or other per-user state of the machine may take part.
    ::setenv("HOME", servers_.clientHome.c_str(), 1);
    protocol::setExtraCaFile(servers_.caFile);
    protocol::setHostKeyTrustCallback(nullptr);

    folder_ = "t_" + currentTestName();
    // A failed run leaves its folders behind, so the leftovers go before the test begins.
    fs::remove_all(onServer());
    makeServerFolder(onServer());
    fs::remove_all(local(""));
    fs::create_directories(local(""));

    knownHosts_ = servers_.clientHome / (folder_ + ".known_hosts");
    // The same key is entered for two ports, since host and port are looked up together.
    writeKnownHosts(knownHostsLine(servers_.sftpEcdsaKey) + "\n" +
                    knownHostsLine(servers_.sftpEcdsaKey, servers_.cappedSftpPort) + "\n");
    protocol::setKnownHostsPath(knownHosts_.string());
    trustedCertificates_ = servers_.clientHome / (folder_ + ".trusted_certificates");
    // Trust given in an earlier run must not answer for this one.
    fs::remove(trustedCertificates_);
    protocol::setTrustedCertificatesPath(trustedCertificates_.string());
    protocol::setCertificateTrustCallback(nullptr);

    session_ = newSession();
    ASSERT_NE(session_, nullptr);
    const protocol::SessionResult connected = connectAs(*session_, "alice", "secret1");
    ASSERT_TRUE(connected.ok) << connected.message;
}

void ServerTest::TearDown() {
    // The connection is closed before the folders it works on disappear.
    session_.reset();
    // After a failure the files stay for a look. This also covers a set-up that stopped before
    // folder_ was set, when the paths would not point at a folder of this test.
    if (!HasFailure()) {
        std::error_code ignored;
        fs::remove_all(onServer(), ignored);
        fs::remove_all(local(""), ignored);
        fs::remove(knownHosts_, ignored);
        fs::remove(trustedCertificates_, ignored);
    }
}

SessionPtr ServerTest::newSession() const {
    return SessionPtr(protocol::ProtocolFactory::create(protocol().c_str()));
}

protocol::SessionResult ServerTest::connectAs(protocol::IRemoteSession& session, const std::string& user,
                                              const std::string& password) const {
    return session.connect(servers_.host, servers_.portFor(protocol()), user, password);
}

// The path as the server's users see it. onServer gives the same folder as a path on this
// machine's disk.
std::string ServerTest::remote(const std::string& name) const {
    return name.empty() ? "/" + folder_ : "/" + folder_ + "/" + name;
}

fs::path ServerTest::onServer(const std::string& name) const {
    return name.empty() ? servers_.rootDir / folder_ : servers_.rootDir / folder_ / name;
}

// Lies in the client's home, apart from the server's root, with a prefix that keeps it distinct
// from the other per-test files there.
fs::path ServerTest::local(const std::string& name) const {
    const fs::path base = servers_.clientHome / ("local_" + folder_);
    return name.empty() ? base : base / name;
}

void ServerTest::putOnServer(const fs::path& path, const std::string& content) const {
    // The qualifier is needed: without it the name would mean this member function, which would
    // call itself without end.
    testing::putOnServer(path, content);
}

void ServerTest::makeServerFolder(const fs::path& path) const {
    testing::makeServerFolder(path);
}

void ServerTest::writeKnownHosts(const std::string& content) const {
    writeFile(knownHosts_, content);
}

std::string ServerTest::knownHostsLine(const std::string& base64Key, int port,
                                       const std::string& keyType) const {
    // Port 0 stands for the ordinary SFTP port. The brackets are the known hosts form for a port
    // other than 22.
    return "[" + servers_.host + "]:" + std::to_string(port == 0 ? servers_.sftpPort : port) + " " + keyType +
           " " + base64Key;
}

std::string randomBytes(std::size_t size) {
    // Seeded from the size alone, so the same size gives the same bytes on every run. The product
    // wraps around, which is well defined for unsigned numbers.
    std::mt19937 engine(static_cast<unsigned>(size) * 2654435761U);
    std::string out(size, '\0');
    std::generate(out.begin(), out.end(), [&] { return static_cast<char>(engine() & 0xFF); });
    return out;
}

unsigned fileMode(const fs::path& path) {
    struct stat info {};
    // lstat reports on a link itself, not its target. The mask drops the file type: 0100640
    // becomes 0640. A missing file gives 0, the same as a file with no permissions.
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0U;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    // A folder that does not exist gives an empty list, as the error is swallowed. Entries of
    // subfolders are not included.
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    // Directories are read in no fixed order; sorting lets tests compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

int portOfAddress(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    // No real port is negative, so a socket of another family, such as a Unix one, matches no
    // server port.
    return -1;
}

} // namespace

// Finds this program's own ends of its connections to the server by going through its open
// descriptors, which Linux lists in /proc/self/fd.
std::vector<int> ourClientPortsTo(int serverPort) {
    std::vector<int> ports;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // getpeername fails for files and for sockets that are not connected, so those drop out
        // here without a separate test.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            portOfAddress(peer) != serverPort) {
            continue;
        }
        sockaddr_storage self{};
        // The call above stored the size of the peer's address in it, so it is set back to the
        // full buffer.
        length = sizeof self;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) == 0) {
            ports.push_back(portOfAddress(self));
        }
    }
    return ports;
}

} // namespace zorviftp::testing
