// URL building of the curl adapter.
#include "protocol/curl/url.h"

namespace zorviftp::protocol::curl::detail {
namespace {

// Builds request URLs from a host, a port, a protocol name and a path, without keeping any state.
// requestUrl takes a base such as baseUrl returns and sends the path through normalizePath and
// then percentEncodePath, so paths come in raw: one already encoded would have its "%" encoded
// again. The builders don't call isValidHost or hasLineBreakOrNul; those checks are separate steps
// for the caller.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

} // namespace

std::string normalizePath(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return path;
    }
    return "/" + path;
}

std::string listContextPath(const std::string& path) {
    if (path.empty() || path == ".") {
        return {};
    }
    std::string p = normalizePath(path);
    if (p != "/" && p.back() != '/') {
        p += '/';
    }
    return p;
}

std::string percentEncodePath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        // A plain char may be negative, which would break the table index below. As unsigned, the
        // byte 0xC3 splits into 12 and 3 and becomes "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || isUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

bool hasLineBreakOrNul(std::string_view text) {
    // The length is given because the literal holds a zero byte, at which a view built from the
    // pointer alone would end.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isValidHost(std::string_view host) {
    if (host.empty()) {
        return false;
    }
    for (const char ch : host) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || ch == '/' || ch == '\\' || ch == '@' || ch == '?' || ch == '#') {
            return false;
        }
    }
    // Brackets only as the wrapping of an IPv6 literal.
    const bool bracketed = host.front() == '[' && host.back() == ']' && host.size() > 2;
    // "[::1]" is checked as "::1" and passes. "[]" is too short to count as wrapped, so its own
    // brackets make it fail, as in "a[b".
    const std::string_view inner = bracketed ? host.substr(1, host.size() - 2) : host;
    return inner.find_first_of("[]") == std::string_view::npos;
}

std::string urlHost(const std::string& host) {
    // A colon marks an IPv6 literal: "fe80::1%eth0" becomes "[fe80::1%25eth0]". An empty host
    // returns at the first test, before front() is reached.
    if (host.find(':') == std::string::npos || host.front() == '[') {
        return host;
    }
    std::string out = "[";
    for (const char ch : host) {
        out += ch == '%' ? std::string("%25") : std::string(1, ch);
    }
    return out + "]";
}

std::string baseUrl(const std::string& host, int port, const std::string& protocolName) {
    const char* scheme = protocolName == "ftps-implicit" ? "ftps://" : "ftp://";
    return scheme + urlHost(host) + ":" + std::to_string(port);
}

std::string requestUrl(const std::string& base, const std::string& path) {
    return base + percentEncodePath(normalizePath(path));
}

} // namespace zorviftp::protocol::curl::detail
