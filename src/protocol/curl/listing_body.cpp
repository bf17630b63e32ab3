// The size-capped listing collector.
#include "protocol/curl/listing_body.h"

#include <atomic>

namespace zorviftp::protocol::curl::detail {
namespace {

// Collects listing text up to a byte limit held in one atomic, which each ListingBody copies when
// created, so changing it leaves existing bodies alone.
std::atomic<std::size_t>& currentLimit() {
    static std::atomic<std::size_t> limit{kMaxListingBytes};
    return limit;
}

} // namespace

std::size_t listingBodyLimit() {
    return currentLimit().load();
}

void setListingBodyLimitForTesting(std::size_t limit) {
    currentLimit().store(limit);
}

bool ListingBody::append(const char* data, std::size_t count) {
    // Subtracting avoids the overflow that adding `count` could cause. Once a piece is refused,
    // later ones are too, even if they would fit.
    if (overflowed || count > limit - text.size()) {
        overflowed = true;
        return false;
    }
    text.append(data, count);
    return true;
}

std::size_t collectListingBody(char* data, std::size_t size, std::size_t count, void* user) {
    if (user == nullptr) {
        return 0;
    }
    const std::size_t bytes = size * count;
    return static_cast<ListingBody*>(user)->append(data, bytes) ? bytes : 0;
}

} // namespace zorviftp::protocol::curl::detail
