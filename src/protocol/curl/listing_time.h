// Dates and times in listing lines: the date columns in the many ways servers write them (month names
// in several languages, numeric orders, Asian year/month/day marks), and their conversion to seconds
// since the epoch, with the year guessed for dates listed without one.
#pragma once

#include "protocol/curl/listing_scan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorviftp::protocol::curl::detail {

// What the date columns of a listing line say; fields a line leaves out stay 0.
struct ListedTime {
    int year{0}; // four digits; 0 when the line gives none
    int month{0};
    int day{0};
    int hour{0};
    int minute{0};
    int second{0};
    std::optional<int> utcOffsetMinutes; // when the line names its zone ("+0200")
};

// The date columns found at a place in a line: how many columns they take, and what they say.
struct DateColumns {
    std::size_t count{0}; // 0: no date there
    ListedTime time;
};

// Month number (1-12) of a month name or abbreviation in English, German, French, Spanish, Italian,
// Dutch, Portuguese or a Nordic language, in any letter case, with a trailing "." or "," ignored; also
// "10月" / "10월". 0 for anything else.
[[nodiscard]] int monthOfName(std::string_view token);

// "13:06", "1:06", "13:06:29", "13:06:29.25", "01:06PM", "1:06am": hour, minute, second (24 h).
[[nodiscard]] bool readClock(std::string_view token, ListedTime& time);

// A numeric date in one column: "2005-06-07", "1999/10/12", "2004.07.15", "24-04-2003", "12-18-25",
// "09-26", "01-jun-99", "12-JUN-2003", "2004年10月26日". `monthFirst` says how to read "nn-nn-yy" and
// "nn/nn/yy" whose order cannot be told from the numbers (Windows and OS/2 servers write the month
// first, Unix servers in many countries the day).
[[nodiscard]] bool readDateColumn(std::string_view token, bool monthFirst, ListedTime& time);

// The date columns that start at column `first` and end before column `end`; count 0 when none do.
// Understands "Dec 18 13:06", "Dec 18  2020", "Oct 08, 2002 09:47", "Mar 23 2006 09:36:27",
// "26. Juli, 20:10", "01 oct 2004", "10月 26日 20:10", "2005-06-07 21:22[:33[.frac] [+0200]]",
// "09-26 2000", "1999/10/12", "24-04-2003 12:00", "12-18-25 01:06 PM" and the like. "AM"/"PM" as a
// column of its own counts only with `monthFirst` (the Windows forms); elsewhere it starts the name.
[[nodiscard]] DateColumns matchDateColumns(const LineTokens& tokens, std::size_t first, std::size_t end,
                                           bool monthFirst = false);

// Options of one listing: the moment it was fetched (which decides the year of dates listed without
// one) and the zone of the server's clock.
struct ListingOptions {
    std::int64_t now{0}; // seconds since the epoch
    // The server's clock as an offset from UTC in seconds; nullopt: this machine's local zone, the
    // best guess for listings, which give none.
    std::optional<std::int32_t> utcOffsetSeconds;
};
[[nodiscard]] ListingOptions currentListingOptions();

// Days since 1970-01-01 of a day of the proleptic Gregorian calendar.
[[nodiscard]] std::int64_t daysFromCivil(int year, int month, int day);

struct CivilDay {
    int year;
    int month;
    int day;
};
// The calendar day of a count of days since 1970-01-01.
[[nodiscard]] CivilDay civilFromDays(std::int64_t days);

// Seconds since the epoch of "YYYYMMDDHHMMSS[.fff]" (UTC, as machine listings give it); nullopt when
// the text is no such stamp.
[[nodiscard]] std::optional<std::int64_t> utcStampSeconds(std::string_view stamp);

// Turns listed times into seconds since the epoch for one listing. Listed times are the server's wall
// clock; a date without a year is given the most recent year that does not put it more than
// kFutureSlack past `now` (server clocks and zones differ from ours by up to a day or so).
class ListingClock {
public:
    static constexpr std::int64_t kFutureSlack = 3 * 86400;

    explicit ListingClock(const ListingOptions& options);

    [[nodiscard]] std::optional<std::int64_t> secondsOf(const ListedTime& time);

private:
    [[nodiscard]] std::int64_t utcOffsetAt(std::int64_t wallSeconds);
    [[nodiscard]] std::int64_t fromWall(std::int64_t wallSeconds, const ListedTime& time);

    ListingOptions options_;
    int nowYear_{1970};
    // The local zone's offset by hour of the wall clock: a listing's dates fall on a few hundred days
    // at most.
    struct ZoneSlot {
        std::int64_t hour{INT64_MIN};
        std::int64_t offset{0};
    };
    static constexpr std::size_t kZoneSlots = 4096;
    std::vector<ZoneSlot> wallCache_;
};

} // namespace zorviftp::protocol::curl::detail
