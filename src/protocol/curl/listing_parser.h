// Turning the raw text of a remote folder listing into RemoteEntry records. Understands fact lines
// ("type=file;size=42;... name", EPLF), Unix long-format lines and their many variants (FTP LIST and
// the library's SFTP listing), Windows/DOS, OS/2, VMS, NetWare, AS/400, MVS, NonStop, VxWorks and OS-9
// lines, and bare names. Each line is read by its shape. Names come back exactly as the server sent
// them: only the line end (LF or CRLF) is cut, so leading, trailing and repeated blanks stay part of a
// name. A line that has the columns of a listing but cannot be read is logged and left out.
#pragma once

#include "protocol/curl/listing_time.h"
#include "protocol/remote_session.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorviftp::protocol::curl::detail {

// More entries than any real folder holds: a listing past it is refused rather than held in memory.
inline constexpr std::size_t kMaxListingEntries = 2'000'000;

// Without leading and trailing blanks, tabs, carriage returns and line feeds.
[[nodiscard]] std::string trim(std::string_view text);

// The body cut at line feeds, each piece without its line end (LF, or CR LF); a final piece without a
// line feed counts. Nothing else of a line is removed.
[[nodiscard]] std::vector<std::string> splitLines(std::string_view body);

// tokens[first, end) joined with single blanks; end is clipped to the list.
[[nodiscard]] std::string joinTokens(const std::vector<std::string>& tokens, std::size_t first,
                                     std::size_t end);

// The leading decimal digits as a number; 0 for no digits, a negative sign or an overflow.
[[nodiscard]] std::uint64_t parseSize(std::string_view token);

// A machine listing line: facts ("name=value;" each, names in any case, one of them "type"), one
// blank, then the name, taken whole. `listed` is false for the lines that describe the listed folder
// itself or its parent (types "cdir" and "pdir").
struct FactLine {
    bool listed{true};
    RemoteEntry entry;
};
[[nodiscard]] std::optional<FactLine> parseFactLine(std::string_view line);

// parseFactLine for callers that want the name, the directory flag and the size only.
[[nodiscard]] bool parseMlsdLine(const std::string& line, std::string& name, bool& isDirectory,
                                 std::uint64_t& size);
[[nodiscard]] bool looksLikeDirectoryListingLine(const std::string& line);
[[nodiscard]] bool parseFallbackLine(const std::string& line, std::string& name, bool& isDirectory,
                                     std::uint64_t& size);

// Every entry of the listing, in listing order; ".", ".." and "*" are left out. Listed times are
// read against `options` (the current time and this machine's zone when not given).
[[nodiscard]] std::vector<RemoteEntry> parseListing(std::string_view body);
[[nodiscard]] std::vector<RemoteEntry> parseListing(std::string_view body, const ListingOptions& options);

// parseListing that gives up (nullopt) once the listing has more than maxEntries entries.
[[nodiscard]] std::optional<std::vector<RemoteEntry>> parseListingWithin(std::string_view body,
                                                                         std::size_t maxEntries);
[[nodiscard]] std::optional<std::vector<RemoteEntry>>
parseListingWithin(std::string_view body, std::size_t maxEntries, const ListingOptions& options);

} // namespace zorviftp::protocol::curl::detail
