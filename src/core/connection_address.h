// A server address as the command line and the desktop hand it over: "ftp://", "ftps://" or "sftp://",
// an optional user, the host (a name, an IPv4 address or an IPv6 address in brackets), an optional port
// and an optional folder, such as "sftp://alice@127.0.0.1:2222/upload". A password written in the
// address is never kept: the address says only that there was one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorviftp::core {

struct ConnectionAddress {
    std::string protocol; // "ftp", "ftps" or "sftp"
    std::string user;     // percent-decoded; empty for an anonymous login
    std::string host;     // without the brackets of an IPv6 address
    int port{0};          // 0 when the address names none: the protocol's own
    std::string path;     // percent-decoded folder, "" for the login folder
    bool hadPassword{false};

    friend bool operator==(const ConnectionAddress&, const ConnectionAddress&) = default;
};

// True when the text begins with one of the three schemes (any case), so that the command line takes it
// for an address rather than an unexpected argument.
[[nodiscard]] bool looksLikeConnectionAddress(std::string_view text) noexcept;

// The address, or nothing with `problem` saying what is wrong with it.
[[nodiscard]] std::optional<ConnectionAddress> parseConnectionAddress(std::string_view text,
                                                                      std::string& problem);

} // namespace zorviftp::core
