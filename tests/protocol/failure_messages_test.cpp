// What the user reads when a request fails on the real servers: a plain sentence after the
// "<protocol> <operation>: " prefix, followed by the server's own last reply (FTP) or status message
// (SFTP) when there is one.
#include "test_servers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zorviftp::testing {
namespace {

using protocol::SessionResult;

// Provokes failures on the test servers and compares the messages word for word. FTP-family
// protocols share one parameterised suite, in which the server's reply is appended to the expected
// sentence; SFTP has a table of cases with status messages instead. Both use the same helper to
// get a port on which nothing listens. Where the server's or library's own text may vary, the
// checks look at the beginning of the message alone.
class FailureMessages : public ServerTest {
protected:
    // The text after the sentence: the FTP server's reply.
    [[nodiscard]] static std::string said(const std::string& ftpReply) {
        // The leading space belongs to the format: sentence, space, "Server reply: ", then the
        // reply as the server sent it.
        return " Server reply: " + ftpReply;
    }
};

// Binds to port 0 on the loopback address so that the system picks a free port, reads the number
// back and closes the socket. As listen() is never called, a connection to that port shortly
// afterwards is refused.
int closedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    (void)::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    // Converts from network byte order, since connect() on a session takes the port as a plain
    // number.
    return ntohs(address.sin_port);
}

TEST_P(FailureMessages, LoginAndConnectionFailuresSaySoPlainly) {
    // One session makes both attempts, so the second also shows that a refused login does not
    // colour the next failure's message.
    const SessionPtr session = newSession();
    EXPECT_EQ(connectAs(*session, "alice", "wrong").message,
              protocol() + " connect: The server refused the user name or password." +
                  said("530 Login incorrect."));
    // No server was reached, so there is no reply to quote and the message ends with the sentence.
    EXPECT_EQ(session->connect(servers_.host, closedPort(), "alice", "secret1").message,
              protocol() + " connect: Could not reach the server: connection refused.");
}

TEST_P(FailureMessages, MissingFilesAndFoldersAreNamedAsMissing) {
    const std::string missing = protocol() + " download: The file or folder was not found on the server.";
    // TransferParams takes the local path first and the remote path second, for downloads as for
    // uploads.
    const SessionResult download =
        session_->download({local("x.bin").string(), remote("missing.bin")}, nullptr);
    // The reply names the bare file, not its path in the test folder, so the expected text does
    // not depend on that folder's name.
    EXPECT_EQ(download.message, missing + said("550 missing.bin: No such file or directory"));

    std::vector<protocol::RemoteEntry> entries;
    const SessionResult list = session_->list(remote("nothing-here"), entries);
    // Compares the beginning alone and leaves open what follows the sentence for a listing.
    EXPECT_EQ(list.message.rfind(protocol() + " list: The file or folder was not found on the server.", 0),
              0U)
        << list.message;
}

TEST_P(FailureMessages, AFullQuotaIsCalledFull) {
    // 64 KiB per file at most in folders named "capped".
    const std::string folder = "capped";
    protocol::IRemoteSession& session = *session_;
    makeServerFolder(onServer(folder));
    // 1 MiB is 16 times the 64 KiB allowed, so the limit is hit in the middle of the transfer and
    // not at its end.
    writeFile(local("big.bin"), randomBytes(1024 * 1024));
    const SessionResult r = session.upload({local("big.bin").string(), remote(folder + "/big.bin")}, nullptr);
    const std::string full =
        "The server's disk or your quota is full. Server reply: 552 Transfer aborted. File too large";
    if (protocol() == "ftp") {
        EXPECT_EQ(r.message, protocol() + " upload: " + full);
    } else {
        // Over TLS the server's reply races with its closing of the data connection.
        EXPECT_TRUE(r.message == protocol() + " upload: " + full ||
                    r.message == protocol() + " upload: The server closed the connection.")
            << r.message;
    }
}

// "sftp" is left out because the expectations quote numbered FTP replies.
INSTANTIATE_TEST_SUITE_P(Protocols, FailureMessages, ::testing::Values("ftp", "ftps", "ftps-implicit"),
                         protocolName);

// The SFTP session's own wording: the same sentences, then the server's status message.
class SftpFailureMessages : public ServerTest {};

TEST_P(SftpFailureMessages, EachFailureSaysWhatHappenedAndWhatTheServerSaid) {
    putOnServer(onServer("locked.bin"), "locked");
    // With no permission bits the server can see the file but not read it, which separates
    // "denied" from "not found". This needs a server that does not run as root, since root is not
    // held back by these bits.
    std::filesystem::permissions(onServer("locked.bin"), std::filesystem::perms::none);
    writeFile(local("big.bin"), randomBytes(1024 * 1024));
    // The size limit for SFTP sits on a separate server port. This session must be connected
    // before the table below is built, because building it already runs the upload.
    const SessionPtr capped = newSession();
    ASSERT_TRUE(capped->connect(servers_.host, servers_.cappedSftpPort, "alice", "secret1").ok);
    makeServerFolder(onServer("capped"));

    // One row: a label for failure output, the result of a request already made, and the full
    // message expected.
    struct Case {
        std::string what;
        SessionResult result;
        std::string message;
    };
    // The requests run while the array is initialised, in the order written. Every result is
    // therefore in hand before the first check, and one wrong message does not hide the others.
    const Case cases[] = {
        {"wrong password", connectAs(*newSession(), "alice", "wrong"),
         "sftp connect: The server refused the user name or password."},
        {"closed port", newSession()->connect(servers_.host, closedPort(), "alice", "secret1"),
         "sftp connect: Could not reach the server: connection refused."},
        {"missing file", session_->download({local("x.bin").string(), remote("missing.bin")}, nullptr),
         "sftp download: The file or folder was not found on the server. Server reply: No such file"},
        {"permission denied", session_->download({local("y.bin").string(), remote("locked.bin")}, nullptr),
         "sftp download: The server denied access to this file or folder. Server reply: Permission denied"},
        {"quota", capped->upload({local("big.bin").string(), remote("capped/big.bin")}, nullptr),
         "sftp upload: The server's disk or your quota is full. Server reply: Out of disk space"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result.ok) << c.what;
        // A wrong password, a missing file or a full disk will not mend itself, so none of these
        // results may be marked as transient.
        EXPECT_FALSE(c.result.transient) << c.what;
        EXPECT_EQ(c.result.message, c.message) << c.what;
    }

    // A port that speaks another protocol: the FTP server's greeting is no SSH banner.
    const SessionResult ftp = newSession()->connect(servers_.host, servers_.ftpPort, "alice", "secret1");
    // What follows "Details: " is left unchecked; the prefix proves that the failure was
    // recognised as a protocol mismatch and not as a refused login.
    EXPECT_EQ(ftp.message.rfind("sftp connect: The server did not answer as an SSH server. Details: ", 0), 0U)
        << ftp.message;
}

INSTANTIATE_TEST_SUITE_P(Protocols, SftpFailureMessages, ::testing::Values("sftp"), protocolName);

} // namespace
} // namespace zorviftp::testing
