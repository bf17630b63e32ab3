// Building the request URLs of the curl adapter: scheme, host and port, and percent-encoded paths.
// Credentials never appear in a URL; they travel in the library's user name and password options.
#pragma once

#include <string>
#include <string_view>

namespace zorviftp::protocol::curl::detail {

// "" stays "", "/x" stays "/x", "x" becomes "/x". Nothing else changes.
[[nodiscard]] std::string normalizePath(const std::string& path);

// The URL path of a folder listing: "" for the login folder ("" or "."), otherwise the normalised path
// with one trailing "/" (the library lists a folder only when its path ends with "/").
[[nodiscard]] std::string listContextPath(const std::string& path);

// Every byte except letters, digits, "-", ".", "_", "~" and the "/" separators is percent-encoded, so
// that blanks, "#", "?", "%" and ";" reach the server as part of the name.
[[nodiscard]] std::string percentEncodePath(std::string_view path);

// True when the text holds a carriage return, a line feed or a zero byte: such a path could smuggle
// extra commands into a request, so the adapter refuses it.
[[nodiscard]] bool hasLineBreakOrNul(std::string_view text);

// False for a host that cannot be a host name or address (empty, blanks, control characters or URL
// delimiters such as "/", "@", "?", "#").
[[nodiscard]] bool isValidHost(std::string_view host);

// The host as it stands in a URL: an IPv6 literal in brackets (a zone's "%" encoded), others unchanged.
[[nodiscard]] std::string urlHost(const std::string& host);

// "ftp://host:port" (also for "ftps": TLS is negotiated on the control connection), "ftps://host:port"
// for "ftps-implicit" (TLS from the first byte).
[[nodiscard]] std::string baseUrl(const std::string& host, int port, const std::string& protocolName);

// The base URL followed by the normalised, percent-encoded path.
[[nodiscard]] std::string requestUrl(const std::string& base, const std::string& path);

} // namespace zorviftp::protocol::curl::detail
