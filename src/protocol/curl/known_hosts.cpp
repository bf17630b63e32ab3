// Reading known-hosts files line by line, tolerant of lines it does not understand.
#include "protocol/curl/known_hosts.h"

#include "protocol/curl/ssh_host_key.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace zorviftp::protocol::curl::detail {
namespace {

// Judges a presented host key against known-hosts text. checkKnownHosts cuts the text into lines,
// parseLine turns each into an Entry or drops it, and namesHost tests the entry's host field
// against the lowercased name, either by pattern or by hash. Entries that pass are compared by
// marker, key type and key bytes, and the verdict is formed only after the last line unless a
// revoked key ends the search. Nothing is kept between calls.
enum class Marker { None, Revoked, CertAuthority };

// `hosts` is a view into the file text, so an Entry must not outlive that text; `type` and `blob`
// are its own copies.
struct Entry {
    Marker marker = Marker::None;
    std::string_view hosts; // the comma-separated patterns, or one hashed name
    std::string type;       // as named inside the key blob
    std::string blob;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Takes the next field off the front of `rest`, so successive calls walk along the line. An empty
// result means that nothing but blanks was left.
std::string_view nextField(std::string_view& rest) {
    while (!rest.empty() && isBlank(rest.front())) {
        rest.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) {
        ++end;
    }
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// Nothing for comments, blank lines and anything that is not a well-formed entry.
std::optional<Entry> parseLine(std::string_view line) {
    // Lines are split at '\n' only, so a CRLF file leaves a '\r' that would otherwise stick to the
    // last field, which is the key when no comment follows it.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    Entry entry;
    std::string_view field = nextField(line);
    if (field.empty() || field.front() == '#') {
        return std::nullopt;
    }
    if (field.front() == '@') {
        if (field == "@revoked") {
            entry.marker = Marker::Revoked;
        } else if (field == "@cert-authority") {
            entry.marker = Marker::CertAuthority;
        } else {
            // The meaning of an unknown marker is not known, so the line is dropped rather than
            // read as an ordinary entry.
            return std::nullopt;
        }
        field = nextField(line);
    }
    entry.hosts = field;
    const std::string_view type = nextField(line);
    // Whatever follows the key on the line is a comment and is never read.
    std::optional<std::string> blob = base64Decode(nextField(line));
    if (entry.hosts.empty() || !blob || blob->empty()) {
        return std::nullopt;
    }
    entry.type = keyTypeName(*blob);
    // The type written on the line must agree with the one inside the key, so later comparisons
    // can rely on entry.type.
    if (entry.type.empty() || entry.type != type) {
        return std::nullopt;
    }
    entry.blob = std::move(*blob);
    return entry;
}

// OpenSSH's patterns: "*" any run of characters, "?" any one character.
bool matchesPattern(std::string_view text, std::string_view pattern) {
    // Matches greedily and returns only to the latest "*". For "ftp.a.com" and "*.com", the "." at
    // index 3 matches but "a" does not match "c", so the star grows until the "." at index 5 fits
    // and the rest matches.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t textAtStar = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            textAtStar = t;
        } else if (starAt != std::string_view::npos) {
            // Lets the star take one more character and retries the pattern just after it.
            p = starAt + 1;
            t = ++textAtStar;
        } else {
            return false;
        }
    }
    // Stars left over at the end match an empty run, so "host*" matches "host".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// "|1|salt|hash": the base64 HMAC-SHA1 of the name, keyed with the salt.
bool matchesHashedName(std::string_view hashed, const std::string& name) {
    // The caller has already checked for "|1|", so three characters are there to remove.
    hashed.remove_prefix(3);
    const std::size_t bar = hashed.find('|');
    if (bar == std::string_view::npos) {
        return false;
    }
    const std::optional<std::string> salt = base64Decode(hashed.substr(0, bar));
    const std::optional<std::string> hash = base64Decode(hashed.substr(bar + 1));
    if (!salt || !hash) {
        return false;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha1(), salt->data(), static_cast<int>(salt->size()),
             reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest.data(),
             &length) == nullptr) {
        return false;
    }
    // The length test comes first because std::equal reads as many digest bytes as `hash` holds.
    // The cast matters where char is signed: byte 0xF0 would be -16 on one side and 240 on the
    // other.
    return hash->size() == length &&
           std::equal(hash->begin(), hash->end(), digest.begin(),
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

// A negated pattern that matches rules the line out, whatever else matches.
bool namesHost(std::string_view hosts, const std::string& name) {
    if (hosts.substr(0, 3) == "|1|") {
        return matchesHashedName(hosts, name);
    }
    bool matched = false;
    while (!hosts.empty()) {
        const std::size_t comma = hosts.find(',');
        std::string_view pattern = hosts.substr(0, comma);
        hosts = comma == std::string_view::npos ? std::string_view() : hosts.substr(comma + 1);
        const bool negated = !pattern.empty() && pattern.front() == '!';
        if (negated) {
            pattern.remove_prefix(1);
        }
        // Empty patterns, as left by a doubled comma or a lone "!", match nothing. `name` is
        // already in lower case, so only the pattern is converted.
        if (!pattern.empty() && matchesPattern(name, lowerAscii(pattern))) {
            if (negated) {
                return false;
            }
            // The loop must go on after a match: with "*.example.com,!old.example.com" the name
            // old.example.com matches first and is ruled out by the second pattern.
            matched = true;
        }
    }
    return matched;
}

} // namespace

KnownHostVerdict checkKnownHosts(std::string_view fileText, const std::string& host, int port,
                                 std::string_view keyBlob) {
    const std::string name = lowerAscii(knownHostsHostField(host, port));
    // Should this be empty, no entry can equal it, since parseLine drops entries without a type,
    // and the verdict is Unknown.
    const std::string type = keyTypeName(keyBlob);
    bool matched = false;
    bool otherKeyOfType = false;
    while (!fileText.empty()) {
        const std::size_t end = fileText.find('\n');
        const std::string_view line = fileText.substr(0, end);
        fileText = end == std::string_view::npos ? std::string_view() : fileText.substr(end + 1);
        const std::optional<Entry> entry = parseLine(line);
        if (!entry || entry->marker == Marker::CertAuthority || !namesHost(entry->hosts, name)) {
            continue;
        }
        if (entry->marker == Marker::Revoked) {
            if (entry->blob == keyBlob) {
                // Returns at once, overriding a match found on an earlier line.
                return KnownHostVerdict::Revoked;
            }
            // A revoked entry for a different key says nothing about this one and must not count
            // towards a mismatch.
            continue;
        }
        if (entry->type != type) {
            continue; // OpenSSH asks about a key of a type the file does not hold for the host
        }
        if (entry->blob == keyBlob) {
            // The search continues because a later line may still revoke this key.
            matched = true;
        } else {
            otherKeyOfType = true;
        }
    }
    // A match outweighs other keys of the same type, so a host may have both an old and a new key
    // listed.
    if (matched) {
        return KnownHostVerdict::Match;
    }
    return otherKeyOfType ? KnownHostVerdict::Mismatch : KnownHostVerdict::Unknown;
}

KnownHostVerdict checkKnownHostsFile(const std::string& path, const std::string& host, int port,
                                     std::string_view keyBlob) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return KnownHostVerdict::Unknown;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return checkKnownHosts(text, host, port, keyBlob);
}

} // namespace zorviftp::protocol::curl::detail
