// Conversions between the core's UTF-8 byte strings and the shell's Qt strings, shared by the workflow
// sources of the shell controller.
#pragma once

#include <QString>

#include <string>

namespace zorviftp::app::detail {

// A Qt string as UTF-8 bytes; a null string gives the empty text. Lone surrogates U+DC80-U+DCFF
// (which serverBytesToQt puts for bytes that are not UTF-8) become those bytes again.
[[nodiscard]] std::string nsToCpp(const QString& text);

// UTF-8 bytes as a Qt string; bytes that are not valid UTF-8 become replacement characters.
[[nodiscard]] QString fromCore(const std::string& text);

// UTF-8 bytes as a Qt string, or `fallback` when the bytes are not valid UTF-8 (the core passes on
// whatever a server or the file system produced).
[[nodiscard]] QString utf8ToQt(const std::string& bytes, const QString& fallback = QString());

// The whole number at the start of a text (blanks and one sign before it allowed, anything after its
// digits ignored), held at the bounds of int when it does not fit; 0 when there are no digits.
[[nodiscard]] int leadingInteger(const QString& text);

// Bytes from a server (a remote path) as a Qt string that nsToCpp turns back into exactly those bytes:
// UTF-8 as its characters, every byte outside a valid UTF-8 sequence as the lone surrogate U+DC00 +
// byte, which no text read from UTF-8 holds. Later commands thus name the server's item byte for byte.
[[nodiscard]] QString serverBytesToQt(const std::string& bytes);

} // namespace zorviftp::app::detail
