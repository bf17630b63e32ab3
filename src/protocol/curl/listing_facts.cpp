// Lines that carry named facts rather than columns: machine listing lines (MLSD,
// "modify=20261218130629;size=42;type=file; name") and EPLF ("+i8388621.48594,m825718503,r,s280,\tname").
#include "protocol/curl/listing_forms.h"
#include "protocol/curl/listing_parser.h"

namespace zorviftp::protocol::curl::detail {
namespace {

std::string lowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = lowerAscii(c);
    }
    return out;
}

// "2026-12-18 13:06" of a time in seconds since the epoch (UTC).
std::string utcText(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const CivilDay civil = civilFromDays(days);
    const int year = civil.year;
    const int month = civil.month;
    const int day = civil.day;
    char text[32];
    const auto two = [](char* at, std::int64_t value) {
        at[0] = static_cast<char>('0' + value / 10 % 10);
        at[1] = static_cast<char>('0' + value % 10);
    };
    two(text, year / 100);
    two(text + 2, year % 100);
    text[4] = '-';
    two(text + 5, month);
    text[7] = '-';
    two(text + 8, day);
    text[10] = ' ';
    two(text + 11, rest / 3600);
    text[13] = ':';
    two(text + 14, rest / 60 % 60);
    return std::string(text, 16);
}

bool isLinkType(std::string_view type) {
    return startsWith(type, "os.unix=slink") || startsWith(type, "os.unix=symlink");
}

} // namespace

std::optional<FactLine> parseFactLine(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0 || line[blank - 1] != ';' || blank + 1 == line.size()) {
        return std::nullopt;
    }
    FactLine out;
    out.entry.name = std::string(line.substr(blank + 1));
    std::optional<std::string> type;
    std::string_view typeAsSent;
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
        const std::string key = lowerText(fact.substr(0, equals));
        const std::string_view value = fact.substr(equals + 1);
        if (key == "type") {
            type = lowerText(value);
            typeAsSent = value;
        } else if (key == "size") {
            out.entry.size = parseSize(value);
        } else if (key == "modify") {
            if (const std::optional<std::int64_t> seconds = utcStampSeconds(value)) {
                out.entry.modifiedTime = seconds;
                out.entry.modified = utcText(*seconds);
            }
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
    out.entry.isLink = isLinkType(*type);
    if (out.entry.isLink) {
        // "OS.unix=slink:/srv/target" names the target
        const std::size_t colon = typeAsSent.find(':');
        if (colon != std::string_view::npos) {
            out.entry.linkTarget = std::string(typeAsSent.substr(colon + 1));
        }
    }
    const std::string letters = permissionLettersOf(mode);
    if (!letters.empty()) {
        const char kind = out.entry.isDirectory ? 'd' : (out.entry.isLink ? 'l' : '-');
        out.entry.permissions = kind + letters;
    }
    return out;
}

LineVerdict readEplfLine(std::string_view line, RemoteEntry& entry) {
    const std::size_t tab = line.find('\t');
    if (line.size() < 3 || line[0] != '+' || tab == std::string_view::npos) {
        return LineVerdict::OtherForm;
    }
    const std::string_view name = line.substr(tab + 1);
    if (name.empty()) {
        return LineVerdict::Unreadable;
    }
    std::string_view facts = line.substr(1, tab - 1);
    while (!facts.empty()) {
        const std::size_t comma = facts.find(',');
        const std::string_view fact = facts.substr(0, comma);
        facts.remove_prefix(comma == std::string_view::npos ? facts.size() : comma + 1);
        if (fact.empty()) {
            continue;
        }
        const std::string_view value = fact.substr(1);
        switch (fact[0]) {
        case '/':
            entry.isDirectory = true;
            break;
        case 's':
            entry.size = digitsValue(value).value_or(0);
            break;
        case 'm':
            if (const std::optional<std::uint64_t> seconds = digitsValue(value, std::uint64_t{1} << 40)) {
                entry.modifiedTime = static_cast<std::int64_t>(*seconds);
                entry.modified = utcText(*entry.modifiedTime);
            }
            break;
        default:
            break; // "r" (a file one can fetch), "i" (a unique id), "up" (permissions)...
        }
    }
    entry.name = std::string(name);
    return LineVerdict::Entry;
}

} // namespace zorviftp::protocol::curl::detail
