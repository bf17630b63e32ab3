// Reading permission texts: white space is dropped first (decoding UTF-8, so pasted no-break spaces
// count as blanks), then the text must be one of the octal or symbolic forms.
#include "protocol/permission_mode.h"

#include <array>
#include <cstddef>
#include <optional>

namespace zorviftp::protocol {
namespace {

constexpr std::size_t kSymbolicLength = 9;

// The next code point of UTF-8 text, advancing `at`; nothing for a malformed, overlong or surrogate
// sequence.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    constexpr std::array<char32_t, 5> smallestOfLength{0, 0, 0x80, 0x800, 0x10000};
    if (value < smallestOfLength[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    at += length;
    return value;
}

// White space and line breaks: the Unicode space separators, tab, the line and paragraph breaks.
bool isWhiteSpace(char32_t c) {
    switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// The longest permission text: a file-type letter and nine characters.
constexpr std::size_t kLongestForm = kSymbolicLength + 1;

struct CompactText {
    std::array<char, kLongestForm> chars{};
    std::size_t size = 0;
    [[nodiscard]] std::string_view view() const { return {chars.data(), size}; }
};

// The text without any white space, when everything else in it is ASCII (no permission form holds any
// other character) and short enough to be one of the forms; nothing otherwise.
std::optional<CompactText> compactAscii(std::string_view text) {
    CompactText compact;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::optional<char32_t> c = nextCodePoint(text, at);
        if (!c) {
            return std::nullopt;
        }
        if (isWhiteSpace(*c)) {
            continue;
        }
        if (*c > 0x7F || compact.size == kLongestForm) {
            return std::nullopt;
        }
        compact.chars[compact.size++] = static_cast<char>(*c);
    }
    return compact;
}

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

bool isFileTypeLetter(char c) {
    switch (c) {
    case '-':
    case 'd':
    case 'l':
    case 's':
    case 'b':
    case 'c':
    case 'p':
        return true;
    default:
        return false;
    }
}

std::int32_t parseOctal(std::string_view digits) {
    if (digits.size() < 3 || digits.size() > 4) {
        return kInvalidPermissionMode;
    }
    std::int32_t mode = 0;
    for (const char digit : digits) {
        mode = mode * 8 + (digit - '0');
    }
    return mode;
}

// The nine characters rwxrwxrwx, position 0 to 8.
std::int32_t parseSymbolic(std::string_view nine) {
    static constexpr std::array<std::int32_t, kSymbolicLength> bitAt{0400, 0200, 0100, 040, 020,
                                                                     010,  04,   02,   01};
    std::int32_t mode = 0;
    for (std::size_t position = 0; position < kSymbolicLength; ++position) {
        const std::size_t column = position % 3; // 0 read, 1 write, 2 execute
        switch (nine[position]) {
        case '-':
            break;
        case 'r':
        case 'w':
        case 'x':
            if (nine[position] == "rwx"[column]) { // a letter counts only in its own column
                mode |= bitAt[position];
            }
            break;
        case 's':
        case 'S': {
            if (position != 2 && position != 5) {
                return kInvalidPermissionMode;
            }
            mode |= position == 2 ? 04000 : 02000;
            if (nine[position] == 's') {
                mode |= bitAt[position];
            }
            break;
        }
        case 't':
            if (position == 8) {
                mode |= 01000 | 01;
            }
            break;
        case 'T':
            if (position != 8) {
                return kInvalidPermissionMode;
            }
            mode |= 01000;
            break;
        default:
            return kInvalidPermissionMode;
        }
    }
    return mode;
}

} // namespace

std::int32_t parsePermissionMode(std::string_view text) noexcept {
    const std::optional<CompactText> compact = compactAscii(text);
    if (!compact || compact->size == 0) {
        return kInvalidPermissionMode;
    }
    const std::string_view t = compact->view();
    bool allOctal = true;
    for (const char c : t) {
        allOctal = allOctal && isOctalDigit(c);
    }
    if (allOctal) {
        return parseOctal(t);
    }
    const std::size_t offset = t.size() > kSymbolicLength && isFileTypeLetter(t.front()) ? 1 : 0;
    if (t.size() != offset + kSymbolicLength) {
        return kInvalidPermissionMode;
    }
    return parseSymbolic(t.substr(offset));
}

std::string permissionDisplayFromModeString(std::string_view text) {
    const std::int32_t mode = parsePermissionMode(text);
    if (mode == kInvalidPermissionMode) {
        return std::string(text);
    }
    std::string octal;
    std::uint32_t rest = static_cast<std::uint32_t>(mode);
    do {
        octal.insert(octal.begin(), static_cast<char>('0' + (rest & 7U)));
        rest >>= 3;
    } while (rest != 0);
    return octal;
}

} // namespace zorviftp::protocol
