// Our own reading of an OpenSSH known-hosts file. libssh2's reader gives up at the first line it cannot
// parse and so hides every entry after it; this one skips such a line and reads on, and decides itself
// whether a presented host key is known, changed or new.
#pragma once

#include <string>
#include <string_view>

namespace zorviftp::protocol::curl::detail {

enum class KnownHostVerdict {
    Match,    // an entry for the host holds this very key
    Mismatch, // entries for the host hold other keys of the same type, none this one
    Revoked,  // the key is listed as "@revoked"
    Unknown,  // nothing about this host and key type
};

// The verdict on `keyBlob` (SSH wire form) shown by host:port, from the text of a known-hosts file.
// Host names match as OpenSSH matches them: comma-separated patterns with "*", "?" and "!", hashed
// "|1|" names, "[host]:port" for ports other than 22, case-insensitively.
[[nodiscard]] KnownHostVerdict checkKnownHosts(std::string_view fileText, const std::string& host, int port,
                                               std::string_view keyBlob);

// The same for a file; a file that is missing or cannot be read knows nothing.
[[nodiscard]] KnownHostVerdict checkKnownHostsFile(const std::string& path, const std::string& host, int port,
                                                   std::string_view keyBlob);

} // namespace zorviftp::protocol::curl::detail
