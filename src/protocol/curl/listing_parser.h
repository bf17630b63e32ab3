// Turning the raw text of a remote folder listing into RemoteEntry records. Understands fact lines
// ("type=file;size=42;... name"), Unix long-format lines (FTP LIST and the library's SFTP listing),
// Windows/DOS lines and bare names.
#pragma once

#include "protocol/remote_session.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorviftp::protocol::curl::detail {

// Without leading and trailing blanks, tabs, carriage returns and line feeds.
[[nodiscard]] std::string trim(std::string_view text);

// The body cut at line feeds, each piece trimmed; a final piece without a line feed counts.
[[nodiscard]] std::vector<std::string> splitLines(std::string_view body);

// tokens[first, end) joined with single blanks; end is clipped to the list.
[[nodiscard]] std::string joinTokens(const std::vector<std::string>& tokens, std::size_t first,
                                     std::size_t end);

// The leading decimal digits as a number; 0 for no digits, a negative sign or an overflow.
[[nodiscard]] std::uint64_t parseSize(std::string_view token);

[[nodiscard]] bool parseMlsdLine(const std::string& line, std::string& name, bool& isDirectory,
                                 std::uint64_t& size);
[[nodiscard]] bool looksLikeDirectoryListingLine(const std::string& line);
[[nodiscard]] bool parseFallbackLine(const std::string& line, std::string& name, bool& isDirectory,
                                     std::uint64_t& size);

// Every entry of the listing, in listing order; ".", ".." and "*" are left out.
[[nodiscard]] std::vector<RemoteEntry> parseListing(std::string_view body);

} // namespace zorviftp::protocol::curl::detail
