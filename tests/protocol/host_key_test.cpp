// SFTP host keys against the real server: a known key connects, a changed key is refused, an
// unknown key is the trust callback's decision, asked after the request, and is remembered once
// trusted, whatever else the known-hosts file holds.
#include "test_servers.h"

#include "protocol/curl/curl_handle.h"
#include "protocol/security_settings.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zorviftp::testing {
namespace {

using protocol::HostKeyInfo;
using protocol::SessionResult;

// Drives SFTP logins against known-hosts files of varying content and checks three outcomes: a
// matching key connects silently, a different key for the same host is refused, and an unknown one
// is put to the trust callback. Tests first write the file, then install a callback, then connect,
// and afterwards compare both the questions asked and the file's exact content. The callback is
// installed through a free function and so applies to the sessions made after it, not to one
// object.
class HostKeys : public ServerTest {
protected:
    // Installs a callback that records each question and gives a fixed answer. It captures this
    // fixture, so it must not be called once the fixture is gone. Questions add up in asked_ until
    // a test clears it.
    void trustWith(bool answer) {
        protocol::setHostKeyTrustCallback([this, answer](const HostKeyInfo& info) {
            asked_.push_back(info);
            return answer;
        });
    }
    // ADD_FAILURE marks the test as failed without stopping it, and the false that follows refuses
    // the key, so the login fails as well.
    void forbidQuestions() {
        protocol::setHostKeyTrustCallback([](const HostKeyInfo& info) {
            ADD_FAILURE() << "unexpected trust question for " << info.host;
            return false;
        });
    }
    // The session ends with this function, so each call goes through the host key check from the
    // start.
    SessionResult connectFresh() {
        const SessionPtr session = newSession();
        return connectAs(*session, "alice", "secret1");
    }
    // The message must begin with the host and port, and must contain the reason and the
    // fingerprint of the key the server really sent, not of the one in the file.
    void expectRefused(const SessionResult& r, const std::string& reason) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message.rfind("sftp connect: The server's host key was not accepted. The host key of " +
                                      servers_.host + " port " + std::to_string(servers_.sftpPort),
                                  0),
                  0U)
            << r.message;
        EXPECT_NE(r.message.find(reason), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(servers_.sftpEcdsaFingerprint), std::string::npos) << r.message;
    }

    std::vector<HostKeyInfo> asked_;
};

TEST_P(HostKeys, KnownKeyConnectsWithoutAQuestion) {
    forbidQuestions();
    EXPECT_TRUE(connectFresh().ok);
}

TEST_P(HostKeys, ChangedKeyIsRefusedWithItsFingerprint) {
    // The entry fits the server's host and port but holds another key. That makes the key changed
    // rather than unknown.
    const std::string line = knownHostsLine(servers_.otherEcdsaKey) + "\n";
    writeKnownHosts(line);
    // The callback would say yes, so a refusal here cannot come from its answer.
    trustWith(true);
    expectRefused(connectFresh(), "has changed");
    EXPECT_TRUE(asked_.empty()); // a changed key is never up for a vote
    EXPECT_EQ(readFile(knownHosts_), line);
}

TEST_P(HostKeys, UnknownKeyWithoutCallbackIsRefused) {
    writeKnownHosts("");
    // With nobody to ask, the session must refuse and not accept the key quietly.
    expectRefused(connectFresh(), "not known");
    EXPECT_EQ(readFile(knownHosts_), "");
}

TEST_P(HostKeys, UnknownKeyTheCallbackRejectsIsRefused) {
    writeKnownHosts("");
    trustWith(false);
    expectRefused(connectFresh(), "not trusted");
    ASSERT_EQ(asked_.size(), 1U);
    EXPECT_EQ(asked_[0].host, servers_.host);
    EXPECT_EQ(asked_[0].port, servers_.sftpPort);
    EXPECT_EQ(asked_[0].keyType, "ecdsa-sha2-nistp256");
    EXPECT_EQ(asked_[0].sha256Fingerprint, servers_.sftpEcdsaFingerprint);
    // A rejected key leaves no trace in the file, so the next connection would ask again.
    EXPECT_EQ(readFile(knownHosts_), "");
}

TEST_P(HostKeys, TrustedKeyIsWrittenToTheFileAndMatchesNextTime) {
    // The file is removed, not emptied, so remembering the key has to create it.
    std::filesystem::remove(knownHosts_);
    trustWith(true);
    ASSERT_TRUE(connectFresh().ok);
    ASSERT_EQ(asked_.size(), 1U);
    EXPECT_EQ(readFile(knownHosts_), knownHostsLine(servers_.sftpEcdsaKey) + "\n");

    // From here a question is an error: the second login must succeed on the entry just written.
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
    // Two separate sessions, one question: the answer is kept outside the session object.
    EXPECT_EQ(asked_.size(), 1U);
}

// Surroundings for an entry: text placed before it, and whether the file ends with a line feed or
// directly after the entry.
struct FileShape {
    const char* name;
    std::string before; // lines in front of the entry
    bool finalLineFeed;
};

TEST_P(HostKeys, EveryEntryCountsWhateverLinesComeBeforeIt) {
    // The text starts with a zero byte, so a string made from the bare pointer would be empty.
    // Passing sizeof minus 1 keeps the embedded bytes and leaves out just the terminator.
    constexpr char binary[] = "\x00\xff\xfe|1|\x01 ecdsa-sha2-nistp256 \x80\x81\x1b[0m";
    const FileShape shapes[] = {
        {"a line that is no entry", "this is not a known-hosts line\n", true},
        {"a 100 KB line",
         "[" + servers_.host + "]:22 ecdsa-sha2-nistp256 " + std::string(100 * 1024, 'A') + "\n", true},
        {"binary junk", std::string(binary, sizeof binary - 1) + "\n", true},
        {"no line feed at the end", "# servers\n", false},
    };
    // Same port and key type but another host and another key. It must neither make the server
    // known nor make its key look changed.
    const std::string otherHostEntry = "[example.invalid]:" + std::to_string(servers_.sftpPort) +
                                       " ecdsa-sha2-nistp256 " + servers_.otherEcdsaKey;
    for (const FileShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string end = shape.finalLineFeed ? "\n" : "";

        // First round: the right entry must be found behind the leading lines, without a question.
        writeKnownHosts(shape.before + knownHostsLine(servers_.sftpEcdsaKey) + end);
        forbidQuestions();
        EXPECT_TRUE(connectFresh().ok);

        // Second round: the same layout with a wrong key. If the entry were overlooked, the
        // callback would be asked and would agree, and the login would succeed.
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
        // asked_ still belongs to the round before and is emptied; the agreeing callback installed
        // there stays in force.
        asked_.clear();
        ASSERT_TRUE(connectFresh().ok);
        EXPECT_EQ(asked_.size(), 1U);
        // When the file ends without a line feed, one is written first. Otherwise the new entry
        // would be glued to the end of the other host's key and both would be spoilt.
        EXPECT_EQ(readFile(knownHosts_),
                  unknown + (shape.finalLineFeed ? "" : "\n") + knownHostsLine(servers_.sftpEcdsaKey) + "\n");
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
    // The brackets are typing style and not part of the address: the question shows "::1", while
    // the file uses the "[address]:port" form.
    EXPECT_EQ(asked_[0].host, "::1");
    EXPECT_EQ(readFile(knownHosts_), "[::1]:" + std::to_string(servers_.sftpPort) + " ecdsa-sha2-nistp256 " +
                                         servers_.sftpEcdsaKey + "\n");

    forbidQuestions();
    // Both spellings must lead to the single stored entry, so neither may raise a question.
    for (const char* typed : {"[::1]", "::1"}) {
        SCOPED_TRACE(typed);
        const SessionPtr again = newSession();
        ASSERT_TRUE(again->connect(typed, servers_.sftpPort, "alice", "secret1").ok);
        std::vector<protocol::RemoteEntry> entries;
        EXPECT_TRUE(again->list(remote(), entries).ok);
    }
}

// The question can take the user as long as needed: no request, and so no time-out, runs meanwhile.
TEST_P(HostKeys, TheQuestionIsAskedAfterTheRequestHasEnded) {
    writeKnownHosts("");
    // Collects, for each question, how many requests were running at that moment.
    std::vector<int> inProgress;
    protocol::setHostKeyTrustCallback([&inProgress](const HostKeyInfo&) {
        inProgress.push_back(protocol::curl::detail::requestsInProgress());
        return true;
    });
    ASSERT_TRUE(connectFresh().ok);
    // A list with the single element 0: exactly one question, asked while no request was running.
    EXPECT_EQ(inProgress, std::vector<int>{0});
}

INSTANTIATE_TEST_SUITE_P(Sftp, HostKeys, ::testing::Values("sftp"), protocolName);

} // namespace
} // namespace zorviftp::testing
