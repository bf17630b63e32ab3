// FTPS certificates against the real server: one the authorities (the extra CA file among them) vouch
// for connects without a question; one they do not is the trust callback's decision, asked after the
// request with the certificate's details; "once" holds for the session, "always" pins the public key
// for host and port; a pinned endpoint that shows another key is refused as a changed certificate.
#include "test_servers.h"

#include "protocol/curl/curl_handle.h"
#include "protocol/security_settings.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zorviftp::testing {
namespace {

using protocol::CertificateInfo;
using protocol::CertificateTrust;
using protocol::SessionResult;

class CertificateTrustTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        protocol::setExtraCaFile(""); // from here on, no authority vouches for the test server
    }

    void answerWith(CertificateTrust answer) {
        protocol::setCertificateTrustCallback([this, answer](const CertificateInfo& info) {
            asked_.push_back(info);
            requestsWhileAsked_.push_back(protocol::curl::detail::requestsInProgress());
            return answer;
        });
    }
    void forbidQuestions() {
        protocol::setCertificateTrustCallback([](const CertificateInfo& info) {
            ADD_FAILURE() << "unexpected certificate question for " << info.host << " port " << info.port;
            return CertificateTrust::Refuse;
        });
    }
    SessionResult connectTo(protocol::IRemoteSession& session, int port) const {
        return session.connect(servers_.host, port, "alice", "secret1");
    }
    std::string pinLine(int port) const {
        return "[" + servers_.host + "]:" + std::to_string(port) + " sha256//" +
               servers_.ftpsPublicKeySha256 + "\n";
    }

    std::vector<CertificateInfo> asked_;
    std::vector<int> requestsWhileAsked_;
};

TEST_P(CertificateTrustTest, AnUnverifiedCertificateIsAskedAboutWithItsDetailsAfterTheRequest) {
    answerWith(CertificateTrust::Refuse);
    const SessionPtr session = newSession();
    const SessionResult r = connectTo(*session, servers_.ftpsPort);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.message.find("not trusted"), std::string::npos) << r.message;
    EXPECT_FALSE(session->isConnected());

    ASSERT_EQ(asked_.size(), 1U);
    const CertificateInfo& info = asked_[0];
    EXPECT_EQ(info.host, servers_.host);
    EXPECT_EQ(info.port, servers_.ftpsPort);
    EXPECT_NE(info.problem.find("self-signed"), std::string::npos) << info.problem;
    EXPECT_EQ(info.subject, "CN=localhost");
    EXPECT_EQ(info.issuer, "CN=localhost");
    EXPECT_EQ(info.certificateSha256, servers_.ftpsCertificateSha256);
    EXPECT_EQ(info.publicKeySha256, servers_.ftpsPublicKeySha256);
    // Valid from about now for 30 days, as the test server's certificate was made.
    ASSERT_EQ(info.validFrom.size(), 23U) << info.validFrom;
    EXPECT_EQ(info.validFrom.substr(19), " UTC");
    EXPECT_LT(info.validFrom, info.validUntil);
    EXPECT_EQ(requestsWhileAsked_, std::vector<int>{0}); // no time-out runs while the user reads
    EXPECT_FALSE(std::filesystem::exists(trustedCertificates_));
}

TEST_P(CertificateTrustTest, TrustedOnceHoldsForEveryRequestOfThatConnectionOnly) {
    answerWith(CertificateTrust::Once);
    putOnServer(onServer("a.txt"), "a");
    const SessionPtr session = newSession();
    ASSERT_TRUE(connectTo(*session, servers_.ftpsPort).ok);
    std::vector<protocol::RemoteEntry> entries;
    ASSERT_TRUE(session->list(remote(), entries).ok);
    ASSERT_EQ(entries.size(), 1U);
    // The data connections of the kept connection pass on the key trusted once, file after file.
    for (int i = 0; i < 3; ++i) {
        const std::string bytes = randomBytes(100000 + static_cast<std::size_t>(i));
        const std::string name = "up" + std::to_string(i) + ".bin";
        writeFile(local(name), bytes);
        ASSERT_TRUE(session->upload({local(name).string(), remote(name)}, nullptr).ok) << name;
        ASSERT_TRUE(session->download({local("back.bin").string(), remote(name)}, nullptr).ok) << name;
        EXPECT_EQ(readFile(local("back.bin")), bytes) << name;
    }
    EXPECT_EQ(asked_.size(), 1U);
    EXPECT_FALSE(std::filesystem::exists(trustedCertificates_));

    // The next connection asks again, also on the same session object.
    answerWith(CertificateTrust::Refuse);
    EXPECT_FALSE(connectTo(*newSession(), servers_.ftpsPort).ok);
    EXPECT_FALSE(connectTo(*session, servers_.ftpsPort).ok);
    EXPECT_EQ(asked_.size(), 3U);
}

TEST_P(CertificateTrustTest, AlwaysTrustedPinsTheKeyAndConnectsWithoutAQuestionLater) {
    answerWith(CertificateTrust::Always);
    ASSERT_TRUE(connectTo(*newSession(), servers_.ftpsPort).ok);
    ASSERT_EQ(asked_.size(), 1U);
    EXPECT_EQ(readFile(trustedCertificates_), pinLine(servers_.ftpsPort));

    forbidQuestions();
    const SessionPtr session = newSession();
    ASSERT_TRUE(connectTo(*session, servers_.ftpsPort).ok);
    const std::string bytes = randomBytes(300 * 1024);
    writeFile(local("up.bin"), bytes);
    ASSERT_TRUE(session->upload({local("up.bin").string(), remote("up.bin")}, nullptr).ok);
    EXPECT_EQ(readFile(onServer("up.bin")), bytes);
    ASSERT_TRUE(session->download({local("down.bin").string(), remote("up.bin")}, nullptr).ok);
    EXPECT_EQ(readFile(local("down.bin")), bytes);
}

TEST_P(CertificateTrustTest, APinnedEndpointShowingAnotherKeyIsRefusedAsChanged) {
    // The other server's certificate has the same names on another key: as if the server had been
    // given a new key after its first one was trusted.
    writeFile(trustedCertificates_, "# pins\n" + pinLine(servers_.otherKeyFtpsPort));
    forbidQuestions();
    const SessionPtr session = newSession();
    const SessionResult r = connectTo(*session, servers_.otherKeyFtpsPort);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.message.find("certificate of " + servers_.host + " port " +
                             std::to_string(servers_.otherKeyFtpsPort) + " has changed"),
              std::string::npos)
        << r.message;
    EXPECT_EQ(r.message.find(servers_.ftpsPublicKeySha256), std::string::npos) << r.message;
    EXPECT_EQ(readFile(trustedCertificates_), "# pins\n" + pinLine(servers_.otherKeyFtpsPort));

    // The pin belongs to that port alone: the first server still connects with its key.
    writeFile(trustedCertificates_, pinLine(servers_.ftpsPort));
    EXPECT_TRUE(connectTo(*newSession(), servers_.ftpsPort).ok);
}

TEST_P(CertificateTrustTest, ACertificateTheCaFileVouchesForIsNeverAskedAbout) {
    forbidQuestions();
    protocol::setExtraCaFile(servers_.caFile);
    EXPECT_TRUE(connectTo(*newSession(), servers_.ftpsPort).ok);
    protocol::setExtraCaFile(servers_.otherCaFile);
    EXPECT_TRUE(connectTo(*newSession(), servers_.otherKeyFtpsPort).ok);
    EXPECT_FALSE(std::filesystem::exists(trustedCertificates_));
}

INSTANTIATE_TEST_SUITE_P(Tls, CertificateTrustTest, ::testing::Values("ftps"), protocolName);

} // namespace
} // namespace zorviftp::testing
