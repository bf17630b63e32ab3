// Unix long-format lines and the forms built like them: a mode column, then columns whose number varies
// from server to server (links, owner, group, a domain, none at all), the size, the date and the name.
// The date is found by its shape, and the size is the column just before it.
#include "protocol/curl/listing_forms.h"

#include <array>

namespace zorviftp::protocol::curl::detail {
namespace {

// Which characters may stand in each of the ten places of a mode column.
struct ModeTable {
    std::array<std::array<bool, 256>, 10> allowed{};
    constexpr ModeTable() {
        for (const char c : std::string_view("-dlbcpsD")) {
            allowed[0][static_cast<unsigned char>(c)] = true;
        }
        for (std::size_t place = 1; place < 10; ++place) {
            for (const char c : std::string_view("rwxsStTlL-")) {
                allowed[place][static_cast<unsigned char>(c)] = true;
            }
        }
    }
};
constexpr ModeTable kModeTable;

bool isUnixModeLetters(std::string_view token) {
    if (token.size() < 10 || token.size() > 11) {
        return false;
    }
    for (std::size_t i = 0; i < 10; ++i) {
        if (!kModeTable.allowed[i][static_cast<unsigned char>(token[i])]) {
            return false;
        }
    }
    // ACL, extended-attribute and security-context marks may follow the nine letters
    return token.size() == 10 || std::string_view("+.@*").find(token[10]) != std::string_view::npos;
}

// "-C--E-----FTP", "-ASR------": a type mark and letter flags in the place of the mode.
bool isLetterFlagColumn(std::string_view token) {
    if (token.size() < 10 || (token[0] != '-' && token[0] != 'd' && token[0] != 'l')) {
        return false;
    }
    for (std::size_t i = 1; i < token.size(); ++i) {
        if (token[i] != '-' && !isAsciiLetter(token[i])) {
            return false;
        }
    }
    return true;
}

// "d [RWCEAFMS]", "- [R----F--]": NetWare's type mark and rights.
bool isNetWareMode(const LineTokens& tokens) {
    return tokens.count >= 2 && tokens[0].size() == 1 && (tokens[0][0] == 'd' || tokens[0][0] == '-') &&
           tokens[1].size() >= 2 && tokens[1].front() == '[' && tokens[1].back() == ']';
}

bool isOctalMode(std::string_view token) {
    if (token.size() < 3 || token.size() > 7) {
        return false;
    }
    for (const char c : token) {
        if (c < '0' || c > '7') {
            return false;
        }
    }
    return true;
}

std::uint64_t octalValue(std::string_view token) {
    std::uint64_t value = 0;
    for (const char c : token) {
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// "ftpgroup12345": a long group name run into the size, as some servers print it.
std::optional<std::uint64_t> sizeAtEnd(std::string_view token) {
    std::size_t digits = 0;
    while (digits < token.size() && isDigit(token[token.size() - 1 - digits])) {
        ++digits;
    }
    if (digits == 0 || digits == token.size()) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> value = digitsValue(token.substr(token.size() - digits));
    return value ? value : std::optional<std::uint64_t>(0);
}

struct SizeAndDate {
    std::size_t dateAt{0};
    std::uint64_t size{0};
    DateColumns date;
};

// The first place, from column `from` on, where a size column is followed by date columns that leave
// room for a name.
std::optional<SizeAndDate> findSizeAndDate(const LineTokens& tokens, std::size_t from, bool joinedSize) {
    for (std::size_t at = from + 1; at + 1 < tokens.count; ++at) {
        const std::optional<std::uint64_t> size =
            joinedSize ? sizeAtEnd(tokens[at - 1]) : readSizeColumn(tokens[at - 1]);
        if (!size) {
            continue;
        }
        const DateColumns date = matchDateColumns(tokens, at, tokens.count - 1);
        if (date.count != 0) {
            return SizeAndDate{at, *size, date};
        }
    }
    return std::nullopt;
}

} // namespace

bool looksLikeModeColumn(const LineTokens& tokens) {
    return tokens.count != 0 &&
           (isUnixModeLetters(tokens[0]) || isLetterFlagColumn(tokens[0]) || isNetWareMode(tokens));
}

std::string permissionLettersOf(std::string_view octal) {
    while (octal.size() > 4 && octal.front() == '0') {
        octal.remove_prefix(1);
    }
    if (octal.empty() || octal.size() > 4) {
        return {};
    }
    unsigned mode = 0;
    for (const char c : octal) {
        if (c < '0' || c > '7') {
            return {};
        }
        mode = mode * 8 + static_cast<unsigned>(c - '0');
    }
    std::string letters = "---------";
    const char* rwx = "rwx";
    for (int bit = 0; bit < 9; ++bit) {
        if ((mode & (0400U >> bit)) != 0) {
            letters[static_cast<std::size_t>(bit)] = rwx[bit % 3];
        }
    }
    const auto special = [&](unsigned flag, std::size_t place, char withExecute, char without) {
        if ((mode & flag) != 0) {
            letters[place] = letters[place] == 'x' ? withExecute : without;
        }
    };
    special(04000U, 2, 's', 'S');
    special(02000U, 5, 's', 'S');
    special(01000U, 8, 't', 'T');
    return letters;
}

LineVerdict readUnixLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry) {
    const std::string_view mode = tokens[0];
    const bool letters = isUnixModeLetters(mode);
    const bool netWare = !letters && isNetWareMode(tokens);
    const bool octal = !letters && !netWare && isOctalMode(mode);
    if (!letters && !netWare && !octal && !isLetterFlagColumn(mode)) {
        return LineVerdict::OtherForm;
    }
    const std::size_t firstOther = netWare ? 2 : 1;
    std::optional<SizeAndDate> found = findSizeAndDate(tokens, firstOther, false);
    if (!found && !octal) {
        found = findSizeAndDate(tokens, firstOther + 1, true);
    }
    if (!found) {
        // a number first may well be the size column of another form
        return octal ? LineVerdict::OtherForm : LineVerdict::Unreadable;
    }
    const std::size_t lastDate = found->dateAt + found->date.count - 1;
    // ls puts one blank between the date and the name: any further blanks belong to the name
    std::string_view name = tokens.line.substr(tokens.endOf(lastDate) + 1);
    char type = mode[0];
    if (octal) {
        const std::uint64_t value = octalValue(mode);
        const std::uint64_t kind = (value >> 12) & 017;
        type = kind == 004 ? 'd' : (kind == 012 ? 'l' : '-');
        entry.permissions = type + permissionLettersOf(mode.size() > 4 ? mode.substr(mode.size() - 4) : mode);
    } else if (letters) {
        entry.permissions = std::string(mode);
    }
    if (type == 'l') {
        const std::size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos) {
            entry.linkTarget = std::string(name.substr(arrow + 4));
            name = name.substr(0, arrow);
        }
        entry.isLink = true;
    }
    if (!hasVisibleCharacter(name)) {
        return LineVerdict::Unreadable;
    }
    entry.name = std::string(name);
    entry.isDirectory = type == 'd';
    entry.size = found->size;
    takeDateColumns(tokens, found->dateAt, found->date, clock, entry);
    return LineVerdict::Entry;
}

} // namespace zorviftp::protocol::curl::detail
