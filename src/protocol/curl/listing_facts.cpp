// Lines that carry named facts rather than columns: machine listing lines (MLSD,
// "modify=20261218130629;size=42;type=file; name") and EPLF ("+i8388621.48594,m825718503,r,s280,\tname").
#include "protocol/curl/listing_forms.h"
#include "protocol/curl/listing_parser.h"

namespace zorviftp::protocol::curl::detail {
namespace {

// "2026-12-18 13:06" of a time in seconds since the epoch (UTC).
std::string utcText(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest. For -1 the rest
    // becomes 86399 and the day -1, which gives "1969-12-31 23:59".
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
    // The length is passed because the buffer has no terminating zero; the seconds are left out of
    // the text.
    return std::string(text, 16);
}

// Compares only the first 13 or 15 characters, the lengths of the two spellings, so a target after
// them does not matter: "OS.unix=slink:/srv/target" is a link. substr shortens itself for a
// shorter type, which then fails on length.
bool isLinkType(std::string_view type) {
    return sameLettersIgnoringCase(type.substr(0, 13), "os.unix=slink") ||
           sameLettersIgnoringCase(type.substr(0, 15), "os.unix=symlink");
}

} // namespace

// Collects the facts as views into the line first and writes to the entry only once the line is
// known to be a listed one. On false, and for the folder's own line, the entry is therefore
// untouched. It expects a fresh entry, since the permissions are appended to what is there.
bool readFactLine(std::string_view line, RemoteEntry& entry, bool& listed) {
    const std::size_t blank = line.find(' ');
    // The first blank must follow a ';' and have a name behind it. The test for blank == 0 has to
    // come before line[blank - 1], which would otherwise read in front of the line.
    if (blank == std::string_view::npos || blank == 0 || line[blank - 1] != ';' || blank + 1 == line.size()) {
        return false;
    }
    std::string_view type;
    bool typed = false;
    std::string_view mode;
    std::string_view size;
    std::string_view modify;
    const std::string_view facts = line.substr(0, blank);
    std::size_t at = 0;
    while (at < facts.size()) {
        std::size_t end = facts.find(';', at);
        if (end == std::string_view::npos) {
            end = facts.size();
        }
        const std::string_view fact = facts.substr(at, end - at);
        // The first '=' splits the fact, so a value may hold more of them: "type=OS.unix=slink:/a"
        // has the key "type" and the value "OS.unix=slink:/a".
        const std::size_t equals = fact.find('=');
        // One part without a key and '=' rejects the whole line, so a plain file name that happens
        // to hold "=" and "; " can still be read in another form.
        if (equals == std::string_view::npos || equals == 0) {
            return false;
        }
        const std::string_view key = fact.substr(0, equals);
        const std::string_view value = fact.substr(equals + 1);
        // The length picks the candidates, so a key is compared only with names as long as itself.
        // Unknown facts are passed over.
        switch (key.size()) {
        case 4:
            if (sameLettersIgnoringCase(key, "type")) {
                type = value;
                typed = true;
            } else if (sameLettersIgnoringCase(key, "size")) {
                size = value;
            }
            break;
        case 6:
            if (sameLettersIgnoringCase(key, "modify")) {
                modify = value;
            }
            break;
        case 9:
            if (sameLettersIgnoringCase(key, "unix.mode")) {
                mode = value;
            }
            break;
        default:
            break;
        }
        at = end + 1;
    }
    // The type is the one fact a line must have. An empty value ("type=;") still counts, which is
    // why a flag is kept and type.empty() is not asked.
    if (!typed) {
        return false;
    }
    if (sameLettersIgnoringCase(type, "cdir") || sameLettersIgnoringCase(type, "pdir")) {
        listed = false;
        return true;
    }
    listed = true;
    // Only one blank separates facts and name; further blanks belong to the name.
    entry.name.assign(line.substr(blank + 1));
    // parseSize gives 0 for a missing size, for text without leading digits and for a number too
    // large for 64 bits.
    entry.size = parseSize(size);
    if (const std::optional<std::int64_t> seconds = modify.empty() ? std::nullopt : utcStampSeconds(modify)) {
        entry.modifiedTime = seconds;
        entry.modified = utcText(*seconds);
    }
    entry.isDirectory = sameLettersIgnoringCase(type, "dir");
    entry.isLink = isLinkType(type);
    if (entry.isLink) {
        // "OS.unix=slink:/srv/target" names the target
        const std::size_t colon = type.find(':');
        if (colon != std::string_view::npos) {
            entry.linkTarget = std::string(type.substr(colon + 1));
        }
    }
    if (!mode.empty()) {
        // The mode carries no file type, so the first letter comes from the type fact: mode 0755
        // on a folder gives "drwxr-xr-x". A mode that cannot be read leaves the permissions empty.
        const std::string letters = permissionLettersOf(mode);
        if (!letters.empty()) {
            entry.permissions.reserve(10);
            entry.permissions += entry.isDirectory ? 'd' : (entry.isLink ? 'l' : '-');
            entry.permissions += letters;
        }
    }
    return true;
}

// The by-value form of readFactLine. A line for the listed folder itself still gives a FactLine,
// with listed false; nullopt means only that the line is not of this form.
std::optional<FactLine> parseFactLine(std::string_view line) {
    FactLine out;
    if (!readFactLine(line, out.entry, out.listed)) {
        return std::nullopt;
    }
    return out;
}

// The first tab ends the facts, so the name may hold commas, blanks and further tabs. In the
// example at the top, "m825718503" becomes "1996-03-01 22:15" and "s280" a size of 280 bytes.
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
        // The fact's comma goes with it. Without a comma everything is removed, which ends the
        // loop.
        facts.remove_prefix(comma == std::string_view::npos ? facts.size() : comma + 1);
        // Two commas in a row give an empty fact, which must be skipped before fact[0] is read.
        if (fact.empty()) {
            continue;
        }
        const std::string_view value = fact.substr(1);
        switch (fact[0]) {
        case '/':
            entry.isDirectory = true;
            break;
        case 's':
            // A size that is not a number becomes 0 and does not cost the entry.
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
