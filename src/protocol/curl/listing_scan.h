// The pieces every listing line form is read with: the columns of a line as views into it (no copies),
// character classes, and the size column in the ways servers write it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorviftp::protocol::curl::detail {

[[nodiscard]] constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
[[nodiscard]] constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
[[nodiscard]] constexpr bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] constexpr char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] bool allDigits(std::string_view text);
[[nodiscard]] bool sameLettersIgnoringCase(std::string_view a, std::string_view b);
[[nodiscard]] bool startsWith(std::string_view text, std::string_view prefix);
[[nodiscard]] bool endsWith(std::string_view text, std::string_view suffix);

// The value of a run of decimal digits; nullopt when the text is empty, holds anything else or
// overflows `limit`.
[[nodiscard]] std::optional<std::uint64_t> digitsValue(std::string_view text,
                                                       std::uint64_t limit = UINT64_MAX);

// The columns of one line: maximal runs of non-blank characters, as views into the line. Lines with
// more columns than kCapacity keep the first kCapacity (`more` is then true); names are always cut
// from the line itself, so a long name loses nothing.
struct LineTokens {
    static constexpr std::size_t kCapacity = 24;
    std::string_view line;
    std::array<std::string_view, kCapacity> token{};
    std::size_t count{0};
    bool more{false};

    [[nodiscard]] std::string_view operator[](std::size_t i) const { return token[i]; }
    [[nodiscard]] std::size_t beginOf(std::size_t i) const {
        return static_cast<std::size_t>(token[i].data() - line.data());
    }
    [[nodiscard]] std::size_t endOf(std::size_t i) const { return beginOf(i) + token[i].size(); }
    // All of the line from column i on, blanks inside and at the end included.
    [[nodiscard]] std::string_view from(std::size_t i) const { return line.substr(beginOf(i)); }
};
[[nodiscard]] LineTokens tokenize(std::string_view line);

// A size column: "1234", "1,234,567" or "1.234.567" (thousands grouped by three), "12k", "1.5M",
// "3G" or "2T" (binary multiples, an optional "B" after the letter). A leading "-" or a value past
// 64 bits still marks a size column but reads as 0. nullopt for anything else.
[[nodiscard]] std::optional<std::uint64_t> readSizeColumn(std::string_view token);

} // namespace zorviftp::protocol::curl::detail
