// The question about an FTPS certificate no authority vouches for, against the real FTPS server: its
// details are shown, "Trust Once" connects and asks again at the next connect, "Always Trust" pins the
// key in the data folder and asks no more, "Cancel" connects nothing.
#include "transfer_fixture.h"

#include "app/controller/text_conversion.h"
#include "protocol/curl/curl_handle.h"
#include "protocol/security_settings.h"

#include <gtest/gtest.h>

namespace zorviftp::app::testing {
namespace {

const QString kTitle = QStringLiteral("Unverified Server Certificate");

class CertificatePrompt : public ServerShellTest {
protected:
    void SetUp() override {
        ServerShellTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        protocol::setExtraCaFile(""); // no authority vouches for the test server any more
        pins_ = fs::path(detail::nsToCpp(controller_->dataFolder())) / "trusted_certificates";
        fs::remove(pins_);
    }
    void TearDown() override {
        protocol::setExtraCaFile(servers_.caFile);
        ServerShellTest::TearDown();
    }

    fs::path pins_;
};

TEST_F(CertificatePrompt, ShowsTheDetailsAndTrustOnceAsksAgainNextTime) {
    std::vector<int> requestsWhileAsked;
    dialogs_->answer({QuestionKind::Alert, kTitle, 0, {}, {}, 0, [&](QWidget*) {
                          requestsWhileAsked.push_back(protocol::curl::detail::requestsInProgress());
                      }});
    ASSERT_TRUE(connectAs("ftps"));
    EXPECT_EQ(requestsWhileAsked, std::vector<int>{0});
    ASSERT_EQ(dialogs_->asked().size(), 1U);
    const AskedQuestion& question = dialogs_->asked()[0];
    EXPECT_EQ(question.buttons, (QStringList{"Trust Once", "Always Trust", "Cancel"}));
    for (const std::string& shown :
         {servers_.host, std::to_string(servers_.ftpsPort), std::string("self-signed"),
          std::string("Subject: CN=localhost"), std::string("Issuer: CN=localhost"),
          std::string("Valid until: "), servers_.ftpsCertificateSha256, servers_.ftpsPublicKeySha256}) {
        EXPECT_TRUE(question.message.contains(QString::fromStdString(shown)))
            << question.message << "\nlacks " << shown;
    }
    EXPECT_FALSE(fs::exists(pins_));

    controller_->disconnectSession();
    dialogs_->pressButton(2, kTitle);
    EXPECT_FALSE(connectAs("ftps"));
    EXPECT_EQ(dialogs_->asked().size(), 2U);
    EXPECT_EQ(controller_->session, nullptr);
    EXPECT_TRUE(shell_->statusIsError());
}

TEST_F(CertificatePrompt, AlwaysTrustPinsTheKeyAndIsNotAskedAgain) {
    dialogs_->pressButton(1, kTitle);
    ASSERT_TRUE(connectAs("ftps"));
    EXPECT_EQ(zorviftp::testing::readFile(pins_), "[" + servers_.host +
                                                      "]:" + std::to_string(servers_.ftpsPort) + " sha256//" +
                                                      servers_.ftpsPublicKeySha256 + "\n");
    controller_->disconnectSession();
    ASSERT_TRUE(connectAs("ftps")); // an unexpected question fails the test
    EXPECT_EQ(dialogs_->asked().size(), 1U);
}

} // namespace
} // namespace zorviftp::app::testing
