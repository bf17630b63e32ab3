// SFTP host keys against the real server: a known key connects, a changed key is refused, an
// unknown key is the trust callback's decision, asked after the request, and is remembered once
// trusted, whatever else the known-hosts file holds. Without a remembered key the server's ed25519 key is
// the one shown; with one, the key of the remembered type.
#include "test_servers.h"

#include "protocol/security_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace zorviftp::testing {
namespace {

using protocol::HostKeyInfo;
using protocol::SessionResult;

class HostKeys : public ServerTest {
protected:
    void trustWith(bool answer) {
        protocol::setHostKeyTrustCallback([this, answer](const HostKeyInfo& info) {
            asked_.push_back(info);
            return answer;
        });
    }
    void forbidQuestions() {
        protocol::setHostKeyTrustCallback([](const HostKeyInfo& info) {
            ADD_FAILURE() << "unexpected trust question for " << info.host;
            return false;
        });
    }
    SessionResult connectFresh() {
        const SessionPtr session = newSession();
        return connectAs(*session, "alice", "secret1");
    }
    void expectRefused(const SessionResult& r, const std::string& reason) {
        expectRefused(r, reason, std::string());
    }
    void expectRefused(const SessionResult& r, const std::string& reason, const std::string& fingerprint) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message.rfind("sftp connect: host key not accepted: the host key of " + servers_.host +
                                      " port " + std::to_string(servers_.sftpPort),
                                  0),
                  0U)
            << r.message;
        EXPECT_NE(r.message.find(reason), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(fingerprint), std::string::npos) << r.message;
    }

    std::vector<HostKeyInfo> asked_;
};

TEST_P(HostKeys, KnownKeyConnectsWithoutAQuestion) {
    forbidQuestions();
    EXPECT_TRUE(connectFresh().ok);
}

TEST_P(HostKeys, ChangedKeyIsRefusedWithItsFingerprint) {
    const std::string line = knownHostsLine(servers_.otherEcdsaKey) + "\n";
    writeKnownHosts(line);
    trustWith(true);
    expectRefused(connectFresh(), "has changed", servers_.sftpEcdsaFingerprint);
    EXPECT_TRUE(asked_.empty()); // a changed key is never up for a vote
    EXPECT_EQ(readFile(knownHosts_), line);
}

TEST_P(HostKeys, UnknownKeyWithoutCallbackIsRefused) {
    writeKnownHosts("");
    expectRefused(connectFresh(), "not known", servers_.sftpEd25519Fingerprint);
    EXPECT_EQ(readFile(knownHosts_), "");
}

TEST_P(HostKeys, UnknownKeyTheCallbackRejectsIsRefused) {
    writeKnownHosts("");
    trustWith(false);
    expectRefused(connectFresh(), "not trusted", servers_.sftpEd25519Fingerprint);
    ASSERT_EQ(asked_.size(), 1U);
    EXPECT_EQ(asked_[0].host, servers_.host);
    EXPECT_EQ(asked_[0].port, servers_.sftpPort);
    EXPECT_EQ(asked_[0].keyType, "ssh-ed25519");
    EXPECT_EQ(asked_[0].sha256Fingerprint, servers_.sftpEd25519Fingerprint);
    EXPECT_EQ(readFile(knownHosts_), "");
}

TEST_P(HostKeys, TrustedKeyIsWrittenToTheFileAndMatchesNextTime) {
    std::filesystem::remove(knownHosts_);
    trustWith(true);
    ASSERT_TRUE(connectFresh().ok);
    ASSERT_EQ(asked_.size(), 1U);
    EXPECT_EQ(readFile(knownHosts_), knownHostsLine(servers_.sftpEd25519Key, 0, "ssh-ed25519") + "\n");

    forbidQuestions();
    const SessionPtr session = newSession();
    ASSERT_TRUE(connectAs(*session, "alice", "secret1").ok);
    std::vector<protocol::RemoteEntry> entries;
    EXPECT_TRUE(session->list(remote(), entries).ok);
}

TEST_P(HostKeys, WithoutAFileATrustedKeyHoldsForThisRun) {
    protocol::setKnownHostsPath("");
    trustWith(true);
    ASSERT_TRUE(connectFresh().ok);
    ASSERT_TRUE(connectFresh().ok);
    EXPECT_EQ(asked_.size(), 1U);
}

struct FileShape {
    const char* name;
    std::string before; // lines in front of the entry
    bool finalLineFeed;
};

TEST_P(HostKeys, EveryEntryCountsWhateverLinesComeBeforeIt) {
    constexpr char binary[] = "\x00\xff\xfe|1|\x01 ecdsa-sha2-nistp256 \x80\x81\x1b[0m";
    const FileShape shapes[] = {
        {"a line that is no entry", "this is not a known-hosts line\n", true},
        {"a 100 KB line",
         "[" + servers_.host + "]:22 ecdsa-sha2-nistp256 " + std::string(100 * 1024, 'A') + "\n", true},
        {"binary junk", std::string(binary, sizeof binary - 1) + "\n", true},
        {"no line feed at the end", "# servers\n", false},
    };
    const std::string otherHostEntry = "[example.invalid]:" + std::to_string(servers_.sftpPort) +
                                       " ecdsa-sha2-nistp256 " + servers_.otherEcdsaKey;
    for (const FileShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string end = shape.finalLineFeed ? "\n" : "";

        writeKnownHosts(shape.before + knownHostsLine(servers_.sftpEcdsaKey) + end);
        forbidQuestions();
        EXPECT_TRUE(connectFresh().ok);

        const std::string changed = shape.before + knownHostsLine(servers_.otherEcdsaKey) + end;
        writeKnownHosts(changed);
        asked_.clear();
        trustWith(true);
        expectRefused(connectFresh(), "has changed");
        EXPECT_TRUE(asked_.empty());
        EXPECT_EQ(readFile(knownHosts_), changed);

        // Not known: asked once, appended on a line of its own, found again next time.
        const std::string unknown = shape.before + otherHostEntry + end;
        writeKnownHosts(unknown);
        asked_.clear();
        ASSERT_TRUE(connectFresh().ok);
        EXPECT_EQ(asked_.size(), 1U);
        // Without a remembered key for this host the server's ed25519 key is the one shown.
        EXPECT_EQ(readFile(knownHosts_), unknown + (shape.finalLineFeed ? "" : "\n") +
                                             knownHostsLine(servers_.sftpEd25519Key, 0, "ssh-ed25519") +
                                             "\n");
        forbidQuestions();
        EXPECT_TRUE(connectFresh().ok);
    }
}

TEST_P(HostKeys, AnIpv6AddressInBracketsIsRememberedOnce) {
    writeKnownHosts("");
    trustWith(true);
    const SessionPtr first = newSession();
    ASSERT_TRUE(first->connect("[::1]", servers_.sftpPort, "alice", "secret1").ok);
    ASSERT_EQ(asked_.size(), 1U);
    EXPECT_EQ(asked_[0].host, "::1");
    EXPECT_EQ(readFile(knownHosts_), "[::1]:" + std::to_string(servers_.sftpPort) + " ssh-ed25519 " +
                                         servers_.sftpEd25519Key + "\n");

    forbidQuestions();
    for (const char* typed : {"[::1]", "::1"}) {
        SCOPED_TRACE(typed);
        const SessionPtr again = newSession();
        ASSERT_TRUE(again->connect(typed, servers_.sftpPort, "alice", "secret1").ok);
        std::vector<protocol::RemoteEntry> entries;
        EXPECT_TRUE(again->list(remote(), entries).ok);
    }
}

namespace fs = std::filesystem;

// The connections this process holds to a local TCP port, from its own socket descriptors.
int connectionsOfThisProcessTo(int port) {
    std::set<std::string> inodes;
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (!error && target.rfind("socket:[", 0) == 0) {
            inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    char portHex[8];
    std::snprintf(portHex, sizeof portHex, "%04X", static_cast<unsigned>(port));
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the column titles
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                inode;
            const bool toPort = remote.size() > 4 && remote.substr(remote.size() - 4) == portHex;
            if (toPort && state != "0A" && inodes.count(inode) != 0) {
                ++count;
            }
        }
    }
    return count;
}

// The question can take the user as long as needed: the connection is closed while it is asked, so
// that no time-out of the server or of ours runs meanwhile.
TEST_P(HostKeys, TheQuestionIsAskedWithNoConnectionOpen) {
    writeKnownHosts("");
    const int before = connectionsOfThisProcessTo(servers_.sftpPort);
    std::vector<int> openWhileAsked;
    protocol::setHostKeyTrustCallback([&](const HostKeyInfo&) {
        openWhileAsked.push_back(connectionsOfThisProcessTo(servers_.sftpPort) - before);
        return true;
    });
    const SessionPtr watched = newSession();
    ASSERT_TRUE(watched->connect(servers_.host, servers_.sftpPort, "alice", "secret1").ok);
    EXPECT_EQ(openWhileAsked, std::vector<int>{0});
    EXPECT_EQ(connectionsOfThisProcessTo(servers_.sftpPort) - before, 1)
        << "the count sees the session's own connection";
}

INSTANTIATE_TEST_SUITE_P(Sftp, HostKeys, ::testing::Values("sftp"), protocolName);

} // namespace
} // namespace zorviftp::testing
