// Fuzzes the folder listing parser with whole listing bodies as servers and the library deliver them:
// parsing never fails, entries keep the shape the remote pane relies on (a name on one line, never
// empty; a time only with its listed text), CRLF line ends read exactly like LF line ends, and a fixed
// "now" gives the same entries every time. The first bytes also build a proftpd LIST line, a Windows
// line and a two-line VMS entry around a fuzzed name, each of which must come back as that one entry,
// blanks at its ends included.
#include "protocol/curl/listing_parser.h"
#include "protocol/remote_session.h"

#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zorviftp::fuzz::require;
using zorviftp::protocol::RemoteEntry;
using zorviftp::protocol::curl::detail::ListingOptions;
using zorviftp::protocol::curl::detail::parseListing;

// A fixed moment and zone, so that the same body always gives the same times.
ListingOptions fixedOptions() {
    ListingOptions options;
    options.now = 1797768000; // 2026-12-20 12:00 UTC
    options.utcOffsetSeconds = 3600;
    return options;
}

bool isTokenBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool sameEntries(const std::vector<RemoteEntry>& a, const std::vector<RemoteEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RemoteEntry& x, const RemoteEntry& y) {
        return x.name == y.name && x.isDirectory == y.isDirectory && x.size == y.size &&
               x.permissions == y.permissions && x.modified == y.modified && x.isLink == y.isLink &&
               x.linkTarget == y.linkTarget && x.modifiedTime == y.modifiedTime;
    });
}

void requireWellFormed(std::string_view body, const std::vector<RemoteEntry>& entries) {
    const std::size_t lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 1;
    require(entries.size() <= lines, "at most one entry per line");
    for (const RemoteEntry& entry : entries) {
        require(!entry.name.empty() && entry.name != "." && entry.name != ".." && entry.name != "*",
                "no empty, '.', '..' or '*' name");
        require(entry.name.find('\n') == std::string::npos, "a name stays on its line");
        require(std::none_of(entry.permissions.begin(), entry.permissions.end(), isTokenBlank),
                "permissions are one column");
        require(entry.modified.find('\n') == std::string::npos, "the date stays on its line");
        require(entry.linkTarget.find('\n') == std::string::npos, "a link target stays on its line");
        require(!entry.modifiedTime || !entry.modified.empty(), "a time comes with its listed text");
        require(entry.linkTarget.empty() || entry.isLink, "only links have targets");
    }
}

std::string withCrlf(std::string_view body) {
    std::string out;
    out.reserve(body.size() + body.size() / 16);
    for (const char c : body) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// A name that a proftpd LIST line carries unambiguously: the parser reads the name as the rest of the line
// after the blank that follows the date columns, so it may hold blanks anywhere but needs one visible
// character (else the line lacks its name column). Names that mark the line as a Windows directory
// ("<DIR>"), or are ".", ".." or "*" are read by other rules.
bool isPlainListedName(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return !isTokenBlank(c); }) &&
           name.find('\n') == std::string::npos && name != "." && name != ".." && name != "*" &&
           name.find("<DIR>") == std::string::npos;
}

void checkOne(const std::string& body, const std::string& name, bool directory, std::uint64_t size,
              const char* form) {
    const std::vector<RemoteEntry> entries = parseListing(body, fixedOptions());
    require(entries.size() == 1, form);
    require(entries[0].name == name, "the listed name comes back whole");
    require(entries[0].isDirectory == directory, "the directory flag of the line");
    require(entries[0].size == size, "the size column");
    require(entries[0].modifiedTime.has_value(), "the date columns give a time");
}

void checkOneListedEntry(FuzzedDataProvider& input) {
    const bool directory = input.ConsumeBool();
    const std::uint64_t size = input.ConsumeIntegral<std::uint64_t>();
    const std::string name = input.ConsumeRandomLengthString(64);
    if (!isPlainListedName(name)) {
        return;
    }
    const std::string line = std::string(directory ? "drwxr-xr-x" : "-rw-r--r--") +
                             "   1 alice    alicegrp " + std::to_string(size) + " Dec 18 13:06 " + name;
    const std::vector<RemoteEntry> entries = parseListing(line + "\r\n");
    require(entries.size() == 1, "one LIST line gives one entry");
    require(entries[0].name == name, "the listed name comes back whole");
    require(entries[0].isDirectory == directory, "the directory flag of the line");
    require(entries[0].size == size, "the size column");
    require(entries[0].modified == "Dec 18 13:06", "the date columns");

    // A Windows line: the name follows the size after one blank, or the padding of "<DIR>"'s column.
    const std::string windows =
        "12-18-2025  01:06PM " +
        (directory ? std::string("      <DIR>          ") : std::to_string(size) + " ") + name + "\r\n";
    checkOne(windows, name, directory, directory ? 0 : size, "one Windows line gives one entry");
    // A VMS name too long for its column, the rest on the next line; names there have no blanks.
    if (name.find_first_of(" \t\r\v\f;/") == std::string::npos) {
        const std::uint64_t blocks = size % 100000;
        checkOne(name + ".TXT;3\r\n    " + std::to_string(blocks) + "/" + std::to_string(blocks + 3) +
                     "  18-DEC-2026 13:06:29  [GROUP,ALICE]  (RWED,RWED,RE,)\r\n",
                 name + ".TXT;3", false, blocks * 512, "a two-line VMS entry gives one entry");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::vector<RemoteEntry> entries = parseListing(body, fixedOptions());
    requireWellFormed(body, entries);
    if (body.find('\r') == std::string_view::npos) {
        require(sameEntries(parseListing(withCrlf(body), fixedOptions()), entries),
                "CRLF line ends read like LF line ends");
    }
    requireWellFormed(body, parseListing(body));

    FuzzedDataProvider input(data, size);
    checkOneListedEntry(input);
    return 0;
}
