// Reading a server address: scheme, user (and a password that is dropped), host, port, folder.
#include "core/connection_address.h"

#include <array>
#include <cctype>

namespace zorviftp::core {
namespace {

// Splits an address into its parts, working on views of the caller's text and copying only what
// the result keeps. The order matters: scheme, then the split at the first slash, then user info,
// host and port. Percent-decoding comes after the splitting, so an encoded delimiter stays inside
// its part. The first problem found ends the parse with a fixed text that quotes nothing from the
// address.
constexpr std::array<std::string_view, 3> kSchemes{"ftp", "ftps", "sftp"};

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // The cast matters because std::tolower is undefined for negative values other than EOF,
        // which a plain char above 0x7f may be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "%41" is "A"; a "%" without two hex digits, or one that decodes to a control character or NUL, makes
// the text unusable.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: for "%4", i is 0 and the size 2, so 2 >= 2
            // refuses it before text[i + 2] is read.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // "%2F" gives 2 * 16 + 15 = 47, a slash. Skipping both digits means the output is not
            // decoded again, so "%2541" becomes "%41".
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so a raw control character and an encoded one such as "%0A" are
        // both refused. Bytes from 0x80 up pass, which lets UTF-8 text through.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return std::nullopt;
        }
        result.push_back(c);
    }
    return result;
}

// Neither '%' nor ':' is accepted, so host names are not percent-decoded and IPv6 addresses need
// their brackets.
bool isHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

} // namespace

bool looksLikeConnectionAddress(std::string_view text) noexcept {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string scheme = lower(text.substr(0, colon));
    for (std::string_view known : kSchemes) {
        if (scheme == known) {
            return true;
        }
    }
    return false;
}

std::optional<ConnectionAddress> parseConnectionAddress(std::string_view text, std::string& problem) {
    const auto fail = [&problem](std::string why) -> std::optional<ConnectionAddress> {
        problem = std::move(why);
        return std::nullopt;
    };
    if (!looksLikeConnectionAddress(text)) {
        return fail("the address must begin with ftp://, ftps:// or sftp://");
    }
    // This looks at the raw text, where a space is refused; "%20" passes here and later decodes to
    // a space in the user or folder.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            return fail("the address holds a blank or a control character");
        }
    }
    ConnectionAddress address;
    const std::size_t schemeEnd = text.find("://");
    address.protocol = lower(text.substr(0, schemeEnd));
    std::string_view rest = text.substr(schemeEnd + 3);
    if (rest.find_first_of("?#") != std::string_view::npos) {
        return fail("the address may not have a query or a fragment");
    }

    // The first slash ends the authority, so a later '@' or ':' belongs to the folder. Without a
    // slash, substr takes all that is left.
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    const std::string_view pathPart =
        slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

    // The last '@' separates user from host, so "bob@example@host" has the user "bob@example".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const std::size_t colon = userInfo.find(':');
        if (colon != std::string_view::npos) {
            // Set for "alice:" too, where nothing follows the colon. The text after the first
            // colon is cut off here without being decoded or copied.
            address.hadPassword = true;
            userInfo = userInfo.substr(0, colon);
        }
        const std::optional<std::string> user = percentDecoded(userInfo);
        if (!user || user->empty()) {
            return fail("the user name in the address is empty or not readable");
        }
        address.user = *user;
    }

    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return fail("the IPv6 address has no closing bracket");
        }
        // Only the characters are checked here, not whether they form a valid IPv6 address.
        const std::string_view inside = authority.substr(1, close - 1);
        if (inside.empty() ||
            inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
            return fail("the IPv6 address is not readable");
        }
        address.host = std::string(inside);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return fail("the host is followed by something that is not a port");
            }
            portText = after.substr(1);
            if (portText.empty()) {
                return fail("the port is empty");
            }
        }
    } else {
        // The first colon starts the port, so "host:21:22" leaves "21:22" as the port text, which
        // the digit test below refuses.
        const std::size_t colon = authority.find(':');
        const std::string_view hostText = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) {
                return fail("the port is empty");
            }
        }
        for (const char c : hostText) {
            if (!isHostCharacter(c)) {
                return fail("the host name holds a character a host name cannot have");
            }
        }
        address.host = std::string(hostText);
    }
    if (address.host.empty()) {
        return fail("the address names no host");
    }
    // A colon with nothing after it has already failed, so an empty text here means no port was
    // given and address.port stays 0.
    if (!portText.empty()) {
        int port = 0;
        for (const char c : portText) {
            // Testing the range before each multiplication keeps the value at 655359 or less, so a
            // long run of digits cannot overflow int. The test after the loop catches 0 and values
            // such as 70000 that pass the limit on their last digit.
            if (c < '0' || c > '9' || port > 65535) {
                return fail("the port must be a number from 1 to 65535");
            }
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) {
            return fail("the port must be a number from 1 to 65535");
        }
        address.port = port;
    }
    // A bare "/" counts as no folder; any other path keeps its leading slash, as in "/upload".
    if (!pathPart.empty() && pathPart != "/") {
        const std::optional<std::string> path = percentDecoded(pathPart);
        if (!path) {
            return fail("the folder in the address is not readable");
        }
        address.path = *path;
    }
    return address;
}

} // namespace zorviftp::core
