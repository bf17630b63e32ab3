// The sshd fixture's description, the per-test folder in the test user's home, and the processes
// behind a connection.
#include "sshd_server.h"

#include "test_servers.h"

#include "protocol/security_settings.h"
#include "protocol/ssh/ssh_session_adapter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;

// The family decides which cast is valid, and ntohs turns the network byte order into a plain
// number. Other families, such as Unix sockets, give -1, which matches no real port.
int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

// Finds our end of a connection by walking this process's open descriptors: a socket from port
// 40000 to server port 2222 gives 40000. The first match wins, so the answer is only definite
// while one such connection is open.
std::optional<int> clientPortTo(int serverPort) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // getpeername fails for files, pipes and unconnected sockets, which drops them here.
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            portOf(peer) != serverPort) {
            continue;
        }
        sockaddr_storage self{};
        // getpeername overwrote length with the size of the peer's address; it must again hold the
        // full buffer size before getsockname reads it.
        length = sizeof self;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) == 0) {
            return portOf(self);
        }
    }
    return std::nullopt;
}

// Changing the owner to another account normally needs root. A failed ASSERT leaves only this
// function, so the caller carries on with the failure recorded.
void chownToUser(const fs::path& path, const std::string& user) {
    const passwd* account = ::getpwnam(user.c_str());
    ASSERT_NE(account, nullptr) << user;
    ASSERT_EQ(::chown(path.c_str(), account->pw_uid, account->pw_gid), 0) << path;
}

} // namespace

std::optional<SshdServer> loadSshdServer(std::string& error) {
    std::optional<std::map<std::string, std::string>> description =
        readFixtureDescription("ZORVIFTP_TEST_SSHD", "sshd", "sshd_up", error);
    if (!description) {
        return std::nullopt;
    }
    // Indexing a missing key yields an empty string, and atoi makes 0 of that, so absent entries
    // surface as empty or 0 in the check below.
    std::map<std::string, std::string>& values = *description;
    SshdServer s;
    s.host = values["HOST"];
    s.port = std::atoi(values["PORT"].c_str());
    s.keyboardInteractivePort = std::atoi(values["KBD_PORT"].c_str());
    s.user = values["USER"];
    s.password = values["PASSWORD"];
    s.homeDir = values["HOME_DIR"];
    s.clientKey = values["CLIENT_KEY"];
    s.ed25519Key = values["ED25519_KEY"];
    s.ed25519Fingerprint = values["ED25519_FINGERPRINT"];
    s.ecdsaKey = values["ECDSA_KEY"];
    s.otherEcdsaKey = values["OTHER_ECDSA_KEY"];
    if (s.host.empty() || s.port <= 0 || s.user.empty() || !fs::is_directory(s.homeDir)) {
        error = std::string("incomplete sshd description in ") + std::getenv("ZORVIFTP_TEST_SSHD");
        return std::nullopt;
    }
    return s;
}

void SshdTest::SetUp() {
    std::string error;
    std::optional<SshdServer> server = loadSshdServer(error);
    ASSERT_TRUE(server.has_value()) << error;
    server_ = *server;

    folder_ = "t_" + currentTestName();
    clientDir_ = fs::temp_directory_path() / ("zorviftp-sshd-client-" + folder_);
    // A failed run leaves its folders behind, so both are cleared before use.
    fs::remove_all(clientDir_);
    fs::create_directories(clientDir_ / "local");
    // No ~/.ssh or other per-user state of the machine may take part.
    ::setenv("HOME", clientDir_.c_str(), 1);
    protocol::setHostKeyTrustCallback(nullptr);
    knownHosts_ = clientDir_ / "known_hosts";
    // The server's key has to be on file before the connect at the end of SetUp.
    writeKnownHosts(knownHostsLine("ssh-ed25519", server_.ed25519Key) + "\n");
    protocol::setKnownHostsPath(knownHosts_.string());

    fs::remove_all(server_.homeDir / folder_);
    fs::create_directories(server_.homeDir / folder_);
    // The test process created the folder, so it is handed to the login user, who must be able to
    // create files in it.
    chownToUser(server_.homeDir / folder_, server_.user);

    session_ = newSession();
    const protocol::SessionResult connected = connect(*session_);
    ASSERT_TRUE(connected.ok) << connected.message;
}

void SshdTest::TearDown() {
    // The session goes first, before the settings are reset and its folders are deleted.
    session_.reset();
    protocol::ssh::detail::setStallLimit(protocol::ssh::detail::defaultStallLimit);
    protocol::ssh::detail::setReadRequestBytes(0);
    protocol::ssh::setSshLoginOptions({});
    // After a failure both folders stay for inspection until the same test runs again.
    if (!HasFailure()) {
        std::error_code ignored;
        fs::remove_all(server_.homeDir / folder_, ignored);
        fs::remove_all(clientDir_, ignored);
    }
}

SessionPtr SshdTest::newSession() const {
    return SessionPtr(protocol::ssh::detail::createSftpSession());
}

protocol::SessionResult SshdTest::connect(protocol::IRemoteSession& session) const {
    return session.connect(server_.host, server_.port, server_.user, server_.password);
}

std::string SshdTest::remote(const std::string& name) const {
    const fs::path folder = server_.homeDir / folder_;
    // Joining an empty name would add a trailing slash, so the folder is returned as it is.
    return name.empty() ? folder.string() : (folder / name).string();
}

fs::path SshdTest::local(const std::string& name) const {
    return clientDir_ / "local" / name;
}

void SshdTest::putOnServer(const std::string& name, const std::string& content) const {
    const fs::path path = server_.homeDir / folder_ / name;
    fs::create_directories(path.parent_path());
    writeFile(path, content);
    fs::permissions(path, fs::perms(0644));
    // Hands over the file and then each folder above it: "a/b.txt" changes b.txt, then a. The name
    // must lie below the test folder, as the walk ends only on reaching it.
    for (fs::path p = path; p != server_.homeDir / folder_; p = p.parent_path()) {
        chownToUser(p, server_.user);
    }
}

void SshdTest::writeKnownHosts(const std::string& content) const {
    writeFile(knownHosts_, content);
}

std::string SshdTest::knownHostsLine(const std::string& type, const std::string& base64Key,
                                     const std::string& host) const {
    return "[" + (host.empty() ? server_.host : host) + "]:" + std::to_string(server_.port) + " " + type +
           " " + base64Key;
}

// Asks ss for the server's end of the connection, whose source port is the server's and whose
// destination is ours; our own end has them reversed. The result is empty if ss cannot be run or
// nothing matches.
std::vector<pid_t> serverProcessesOfClientPort(int serverPort, int clientPort) {
    const std::string command = "ss -Htnp state established '( sport = :" + std::to_string(serverPort) +
                                " and dport = :" + std::to_string(clientPort) + " )'";
    std::vector<pid_t> pids;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::string output;
        char buffer[512];
        // Long lines arrive in pieces of at most 511 characters; joining them first keeps a pid
        // that spans two pieces whole.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
        const std::regex pidField("pid=([0-9]+)");
        for (std::sregex_iterator it(output.begin(), output.end(), pidField), end; it != end; ++it) {
            const pid_t pid = static_cast<pid_t>(std::stoi((*it)[1].str()));
            // Callers send signals to these processes, so our own is left out and each pid is
            // listed once.
            if (pid != ::getpid() && std::find(pids.begin(), pids.end(), pid) == pids.end()) {
                pids.push_back(pid);
            }
        }
    }
    return pids;
}

// Meant for a single open connection to that port; without one the list is empty.
std::vector<pid_t> serverProcessesOfOurConnection(int serverPort) {
    const std::optional<int> clientPort = clientPortTo(serverPort);
    return clientPort ? serverProcessesOfClientPort(serverPort, *clientPort) : std::vector<pid_t>{};
}

// The agent puts itself in the background and prints shell commands, from which its process id is
// read. If that fails, pid_ stays 0 and the environment is untouched.
TestSshAgent::TestSshAgent(const std::filesystem::path& socket, const std::string& keyFile) {
    const std::string start = "ssh-agent -a '" + socket.string() + "' -s";
    if (FILE* pipe = ::popen(start.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output_ += buffer;
        }
        ::pclose(pipe);
    }
    const std::size_t at = output_.find("SSH_AGENT_PID=");
    if (at == std::string::npos) {
        return;
    }
    // 14 is the length of "SSH_AGENT_PID=", and atoi stops at the semicolon, so
    // "SSH_AGENT_PID=1234;" gives 1234.
    pid_ = static_cast<pid_t>(std::atoi(output_.c_str() + at + 14));
    if (pid_ <= 0) {
        pid_ = 0;
        return;
    }
    ::setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
    // ssh-add finds the agent through SSH_AUTH_SOCK, so the variable must be set before this runs.
    const std::string add = "ssh-add -q '" + keyFile + "' 2>&1";
    keyAdded_ = std::system(add.c_str()) == 0;
}

// The guard matters because kill with pid 0 would signal our whole process group; it also leaves
// an inherited SSH_AUTH_SOCK alone when no agent started.
TestSshAgent::~TestSshAgent() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::unsetenv("SSH_AUTH_SOCK");
    }
}

} // namespace zorviftp::testing
