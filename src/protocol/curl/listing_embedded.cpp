// Listings of embedded systems.
//   VxWorks, Nortel switches:  "  512        Mar 23 2006 09:36:27   dirname  <DIR>"
//   OS-9:                      " 0.0      02/12/17 1435    d-ewrewr      94       832  CMDS"
#include "protocol/curl/listing_forms.h"

namespace zorviftp::protocol::curl::detail {
namespace {

// Turns one tokenized line into a RemoteEntry and a LineVerdict. Each reader tests the shape of
// the columns first and answers OtherForm when it does not fit, so that the parser can try its
// next reader. The entry is written only after the last check has passed. VxWorks dates go through
// the shared matchDateColumns and takeDateColumns, while OS-9 dates, whose time has no colon, are
// taken apart here and handed to the clock as a ListedTime.
std::string_view withoutLeadingBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// "0.0", "12.345": group and user numbers.
bool isOs9Owner(std::string_view token) {
    const std::size_t dot = token.find('.');
    return dot != std::string_view::npos && allDigits(token.substr(0, dot)) &&
           allDigits(token.substr(dot + 1));
}

// Empty text needs its own test, since find_first_not_of gives npos for it too and it would pass
// as dashes.
bool isDashes(std::string_view token) {
    return !token.empty() && token.find_first_not_of('-') == std::string_view::npos;
}

} // namespace

LineVerdict readVxWorksLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry) {
    if (tokens.count < 6 || !isAsciiLetter(tokens[1][0])) {
        return LineVerdict::OtherForm;
    }
    const std::optional<std::uint64_t> size = readSizeColumn(tokens[0]);
    if (!size) {
        return LineVerdict::OtherForm;
    }
    // The end bound holds the last column back from the date, so a column is left for the name.
    const DateColumns date = matchDateColumns(tokens, 1, tokens.count - 1);
    if (date.count != 4) {
        return LineVerdict::OtherForm; // month, day, year and time
    }
    // The date starts at column 1, so its last column is index 4, the same number as date.count.
    // Cutting the rest out of the line, not joining tokens, keeps blanks inside a name as they
    // were sent.
    std::string_view name = withoutLeadingBlanks(tokens.line.substr(tokens.endOf(date.count)));
    bool folder = false;
    if (endsWith(name, "<DIR>")) {
        const std::string_view before = name.substr(0, name.size() - 5);
        // The marker counts only as a column of its own: "logs   <DIR>" is a folder "logs", but
        // "logs<DIR>" is a file with that whole name.
        if (!before.empty() && isBlank(before.back())) {
            folder = true;
            name = before;
            while (!name.empty() && isBlank(name.back())) {
                name.remove_suffix(1);
            }
        }
    }
    if (!hasVisibleCharacter(name)) {
        return LineVerdict::Unreadable;
    }
    entry.name = std::string(name);
    entry.isDirectory = folder;
    entry.size = folder ? 0 : *size;
    takeDateColumns(tokens, 1, date, clock, entry);
    return LineVerdict::Entry;
}

LineVerdict readOs9Line(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry) {
    if ((tokens.count >= 2 && tokens[0] == "Owner" && tokens[1] == "Last") ||
        (tokens.count >= 2 && isDashes(tokens[0]) && isDashes(tokens[1]))) {
        return LineVerdict::NoEntry;
    }
    if (tokens.count < 7 || !isOs9Owner(tokens[0]) || tokens[2].size() != 4 || !allDigits(tokens[2])) {
        return LineVerdict::OtherForm;
    }
    // the date is year/month/day in two digits each, the time hours and minutes without a colon
    const std::string_view day = tokens[1];
    if (day.size() != 8 || day[2] != '/' || day[5] != '/') {
        return LineVerdict::OtherForm;
    }
    const auto year = digitsValue(day.substr(0, 2));
    const auto month = digitsValue(day.substr(3, 2));
    const auto dayOfMonth = digitsValue(day.substr(6, 2));
    const auto clockValue = digitsValue(tokens[2]);
    const auto bytes = readSizeColumn(tokens[5]);
    // The shape already fits, so a value out of range, such as month 13 in "02/13/17", is
    // Unreadable: the parser then logs the line and tries no other reader. The null tests must
    // stay in front, because the range tests dereference the values.
    if (!year || !month || !dayOfMonth || !clockValue || !bytes || *month < 1 || *month > 12 ||
        *dayOfMonth < 1 || *dayOfMonth > 31 || *clockValue / 100 > 23 || *clockValue % 100 > 59) {
        return LineVerdict::Unreadable;
    }
    const std::string_view name = tokens.from(6);
    entry.name = std::string(name);
    entry.isDirectory = tokens[3][0] == 'd';
    entry.size = *bytes;
    ListedTime time;
    // Two-digit years turn at 70: "02" gives 2002, "69" gives 2069 and "70" gives 1970.
    time.year = static_cast<int>(*year < 70 ? 2000 + *year : 1900 + *year);
    time.month = static_cast<int>(*month);
    time.day = static_cast<int>(*dayOfMonth);
    // "1435" is read as the number 1435: 1435 / 100 is hour 14 and 1435 % 100 is minute 35.
    time.hour = static_cast<int>(*clockValue / 100);
    time.minute = static_cast<int>(*clockValue % 100);
    entry.modified = std::string(day) + ' ' + std::string(tokens[2]);
    entry.modifiedTime = clock.secondsOf(time);
    return LineVerdict::Entry;
}

} // namespace zorviftp::protocol::curl::detail
