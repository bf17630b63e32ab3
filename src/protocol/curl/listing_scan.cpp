// Columns and sizes of listing lines.
#include "protocol/curl/listing_scan.h"

namespace zorviftp::protocol::curl::detail {

// Cuts a listing line into columns and reads numbers from them. tokenize stores views into the
// caller's line, so that text must outlive the tokens. readSizeColumn reads up to 19 plain digits
// itself and hands other candidates to unusualSizeColumn, which tries digits, then grouped
// thousands, then a binary multiple. An empty result means the column is no size, while 0 can also
// stand for a negative or overflowing one.
bool allDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

bool sameLettersIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<std::uint64_t> digitsValue(std::string_view text, std::uint64_t limit) {
    // UINT64_MAX has 20 digits, so longer text is refused even when the excess is leading zeros.
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        // Characters below '0' wrap to large unsigned values, so the single comparison with 9
        // rejects those on either side of the digits.
        const auto digit = static_cast<unsigned char>(c - '0');
        if (digit > 9) {
            return std::nullopt;
        }
        // Twenty digits can still overflow: 18446744073709551616 passes the length check and fails
        // when its last 6 is added.
        if (__builtin_mul_overflow(value, 10U, &value) || __builtin_add_overflow(value, digit, &value)) {
            return std::nullopt;
        }
    }
    if (value > limit) {
        return std::nullopt;
    }
    return value;
}

namespace {

// isBlank as a table: the tokenizer asks it for every character of every line.
struct BlankTable {
    std::array<bool, 256> blank{};
    constexpr BlankTable() {
        for (int c = 0; c < 256; ++c) {
            blank[static_cast<std::size_t>(c)] = isBlank(static_cast<char>(c));
        }
    }
    // The cast keeps bytes from 0x80 up, such as those of UTF-8 names, from becoming negative
    // indexes where char is signed.
    [[nodiscard]] constexpr bool test(char c) const { return blank[static_cast<unsigned char>(c)]; }
};
constexpr BlankTable kBlanks;

} // namespace

LineTokens tokenize(std::string_view line) {
    LineTokens out;
    out.line = line;
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p != end) {
        while (p != end && kBlanks.test(*p)) {
            ++p;
        }
        if (p == end) {
            break;
        }
        const char* const begin = p;
        while (p != end && !kBlanks.test(*p)) {
            ++p;
        }
        // Tested only once a further column has been found, so a line with exactly kCapacity
        // columns leaves `more` false.
        if (out.count == LineTokens::kCapacity) {
            out.more = true;
            break;
        }
        out.token[out.count++] = std::string_view(begin, static_cast<std::size_t>(p - begin));
    }
    return out;
}

namespace {

// "1,234,567" or "1.234.567": digits in groups of three after the first group, one separator kind.
std::optional<std::uint64_t> groupedDigits(std::string_view text) {
    const std::size_t first = text.find_first_of(",.");
    // This also refuses text without a separator, because npos is greater than 3.
    if (first == 0 || first > 3) {
        return std::nullopt;
    }
    const char separator = text[first];
    std::uint64_t value = 0;
    std::size_t run = 0;
    bool overflow = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == separator) {
            // The first group may be shorter than three digits, since its length was checked
            // above; each later group must have exactly three.
            if (i != first && run != 3) {
                return std::nullopt;
            }
            run = 0;
            continue;
        }
        if (!isDigit(c)) {
            return std::nullopt;
        }
        ++run;
        // After an overflow the scan goes on, because a malformed group must still give nullopt
        // rather than 0.
        overflow = overflow || __builtin_mul_overflow(value, 10U, &value) ||
                   __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value);
    }
    if (run != 3) {
        return std::nullopt;
    }
    return overflow ? 0 : value;
}

// "12k", "1.5M", "3GB": a number with one decimal fraction at most and a binary multiple.
std::optional<std::uint64_t> suffixedSize(std::string_view text) {
    if (endsWith(text, "B") || endsWith(text, "b")) {
        text.remove_suffix(1);
    }
    if (text.size() < 2) {
        return std::nullopt;
    }
    int shift = 0;
    switch (lowerAscii(text.back())) {
    case 'k':
        shift = 10;
        break;
    case 'm':
        shift = 20;
        break;
    case 'g':
        shift = 30;
        break;
    case 't':
        shift = 40;
        break;
    default:
        return std::nullopt;
    }
    text.remove_suffix(1);
    const std::size_t point = text.find_first_of(".,");
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // The cap keeps the shift within 64 bits: 2^20 shifted by 40 is 2^60, which leaves room for
    // the fraction.
    const std::optional<std::uint64_t> wholeValue = digitsValue(whole, std::uint64_t{1} << 20);
    if (!wholeValue || (point != std::string_view::npos && (fraction.empty() || fraction.size() > 3))) {
        return std::nullopt;
    }
    std::uint64_t thousandths = 0;
    if (!fraction.empty()) {
        const std::optional<std::uint64_t> f = digitsValue(fraction);
        if (!f) {
            return std::nullopt;
        }
        thousandths = *f;
        // Pads the fraction to thousandths. For "1.5M", 5 becomes 500, and the result is 1048576 +
        // 524288 = 1572864.
        for (std::size_t i = fraction.size(); i < 3; ++i) {
            thousandths *= 10;
        }
    }
    return (*wholeValue << shift) + ((thousandths << shift) / 1000);
}

} // namespace

namespace {

// The columns that are more than plain digits: a sign, separators, a multiple.
[[gnu::noinline]] std::optional<std::uint64_t> unusualSizeColumn(std::string_view token) {
    bool negative = false;
    if (token.front() == '-' || token.front() == '+') {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    if (token.empty() || !isDigit(token.front())) {
        return std::nullopt;
    }
    std::size_t digits = 0;
    while (digits < token.size() && isDigit(token[digits])) {
        ++digits;
    }
    std::optional<std::uint64_t> read;
    if (digits == token.size()) {
        read = digitsValue(token).value_or(0);
    } else if (std::optional<std::uint64_t> grouped = groupedDigits(token)) {
        read = grouped;
    } else {
        read = suffixedSize(token);
    }
    // The sign counts only after the rest has been read as a size: "-5" gives 0, but "-abc" stays
    // nullopt.
    if (read && negative) {
        return 0;
    }
    return read;
}

} // namespace

std::optional<std::uint64_t> readSizeColumn(std::string_view token) {
    if (token.empty()) {
        return std::nullopt;
    }
    const char first = token.front();
    if (!isDigit(first) && first != '-' && first != '+') {
        return std::nullopt;
    }
    // Nineteen digits always fit in 64 bits, so this loop needs no overflow checks. A sign or
    // separator stops it early and leaves the token to unusualSizeColumn.
    if (token.size() <= 19) {
        std::uint64_t value = 0;
        std::size_t i = 0;
        for (; i < token.size(); ++i) {
            const auto digit = static_cast<unsigned char>(token[i] - '0');
            if (digit > 9) {
                break;
            }
            value = value * 10 + digit;
        }
        if (i == token.size()) {
            return value;
        }
    }
    return unusualSizeColumn(token);
}

} // namespace zorviftp::protocol::curl::detail
