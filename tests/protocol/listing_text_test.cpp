// The size limit on the text of a folder listing.
#include "protocol/curl/listing_text.h"

#include <gtest/gtest.h>

namespace {

using zorviftp::protocol::curl::detail::defaultListingTextLimit;
using zorviftp::protocol::curl::detail::ListingText;

TEST(ListingText, KeepsTextUpToTheLimitAndRefusesWhatPassesIt) {
    ListingText body;
    EXPECT_EQ(body.limit, defaultListingTextLimit);
    body.limit = 10;
    EXPECT_TRUE(body.append("12345", 5));
    EXPECT_TRUE(body.append("67890", 5)); // exactly the limit
    EXPECT_FALSE(body.tooLarge);
    EXPECT_FALSE(body.append("x", 1));
    EXPECT_TRUE(body.tooLarge);
    EXPECT_FALSE(body.append("", 0)); // once too large, it stays so
    EXPECT_EQ(body.text, "1234567890");
}

} // namespace
