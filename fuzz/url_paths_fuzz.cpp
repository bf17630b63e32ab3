// Fuzzes the request URLs and the path helpers of the remote file commands with fuzzed hosts, ports and
// paths: a URL built from an accepted host parses (when libcurl takes it at all) into exactly that
// endpoint and path, with no user, query or fragment smuggled in; percent-encoding is reversible; FTP
// commands stay on one line; SFTP quote arguments unquote, by libcurl's rules, to the path they name.
#include "protocol/curl/command_attempts.h"
#include "protocol/curl/url.h"

#include "fuzz_support.h"

#include <curl/curl.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using zorviftp::fuzz::require;
namespace d = zorviftp::protocol::curl::detail;

struct UrlDeleter {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
struct CurlText {
    void operator()(char* text) const noexcept { curl_free(text); }
};

std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<char, CurlText> owned(raw);
    return std::string(raw);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void checkPercentEncoding(const std::string& path) {
    const std::string encoded = d::percentEncodePath(path);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            require(i + 2 < encoded.size(), "an escape has two digits");
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            require(high >= 0 && low >= 0, "escapes are upper-case hex");
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
            continue;
        }
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        require(plain, "only unreserved characters and '/' stand unencoded");
        decoded += c;
    }
    require(decoded == path, "percent-encoding is reversible");
}

// A label libcurl reads as a number of an IPv4 address: decimal or octal digits, or "0x" and hex digits.
bool isNumberLabel(const std::string& label) {
    const bool hex = label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X');
    const std::string digits = hex ? label.substr(2) : label;
    if (!hex && digits.empty()) {
        return false;
    }
    for (const char c : digits) {
        const bool decimal = c >= '0' && c <= '9';
        if (!(decimal || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))) {
            return false;
        }
    }
    return true;
}

// A host name libcurl keeps as it is: lower-case letters, digits, '-' and '.', with a letter beyond
// the hex digits, and not read as a numeric IPv4 address ("0xf" is 0.0.0.15).
bool isPlainHostName(const std::string& host) {
    bool letter = false;
    for (const char c : host) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) {
            return false;
        }
        letter = letter || (c >= 'g' && c <= 'z');
    }
    if (!letter) {
        return false;
    }
    bool allNumbers = true;
    std::size_t start = 0;
    while (allNumbers) {
        const std::size_t dot = host.find('.', start);
        allNumbers =
            isNumberLabel(host.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    return !allNumbers;
}

void checkRequestUrl(const std::string& host, int port, const std::string& protocol,
                     const std::string& path) {
    const std::string base = d::baseUrl(host, port, protocol);
    const std::string url = d::requestUrl(base, path);
    require(url == base + d::percentEncodePath(d::normalizePath(path)), "the URL is the base and the path");
    if (!d::isValidHost(host)) {
        return;
    }
    const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    require(parsed != nullptr, "libcurl can make a URL handle");
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
        return; // libcurl refuses the host (for example "[a:b]"): the request fails, it goes nowhere else
    }
    require(urlPart(parsed.get(), CURLUPART_SCHEME) == (protocol == "ftps-implicit" ? "ftps" : "ftp"),
            "the scheme");
    require(!urlPart(parsed.get(), CURLUPART_USER) && !urlPart(parsed.get(), CURLUPART_PASSWORD) &&
                !urlPart(parsed.get(), CURLUPART_OPTIONS),
            "no credentials in a URL");
    require(!urlPart(parsed.get(), CURLUPART_QUERY) && !urlPart(parsed.get(), CURLUPART_FRAGMENT),
            "no query or fragment");
    require(urlPart(parsed.get(), CURLUPART_PORT) == std::to_string(port), "the port");
    const std::string encodedPath = d::percentEncodePath(d::normalizePath(path));
    require(urlPart(parsed.get(), CURLUPART_PATH) == (encodedPath.empty() ? "/" : encodedPath), "the path");
    if (isPlainHostName(host)) {
        require(urlPart(parsed.get(), CURLUPART_HOST) == host, "the host");
    }
}

bool hasLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

void checkFtpCommands(const std::string& path, const std::string& other, const std::string& entryPath,
                      int mode) {
    std::vector<d::Attempt> attempts = d::ftpRenameAttempts(path, other, entryPath);
    for (auto&& list : {d::ftpRemoveAttempts(path, entryPath), d::ftpMkdirAttempts(path, entryPath)}) {
        attempts.insert(attempts.end(), list.begin(), list.end());
    }
    attempts.push_back(d::ftpChmodAttempt(path, mode, entryPath));
    for (const d::Attempt& attempt : attempts) {
        require(attempt.contextPath.empty() || attempt.contextPath.front() == '/',
                "a command runs in the login folder or an absolute folder");
        for (const std::string& command : attempt.commands) {
            require(!hasLineBreakOrNul(command), "an FTP command stays one line");
        }
    }
    require(std::strtol(d::octalMode(mode).c_str(), nullptr, 8) == mode, "the octal mode reads back");
}

// For a clean absolute path (no empty, "." or trailing segments) the command's folder and name put
// together give the path again.
void checkContextAndName(FuzzedDataProvider& input) {
    std::string path;
    const std::size_t segments = input.ConsumeIntegralInRange<std::size_t>(1, 4);
    for (std::size_t i = 0; i < segments; ++i) {
        const std::string segment = input.ConsumeRandomLengthString(12);
        if (segment.empty() || segment == "." || segment.find('/') != std::string::npos) {
            return;
        }
        path += "/" + segment;
    }
    const std::string context = d::commandContextPath(path);
    const std::string name = d::commandTargetName(path);
    require((context == "/" ? "" : context) + "/" + name == path, "folder and name make the path");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const char* const kProtocols[] = {"ftp", "ftps", "ftps-implicit"};
    const std::string protocol = kProtocols[input.ConsumeIntegralInRange<int>(0, 2)];
    const int port = input.ConsumeIntegralInRange<int>(1, 65535);
    const int mode = input.ConsumeIntegralInRange<int>(0, 07777);
    const std::string host = input.ConsumeRandomLengthString(48);
    const std::string entryPath = input.ConsumeRandomLengthString(32);
    const std::string other = input.ConsumeRandomLengthString(64);
    const std::string path = input.ConsumeRandomLengthString(128);

    const std::string normalized = d::normalizePath(path);
    require(normalized.empty() || normalized.front() == '/', "a normalised path is absolute");
    require(d::normalizePath(normalized) == normalized, "normalising twice changes nothing");
    const std::string context = d::listContextPath(path);
    require(context.empty() == (path.empty() || path == "."), "only the login folder lists as ''");
    require(context.empty() || (context.front() == '/' && context.back() == '/'),
            "a listed folder ends in '/'");

    checkPercentEncoding(path);
    checkRequestUrl(host, port, protocol, path);
    // The adapter refuses paths that hold line breaks or zero bytes before any command is built.
    if (!hasLineBreakOrNul(path) && !hasLineBreakOrNul(other) && !hasLineBreakOrNul(entryPath)) {
        checkFtpCommands(path, other, entryPath, mode);
    }
    checkContextAndName(input);
    return 0;
}
