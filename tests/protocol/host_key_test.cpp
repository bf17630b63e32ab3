// SFTP host keys against the real server: a known key connects, a changed key is refused, an
// unknown key is the trust callback's decision and is remembered once trusted. Without a remembered
// key the server's ed25519 key is the one shown; with one, the key of the remembered type.
#include "test_servers.h"

#include "protocol/security_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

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

INSTANTIATE_TEST_SUITE_P(Sftp, HostKeys, ::testing::Values("sftp"), protocolName);

} // namespace
} // namespace zorviftp::testing
