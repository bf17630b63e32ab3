// Names as servers send them are bytes: UTF-8 on most servers, a single-byte code page on older ones.
// The bytes stay the name (later commands send them back unchanged); these give the text to show.
#pragma once

#include <string>
#include <string_view>

namespace zorviftp::protocol {

// True for well-formed UTF-8: no stray continuation bytes, cut sequences, overlong forms, surrogates
// or code points past U+10FFFF.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

// The name as UTF-8 text to show: the bytes themselves when they are UTF-8; otherwise each byte read as
// one Latin-1 character (every byte is one there), with 0x80-0x9F read as Windows-1252 prints them
// ("€", "‚", "™"...) instead of as invisible control characters.
[[nodiscard]] std::string displayNameOf(std::string_view raw);

} // namespace zorviftp::protocol
