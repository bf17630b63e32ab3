// The size-limited text of a folder listing.
#include "protocol/curl/listing_text.h"

#include <atomic>

namespace zorviftp::protocol::curl::detail {
namespace {

// Keeps one limit for the whole process, and appends pieces against the limit each ListingText
// took when created.
std::atomic<std::size_t> limitInForce{defaultListingTextLimit};

} // namespace

std::size_t listingTextLimit() {
    return limitInForce.load();
}

void setListingTextLimitForTesting(std::size_t limit) {
    limitInForce.store(limit);
}

bool ListingText::append(const char* data, std::size_t size) {
    // Subtracting avoids an overflow in text.size() + size. After one refusal, even smaller pieces
    // are refused.
    if (tooLarge || size > limit - text.size()) {
        tooLarge = true;
        return false;
    }
    text.append(data, size);
    return true;
}

} // namespace zorviftp::protocol::curl::detail
