// Reading the features of an FTP server from its control replies, and the order of the listing
// commands when a server refuses one.
#include "protocol/curl/listing_form.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace zorviftp::protocol::curl::detail;

constexpr const char* loginReplies = "220 FTP Server ready\r\n"
                                     "331 Password required for alice\r\n"
                                     "230 User alice logged in\r\n"
                                     "257 \"/\" is the current directory\r\n";

TEST(Features, MachineListingsOnlyFromTheFeatReply) {
    const std::string withMlst = std::string(loginReplies) +
                                 "211-Features:\r\n EPSV\r\n MDTM\r\n MLST modify*;perm*;size*;type*;\r\n"
                                 " SIZE\r\n211 End\r\n";
    EXPECT_TRUE(featOffersMachineListing(withMlst));
    EXPECT_TRUE(featOffersMachineListing("211-Extensions supported:\n mlsd\n211 END\n"));
    EXPECT_TRUE(featOffersMachineListing("211-Features:\r\nMLST type*;size*;\r\n211 End\r\n"));

    EXPECT_FALSE(featOffersMachineListing(std::string(loginReplies) +
                                          "211-Features:\r\n EPSV\r\n MDTM\r\n SIZE\r\n211 End\r\n"));
    EXPECT_FALSE(featOffersMachineListing(std::string(loginReplies) + "500 FEAT not understood\r\n"));
    EXPECT_FALSE(featOffersMachineListing(""));
    // A feature name, not a word in a banner or after the reply's end.
    EXPECT_FALSE(featOffersMachineListing("220-Welcome\r\n MLST is not offered here\r\n220 ready\r\n"));
    EXPECT_FALSE(featOffersMachineListing("211-Features:\r\n MLSTX\r\n211 End\r\n MLST\r\n"));
}

TEST(ListingForms, CommandsInTheOrderTheyAreTried) {
    EXPECT_EQ(listingCommand(ListingForm::MachineLines), "MLSD");
    EXPECT_EQ(listingCommand(ListingForm::LongWithDotFiles), "LIST -a");
    EXPECT_EQ(listingCommand(ListingForm::PlainLong), "");
}

struct RefusalCase {
    ListingForm tried;
    bool commandRefused;
    long replyCode;
    std::optional<ListingForm> next;
};

class AfterRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AfterRefusal, GivesTheNextForm) {
    const RefusalCase& c = GetParam();
    EXPECT_EQ(nextListingFormAfterRefusal(c.tried, c.commandRefused, c.replyCode), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AfterRefusal,
    ::testing::Values(RefusalCase{ListingForm::MachineLines, true, 500, ListingForm::LongWithDotFiles},
                      RefusalCase{ListingForm::MachineLines, true, 502, ListingForm::LongWithDotFiles},
                      RefusalCase{ListingForm::MachineLines, true, 550, ListingForm::LongWithDotFiles},
                      RefusalCase{ListingForm::LongWithDotFiles, true, 501, ListingForm::PlainLong},
                      RefusalCase{ListingForm::LongWithDotFiles, true, 504, ListingForm::PlainLong},
                      // nothing after plain LIST
                      RefusalCase{ListingForm::PlainLong, true, 500, std::nullopt},
                      // a transient failure or a failure before the command (a missing folder, a lost
                      // connection) is no refusal of the form
                      RefusalCase{ListingForm::MachineLines, true, 421, std::nullopt},
                      RefusalCase{ListingForm::MachineLines, true, 425, std::nullopt},
                      RefusalCase{ListingForm::MachineLines, false, 550, std::nullopt},
                      RefusalCase{ListingForm::LongWithDotFiles, false, 500, std::nullopt}));

} // namespace
