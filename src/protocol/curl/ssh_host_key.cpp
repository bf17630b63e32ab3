// Fingerprints, key type names and known-hosts lines of SSH host keys.
#include "protocol/curl/ssh_host_key.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>

namespace zorviftp::protocol::curl::detail {
namespace {

// Converts binary key blobs to and from base64 and derives the fingerprint, key type and
// known-hosts line from them. One table serves both directions: the encoder indexes it with a
// six-bit value, the decoder searches it for a character's position. The fingerprint uses the
// encoder without padding, the known-hosts line with it. No function keeps state between calls.
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int decodeChar(char c) {
    const std::size_t at = alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

} // namespace

std::string base64Encode(std::string_view bytes, bool padded) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts keep a byte of 0x80 or more from being sign-extended into its neighbours'
        // bits. "Man" is 0x4D616E and gives "TWFu".
        const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One byte left over fills two characters, two bytes fill three, the missing bits being
        // zero: "M" gives "TQ" or "TQ==", "Ma" gives "TWE" or "TWE=".
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2) {
            out += alphabet[(v >> 6) & 63];
        }
        if (padded) {
            out.append(3 - rest, '=');
        }
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    // A single leftover character carries six bits, too few for a byte; two or three yield one or
    // two bytes.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = decodeChar(c);
        if (value < 0) {
            return std::nullopt;
        }
        // Only the low `bits` bits are still pending; older ones shift out at the top. For "TQ",
        // 19 and 16 make 1232 in 12 bits; 1232 >> 4 is 77, "M", and the last four bits are
        // dropped.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::string sha256Fingerprint(std::string_view keyBlob) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(keyBlob.data(), keyBlob.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    return "SHA256:" +
           base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), length), false);
}

std::string keyTypeName(std::string_view keyBlob) {
    if (keyBlob.size() < 4) {
        return {};
    }
    // The name follows its length, four bytes with the highest first: 00 00 00 0B stands before
    // "ssh-ed25519".
    const std::uint32_t length =
        (static_cast<unsigned char>(keyBlob[0]) << 24) | (static_cast<unsigned char>(keyBlob[1]) << 16) |
        (static_cast<unsigned char>(keyBlob[2]) << 8) | static_cast<unsigned char>(keyBlob[3]);
    // The size check matters because substr would silently return a shorter name from a truncated
    // blob.
    if (length == 0 || length > 64 || keyBlob.size() < 4 + static_cast<std::size_t>(length)) {
        return {};
    }
    const std::string_view name = keyBlob.substr(4, length);
    // Spaces and line feeds are refused, since the name becomes a field of a known-hosts line and
    // either would break that line apart.
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '@' || c == '.' || c == '_';
        if (!allowed) {
            return {};
        }
    }
    return std::string(name);
}

std::string bareHost(const std::string& host) {
    // "[]" has nothing inside and is returned as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

std::string knownHostsHostField(const std::string& host, int port) {
    // Brackets come off first so that they are never doubled: "[::1]" with port 2222 gives
    // "[::1]:2222".
    const std::string bare = bareHost(host);
    return port == 22 ? bare : "[" + bare + "]:" + std::to_string(port);
}

std::string knownHostsLine(const std::string& host, int port, std::string_view keyBlob) {
    // The type is read from the blob itself, so it cannot disagree with the key beside it.
    return knownHostsHostField(host, port) + " " + keyTypeName(keyBlob) + " " + base64Encode(keyBlob, true);
}

} // namespace zorviftp::protocol::curl::detail
