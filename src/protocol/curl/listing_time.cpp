// Date columns of listing lines and their conversion to seconds since the epoch.
#include "protocol/curl/listing_time.h"

#include <ctime>

namespace zorviftp::protocol::curl::detail {
namespace {

// Recognises dates in listing columns and converts them to seconds since the epoch.
// matchDateColumns tries the date forms from a given column, lets monthOfName, readDateColumn and
// readClock interpret the pieces, and reports how many columns the date took, with 0 for no date.
// A year of 0 means that the line gave none. ListingClock::secondsOf then picks that year from the
// current time, checks the day against the calendar and removes the zone offset, which fromWall
// caches by hour.
struct MonthName {
    std::string_view name; // lower case; letters outside ASCII as UTF-8
    int month;
};

// Abbreviations and full names as listings in these languages write them. One spelling maps to one
// month in every language that uses it ("mar" is March, "set" September, "ago" August everywhere).
constexpr MonthName kMonthNames[] = {
    {"jan", 1},        {"january", 1},    {"januar", 1},    {"jänner", 1},    {"jän", 1},
    {"janv", 1},       {"janvier", 1},    {"ene", 1},       {"enero", 1},     {"gen", 1},
    {"gennaio", 1},    {"januari", 1},    {"janeiro", 1},   {"feb", 2},       {"february", 2},
    {"februar", 2},    {"févr", 2},       {"fév", 2},       {"fevr", 2},      {"février", 2},
    {"febrero", 2},    {"febbraio", 2},   {"februari", 2},  {"fev", 2},       {"fevereiro", 2},
    {"mar", 3},        {"march", 3},      {"mär", 3},       {"märz", 3},      {"mrz", 3},
    {"mars", 3},       {"marzo", 3},      {"mrt", 3},       {"maart", 3},     {"março", 3},
    {"apr", 4},        {"april", 4},      {"avr", 4},       {"avril", 4},     {"abr", 4},
    {"abril", 4},      {"aprile", 4},     {"may", 5},       {"mai", 5},       {"mayo", 5},
    {"mag", 5},        {"maggio", 5},     {"mei", 5},       {"maio", 5},      {"maj", 5},
    {"jun", 6},        {"june", 6},       {"juni", 6},      {"juin", 6},      {"junio", 6},
    {"giu", 6},        {"giugno", 6},     {"junho", 6},     {"jul", 7},       {"july", 7},
    {"juli", 7},       {"juil", 7},       {"juillet", 7},   {"julio", 7},     {"lug", 7},
    {"luglio", 7},     {"julho", 7},      {"aug", 8},       {"august", 8},    {"août", 8},
    {"aout", 8},       {"ago", 8},        {"agosto", 8},    {"augustus", 8},  {"augusti", 8},
    {"sep", 9},        {"sept", 9},       {"september", 9}, {"septembre", 9}, {"septiembre", 9},
    {"set", 9},        {"settembre", 9},  {"setembro", 9},  {"oct", 10},      {"october", 10},
    {"okt", 10},       {"oktober", 10},   {"octobre", 10},  {"octubre", 10},  {"ott", 10},
    {"ottobre", 10},   {"out", 10},       {"outubro", 10},  {"nov", 11},      {"november", 11},
    {"novembre", 11},  {"noviembre", 11}, {"novembro", 11}, {"dec", 12},      {"december", 12},
    {"dez", 12},       {"dezember", 12},  {"déc", 12},      {"décembre", 12}, {"dic", 12},
    {"diciembre", 12}, {"dicembre", 12},  {"dezembro", 12}, {"des", 12},      {"desember", 12},
};

// The table's names by their first letter: a column is compared with a handful of names at most.
struct MonthsByLetter {
    // Each row holds indexes into kMonthNames, not names. A letter can have at most 32 names, and
    // the whole table at most 256, before these types must grow.
    std::array<std::array<std::uint8_t, 32>, 26> names{};
    std::array<std::size_t, 26> count{};
    // whether any name starts with these two letters (a second byte outside a-z always may)
    std::array<std::array<bool, 26>, 26> pairs{};
};

// Built once, on the first call; initialization of a local static is thread-safe. The first byte
// of each name must be a-z, because it becomes the row number.
const MonthsByLetter& monthsByLetter() {
    static const MonthsByLetter index = [] {
        MonthsByLetter built;
        for (std::size_t i = 0; i < std::size(kMonthNames); ++i) {
            const auto letter = static_cast<std::size_t>(kMonthNames[i].name[0] - 'a');
            built.names[letter][built.count[letter]++] = static_cast<std::uint8_t>(i);
            const char second = kMonthNames[i].name[1];
            // Names such as "jän" have a second byte outside a-z and set no pair. monthOfName
            // skips the pair test for such columns, so they still reach the comparison.
            if (second >= 'a' && second <= 'z') {
                built.pairs[letter][static_cast<std::size_t>(second - 'a')] = true;
            }
        }
        return built;
    }();
    return index;
}

constexpr std::string_view kYearMark = "\xE5\xB9\xB4";        // 年
constexpr std::string_view kMonthMark = "\xE6\x9C\x88";       // 月
constexpr std::string_view kDayMark = "\xE6\x97\xA5";         // 日
constexpr std::string_view kKoreanYearMark = "\xEB\x85\x84";  // 년
constexpr std::string_view kKoreanMonthMark = "\xEC\x9B\x94"; // 월
constexpr std::string_view kKoreanDayMark = "\xEC\x9D\xBC";   // 일

// The English abbreviations in any case, without a table search: most listings use them.
int englishMonth(std::string_view t) {
    const char a = lowerAscii(t[0]);
    const char b = lowerAscii(t[1]);
    const char c = lowerAscii(t[2]);
    switch (a) {
    case 'j':
        return b == 'a' && c == 'n' ? 1 : (b == 'u' && c == 'n' ? 6 : (b == 'u' && c == 'l' ? 7 : 0));
    case 'f':
        return b == 'e' && c == 'b' ? 2 : 0;
    case 'm':
        return b == 'a' && c == 'r' ? 3 : (b == 'a' && c == 'y' ? 5 : 0);
    case 'a':
        return b == 'p' && c == 'r' ? 4 : (b == 'u' && c == 'g' ? 8 : 0);
    case 's':
        return b == 'e' && c == 'p' ? 9 : 0;
    case 'o':
        return b == 'c' && c == 't' ? 10 : 0;
    case 'n':
        return b == 'o' && c == 'v' ? 11 : 0;
    case 'd':
        return b == 'e' && c == 'c' ? 12 : 0;
    default:
        return 0;
    }
}

// "10月", "10월": a month number with its mark.
int markedMonth(std::string_view token) {
    for (const std::string_view mark : {kMonthMark, kKoreanMonthMark}) {
        if (endsWith(token, mark)) {
            // Sizes here are in bytes and a mark takes three of them: "10月" leaves "10" and gives
            // 10, while "13月" gives 0.
            const std::optional<std::uint64_t> n =
                digitsValue(token.substr(0, token.size() - mark.size()), 99);
            return n && *n >= 1 && *n <= 12 ? static_cast<int>(*n) : 0;
        }
    }
    return 0;
}

// Without the "." and "," that follow days and months in some languages.
std::string_view withoutTrailingPunctuation(std::string_view token) {
    while (!token.empty() && (token.back() == '.' || token.back() == ',')) {
        token.remove_suffix(1);
    }
    return token;
}

// Day of the month: "18", "08,", "26.", "26日", "26일".
int readDay(std::string_view token) {
    // Punctuation has to go first, or a mark followed by a comma would not be found at the end.
    token = withoutTrailingPunctuation(token);
    if (endsWith(token, kDayMark)) {
        token.remove_suffix(kDayMark.size());
    } else if (endsWith(token, kKoreanDayMark)) {
        token.remove_suffix(kKoreanDayMark.size());
    }
    // Zero means "not a day" to the callers. Three digits are refused even when their value would
    // fit, as in "008".
    if (token.empty() || token.size() > 2) {
        return 0;
    }
    const std::optional<std::uint64_t> n = digitsValue(token);
    return n && *n >= 1 && *n <= 31 ? static_cast<int>(*n) : 0;
}

// A four-digit year column: "2020", "2002,", "2004年".
int readYear(std::string_view token) {
    token = withoutTrailingPunctuation(token);
    if (endsWith(token, kYearMark)) {
        token.remove_suffix(kYearMark.size());
    } else if (endsWith(token, kKoreanYearMark)) {
        token.remove_suffix(kKoreanYearMark.size());
    }
    if (token.size() != 4) {
        return 0;
    }
    const std::optional<std::uint64_t> n = digitsValue(token);
    // The range keeps other four-digit columns, such as "0042", from passing as years; 0 tells the
    // caller that there is none.
    return n && *n >= 1900 && *n <= 2199 ? static_cast<int>(*n) : 0;
}

// Two-digit years are 1970-2069; three digits count from 1900 ("103" is 2003, as some servers write it).
int fullYear(std::uint64_t year, std::size_t digits) {
    if (digits == 2) {
        return static_cast<int>(year < 70 ? 2000 + year : 1900 + year);
    }
    if (digits == 3) {
        return static_cast<int>(1900 + year);
    }
    return digits == 4 && year >= 1900 && year <= 2199 ? static_cast<int>(year) : 0;
}

bool isAmPm(std::string_view token, bool& pm) {
    if (token.size() != 2 || (lowerAscii(token[1]) != 'm')) {
        return false;
    }
    const char c = lowerAscii(token[0]);
    // Written even when the result is false, so `pm` means something only after a true return.
    pm = c == 'p';
    return c == 'a' || c == 'p';
}

// "+0200", "-0530": a zone written after the time.
bool readZone(std::string_view token, int& minutes) {
    if (token.size() != 5 || (token[0] != '+' && token[0] != '-')) {
        return false;
    }
    const std::optional<std::uint64_t> n = digitsValue(token.substr(1));
    // For "-0530" the value is 530, that is 5 hours and 30 minutes, which gives -330. Hours past
    // 14 or minutes past 59 mean that the column is no zone.
    if (!n || *n / 100 > 14 || *n % 100 > 59) {
        return false;
    }
    const int value = static_cast<int>(*n / 100 * 60 + *n % 100);
    minutes = token[0] == '-' ? -value : value;
    return true;
}

// "2004年10月26日", "10月26日": the Asian date in one column.
bool readMarkedDate(std::string_view token, ListedTime& time) {
    int year = 0;
    const std::size_t y = token.find(kYearMark);
    if (y != std::string_view::npos) {
        year = readYear(token.substr(0, y + kYearMark.size()));
        if (year == 0) {
            return false;
        }
        token.remove_prefix(y + kYearMark.size());
    }
    const std::size_t m = token.find(kMonthMark);
    if (m == std::string_view::npos) {
        return false;
    }
    const int month = markedMonth(token.substr(0, m + kMonthMark.size()));
    const int day = readDay(token.substr(m + kMonthMark.size()));
    if (month == 0 || day == 0) {
        return false;
    }
    time.year = year;
    time.month = month;
    time.day = day;
    return true;
}

} // namespace

int monthOfName(std::string_view token) {
    token = withoutTrailingPunctuation(token);
    // Counted in bytes, after the punctuation is gone. The upper bound is also the size of the
    // buffer `lower` below, so the two must change together.
    if (token.size() < 3 || token.size() > 12) {
        return 0;
    }
    if (!isAsciiLetter(token[0])) {
        // Of the columns that start with a digit, only a number with a month mark can be a month.
        return isDigit(token[0]) ? markedMonth(token) : 0;
    }
    if (token.size() == 3) {
        if (const int month = englishMonth(token)) {
            return month;
        }
    }
    const MonthsByLetter& index = monthsByLetter();
    const char first = lowerAscii(token[0]);
    const char second = lowerAscii(token[1]);
    if (second >= 'a' && second <= 'z' &&
        !index.pairs[static_cast<std::size_t>(first - 'a')][static_cast<std::size_t>(second - 'a')]) {
        return 0; // "alice", "staff", "root": most columns are no month at all
    }
    char lower[12];
    for (std::size_t i = 0; i < token.size(); ++i) {
        // Only ASCII letters are lowered; accented ones are compared byte for byte with the
        // lower-case spellings of the table.
        lower[i] = lowerAscii(token[i]);
    }
    const std::string_view wanted(lower, token.size());
    const auto& candidates = index.names[static_cast<std::size_t>(wanted[0] - 'a')];
    for (std::size_t i = 0; i < index.count[static_cast<std::size_t>(wanted[0] - 'a')]; ++i) {
        const MonthName& m = kMonthNames[candidates[i]];
        if (m.name.size() == wanted.size() && m.name == wanted) {
            return m.month;
        }
    }
    return 0;
}

// Takes hours and minutes, optional seconds with a fraction, and an attached AM or PM. `time` is
// written only after every check has passed, so a caller can try a column and keep its earlier
// fields when this returns false. The fraction is checked but dropped.
bool readClock(std::string_view token, ListedTime& time) {
    bool pm = false;
    bool twelveHour = false;
    if (token.size() > 2 && isAmPm(token.substr(token.size() - 2), pm)) {
        twelveHour = true;
        token.remove_suffix(2);
    }
    const std::size_t colon = token.find(':');
    // The hour has one or two digits and at least two characters must follow the colon, which
    // keeps the substr calls below in range.
    if (colon == 0 || colon > 2 || colon == std::string_view::npos || token.size() < colon + 3) {
        return false;
    }
    const std::optional<std::uint64_t> hour = digitsValue(token.substr(0, colon));
    const std::optional<std::uint64_t> minute = digitsValue(token.substr(colon + 1, 2));
    if (!hour || !minute || *minute > 59) {
        return false;
    }
    std::uint64_t second = 0;
    std::string_view rest = token.substr(colon + 3);
    if (!rest.empty()) {
        if (rest.size() < 3 || rest[0] != ':') {
            return false;
        }
        const std::optional<std::uint64_t> s = digitsValue(rest.substr(1, 2));
        // 60 is accepted for a leap second.
        if (!s || *s > 60) {
            return false;
        }
        second = *s;
        rest.remove_prefix(3);
        // hundredths or nanoseconds
        if (!rest.empty() && (rest[0] != '.' || !allDigits(rest.substr(1)))) {
            return false;
        }
    }
    int h = static_cast<int>(*hour);
    if (twelveHour) {
        if (h < 1 || h > 12) {
            return false;
        }
        // Twelve counts as zero within its half of the day: 12 AM is 0, 12 PM is 12 and 1 PM is
        // 13.
        h = h % 12 + (pm ? 12 : 0);
    } else if (h > 23) {
        return false;
    }
    time.hour = h;
    time.minute = static_cast<int>(*minute);
    time.second = static_cast<int>(second);
    return true;
}

// Reads a date written in one column. `monthFirst` decides between month and day where both orders
// are possible. After a false return `time` may already hold some fields, so the caller must reset
// it before trying anything else.
bool readDateColumn(std::string_view token, bool monthFirst, ListedTime& time) {
    if (token.size() < 4 || token.size() > 24) {
        return false;
    }
    if (!isDigit(token[0])) {
        return false;
    }
    // These are the lead bytes of the year, month and day marks, which need their own reader
    // because they do not work as separators.
    if (token.find('\xE6') != std::string_view::npos || token.find('\xE5') != std::string_view::npos) {
        return readMarkedDate(token, time);
    }
    std::size_t i = 0;
    while (i < token.size() && isDigit(token[i])) {
        ++i;
    }
    // A column of digits alone is no date here, whatever its length.
    if (i == token.size()) {
        return false;
    }
    // The first separator found splits the whole column. A different one later stays inside its
    // part and makes that part fail.
    const char separator = token[i];
    if (separator != '-' && separator != '/' && separator != '.') {
        return false;
    }
    std::string_view parts[3];
    std::size_t count = 0;
    std::string_view rest = token;
    while (count < 3) {
        const std::size_t at = rest.find(separator);
        parts[count++] = rest.substr(0, at);
        if (at == std::string_view::npos) {
            rest = {};
            break;
        }
        rest.remove_prefix(at + 1);
        if (count == 3) {
            return false; // a fourth part
        }
    }
    for (std::size_t p = 0; p < count; ++p) {
        // With at most four characters in a part, the values fit an int and digitsValue cannot
        // overflow. It also limits month names in this form to four bytes, as in "jun" or "sept".
        if (parts[p].empty() || parts[p].size() > 4) {
            return false;
        }
    }
    int year = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    if (count == 2) {
        // "09-26": month and day, as some servers list this year's files
        const auto a = digitsValue(parts[0]);
        const auto b = digitsValue(parts[1]);
        if (!a || !b || parts[0].size() > 2 || parts[1].size() > 2) {
            return false;
        }
        first = *a;
        second = *b;
        monthFirst = true;
    } else if (parts[0].size() == 4) {
        const auto y = digitsValue(parts[0]);
        const auto d = digitsValue(parts[2]);
        // Dereferencing is fine here because allDigits and the length limit above ensure that
        // there is a value.
        const int m = allDigits(parts[1]) ? static_cast<int>(*digitsValue(parts[1])) : monthOfName(parts[1]);
        if (!y || !d || parts[2].size() > 2 || m < 1 || m > 12) {
            return false;
        }
        year = fullYear(*y, 4);
        time.year = year;
        time.month = m;
        time.day = static_cast<int>(*d);
        // Only the general bound of 31 is checked; secondsOf later refuses a day that its month
        // does not have.
        return year != 0 && time.day >= 1 && time.day <= 31;
    } else {
        const auto y = digitsValue(parts[2]);
        if (!y || parts[2].size() < 2 || parts[0].size() > 2) {
            return false;
        }
        // The digit count chooses the century: the 99 of "01-jun-99" becomes 1999.
        year = fullYear(*y, parts[2].size());
        if (year == 0) {
            return false;
        }
        if (!allDigits(parts[1])) {
            // "01-jun-99", "12-JUN-2003"
            const auto d = digitsValue(parts[0]);
            const int m = monthOfName(parts[1]);
            if (!d || m == 0 || *d < 1 || *d > 31) {
                return false;
            }
            time.year = year;
            time.month = m;
            time.day = static_cast<int>(*d);
            return true;
        }
        const auto a = digitsValue(parts[0]);
        const auto b = digitsValue(parts[1]);
        if (!a || !b || parts[1].size() > 2) {
            return false;
        }
        first = *a;
        second = *b;
    }
    std::uint64_t month = monthFirst ? first : second;
    std::uint64_t day = monthFirst ? second : first;
    // A month above 12 shows that the order was the other one. With `monthFirst` false, "12-18-25"
    // starts as month 18, day 12 and is swapped to 18 December 2025. When both values are 12 or
    // less, the caller's order stands.
    if (month > 12 && day <= 12) {
        std::swap(month, day);
    }
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return false;
    }
    time.year = year;
    time.month = static_cast<int>(month);
    time.day = static_cast<int>(day);
    return true;
}

// Tries the forms in turn on the columns from `first` up to, but not including, `end`. The count
// returned tells the caller how many columns the date took, so what follows it can be found. A
// failed form resets `time`, so that no half-read date leaks into the next form or into the
// result.
DateColumns matchDateColumns(const LineTokens& tokens, std::size_t first, std::size_t end, bool monthFirst) {
    DateColumns out;
    if (first >= end || end > tokens.count) {
        return out;
    }
    ListedTime& time = out.time;
    const std::string_view head = tokens[first];
    // A time after the date. "AM"/"PM" as a column of its own only in the forms that write the month
    // first (Windows); a zone only after an ISO date and a time with seconds ("21:22:33.5 +0200").
    // Anywhere else such a column is the start of the name.
    const auto clockAt = [&](std::size_t at, bool isoDate = false) -> std::size_t {
        if (at >= end || !readClock(tokens[at], time)) {
            return 0;
        }
        std::size_t used = 1;
        bool pm = false;
        // The hour test leaves a separate "PM" after a time such as 13:06 unread, because that is
        // not a twelve-hour time.
        if (monthFirst && at + 1 < end && isAmPm(tokens[at + 1], pm) && time.hour >= 1 && time.hour <= 12) {
            time.hour = time.hour % 12 + (pm ? 12 : 0);
            ++used;
        }
        int zone = 0;
        // More than five characters means that the time has more than hours and minutes: "21:22"
        // is five long and takes no zone.
        if (isoDate && tokens[at].size() > 5 && at + used < end && readZone(tokens[at + used], zone)) {
            time.utcOffsetMinutes = zone;
            ++used;
        }
        return used;
    };
    // what follows the month and day: a time, or a year with or without a time
    const auto timeOrYearAt = [&](std::size_t at) -> std::size_t {
        if (at >= end) {
            return 0;
        }
        // The time is tried first. If it matches, the year stays 0 and secondsOf chooses it.
        if (const std::size_t used = clockAt(at)) {
            return used;
        }
        time.year = readYear(tokens[at]);
        if (time.year == 0) {
            return 0;
        }
        // ls right-aligns the year in the column of the time ("Jan 23  2004"): what follows such a
        // year is the name, even when it starts like a time. A year after one blank may have a time.
        if (tokens.beginOf(at) - tokens.endOf(at - 1) > 1) {
            return 1;
        }
        return 1 + clockAt(at + 1);
    };
    // The second condition lets in months like "10月", which start with a digit and end in a mark.
    // A whole marked date such as "10月26日" gets in too, but monthOfName gives 0 for it and
    // readDateColumn handles it further down.
    if (isAsciiLetter(head[0]) || (head.size() > 3 && isDigit(head[0]) && !isDigit(head.back()))) {
        // "Dec 18 13:06", "Oct 08, 2002 09:47", "10月 26日 20:10"
        if (const int month = monthOfName(head)) {
            if (first + 1 < end) {
                time.day = readDay(tokens[first + 1]);
                if (time.day != 0) {
                    time.month = month;
                    if (const std::size_t used = timeOrYearAt(first + 2)) {
                        out.count = 2 + used;
                        return out;
                    }
                }
            }
            // The day, month or year may have been set before the form failed.
            time = ListedTime{};
        }
    }
    if (isDigit(head[0]) && head.size() <= 3) {
        // "26. Juli, 20:10", "01 oct 2004"
        const int day = readDay(head);
        if (day != 0 && first + 1 < end && isAsciiLetter(tokens[first + 1][0])) {
            const int month = monthOfName(tokens[first + 1]);
            if (month != 0) {
                time.day = day;
                time.month = month;
                if (const std::size_t used = timeOrYearAt(first + 2)) {
                    out.count = 2 + used;
                    return out;
                }
                time = ListedTime{};
            }
        }
        // Nothing else can match, since readDateColumn needs at least four characters.
        return out;
    }
    if (isDigit(head[0]) && readDateColumn(head, monthFirst, time)) {
        // "2005-06-07 21:22", "09-26 2000", "1999/10/12", "12-18-25 01:06PM"
        if (const std::size_t used = clockAt(first + 1, head.size() == 10 && head[4] == '-')) {
            out.count = 1 + used;
            return out;
        }
        // A month and day alone are too weak a sign of a date: "09-26" counts only when a time or
        // a year follows, and otherwise may be part of a name.
        if (time.year == 0) {
            if (first + 1 < end && (time.year = readYear(tokens[first + 1])) != 0) {
                out.count = 2;
                return out;
            }
            time = ListedTime{};
            return out;
        }
        out.count = 1;
        return out;
    }
    // readDateColumn can fail after it has stored fields, so they are cleared here.
    time = ListedTime{};
    return out;
}

ListingOptions currentListingOptions() {
    ListingOptions options;
    // Only the current time is filled in; the zone offset keeps its default.
    options.now = static_cast<std::int64_t>(std::time(nullptr));
    return options;
}

// Days from 1970-01-01 to the given date, negative before it. The month must be 1 to 12; the day
// is not checked, so callers do that first.
std::int64_t daysFromCivil(int year, int month, int day) {
    // Counted in 400-year eras that start on 1 March, so that the leap day ends a year.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted by 399 to land in the era
    // below.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;
    // Gives the days before each month counted from March: 0 for March, 31 for April, 61 for May.
    // January and February come last, so a leap day moves no other month.
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 days separate 1 March of year 0 from the epoch. For
    // 1970-01-01 the era is 4 and dayOfEra is 135080, so the sum is 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

CivilDay civilFromDays(std::int64_t days) {
    // The inverse of daysFromCivil, in the same 400-year eras that start on 1 March.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    // Takes out the leap days so that dividing by 365 gives whole years. The last day of an era,
    // 146096, becomes 146096 - 100 + 4 - 1 = 145999, which is year 399 and not 400.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Undoes the month formula of daysFromCivil: day 306 of a year that starts in March gives 1532
    // / 153 = 10, which is January.
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const auto month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const auto year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

namespace {

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be known to be 1 to 12, since it indexes the table.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

int yearOfDay(std::int64_t days) {
    return civilFromDays(days).year;
}

// Rounds down where plain division rounds toward zero, so moments before 1970 fall in the right
// hour or day: -1 second belongs to hour -1, not hour 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

std::optional<std::int64_t> utcStampSeconds(std::string_view stamp) {
    if (stamp.size() < 12) {
        return std::nullopt;
    }
    int parts[6] = {0, 0, 0, 0, 0, 0};
    // Seconds are read only when both of their digits are there; otherwise they count as 0.
    // Whatever follows the digits used, such as a fraction, is ignored.
    const std::size_t digits = stamp.size() >= 14 && isDigit(stamp[12]) && isDigit(stamp[13]) ? 14 : 12;
    for (std::size_t i = 0; i < digits; ++i) {
        if (!isDigit(stamp[i])) {
            return std::nullopt;
        }
        // The first four digits go to the year and each later pair to the next part: positions 4
        // and 5 to part 1, 12 and 13 to part 5.
        int& part = parts[i < 4 ? 0 : (i - 2) / 2];
        part = part * 10 + (stamp[i] - '0');
    }
    const int year = parts[0];
    const int month = parts[1];
    const int day = parts[2];
    // The month is checked before daysInMonth uses it as an index. A day past the end of its month
    // is refused rather than carried into the next.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || parts[3] > 23 ||
        parts[4] > 59 || parts[5] > 60) {
        return std::nullopt;
    }
    return daysFromCivil(year, month, day) * 86400 + parts[3] * 3600 + parts[4] * 60 + parts[5];
}

ListingClock::ListingClock(const ListingOptions& options) : options_(options) {
    // A fixed offset never reaches the cache, so its slots are allocated only for the machine's
    // own zone.
    if (!options_.utcOffsetSeconds) {
        wallCache_.resize(kZoneSlots);
    }
    const std::int64_t offset =
        options_.utcOffsetSeconds ? *options_.utcOffsetSeconds : utcOffsetAt(options_.now);
    // The year is taken in the listing's zone, because around New Year it can differ from the UTC
    // year.
    nowYear_ = yearOfDay(floorDiv(options_.now + offset, 86400));
}

std::int64_t ListingClock::utcOffsetAt(std::int64_t utcSeconds) {
    // Asks for the start of the hour, so all moments of one hour get one answer. The offset is in
    // seconds east of UTC and includes summer time; it is 0 when the conversion fails.
    const std::int64_t hour = floorDiv(utcSeconds, 3600);
    const auto t = static_cast<std::time_t>(hour * 3600);
    std::tm local{};
    return localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
}

// Turns wall-clock seconds into UTC. A zone written on the line wins over the offset in the
// options, and that one over the machine's zone. A line with +0200 has 7200 seconds taken off.
std::int64_t ListingClock::fromWall(std::int64_t wallSeconds, const ListedTime& time) {
    if (time.utcOffsetMinutes) {
        return wallSeconds - std::int64_t{*time.utcOffsetMinutes} * 60;
    }
    if (options_.utcOffsetSeconds) {
        return wallSeconds - *options_.utcOffsetSeconds;
    }
    // One look-up per hour of the wall clock: its offset from UTC, found through the offset at the
    // moment a first guess gives.
    const std::int64_t wallHour = floorDiv(wallSeconds, 3600);
    // Different hours can share a slot, so the stored hour is compared before the offset is used.
    // A negative hour becomes a large unsigned value, and the remainder still gives a valid slot.
    ZoneSlot& slot = wallCache_[static_cast<std::size_t>(wallHour) % kZoneSlots];
    if (slot.hour != wallHour) {
        const std::int64_t start = wallHour * 3600;
        // The first look-up treats the wall time as UTC, which can hit the wrong side of a clock
        // change. If a zone goes from +1 to +2 at 01:00 UTC, wall time 01:00 first gives +2; the
        // second look-up, at 23:00 UTC, gives the right +1.
        slot.offset = utcOffsetAt(start - utcOffsetAt(start));
        slot.hour = wallHour;
    }
    return wallSeconds - slot.offset;
}

// Returns nullopt for a date that does not exist. With a year of 0 it looks for the latest year
// that does not put the entry in the future.
std::optional<std::int64_t> ListingClock::secondsOf(const ListedTime& time) {
    if (time.month < 1 || time.month > 12 || time.day < 1 || time.hour > 23 || time.minute > 59 ||
        time.second > 60) {
        return std::nullopt;
    }
    const std::int64_t clock = time.hour * 3600 + time.minute * 60 + time.second;
    if (time.year != 0) {
        if (time.day > daysInMonth(time.year, time.month)) {
            return std::nullopt;
        }
        return fromWall(daysFromCivil(time.year, time.month, time.day) * 86400 + clock, time);
    }
    // The most recent such day; a leap day may go back a few years.
    for (int year = nowYear_ + 1; year >= nowYear_ - 8; --year) {
        if (time.day > daysInMonth(year, time.month)) {
            continue;
        }
        const std::int64_t seconds =
            fromWall(daysFromCivil(year, time.month, time.day) * 86400 + clock, time);
        // Without the slack, a file stamped slightly ahead of this machine's clock would be dated
        // a year too early.
        if (seconds <= options_.now + kFutureSlack) {
            return seconds;
        }
    }
    // Reached for days that no year has, such as 31 April.
    return std::nullopt;
}

} // namespace zorviftp::protocol::curl::detail
