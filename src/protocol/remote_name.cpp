// UTF-8 checks and the shown form of remote names.
#include "protocol/remote_name.h"

#include <cstdint>

namespace zorviftp::protocol {
namespace {

// Windows-1252 in 0x80-0x9F; 0 where it leaves a byte undefined (read as Latin-1 then).
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Writes one to three bytes, which covers codes up to 0xFFFF; the table entries and single bytes
// passed here stay below that. 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // The lowest code that needs this length. It exposes overlong forms: C0 AF decodes to
        // 0x2F, which is below 0x80 and so refused.
        std::uint32_t smallest = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
            smallest = 0x10000;
        } else {
            return false;
        }
        // Must come before the loop, which reads up to length - 1 bytes past the lead; a name
        // ending in a lone C3 stops here.
        if (bytes.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Four bytes can reach past Unicode's end: F4 90 80 80 gives 0x110000. Surrogates are no
        // characters of their own and are refused too.
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string displayNameOf(std::string_view raw) {
    // The choice is made for the whole name: one malformed byte makes every byte count as a
    // character, including those of well-formed sequences beside it.
    if (isValidUtf8(raw)) {
        return std::string(raw);
    }
    std::string out;
    out.reserve(raw.size() * 2);
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        // 0x80 maps to 0x20AC, while 0x81 has no entry and stays 0x81. From 0xA0 on the byte is
        // its own code, so E9 is written as C3 A9. A name that already holds C3 A9 looks the same,
        // so the raw bytes can't be recovered from the shown form.
        const char16_t windows = byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char16_t{0};
        appendUtf8(out, windows != 0 ? windows : byte);
    }
    return out;
}

} // namespace zorviftp::protocol
