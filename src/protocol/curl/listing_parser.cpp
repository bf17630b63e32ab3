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

// The name of a line with blanks. Long-format and DOS names are everything after their fixed columns,
// so inner blanks survive; a symbolic link is named by the part before " -> ".
std::string longFormatName(const std::string& line, const std::vector<Token>& positions,
                           const std::vector<std::string>& tokens) {
    if (isUnixLongLine(tokens)) {
        std::string name = trim(std::string_view(line).substr(positions[8].begin));
        if (tokens[0][0] == 'l') {
            const std::size_t arrow = name.find(" -> ");
            if (arrow != std::string::npos) {
                name = trim(std::string_view(name).substr(0, arrow));
            }
        }
        return name;
    }
    if (isDosLine(tokens)) {
        return trim(std::string_view(line).substr(positions[3].begin));
    }
    return tokens.empty() ? std::string() : tokens.back();
}

bool parseLongFormatLine(const std::string& line, std::string& name, bool& isDirectory, std::uint64_t& size) {
    const std::vector<Token> positions = tokenPositions(line);
    const std::vector<std::string> tokens = tokenTexts(line, positions);
    isDirectory = (line[0] == 'd' && tokens.size() >= 9) || line.find("<DIR>") != std::string::npos;
    size = tokens.size() >= 5 ? parseSize(tokens[4]) : 0;
    if (isDosLine(tokens) && tokens[2] != "<DIR>") {
        size = parseSize(tokens[2]);
    }
    name = longFormatName(line, positions, tokens);
    return true;
}

void fillColumns(const std::string& line, RemoteEntry& entry) {
    if (line.find(' ') == std::string::npos) {
        return;
    }
    const std::vector<std::string> tokens = tokenTexts(line, tokenPositions(line));
    if (tokens.empty()) {
        return;
    }
    const char type = tokens[0][0];
    if (type == '-' || type == 'd' || type == 'l') {
        entry.permissions = tokens[0];
        if (tokens.size() >= 8) {
            entry.modified = joinTokens(tokens, 5, 8);
        }
    }
}

// A line that the first pass read column by column: the second pass must not turn it into a name.
bool isStructuredLine(const std::string& line) {
    const std::vector<std::string> tokens = tokenTexts(line, tokenPositions(line));
    return isUnixLongLine(tokens) || isDosLine(tokens);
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
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        lines.push_back(trim(body.substr(start, end - start)));
        start = end + 1;
    }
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

bool parseMlsdLine(const std::string& line, std::string& name, bool& isDirectory, std::uint64_t& size) {
    if (line.find("type=") == std::string::npos || line.find("size=") == std::string::npos) {
        return false;
    }
    const std::size_t lastSemicolon = line.rfind(';');
    if (lastSemicolon == std::string::npos || lastSemicolon + 1 == line.size()) {
        return false;
    }
    std::string parsedName = trim(std::string_view(line).substr(lastSemicolon + 1));
    if (parsedName.empty()) {
        return false;
    }
    name = std::move(parsedName);
    isDirectory = line.find("type=dir;") != std::string::npos;
    const std::size_t sizeStart = line.find("size=") + 5;
    std::size_t sizeEnd = line.find(';', sizeStart);
    if (sizeEnd == std::string::npos) {
        sizeEnd = line.size();
    }
    size = parseSize(std::string_view(line).substr(sizeStart, sizeEnd - sizeStart));
    return true;
}

bool looksLikeDirectoryListingLine(const std::string& line) {
    return line.find(' ') != std::string::npos;
}

bool parseFallbackLine(const std::string& line, std::string& name, bool& isDirectory, std::uint64_t& size) {
    if (line.empty() || line == "." || line == ".." || startsWith(line, "total")) {
        return false;
    }
    name = line;
    isDirectory = false;
    size = 0;
    return true;
}

std::vector<RemoteEntry> parseListing(std::string_view body) {
    std::vector<RemoteEntry> entries;
    for (const std::string& line : splitLines(body)) {
        if (line.empty() || line == ".." || line == ".") {
            continue;
        }
        RemoteEntry entry;
        if (parseMlsdLine(line, entry.name, entry.isDirectory, entry.size)) {
            // fact line
        } else if (looksLikeDirectoryListingLine(line)) {
            if (startsWith(line, "total")) {
                continue;
            }
            (void)parseLongFormatLine(line, entry.name, entry.isDirectory, entry.size);
        } else if (!parseFallbackLine(line, entry.name, entry.isDirectory, entry.size)) {
            continue;
        }
        if (isSkippedName(entry.name)) {
            continue;
        }
        fillColumns(line, entry);
        entries.push_back(std::move(entry));
    }
    if (!entries.empty()) {
        return entries;
    }

    for (const std::string& line : splitLines(body)) {
        if (line.empty()) {
            continue;
        }
        RemoteEntry entry;
        if (!parseMlsdLine(line, entry.name, entry.isDirectory, entry.size) &&
            (isStructuredLine(line) || !parseFallbackLine(line, entry.name, entry.isDirectory, entry.size))) {
            continue;
        }
        if (isSkippedName(entry.name)) {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace zorviftp::protocol::curl::detail
