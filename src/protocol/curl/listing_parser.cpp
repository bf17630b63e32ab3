// The listing parser: a first pass that understands every line form, and a second pass over bare
// lines for listings the first pass found nothing in.
#include "protocol/curl/listing_parser.h"

#include <cctype>
#include <limits>

namespace zorviftp::protocol::curl::detail {
namespace {

struct Token {
    std::size_t begin;
    std::size_t end;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::vector<Token> tokenPositions(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) {
            ++i;
        }
        if (i == line.size()) {
            break;
        }
        const std::size_t begin = i;
        while (i < line.size() && !isSpace(line[i])) {
            ++i;
        }
        tokens.push_back({begin, i});
    }
    return tokens;
}

std::vector<std::string> tokenTexts(std::string_view line, const std::vector<Token>& positions) {
    std::vector<std::string> tokens;
    tokens.reserve(positions.size());
    for (const Token& t : positions) {
        tokens.emplace_back(line.substr(t.begin, t.end - t.begin));
    }
    return tokens;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool isSkippedName(const std::string& name) {
    return name.empty() || name == "*" || name == "." || name == "..";
}

// "drwxr-xr-x", "-rw-r--r--@", "lrwxrwxrwx." ...: a file type letter and nine permission letters.
bool looksLikeModeToken(std::string_view token) {
    if (token.size() < 10 || std::string_view("-dlbcps").find(token[0]) == std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 1; i < 10; ++i) {
        if (std::string_view("rwxsStTlL-").find(token[i]) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// "12-18-25", "12-18-2025", "2025-12-18" (Windows servers).
bool looksLikeDosDate(std::string_view token) {
    if (token.size() < 8 || token.size() > 10 || !isDigit(token.front())) {
        return false;
    }
    int separators = 0;
    for (const char c : token) {
        if (c == '-' || c == '/') {
            ++separators;
        } else if (!isDigit(c)) {
            return false;
        }
    }
    return separators == 2;
}

// "01:06PM", "13:06".
bool looksLikeDosTime(std::string_view token) {
    const std::size_t colon = token.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isDigit(token.front())) {
        return false;
    }
    std::string_view rest = token.substr(colon + 1);
    if (rest.size() >= 2 && (rest.substr(rest.size() - 2) == "AM" || rest.substr(rest.size() - 2) == "PM")) {
        rest.remove_suffix(2);
    }
    if (rest.empty()) {
        return false;
    }
    for (const char c : rest) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

// A Unix long-format line: mode, links, owner, group, size, three date columns, then the name.
bool isUnixLongLine(const std::vector<std::string>& tokens) {
    return tokens.size() >= 9 && looksLikeModeToken(tokens[0]);
}

// A Windows/DOS line: date, time, "<DIR>" or a size, then the name.
bool isDosLine(const std::vector<std::string>& tokens) {
    return tokens.size() >= 4 && looksLikeDosDate(tokens[0]) && looksLikeDosTime(tokens[1]);
}

// A line without a single visible character (blanks, tabs, stray carriage returns...).
bool isBlankLine(std::string_view line) {
    for (const char c : line) {
        if (!isSpace(c)) {
            return false;
        }
    }
    return true;
}

// "total 12": the summary line of a long listing, not a file named "total..." of a bare listing.
bool isSummaryLine(std::string_view line, const std::vector<std::string>& tokens) {
    return startsWith(line, "total") && tokens.size() == 2 && tokens[0] == "total" && isDigit(tokens[1][0]);
}

// The line without its line end: the line feed is already cut, a carriage return before it goes too.
std::string_view withoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

// Calls visit with every line of the body in order, without copying the body; stops when visit
// returns false.
template <typename Visit> void forEachLine(std::string_view body, Visit visit) {
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        if (!visit(withoutLineEnd(body.substr(start, end - start)))) {
            return;
        }
        start = end + 1;
    }
}

// The name of a Windows/DOS line. After a size the name follows one blank. "<DIR>" stands left-aligned
// in the same column as the sizes, so its padding runs up to where that column ends: blanks past it
// belong to the name.
std::string dosName(std::string_view line, const std::vector<Token>& positions) {
    constexpr std::size_t sizeColumnWidth = 21; // from the end of the time to the end of the sizes
    if (line.substr(positions[2].begin, positions[2].end - positions[2].begin) != "<DIR>") {
        return std::string(line.substr(positions[2].end + 1));
    }
    std::size_t start = positions[2].end + 1;
    const std::size_t columnEnd = positions[1].end + sizeColumnWidth + 1;
    while (start < columnEnd && start < positions[3].begin) {
        ++start;
    }
    return std::string(line.substr(start));
}

// The name of a line with blanks. Long-format names are everything after the blank that follows the
// time (or year) column, so inner, leading and trailing blanks survive; a symbolic link is named by
// the part before " -> ".
std::string longFormatName(std::string_view line, const std::vector<Token>& positions,
                           const std::vector<std::string>& tokens) {
    if (isUnixLongLine(tokens)) {
        std::string name(line.substr(positions[7].end + 1));
        if (tokens[0][0] == 'l') {
            const std::size_t arrow = name.find(" -> ");
            if (arrow != std::string::npos) {
                name.resize(arrow);
            }
        }
        return name;
    }
    if (isDosLine(tokens)) {
        return dosName(line, positions);
    }
    return tokens.empty() ? std::string() : tokens.back();
}

void parseLongFormatLine(std::string_view line, const std::vector<Token>& positions,
                         const std::vector<std::string>& tokens, RemoteEntry& entry) {
    entry.isDirectory = (line[0] == 'd' && tokens.size() >= 9) || line.find("<DIR>") != std::string::npos;
    entry.size = tokens.size() >= 5 ? parseSize(tokens[4]) : 0;
    if (isDosLine(tokens) && tokens[2] != "<DIR>") {
        entry.size = parseSize(tokens[2]);
    }
    entry.name = longFormatName(line, positions, tokens);
    const char type = tokens[0][0];
    if (type == '-' || type == 'd' || type == 'l') {
        entry.permissions = tokens[0];
        if (tokens.size() >= 8) {
            entry.modified = joinTokens(tokens, 5, 8);
        }
    }
}

// A line that the first pass read column by column: the second pass must not turn it into a name.
bool isStructuredLine(std::string_view line) {
    const std::vector<std::string> tokens = tokenTexts(line, tokenPositions(line));
    return isUnixLongLine(tokens) || isDosLine(tokens);
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = lowerAscii(c);
    }
    return out;
}

// "rwxr-xr-x" for 0755, with the set-ID and sticky bits as "s"/"S" and "t"/"T"; nullopt for a value
// that is not one to four octal digits (leading zeros aside).
std::optional<std::string> permissionLetters(std::string_view octal) {
    while (octal.size() > 4 && octal.front() == '0') {
        octal.remove_prefix(1);
    }
    if (octal.empty() || octal.size() > 4) {
        return std::nullopt;
    }
    unsigned mode = 0;
    for (const char c : octal) {
        if (c < '0' || c > '7') {
            return std::nullopt;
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

// "20261218130629" or "20261218130629.123" (UTC) as "2026-12-18 13:06"; "" when it is no such stamp.
std::string modifiedText(std::string_view stamp) {
    if (stamp.size() < 12) {
        return "";
    }
    for (std::size_t i = 0; i < 12; ++i) {
        if (!isDigit(stamp[i])) {
            return "";
        }
    }
    std::string out;
    out.append(stamp.substr(0, 4)).append("-").append(stamp.substr(4, 2)).append("-");
    out.append(stamp.substr(6, 2)).append(" ").append(stamp.substr(8, 2)).append(":");
    out.append(stamp.substr(10, 2));
    return out;
}

bool isLinkType(std::string_view type) {
    return startsWith(type, "os.unix=slink") || startsWith(type, "os.unix=symlink");
}

// One pass over the lines; nullopt once more than maxEntries entries were found.
std::optional<std::vector<RemoteEntry>> firstPass(std::string_view body, std::size_t maxEntries) {
    std::vector<RemoteEntry> entries;
    bool tooMany = false;
    forEachLine(body, [&](std::string_view line) {
        if (isBlankLine(line) || line == ".." || line == ".") {
            return true;
        }
        RemoteEntry entry;
        if (std::optional<FactLine> facts = parseFactLine(line)) {
            if (!facts->listed) {
                return true;
            }
            entry = std::move(facts->entry);
        } else if (line.find(' ') != std::string_view::npos) {
            const std::vector<Token> positions = tokenPositions(line);
            const std::vector<std::string> tokens = tokenTexts(line, positions);
            if (isSummaryLine(line, tokens)) {
                return true;
            }
            parseLongFormatLine(line, positions, tokens, entry);
        } else if (!parseFallbackLine(std::string(line), entry.name, entry.isDirectory, entry.size)) {
            return true;
        }
        if (isSkippedName(entry.name)) {
            return true;
        }
        if (entries.size() == maxEntries) {
            tooMany = true;
            return false;
        }
        entries.push_back(std::move(entry));
        return true;
    });
    if (tooMany) {
        return std::nullopt;
    }
    return entries;
}

// Bare lines of a listing the first pass found nothing in.
std::optional<std::vector<RemoteEntry>> secondPass(std::string_view body, std::size_t maxEntries) {
    std::vector<RemoteEntry> entries;
    bool tooMany = false;
    forEachLine(body, [&](std::string_view line) {
        if (isBlankLine(line)) {
            return true;
        }
        RemoteEntry entry;
        if (std::optional<FactLine> facts = parseFactLine(line)) {
            if (!facts->listed) {
                return true;
            }
            entry.name = std::move(facts->entry.name);
            entry.isDirectory = facts->entry.isDirectory;
            entry.size = facts->entry.size;
        } else if (isStructuredLine(line) ||
                   !parseFallbackLine(std::string(line), entry.name, entry.isDirectory, entry.size)) {
            return true;
        }
        if (isSkippedName(entry.name)) {
            return true;
        }
        if (entries.size() == maxEntries) {
            tooMany = true;
            return false;
        }
        entries.push_back(std::move(entry));
        return true;
    });
    if (tooMany) {
        return std::nullopt;
    }
    return entries;
}

} // namespace

std::string trim(std::string_view text) {
    const auto strip = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && strip(text[begin])) {
        ++begin;
    }
    while (end > begin && strip(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> splitLines(std::string_view body) {
    std::vector<std::string> lines;
    forEachLine(body, [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    return lines;
}

std::string joinTokens(const std::vector<std::string>& tokens, std::size_t first, std::size_t end) {
    if (end > tokens.size()) {
        end = tokens.size();
    }
    std::string out;
    for (std::size_t i = first; i < end; ++i) {
        if (i > first) {
            out += ' ';
        }
        out += tokens[i];
    }
    return out;
}

std::uint64_t parseSize(std::string_view token) {
    if (!token.empty() && token.front() == '+') {
        token.remove_prefix(1);
    }
    std::uint64_t value = 0;
    std::size_t i = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (; i < token.size() && isDigit(token[i]); ++i) {
        const auto digit = static_cast<std::uint64_t>(token[i] - '0');
        if (value > (max - digit) / 10) {
            return 0;
        }
        value = value * 10 + digit;
    }
    return i == 0 ? 0 : value;
}

std::optional<FactLine> parseFactLine(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0 || line[blank - 1] != ';' || blank + 1 == line.size()) {
        return std::nullopt;
    }
    FactLine out;
    out.entry.name = std::string(line.substr(blank + 1));
    std::optional<std::string> type;
    std::string_view mode;
    std::string_view facts = line.substr(0, blank);
    while (!facts.empty()) {
        const std::size_t end = facts.find(';');
        const std::string_view fact = facts.substr(0, end);
        facts.remove_prefix(end + 1);
        const std::size_t equals = fact.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            return std::nullopt;
        }
        const std::string key = lowerAscii(fact.substr(0, equals));
        const std::string_view value = fact.substr(equals + 1);
        if (key == "type") {
            type = lowerAscii(value);
        } else if (key == "size") {
            out.entry.size = parseSize(value);
        } else if (key == "modify") {
            out.entry.modified = modifiedText(value);
        } else if (key == "unix.mode") {
            mode = value;
        }
    }
    if (!type) {
        return std::nullopt;
    }
    if (*type == "cdir" || *type == "pdir") {
        out.listed = false;
        return out;
    }
    out.entry.isDirectory = *type == "dir";
    if (const std::optional<std::string> letters = permissionLetters(mode)) {
        const char kind = out.entry.isDirectory ? 'd' : (isLinkType(*type) ? 'l' : '-');
        out.entry.permissions = kind + *letters;
    }
    return out;
}

bool parseMlsdLine(const std::string& line, std::string& name, bool& isDirectory, std::uint64_t& size) {
    std::optional<FactLine> facts = parseFactLine(line);
    if (!facts) {
        return false;
    }
    name = std::move(facts->entry.name);
    isDirectory = facts->entry.isDirectory;
    size = facts->entry.size;
    return true;
}

bool looksLikeDirectoryListingLine(const std::string& line) {
    return line.find(' ') != std::string::npos;
}

bool parseFallbackLine(const std::string& line, std::string& name, bool& isDirectory, std::uint64_t& size) {
    if (line.empty() || line == "." || line == ".." ||
        isSummaryLine(line, tokenTexts(line, tokenPositions(line)))) {
        return false;
    }
    name = line;
    isDirectory = false;
    size = 0;
    return true;
}

std::optional<std::vector<RemoteEntry>> parseListingWithin(std::string_view body, std::size_t maxEntries) {
    std::optional<std::vector<RemoteEntry>> entries = firstPass(body, maxEntries);
    if (entries && entries->empty()) {
        return secondPass(body, maxEntries);
    }
    return entries;
}

std::vector<RemoteEntry> parseListing(std::string_view body) {
    return *parseListingWithin(body, std::numeric_limits<std::size_t>::max());
}

} // namespace zorviftp::protocol::curl::detail
