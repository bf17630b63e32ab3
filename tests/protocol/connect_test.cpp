// Connecting to the real servers: logins with awkward credentials, refused logins, closed ports,
// IPv6, and FTPS that insists on TLS and a verified certificate.
#include "test_servers.h"

#include "logging/logger.h"
#include "protocol/protocol_factory.h"
#include "protocol/security_settings.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorviftp::testing {
namespace {

using protocol::SessionResult;

// Logs in to running test servers and checks what a session reports on success, refusal and lost
// reach, once per protocol name. The fixture hands each test a session that is already connected;
// tests that need other credentials, ports or a clean start make a session of their own. Results
// are compared by their full message text wherever the wording does not depend on the server. The
// second suite runs for FTPS alone and changes the extra CA setting, which is set through a free
// function and not through a session.
class Connect : public ServerTest {};

TEST_P(Connect, ConnectsListsAndDisconnects) {
    std::vector<protocol::RemoteEntry> entries;
    EXPECT_TRUE(session_->isConnected());
    // A success message is the bare "<protocol> <operation>" with nothing after it, so this
    // equality also fails on a listing that went wrong.
    EXPECT_EQ(session_->list(remote(), entries).message, protocol() + " list");

    const SessionResult bye = session_->disconnect();
    EXPECT_TRUE(bye.ok);
    EXPECT_EQ(bye.message, protocol() + " disconnect");
    EXPECT_FALSE(session_->isConnected());
    // A request on a closed session has to come back as an ordinary failure with code 1, without
    // reconnecting behind the caller's back.
    const SessionResult after = session_->list(remote(), entries);
    EXPECT_EQ(after.code, 1);
    EXPECT_EQ(after.message, protocol() + " list: not connected");

    // The same object is used again, so disconnect() must leave the session in a state from which
    // connect() works.
    const SessionResult again = connectAs(*session_, "alice", "secret1");
    EXPECT_EQ(again.message, protocol() + " connect");
    EXPECT_TRUE(session_->isConnected());
}

// What the logger receives while `work` runs. The logger keeps its observers for the whole run, so one
// observer is added once and listens only while a capture is on.
std::vector<std::string> loggedDuring(const std::function<void()>& work) {
    // The mutex guards both `lines` and `on`: the observer reads and appends under it while this
    // function switches the capture.
    struct Capture {
        std::mutex mutex;
        std::vector<std::string> lines;
        bool on = false;
    };
    // The static initialiser runs once, so repeated calls do not add further observers. The object
    // is never deleted, which keeps the pointer held by the observer valid for as long as the
    // logger may call it.
    static Capture* capture = [] {
        auto* made = new Capture;
        logging::Logger::global().addObserver([made](const logging::LogEvent& event) {
            std::lock_guard lock(made->mutex);
            if (made->on) {
                made->lines.push_back(event.message);
            }
        });
        return made;
    }();
    {
        // Clearing and switching on happen under one lock, so no line of an earlier capture gets
        // in. The block ends before `work` runs: the observer takes the same mutex, and a
        // std::mutex locked here would block it.
        std::lock_guard lock(capture->mutex);
        capture->lines.clear();
        capture->on = true;
    }
    work();
    std::lock_guard lock(capture->mutex);
    capture->on = false;
    // The vector is not a local, so without the move it would be copied. The lock is released
    // after the return value is built, and the next capture clears whatever the move left behind.
    return std::move(capture->lines);
}

// The log holds the FTP conversation of a login, the password masked in it.
TEST_P(Connect, TheLoginIsLoggedWithoutThePassword) {
    if (protocol() == "sftp") {
        GTEST_SKIP() << "an SFTP session has no command conversation";
    }
    // The fixture's session logged in before the capture began, so a second session has to do the
    // login that is looked at.
    SessionPtr session(protocol::ProtocolFactory::create(protocol().c_str()));
    ASSERT_NE(session, nullptr);
    // ASSERT_TRUE inside the lambda returns from the lambda only; the test goes on and checks the
    // lines captured up to then.
    const std::vector<std::string> lines =
        loggedDuring([&] { ASSERT_TRUE(connectAs(*session, "alice", "secret1").ok); });
    // Whole lines are compared, so "> PASS ****" matches only if nothing stands before or after
    // the mask.
    const auto has = [&lines](const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    EXPECT_TRUE(has("> USER alice"));
    EXPECT_TRUE(has("> PASS ****"));
    // 230 is the FTP reply for a completed login. The words after the code are the server's
    // choice, so rfind at position 0 checks the beginning alone.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("< 230", 0) == 0; }));
    // The masked line is not proof enough: the password must not turn up in any other captured
    // line either.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("secret1"), std::string::npos) << line;
    }
}

TEST_P(Connect, CredentialsWithUrlDelimitersLogInAsTyped) {
    putOnServer(onServer("marker.txt"), "m");
    // Each of these characters means something inside a URL. Pasted in unescaped, "p@ss:w/rd"
    // would end the user part at its "@", and the "%20" in the second password would be decoded to
    // a space, although here it is three typed characters.
    for (const auto& [user, password] :
         {std::pair<std::string, std::string>{"bob", "p@ss:w/rd"},
          std::pair<std::string, std::string>{"dave@example.com", "a@b:c/d%20 e#?"}}) {
        const SessionPtr session = newSession();
        const SessionResult r = connectAs(*session, user, password);
        ASSERT_TRUE(r.ok) << user << ": " << r.message;
        std::vector<protocol::RemoteEntry> entries;
        ASSERT_TRUE(session->list(remote(), entries).ok);
        // Stops the test before entries[0] is read from an empty list.
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(entries[0].name, "marker.txt");
    }
}

TEST_P(Connect, WrongPasswordFailsAndLeavesTheSessionUnconnected) {
    const SessionResult r = connectAs(*session_, "alice", "wrong");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 1);
    // For SFTP the sentence is the whole message. The FTP family appends the server's reply, so
    // there only the beginning is compared.
    if (protocol() == "sftp") {
        EXPECT_EQ(r.message, "sftp connect: The server refused the user name or password.");
    } else {
        EXPECT_EQ(r.message.rfind(protocol() + " connect: The server refused the user name or password.", 0),
                  0U)
            << r.message;
    }
    EXPECT_FALSE(session_->isConnected()); // it was connected before the failed attempt
}

TEST_P(Connect, ClosedPortFailsWithTheLibrarysText) {
    // A port that was just free: bound and released without listening.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    // Zero initialisation leaves sin_port at 0, which asks the system to pick a free port;
    // getsockname() below then tells which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The port is stored in network byte order; without ntohs a little-endian machine would
    // connect to a different port.
    const int port = ntohs(address.sin_port);
    ::close(probe);

    const SessionPtr session = newSession();
    const SessionResult r = session->connect("127.0.0.1", port, "alice", "secret1");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.message, protocol() + " connect: Could not reach the server: connection refused.");
    EXPECT_FALSE(session->isConnected());
}

TEST_P(Connect, ReachesTheServerOverIpv6) {
    putOnServer(onServer("six.txt"), "6");
    if (protocol() == "sftp") {
        // Known hosts are looked up by address and port, so "::1" needs an entry of its own even
        // though the server and its key are the same. Without it the key would count as unknown
        // and the login would be refused.
        writeKnownHosts("[::1]:" + std::to_string(servers_.sftpPort) + " ecdsa-sha2-nistp256 " +
                        servers_.sftpEcdsaKey + "\n");
    }
    const SessionPtr session = newSession();
    const SessionResult r = session->connect("::1", servers_.portFor(protocol()), "alice", "secret1");
    ASSERT_TRUE(r.ok) << r.message;
    std::vector<protocol::RemoteEntry> entries;
    ASSERT_TRUE(session->list(remote(), entries).ok);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, "six.txt");
}

// Each value becomes protocol() in the tests. GoogleTest accepts only letters, digits and
// underscores in test names, so protocolName has to turn "ftps-implicit" into something without
// the hyphen.
INSTANTIATE_TEST_SUITE_P(Protocols, Connect, ::testing::Values("ftp", "ftps", "sftp", "ftps-implicit"),
                         protocolName);

// A suite of its own, so that these tests can be instantiated for "ftps" alone.
class FtpsSecurity : public ServerTest {};

TEST_P(FtpsSecurity, CertificateIsVerified) {
    // Only the test's own CA vouches for the server: without it the login must fail.
    protocol::setExtraCaFile("");
    const SessionPtr session = newSession();
    const SessionResult r = connectAs(*session, "alice", "secret1");
    EXPECT_FALSE(r.ok);
    // The message carries the host, the port and the reason of the failed verification, so the
    // user can tell which certificate was turned down.
    EXPECT_EQ(r.message,
              "ftps connect: The server's certificate was not accepted. The certificate of " + servers_.host +
                  " port " + std::to_string(servers_.ftpsPort) +
                  " did not verify (The certificate is self-signed: no certificate authority known "
                  "to this computer vouches for it.) and was not trusted.");

    // A CA file that does not exist must not switch verification off: the login still has to fail.
    protocol::setExtraCaFile(servers_.clientHome.string() + "/no-such-ca.pem");
    EXPECT_FALSE(connectAs(*session, "alice", "secret1").ok);
}

TEST_P(FtpsSecurity, TlsIsRequiredOnBothSides) {
    // The FTPS session never falls back to plain text, and the server's TLS port refuses plain logins.
    const SessionPtr ftps = newSession();
    // The plain FTP port answers AUTH with 500. The session has to stop there with an error
    // instead of going on to log in unencrypted.
    const SessionResult plainPort = ftps->connect(servers_.host, servers_.ftpPort, "alice", "secret1");
    EXPECT_FALSE(plainPort.ok);
    EXPECT_EQ(plainPort.message,
              "ftps connect: The server does not offer the encryption (TLS) this connection "
              "requires. Server reply: 500 AUTH not understood");

    // The test parameter is "ftps", so the plain and the implicit session are asked for by name.
    const SessionPtr ftp(protocol::ProtocolFactory::create("ftp"));
    EXPECT_FALSE(ftp->connect(servers_.host, servers_.ftpsPort, "alice", "secret1").ok);

    // Implicit TLS starts with the handshake: the explicit port, which greets in plain text, fails.
    const SessionPtr implicit(protocol::ProtocolFactory::create("ftps-implicit"));
    // The explicit port sends its greeting first and expects AUTH, while an implicit session opens
    // with a TLS handshake, so the two cannot get as far as a login.
    EXPECT_FALSE(implicit->connect(servers_.host, servers_.ftpsPort, "alice", "secret1").ok);
    EXPECT_FALSE(implicit->connect(servers_.host, servers_.ftpPort, "alice", "secret1").ok);
}

INSTANTIATE_TEST_SUITE_P(Tls, FtpsSecurity, ::testing::Values("ftps"), protocolName);

} // namespace
} // namespace zorviftp::testing
