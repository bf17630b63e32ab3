// Listings of IBM AS/400 (OS/400) and MVS (z/OS) hosts and of HP NonStop (Guardian) systems.
//   AS/400:   "QSYS            77824 02/23/00 15:09:55 *DIR       QSYS.LIB/"
//   MVS:      "WYOSPT 3420   2003/05/21  1  200  FB      80  8000  PS  BACKUP.DATA"
//   members:  "MEMBER1   01.03 2002/09/12 2002/10/11 09:37    14    15     0 USER1"
//   NonStop:  "ALTERN          0              64  11-Apr-03 21:56:48  255,255 \"oooo\""
#include "protocol/curl/listing_forms.h"

namespace zorviftp::protocol::curl::detail {
namespace {

// Recognizes host listings by fixed column positions and marker words. Each reader checks its
// form's shape and fills the entry from the columns that matter, sending dates through
// takeDateColumns or straight to the clock. One MVS reader covers several kinds of line, tested
// one after the other with the loosest test last. Column titles give NoEntry, so that they do not
// show up as files.
bool isHeader(const LineTokens& tokens, std::string_view a, std::string_view b) {
    return tokens.count >= 2 && tokens[0] == a && tokens[1] == b;
}

// "2003/05/21": the only date form of MVS listings.
bool isMvsDate(std::string_view token, ListedTime& time) {
    // The year test makes a nonzero year the sign of a date that was read, which readMvsLine
    // relies on later.
    return token.size() == 10 && token[4] == '/' && readDateColumn(token, false, time) && time.year != 0;
}

bool isHexDigits(std::string_view token) {
    if (token.empty()) {
        return false;
    }
    for (const char c : token) {
        if (!isDigit(c) && !(c >= 'A' && c <= 'F') && !(c >= 'a' && c <= 'f')) {
            return false;
        }
    }
    return true;
}

} // namespace

// Two layouts share the end of this method: members have their type in column 1 and no size or
// date, other objects have it in column 4. typeAt remembers which, and the name is all that
// follows it.
LineVerdict readAs400Line(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry) {
    std::size_t typeAt = 0;
    DateColumns date;
    if (tokens.count >= 3 && tokens[1] == "*MEM") {
        typeAt = 1; // a member: owner, type, name
    } else if (tokens.count >= 6 && tokens[4].size() > 1 && tokens[4][0] == '*') {
        if (!readSizeColumn(tokens[1])) {
            return LineVerdict::OtherForm;
        }
        // The range ends before column 4, which holds the type. Both date and time must be there,
        // or the line is left to the other readers.
        date = matchDateColumns(tokens, 2, 4, true);
        if (date.count != 2) {
            return LineVerdict::OtherForm;
        }
        entry.size = *readSizeColumn(tokens[1]);
        typeAt = 4;
    } else {
        return LineVerdict::OtherForm;
    }
    std::string_view name = tokens.from(typeAt + 1);
    const std::string_view type = tokens[typeAt];
    if (type == "*MEM") {
        // members are listed by their whole path ("QGPL.LIB/QCLSRC.FILE/START.MBR")
        name = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    }
    // The trailing slash marks a folder whatever the type says, so this must be decided before the
    // slash is cut off: "QSYS.LIB/" becomes the folder "QSYS.LIB". A name that is only "/" is kept
    // as it is.
    entry.isDirectory = type == "*DIR" || type == "*LIB" || (name.size() > 1 && name.back() == '/');
    if (name.size() > 1 && name.back() == '/') {
        name.remove_suffix(1);
    }
    entry.name = std::string(name);
    // For a member no date was matched and the time fields stay unset.
    if (date.count != 0) {
        takeDateColumns(tokens, 2, date, clock, entry);
    }
    return LineVerdict::Entry;
}

LineVerdict readMvsLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry) {
    if (isHeader(tokens, "Volume", "Unit") || isHeader(tokens, "Name", "VV.MM") ||
        (isHeader(tokens, "Name", "Size") && tokens.count >= 3 && tokens[2] == "TTR")) {
        return LineVerdict::NoEntry;
    }
    // Such a line holds nothing but the name, so size and time stay unset.
    if (tokens.count == 2 && tokens[0] == "Migrated") {
        entry.name = std::string(tokens[1]);
        return LineVerdict::Entry;
    }
    if (tokens.count == 3 && tokens[0] == "Pseudo" && tokens[1] == "Directory") {
        entry.name = std::string(tokens[2]);
        entry.isDirectory = true;
        return LineVerdict::Entry;
    }
    // Its year stays 0 when the date column is "**NONE**", and the data set branch then leaves the
    // time unset.
    ListedTime time;
    // Organisation and name are counted from the end, which works only when every column was split
    // off, hence the test of tokens.more. In the example at the top, with 10 columns, they are
    // columns 8 and 9, "PS" and "BACKUP.DATA"; a line with 9 columns works the same way.
    if (tokens.count >= 9 && !tokens.more && allDigits(tokens[1]) &&
        (tokens[2] == "**NONE**" || isMvsDate(tokens[2], time))) {
        // volume, unit, last referred, extents, used, record format and length, block size, data set
        // organisation ("PO" partitioned: a folder of members), name
        const std::string_view organisation = tokens[tokens.count - 2];
        entry.name = std::string(tokens[tokens.count - 1]);
        // A prefix test, so longer forms such as "PO-E" are folders too.
        entry.isDirectory = startsWith(organisation, "PO");
        if (time.year != 0) {
            entry.modified = std::string(tokens[2]);
            entry.modifiedTime = clock.secondsOf(time);
        }
        return LineVerdict::Entry;
    }
    // The version must look like "01.03", two digits on each side of the dot. The created date in
    // column 2 only confirms the form; the entry takes the changed date from column 3 on.
    if (tokens.count >= 6 && tokens[1].size() == 5 && tokens[1][2] == '.' &&
        allDigits(tokens[1].substr(0, 2)) && allDigits(tokens[1].substr(3)) && isMvsDate(tokens[2], time)) {
        // a member: name, version.modification, created, changed date and time, ...
        const DateColumns changed = matchDateColumns(tokens, 3, tokens.count);
        if (changed.count == 0) {
            return LineVerdict::Unreadable;
        }
        entry.name = std::string(tokens[0]);
        takeDateColumns(tokens, 3, changed, clock, entry);
        return LineVerdict::Entry;
    }
    // Two columns of six hex digits are weak evidence, as plain numbers pass too. The name must
    // therefore not start with a digit, and the clearer forms are tried before.
    if (tokens.count >= 3 && tokens[1].size() == 6 && tokens[2].size() == 6 && isHexDigits(tokens[1]) &&
        isHexDigits(tokens[2]) && !isDigit(tokens[0][0])) {
        // a load module: name, size and address in hex, ...
        entry.name = std::string(tokens[0]);
        return LineVerdict::Entry;
    }
    return LineVerdict::OtherForm;
}

// Columns 1 and 2 must be numbers and column 5 an owner with a comma ("255,255"). The first number
// serves only as a check; the second is the size, 64 in the example at the top.
LineVerdict readNonStopLine(const LineTokens& tokens, ListingClock& clock, RemoteEntry& entry) {
    if (isHeader(tokens, "File", "Code") && tokens.count >= 3 && tokens[2] == "EOF") {
        return LineVerdict::NoEntry;
    }
    if (tokens.count < 6 || !allDigits(tokens[1]) || !allDigits(tokens[2]) ||
        tokens[5].find(',') == std::string_view::npos) {
        return LineVerdict::OtherForm;
    }
    const DateColumns date = matchDateColumns(tokens, 3, 5);
    // Both date and time are required, and the date must give a year.
    if (date.count != 2 || date.time.year == 0) {
        return LineVerdict::OtherForm;
    }
    entry.name = std::string(tokens[0]);
    // Any number of 19 digits fits in 64 bits, as 9999999999999999999 is below
    // 18446744073709551615. Longer ones are taken as "0", so the entry is kept with size 0.
    entry.size = *digitsValue(tokens[2].size() > 19 ? std::string_view("0") : tokens[2]);
    takeDateColumns(tokens, 3, date, clock, entry);
    return LineVerdict::Entry;
}

} // namespace zorviftp::protocol::curl::detail
