// The text of one folder listing as the library delivers it, collected up to a size no real folder's
// listing reaches: past it the collector refuses the data and the request fails, instead of the
// program holding gigabytes of text.
#pragma once

#include <cstddef>
#include <string>

namespace zorviftp::protocol::curl::detail {

inline constexpr std::size_t kMaxListingBytes = std::size_t{512} * 1024 * 1024;

// The limit new listings get: kMaxListingBytes unless a test lowered it to show the refusal on a real
// server without sending half a gigabyte.
[[nodiscard]] std::size_t listingBodyLimit();
void setListingBodyLimitForTesting(std::size_t limit);

struct ListingBody {
    std::string text;
    std::size_t limit{listingBodyLimit()};
    bool overflowed{false};

    // Appends the bytes unless the text would grow past the limit; false (and `overflowed`) then.
    bool append(const char* data, std::size_t count);
};

// A library write callback for a ListingBody: a short count (which fails the request with a write
// error) once the limit is passed.
std::size_t collectListingBody(char* data, std::size_t size, std::size_t count, void* user);

} // namespace zorviftp::protocol::curl::detail
