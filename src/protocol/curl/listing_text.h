// The text of a folder listing as it arrives, with a size limit that no real folder reaches: a
// server that sends a listing without end would otherwise take all of the memory.
#pragma once

#include <cstddef>
#include <string>

namespace zorviftp::protocol::curl::detail {

inline constexpr std::size_t defaultListingTextLimit = 512U * 1024 * 1024;

// The limit in force: defaultListingTextLimit unless a test lowered it.
[[nodiscard]] std::size_t listingTextLimit();
void setListingTextLimitForTesting(std::size_t limit);

struct ListingText {
    std::string text;
    std::size_t limit{listingTextLimit()};
    bool tooLarge{false};

    // False, and nothing kept of the piece, once the text would pass the limit.
    [[nodiscard]] bool append(const char* data, std::size_t size);
};

} // namespace zorviftp::protocol::curl::detail
