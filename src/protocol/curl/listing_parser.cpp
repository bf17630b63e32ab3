// The listing parser: one pass over the lines, each handed to the reader of its form. A VMS name on a
// line of its own waits for the next line, which holds the rest of its columns.
#include "protocol/curl/listing_parser.h"

#include "logging/logger.h"
#include "protocol/curl/listing_forms.h"

#include <algorithm>
#include <limits>

namespace zorviftp::protocol::curl::detail {
namespace {

bool isSkippedName(std::string_view name) {
    return name.empty() || name == "*" || name == "." || name == "..";
}

bool isBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), isBlank);
}

// "total 12": the summary line of a long listing, not a file named "total..." of a bare listing.
bool isSummaryLine(const LineTokens& tokens) {
    return tokens.count == 2 && tokens[0] == "total" && isDigit(tokens[1][0]);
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

std::size_t lineCount(std::string_view body) {
    std::size_t lines = 1;
    for (std::size_t at = body.find('\n'); at != std::string_view::npos; at = body.find('\n', at + 1)) {
        ++lines;
    }
    return lines;
}

// Columns that only a listing line has: a mode column first, a date with a size before it, or a date
// and time first. A line without them is a bare name, whatever it holds.
bool hasListingColumns(const LineTokens& tokens) {
    if (looksLikeModeColumn(tokens)) {
        return true;
    }
    if (isDigit(tokens[0][0]) && matchDateColumns(tokens, 0, tokens.count, true).count >= 2) {
        return true;
    }
    for (std::size_t at = 1; at < tokens.count; ++at) {
        if (readSizeColumn(tokens[at - 1]) && matchDateColumns(tokens, at, tokens.count).count != 0) {
            return true;
        }
    }
    return false;
}

using Reader = LineVerdict (*)(const LineTokens&, ListingClock&, RemoteEntry&);

// Unix first: most servers send it. Then the forms whose first column is a date or a number, then
// the rest. Each reader rejects the others' lines by their shape.
constexpr Reader kReaders[] = {readUnixLine, readDosLine,   readVmsLine, readVxWorksLine, readOs2Line,
                               readOs9Line,  readAs400Line, readMvsLine, readNonStopLine};

// Unreadable lines go to the log, the first few each in full.
class UnreadableLines {
public:
    static constexpr std::size_t kShown = 5;
    static constexpr std::size_t kExcerpt = 160;

    void note(std::string_view line) {
        if (++count_ <= kShown) {
            std::string excerpt;
            for (const char c : line.substr(0, kExcerpt)) {
                excerpt += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
            }
            logging::Logger::global().warning("Listing: left out a line that could not be read: \"" +
                                              excerpt + (line.size() > kExcerpt ? "...\"" : "\""));
        }
    }
    ~UnreadableLines() {
        if (count_ > kShown) {
            logging::Logger::global().warning("Listing: left out " + std::to_string(count_ - kShown) +
                                              " more lines that could not be read");
        }
    }
    UnreadableLines() = default;
    UnreadableLines(const UnreadableLines&) = delete;
    UnreadableLines& operator=(const UnreadableLines&) = delete;

private:
    std::size_t count_{0};
};

class ListingReader {
public:
    ListingReader(std::size_t maxEntries, const ListingOptions& options)
        : maxEntries_(maxEntries), clock_(options) {}

    // False once the listing holds too many entries.
    bool readLine(std::string_view line) {
        if (isBlankLine(line) || line == "." || line == "..") {
            return true;
        }
        if (pendingName_) {
            // the rest of a VMS entry whose name stood alone on the line before, or else that name is
            // an entry of its own, in its place in the listing
            const std::string_view name = *pendingName_;
            pendingName_.reset();
            RemoteEntry entry;
            if (readVmsDetails(name, tokenize(line), clock_, entry)) {
                return add(std::move(entry));
            }
            if (!addVmsName(name)) {
                return false;
            }
        }
        if (line.find('=') != std::string_view::npos) {
            RemoteEntry& entry = entries_.emplace_back();
            bool listed = true;
            if (readFactLine(line, entry, listed)) {
                if (!listed) {
                    entries_.pop_back();
                    return true;
                }
                return keepLast();
            }
            entries_.pop_back();
        }
        if (line[0] == '+') {
            RemoteEntry entry;
            const LineVerdict verdict = readEplfLine(line, entry);
            if (verdict != LineVerdict::OtherForm) {
                return finish(verdict, line, std::move(entry));
            }
        }
        const LineTokens tokens = tokenize(line);
        if (isSummaryLine(tokens)) {
            return true;
        }
        if (tokens.count == 1 && isVmsFileName(tokens[0]) && tokens.beginOf(0) == 0) {
            pendingName_ = tokens[0];
            return true;
        }
        // The entry is built where it will stay, and taken back when the line gives none.
        RemoteEntry& entry = entries_.emplace_back();
        if (tokens.count > 1) {
            for (const Reader read : kReaders) {
                const LineVerdict verdict = read(tokens, clock_, entry);
                if (verdict == LineVerdict::Entry) {
                    return keepLast();
                }
                if (verdict != LineVerdict::OtherForm) {
                    entries_.pop_back();
                    if (verdict == LineVerdict::Unreadable) {
                        unreadable_.note(line);
                    }
                    return true;
                }
                entry = RemoteEntry{};
            }
            if (hasListingColumns(tokens)) {
                entries_.pop_back();
                unreadable_.note(line);
                return true;
            }
        }
        // a bare name, as NLST-like listings give them
        entry.name = std::string(line);
        return keepLast();
    }

    // The name still waiting for its columns when the listing ends.
    bool finishListing() {
        if (pendingName_) {
            const std::string_view name = *pendingName_;
            pendingName_.reset();
            return addVmsName(name);
        }
        return true;
    }

    std::vector<RemoteEntry>& entries() { return entries_; }
    void expect(std::size_t lines) { entries_.reserve(std::min(lines, maxEntries_)); }

private:
    bool finish(LineVerdict verdict, std::string_view line, RemoteEntry&& entry) {
        switch (verdict) {
        case LineVerdict::Entry:
            return add(std::move(entry));
        case LineVerdict::Unreadable:
            unreadable_.note(line);
            return true;
        case LineVerdict::NoEntry:
        case LineVerdict::OtherForm:
            break;
        }
        return true;
    }

    bool addVmsName(std::string_view name) {
        RemoteEntry entry;
        takeVmsName(name, entry);
        return add(std::move(entry));
    }

    bool add(RemoteEntry&& entry) {
        entries_.push_back(std::move(entry));
        return keepLast();
    }

    // Keeps the entry just added unless it names nothing to show; false when it is one too many.
    bool keepLast() {
        if (isSkippedName(entries_.back().name)) {
            entries_.pop_back();
            return true;
        }
        if (entries_.size() > maxEntries_) {
            entries_.pop_back();
            return false;
        }
        return true;
    }

    std::size_t maxEntries_;
    ListingClock clock_;
    std::vector<RemoteEntry> entries_;
    std::optional<std::string_view> pendingName_;
    UnreadableLines unreadable_;
};

} // namespace

void takeDateColumns(const LineTokens& tokens, std::size_t first, const DateColumns& date,
                     ListingClock& clock, RemoteEntry& entry) {
    // the columns with one blank between them, built on the stack and copied once
    char text[96];
    std::size_t length = 0;
    for (std::size_t i = first; i < first + date.count; ++i) {
        const std::string_view column = tokens[i];
        if (length + column.size() + 1 > sizeof text) {
            break;
        }
        if (i != first) {
            text[length++] = ' ';
        }
        column.copy(text + length, column.size());
        length += column.size();
    }
    entry.modified.assign(text, length);
    entry.modifiedTime = clock.secondsOf(date.time);
}

bool hasVisibleCharacter(std::string_view text) {
    return !isBlankLine(text);
}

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
    if (line.empty() || line == "." || line == ".." || isSummaryLine(tokenize(line))) {
        return false;
    }
    name = line;
    isDirectory = false;
    size = 0;
    return true;
}

std::optional<std::vector<RemoteEntry>> parseListingWithin(std::string_view body, std::size_t maxEntries,
                                                           const ListingOptions& options) {
    ListingReader reader(maxEntries, options);
    reader.expect(lineCount(body));
    bool within = true;
    forEachLine(body, [&](std::string_view line) {
        within = reader.readLine(line);
        return within;
    });
    if (!within || !reader.finishListing()) {
        return std::nullopt;
    }
    return std::move(reader.entries());
}

std::optional<std::vector<RemoteEntry>> parseListingWithin(std::string_view body, std::size_t maxEntries) {
    return parseListingWithin(body, maxEntries, currentListingOptions());
}

std::vector<RemoteEntry> parseListing(std::string_view body, const ListingOptions& options) {
    return *parseListingWithin(body, std::numeric_limits<std::size_t>::max(), options);
}

std::vector<RemoteEntry> parseListing(std::string_view body) {
    return parseListing(body, currentListingOptions());
}

} // namespace zorviftp::protocol::curl::detail
