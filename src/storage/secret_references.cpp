// Keyring references of saved connections: making a fresh one, telling one from an older database's
// password, and the UTF-8 check.
#include "storage/secret_references.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <random>

namespace zorviftp::storage::detail {

namespace {

// Makes the text that stands in for a password kept in the keyring, and tells from its shape alone
// whether a stored value is such a text. Sixteen random bytes become a prefixed UUID, and the
// check accepts that form with digits of either case, so the prefix, length and dash positions
// must change together on both sides. The UTF-8 check stands apart and shares no state with them.
constexpr std::array<std::size_t, 4> kUuidDashes{8, 13, 18, 23};
constexpr std::size_t kUuidLength = 36;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 128 random bits. Uniqueness is what a reference needs, not secrecy: without a system random source a
// generator seeded once from the clock stands in.
std::array<std::uint8_t, 16> randomBytes() {
    std::array<std::uint32_t, 4> words{};
    try {
        std::random_device device;
        for (std::uint32_t& word : words) {
            word = device();
        }
    } catch (...) {
        // The generator lives as long as its thread and carries on where the last call stopped;
        // seeding it in each call could repeat a reference within one clock tick.
        static thread_local std::mt19937 fallback(
            static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (std::uint32_t& word : words) {
            word = fallback();
        }
    }
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The lowest byte of each word comes first: byte 6 is bits 16 to 23 of words[1].
        bytes[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    }
    return bytes;
}

} // namespace

std::string newSecretReference() {
    std::array<std::uint8_t, 16> bytes = randomBytes();
    // Byte 6 opens the third group, so 0xab becomes 0x4b. The fixed bit also keeps the UUID from
    // being all zero, which isSecretReference refuses.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(kSecretReferencePrefix);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0f];
    }
    return text;
}

bool isSecretReference(std::string_view secretRef) {
    // A text shorter than the prefix differs here, which keeps the substr below from starting past
    // the end and throwing.
    if (secretRef.substr(0, kSecretReferencePrefix.size()) != kSecretReferencePrefix) {
        return false;
    }
    const std::string_view uuid = secretRef.substr(kSecretReferencePrefix.size());
    if (uuid.size() != kUuidLength) {
        return false;
    }
    bool allZero = true;
    std::size_t dash = 0;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // After the fourth dash the index is 4, so its bound is tested before the array is read.
        if (dash < kUuidDashes.size() && i == kUuidDashes[dash]) {
            if (uuid[i] != '-') {
                return false;
            }
            ++dash;
            continue;
        }
        if (!isHexDigit(uuid[i])) {
            return false;
        }
        allZero = allZero && uuid[i] == '0';
    }
    return !allZero;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // 0xc0 and 0xc1 could only encode values below 0x80, so two-byte forms need no overlong
        // test further down.
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            value = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            value = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            value = lead & 0x07;
        } else {
            return false; // a continuation byte, or a lead byte that only overlong or too large forms use
        }
        if (bytes.size() - i < length) {
            return false;
        }
        for (std::size_t j = 1; j < length; ++j) {
            const auto next = static_cast<unsigned char>(bytes[i + j]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            value = (value << 6) | (next & 0x3f);
        }
        const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
        // Examples refused here: e0 80 80 gives 0, ed a0 80 gives 0xd800 and f4 90 80 80 gives
        // 0x110000.
        if (overlong || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace zorviftp::storage::detail
