// A listing longer than the limit on its text fails with a clear message instead of filling memory.
#include "protocol/curl/listing_body.h"
#include "test_servers.h"

#include <gtest/gtest.h>

namespace zorviftp::testing {
namespace {

using protocol::curl::detail::kMaxListingBytes;
using protocol::curl::detail::setListingBodyLimitForTesting;

class ListingLimit : public ServerTest {
protected:
    void TearDown() override {
        setListingBodyLimitForTesting(kMaxListingBytes);
        ServerTest::TearDown();
    }
};

TEST_P(ListingLimit, ListingPastTheLimitFailsAsTooLarge) {
    for (int i = 0; i < 40; ++i) {
        putOnServer(onServer("file-with-a-long-name-" + std::to_string(i)), "x");
    }
    std::vector<protocol::RemoteEntry> entries;
    ASSERT_TRUE(session_->list(remote(), entries).ok);
    EXPECT_EQ(entries.size(), 40U);

    setListingBodyLimitForTesting(500); // a fraction of this folder's listing
    entries.clear();
    const protocol::SessionResult r = session_->list(remote(), entries);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.message.rfind(protocol() + " list: the listing is too large", 0), 0U) << r.message;
    EXPECT_TRUE(entries.empty());
}

INSTANTIATE_TEST_SUITE_P(Protocols, ListingLimit, ::testing::Values("ftp", "ftps", "sftp"), protocolName);

} // namespace
} // namespace zorviftp::testing
