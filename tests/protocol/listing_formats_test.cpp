// The line forms real servers send, each read by its shape: name, kind, size and time per line; header
// and summary lines; the two-line VMS entry; unreadable lines left out and logged; bare names; the
// year of dates listed without one.
#include "logging/logger.h"
#include "protocol/curl/listing_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

using zorviftp::protocol::RemoteEntry;
using namespace zorviftp::protocol::curl::detail;

// 2026-12-20 12:00:00 UTC, and a server clock on UTC, so that listed times read the same everywhere.
ListingOptions fixedOptions(std::int64_t now = 1797768000) {
    // The tests of line forms share these settings, so their expected times are fixed values that
    // depend neither on the day of the run nor on the zone of the machine.
    ListingOptions options;
    // The parser needs a present moment to give a year to dates listed without one: with the
    // default, "Dec 18 13:06" is two days ago and belongs to 2026.
    options.now = now;
    // Left unset, this would make the parser read listed times in the zone of the machine running
    // the test, as ListedTimes shows below.
    options.utcOffsetSeconds = 0;
    return options;
}

// Builds an expected time without going through the C library's time zone. For 13:06:29 the part
// within the day is 13 * 3600 + 6 * 60 + 29 = 47189 seconds. The arguments are not checked: an
// hour of 24 would simply run into the next day.
std::int64_t utcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// Comparing times as text makes a failed check show two readable dates instead of two large
// numbers. No time becomes the empty string, which is how the tables write an entry without one.
std::string utcText(const std::optional<std::int64_t>& seconds) {
    if (!seconds) {
        return "";
    }
    const auto t = static_cast<std::time_t>(*seconds);
    std::tm tm{};
    // The broken-down time is in UTC, whatever zone the machine is set to.
    gmtime_r(&t, &tm);
    char text[32];
    // The text is always 19 characters for a four-digit year, so it fits the buffer with its
    // terminator.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// A Folder sets only the directory flag and a Link only the link flag, while a FolderLink, such as
// a Windows junction, sets both. A Unix link stays a plain Link, since its line does not tell what
// the target is.
enum Kind { File, Folder, Link, FolderLink };

// One listing line and the entry it must give. The line carries no line end, so every case also
// checks that the last line of a listing is read without one. `form` only labels the case in the
// output.
struct FormCase {
    const char* form;
    const char* line;
    const char* name;
    Kind kind;
    std::uint64_t size;
    const char* time; // UTC, "" for none
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside
// FormCase; without it a failed case would be shown as raw bytes. Making a string of the line
// first prints its text in quotes with tabs escaped, and no pointer value.
void PrintTo(const FormCase& c, std::ostream* out) {
    *out << c.form << ": " << ::testing::PrintToString(std::string(c.line));
}

// It needs no state of its own; it exists so that both tables below can run through the same test
// body.
class LineForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(LineForm, GivesNameKindSizeAndTime) {
    const FormCase& c = GetParam();
    const std::vector<RemoteEntry> entries = parseListing(c.line, fixedOptions());
    // This check must end the test when it fails, because the next line reads the first entry.
    ASSERT_EQ(entries.size(), 1U);
    const RemoteEntry& e = entries[0];
    EXPECT_EQ(e.name, c.name);
    // The two flags are checked apart from each other, so a FolderLink has to pass both lines.
    EXPECT_EQ(e.isDirectory, c.kind == Folder || c.kind == FolderLink);
    EXPECT_EQ(e.isLink, c.kind == Link || c.kind == FolderLink);
    EXPECT_EQ(e.size, c.size);
    EXPECT_EQ(utcText(e.modifiedTime), c.time);
    // The entry holds its time twice, as seconds and as text. The wording of the text is left open
    // here, but it must be missing exactly when the table gives no time.
    EXPECT_EQ(e.modified.empty(), std::string(c.time).empty()) << e.modified;
}

// Column places vary, so the parser has to find size, date and name by their shape.
// "verylonggroup12345678" gives the size 12345678, and "1.5k" gives 1.5 * 1024 = 1536. After "Jan
// 23 2004" the word "10:31" is a time, but after the padded "Jan 23  2004" it starts the name. A
// zone in the line counts: 21:22:33 +0200 is 19:22:33 UTC. NetPresenz lines have three numbers, of
// which the last is the size.
INSTANTIATE_TEST_SUITE_P(
    Unix, LineForm,
    ::testing::Values(
        FormCase{"long", "-rw-r--r--   1 alice    alicegrp     1234 Dec 18 13:06 hello.txt", "hello.txt",
                 File, 1234, "2026-12-18 13:06:00"},
        FormCase{"earlier this year", "-rw-r--r--   1 alice    alicegrp     1234 Jan 18 13:06 jan.txt",
                 "jan.txt", File, 1234, "2026-01-18 13:06:00"},
        FormCase{"no group", "-rw-r--r--   1 alice        812 Mar  3  2021 notes.txt", "notes.txt", File, 812,
                 "2021-03-03 00:00:00"},
        FormCase{"no owner or group", "-rw-r--r--   1        812 Mar  3  2021 notes.txt", "notes.txt", File,
                 812, "2021-03-03 00:00:00"},
        FormCase{"mode and size only", "drwxr-xr-x 512 Mar  3  2021 folder", "folder", Folder, 512,
                 "2021-03-03 00:00:00"},
        FormCase{"domain column",
                 "-rw-r--r--   1 alice    staff    WORKGRP      2048 Jun 07  2005 report.doc", "report.doc",
                 File, 2048, "2005-06-07 00:00:00"},
        FormCase{"size joined to group", "-rw-r--r--   1 alice    verylonggroup12345678 Dec 18 13:06 big.iso",
                 "big.iso", File, 12345678, "2026-12-18 13:06:00"},
        FormCase{"numeric owner", "-rw-r--r--   1 1000     1000          77 Dec 18 13:06 1000", "1000", File,
                 77, "2026-12-18 13:06:00"},
        FormCase{"octal mode", "100644   1 alice    alicegrp     1234 Dec 18 13:06 octal.txt", "octal.txt",
                 File, 1234, "2026-12-18 13:06:00"},
        FormCase{"octal folder", "40755   2 alice    alicegrp     4096 Dec 18 13:06 sub", "sub", Folder, 4096,
                 "2026-12-18 13:06:00"},
        FormCase{"mode with ACL mark", "-rw-r--r--+  1 alice alicegrp 5 Dec 18 13:06 acl", "acl", File, 5,
                 "2026-12-18 13:06:00"},
        FormCase{"ISO date", "-rw-r--r-- 1 alice alicegrp 1234 2005-06-07 21:22 iso.txt", "iso.txt", File,
                 1234, "2005-06-07 21:22:00"},
        FormCase{"full ISO date with zone",
                 "-rw-r--r-- 1 alice alicegrp 1234 2005-06-07 21:22:33.123456789 +0200 full.txt", "full.txt",
                 File, 1234, "2005-06-07 19:22:33"},
        FormCase{"month-day and year", "-rw-r--r-- 1 alice alicegrp 1234 09-26 2000 md.txt", "md.txt", File,
                 1234, "2000-09-26 00:00:00"},
        FormCase{"year/month/day", "-rw-r--r-- 1 alice alicegrp 1234 1999/10/12 slash.txt", "slash.txt", File,
                 1234, "1999-10-12 00:00:00"},
        FormCase{"day-month-year", "-rw-r--r-- 1 alice alicegrp 1234 24-04-2003 13:15 dmy.txt", "dmy.txt",
                 File, 1234, "2003-04-24 13:15:00"},
        FormCase{"dotted date", "-rw-r--r-- 1 alice alicegrp 1234 2004.07.15 dotted.txt", "dotted.txt", File,
                 1234, "2004-07-15 00:00:00"},
        FormCase{"day-month name-year", "-rw-r--r-- 1 alice alicegrp 1234 01-jun-99 10:00 named.txt",
                 "named.txt", File, 1234, "1999-06-01 10:00:00"},
        FormCase{"comma after the day", "-rw-r--r-- 1 alice alicegrp 1234 Oct 08, 2002 09:47 comma.txt",
                 "comma.txt", File, 1234, "2002-10-08 09:47:00"},
        FormCase{"year and time", "-rwxr-xr-x    1 alice    alicegrp      1345 Jan 23 2004 10:31 tool.exe",
                 "tool.exe", File, 1345, "2004-01-23 10:31:00"},
        FormCase{"padded year, a name that starts like a time",
                 "-rw-r--r--    1 alice    alicegrp      1345 Jan 23  2004 10:31 notes.txt",
                 "10:31 notes.txt", File, 1345, "2004-01-23 00:00:00"},
        FormCase{"a name that starts like a zone", "-rw-r--r-- 1 alice alicegrp 5 Dec 18 13:06 +0506 x",
                 "+0506 x", File, 5, "2026-12-18 13:06:00"},
        FormCase{"a name that starts like PM", "-rw-r--r-- 1 alice alicegrp 5 Dec 18 10:06 PM notes",
                 "PM notes", File, 5, "2026-12-18 10:06:00"},
        FormCase{"a name that starts like PM after a late time",
                 "-rw-r--r-- 1 alice alicegrp 5 Dec 18 13:06 PM", "PM", File, 5, "2026-12-18 13:06:00"},
        FormCase{"German", "-rw-r--r--   1 alice    alicegrp     1234 26. Juli, 20:10 bericht.txt",
                 "bericht.txt", File, 1234, "2026-07-26 20:10:00"},
        FormCase{"German umlaut", "-rw-r--r--   1 alice    alicegrp     1234 3. M\xC3\xA4r 2019 m.txt",
                 "m.txt", File, 1234, "2019-03-03 00:00:00"},
        FormCase{"French", "-rw-r--r--   1 alice    alicegrp     1234 01 oct 2004 rapport.txt", "rapport.txt",
                 File, 1234, "2004-10-01 00:00:00"},
        FormCase{"French accented", "-rw-r--r-- 1 alice alicegrp 9 d\xC3\xA9\x63. 12 08:15 d.txt", "d.txt",
                 File, 9, "2026-12-12 08:15:00"},
        FormCase{"Dutch", "drwxr-xr-x 2 alice alicegrp 4096 15 mrt 2019 map", "map", Folder, 4096,
                 "2019-03-15 00:00:00"},
        FormCase{"Japanese", "-rw-r--r--   1 alice    alicegrp     1234 10\xE6\x9C\x88 26 20:10 jp.txt",
                 "jp.txt", File, 1234, "2026-10-26 20:10:00"},
        FormCase{"Chinese with day mark",
                 "-rw-r--r-- 1 alice alicegrp 1234 3\xE6\x9C\x88 7\xE6\x97\xA5 2004 \xE6\x96\x87.txt",
                 "\xE6\x96\x87.txt", File, 1234, "2004-03-07 00:00:00"},
        FormCase{
            "year, month and day marks",
            "-rw-r--r-- 1 alice alicegrp 1234 2004\xE5\xB9\xB4\x31\x30\xE6\x9C\x88\x32\x36\xE6\x97\xA5 a.txt",
            "a.txt", File, 1234, "2004-10-26 00:00:00"},
        FormCase{"size in k", "-rw-r--r-- 1 alice alicegrp 1.5k Dec 18 13:06 small", "small", File, 1536,
                 "2026-12-18 13:06:00"},
        FormCase{"size in M", "-rw-r--r-- 1 alice alicegrp 12M Dec 18 13:06 mid", "mid", File, 12582912,
                 "2026-12-18 13:06:00"},
        FormCase{"size in G", "-rw-r--r-- 1 alice alicegrp 3G Dec 18 13:06 large", "large", File,
                 3221225472ULL, "2026-12-18 13:06:00"},
        FormCase{"thousands separator", "-rw-r--r-- 1 alice alicegrp 9,730 Dec 18 13:06 sep", "sep", File,
                 9730, "2026-12-18 13:06:00"},
        FormCase{"a date as the name", "-rw-r--r-- 1 alice alicegrp 5 Dec 18 13:06 Dec 18 13:06",
                 "Dec 18 13:06", File, 5, "2026-12-18 13:06:00"},
        FormCase{"a size as the name", "-rw-r--r-- 1 alice alicegrp 5 Dec 18  2020 4096", "4096", File, 5,
                 "2020-12-18 00:00:00"},
        FormCase{"link", "lrwxrwxrwx   1 alice    alicegrp        9 Dec 18 13:06 my link -> /pub/a b.txt",
                 "my link", Link, 9, "2026-12-18 13:06:00"},
        FormCase{"NetWare folder", "d [RWCEAFMS] alice                    512 Jul 11 10:31 login", "login",
                 Folder, 512, "2026-07-11 10:31:00"},
        FormCase{"NetWare file", "- [R----F--] supervisor     16384 Jan 16  2001 read me.txt", "read me.txt",
                 File, 16384, "2001-01-16 00:00:00"},
        FormCase{"NetPresenz file", "-------r--         326  1391972  1392298 Nov 22  1995 MegaPhone.sit",
                 "MegaPhone.sit", File, 1392298, "1995-11-22 00:00:00"},
        FormCase{"NetPresenz folder", "drwxrwxr-x               folder        2 May 10  1996 network",
                 "network", Folder, 2, "1996-05-10 00:00:00"},
        FormCase{"mailbox (Connect:Enterprise)",
                 "-C--E-----FTP B QUA1I1      18128       41 Aug 12 13:56 QUA1I1", "QUA1I1", File, 41,
                 "2026-08-12 13:56:00"}));

// VMS sizes are the first block number times 512, so "213/216" gives 109056 bytes. A VMS folder
// loses ".DIR;1", while a file keeps its version. The OS/2 year 103 counts from 1900 and means
// 2003; the two-digit years 97 and 25 mean 1997 and 2025. "12:30AM" is 00:30. An MVS member takes
// the second date, the one of its last change. Where a form gives no size in bytes, as for MVS
// data sets, the expected size is 0.
INSTANTIATE_TEST_SUITE_P(
    Others, LineForm,
    ::testing::Values(
        FormCase{"Windows folder", "12-18-25  01:06PM       <DIR>          Program Files", "Program Files",
                 Folder, 0, "2025-12-18 13:06:00"},
        FormCase{"Windows four-digit year", "12-18-2025  01:06AM            1,234,567 big.zip", "big.zip",
                 File, 1234567, "2025-12-18 01:06:00"},
        FormCase{"Windows midnight", "12-18-25  12:30AM                  100 midnight.txt", "midnight.txt",
                 File, 100, "2025-12-18 00:30:00"},
        FormCase{"Windows ISO date", "2025-12-18  13:06              4096 iso.txt", "iso.txt", File, 4096,
                 "2025-12-18 13:06:00"},
        FormCase{"Windows AM/PM column", "12/18/2025  01:06 PM    <DIR>          Program Files",
                 "Program Files", Folder, 0, "2025-12-18 13:06:00"},
        FormCase{"Windows junction",
                 "12/18/2025  01:06 PM    <JUNCTION>     Documents and Settings [C:\\Users]",
                 "Documents and Settings", FolderLink, 0, "2025-12-18 13:06:00"},
        FormCase{"EPLF file", "+i8388621.48594,m825718503,r,s280,\tdjb.html", "djb.html", File, 280,
                 "1996-03-01 22:15:03"},
        FormCase{"EPLF folder", "+i8388621.44468,m839956783,/,\t514", "514", Folder, 0,
                 "1996-08-13 17:19:43"},
        FormCase{"VMS file",
                 "CII-MANUAL.TEX;1  213/216  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]   (RWED,RWED,,)",
                 "CII-MANUAL.TEX;1", File, 213 * 512, "1996-01-29 03:33:12"},
        FormCase{"VMS folder", "SUB.DIR;1           1/3     12-JUN-2003 12:34  [ALICE]  (RWE,RWE,RE,E)",
                 "SUB", Folder, 512, "2003-06-12 12:34:00"},
        FormCase{"VMS version", "LOGIN.COM;3  2  5-MAR-2021 09:00:00.45  [GROUP,ALICE]  (RWED,RWED,RE,)",
                 "LOGIN.COM;3", File, 1024, "2021-03-05 09:00:00"},
        FormCase{"OS/2 folder", "     0           DIR   05-12-97   16:44  PSFONTS", "PSFONTS", Folder, 0,
                 "1997-05-12 16:44:00"},
        FormCase{"OS/2 file", "   36611      A    04-23-103   10:57  OS2 test1.file", "OS2 test1.file", File,
                 36611, "2003-04-23 10:57:00"},
        FormCase{"AS/400 folder", "QSYS            77824 02/23/00 15:09:55 *DIR       QSYS.LIB/", "QSYS.LIB",
                 Folder, 77824, "2000-02-23 15:09:55"},
        FormCase{"AS/400 stream file", "QPGMR            4096 06/18/03 12:45:39 *STMF      read me.txt",
                 "read me.txt", File, 4096, "2003-06-18 12:45:39"},
        FormCase{"AS/400 member",
                 "QSYS                                    *MEM       QGPL.LIB/QCLSRC.FILE/START.MBR",
                 "START.MBR", File, 0, ""},
        FormCase{"MVS data set", "WYOSPT 3420   2003/05/21  1  200  FB      80  8000  PS  BACKUP.DATA",
                 "BACKUP.DATA", File, 0, "2003-05-21 00:00:00"},
        FormCase{"MVS partitioned data set", "PSMLB3 3390   2003/05/07  1    1  FB      80 27920  PO  CLIST",
                 "CLIST", Folder, 0, "2003-05-07 00:00:00"},
        FormCase{"MVS migrated",
                 "Migrated                                                 OAQPS.INTERIM.DATA",
                 "OAQPS.INTERIM.DATA", File, 0, ""},
        FormCase{"MVS member", "MEMBER1   01.03 2002/09/12 2002/10/11 09:37    14    15     0 USER1",
                 "MEMBER1", File, 0, "2002-10-11 09:37:00"},
        FormCase{"NonStop", "ALTERN          0              64  11-Apr-03 21:56:48  255,255 \"oooo\"",
                 "ALTERN", File, 64, "2003-04-11 21:56:48"},
        FormCase{"VxWorks folder", "  512        Mar 23 2006 09:36:27   tffs0  <DIR>", "tffs0", Folder, 0,
                 "2006-03-23 09:36:27"},
        FormCase{"VxWorks file", "   28        Jan  1 1980 00:00:00   startup.cmd", "startup.cmd", File, 28,
                 "1980-01-01 00:00:00"},
        FormCase{"Nortel", "    2097152 NOV 13 2003 15:57:49  ACTIVE.BIN", "ACTIVE.BIN", File, 2097152,
                 "2003-11-13 15:57:49"},
        FormCase{"OS-9 folder", " 0.0      02/12/17 1435    d-ewrewr      94       832  CMDS", "CMDS", Folder,
                 832, "2002-12-17 14:35:00"},
        FormCase{"OS-9 file", " 0.0      02/12/17 1435    ------wr     1A2      2048  startup", "startup",
                 File, 2048, "2002-12-17 14:35:00"},
        FormCase{"machine listing (UTC)", "modify=20261218130629;size=42;type=file; hello world.txt",
                 "hello world.txt", File, 42, "2026-12-18 13:06:29"}));

// Four ways to mark a link: a Unix mode with an arrow, the same mode without one, a machine
// listing fact, and a Windows marker with the target in brackets. The name must come out without
// the arrow, the brackets or the target.
TEST(LineLinks, KeepTheTarget) {
    const std::vector<RemoteEntry> entries =
        parseListing("lrwxrwxrwx   1 alice    alicegrp        9 Dec 18 13:06 my link -> /pub/a b.txt\n"
                     "lrwxrwxrwx   1 alice    alicegrp        9 Dec 18 13:06 bare\n"
                     "type=OS.unix=slink:/srv/ab;size=3;UNIX.mode=0777; fact link\n"
                     "12/18/2025  01:06 PM    <SYMLINKD>     docs [\\\\server\\share]\n",
                     fixedOptions());
    // The checks below use fixed places in the list, so a missing entry has to stop the test here.
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[0].linkTarget, "/pub/a b.txt");
    // The leading "l" of the mode is enough to make a link. Without an arrow the whole rest of the
    // line is the name and the target stays empty.
    EXPECT_EQ(entries[1].name, "bare");
    EXPECT_TRUE(entries[1].isLink);
    EXPECT_EQ(entries[1].linkTarget, "");
    EXPECT_TRUE(entries[2].isLink);
    // The target sits inside the type fact, after "slink:", and ends at the semicolon; the name
    // after the facts plays no part in it.
    EXPECT_EQ(entries[2].linkTarget, "/srv/ab");
    EXPECT_EQ(entries[3].name, "docs");
    EXPECT_EQ(entries[3].linkTarget, "\\\\server\\share");
    for (const RemoteEntry& e : entries) {
        EXPECT_TRUE(e.isLink) << e.name;
    }
}

// The logger is shared by the whole process, so a test notes the length of the history first and
// counts only what came after. `before` must not exceed the present length, since it is added to
// the start of the range.
std::size_t warningsSince(std::size_t before) {
    const auto events = zorviftp::logging::Logger::global().history();
    // Events of other levels may lie between the warnings; they are passed over, so logging more
    // detail does not upset the counts.
    return static_cast<std::size_t>(std::count_if(events.begin() + static_cast<std::ptrdiff_t>(before),
                                                  events.end(), [](const zorviftp::logging::LogEvent& e) {
                                                      return e.level ==
                                                             zorviftp::logging::EventLevel::Warning;
                                                  }));
}

// Titles, totals and rulers are neither files nor broken lines. They must give no entry, and also
// no warning, or each healthy listing from such a server would fill the log.
TEST(ListingHeaders, GiveNoEntriesAndNoWarnings) {
    const std::size_t before = zorviftp::logging::Logger::global().history().size();
    const std::vector<RemoteEntry> entries =
        parseListing("total 12\r\n"
                     "Directory DISK$USER:[ALICE]\r\n"
                     "Total of 3 files, 216/224 blocks.\r\n"
                     "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname\r\n"
                     " Name     VV.MM   Created       Changed      Size  Init   Mod   Id\r\n"
                     "File         Code             EOF  Last Modification    Owner  RWEP\r\n"
                     " Owner    Last modified    Attributes Sector Bytecount Name\r\n"
                     "-------   -------------    ---------- ------ --------- ----\r\n",
                     fixedOptions());
    // The name is read only when the check fails, and then the list has a first entry to show.
    EXPECT_TRUE(entries.empty()) << entries.front().name;
    EXPECT_EQ(warningsSince(before), 0U);
}

// VMS puts the columns on a second line when the name is too long for its own. The parser has to
// hold such a name back until it has seen the next line, then either join the two or let the name
// stand alone.
TEST(VmsListing, ANameAloneTakesTheColumnsOfTheNextLine) {
    const std::vector<RemoteEntry> entries =
        parseListing("Directory DISK$USER:[ALICE]\r\n"
                     "\r\n"
                     "A-VERY-LONG-FILE-NAME-INDEED.TXT;2\r\n"
                     "                     12/14   18-DEC-2026 13:06:29  [GROUP,ALICE]  (RWED,RWED,RE,)\r\n"
                     "SHORT.TXT;1          1/3     18-DEC-2026 13:07:00  [GROUP,ALICE]  (RWED,RWED,RE,)\r\n"
                     "LONG-FOLDER-NAME-HERE.DIR;1\r\n"
                     "                     1/3     17-DEC-2026 09:00:00  [GROUP,ALICE]  (RWE,RWE,RE,E)\r\n"
                     "LAST-ONE-WITHOUT-DETAILS.LOG;7\r\n",
                     fixedOptions());
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[0].name, "A-VERY-LONG-FILE-NAME-INDEED.TXT;2");
    // The first block number counts: 12 * 512 = 6144 bytes, not the 14 blocks behind the slash.
    EXPECT_EQ(entries[0].size, 12U * 512);
    EXPECT_EQ(entries[0].modifiedTime, utcSeconds(2026, 12, 18, 13, 6, 29));
    // This line is complete in itself, so the columns joined to the name before it must not shift
    // onto this one.
    EXPECT_EQ(entries[1].name, "SHORT.TXT;1");
    EXPECT_EQ(entries[2].name, "LONG-FOLDER-NAME-HERE");
    // The ".DIR" ending alone makes the folder here and is cut from the name, even though the
    // columns arrive only with the next line.
    EXPECT_TRUE(entries[2].isDirectory);
    EXPECT_EQ(entries[2].modifiedTime, utcSeconds(2026, 12, 17, 9));
    // a name whose columns never came (or a name-only listing) is still an entry
    EXPECT_EQ(entries[3].name, "LAST-ONE-WITHOUT-DETAILS.LOG;7");
    // The listing ends while this name still waits for its columns, so the parser has to give it
    // out at the end, without a time.
    EXPECT_FALSE(entries[3].modifiedTime.has_value());

    // names alone keep their place among lines of other forms
    const std::vector<RemoteEntry> names = parseListing(
        "A.TXT;1\r\nB.DIR;1\r\ntype=file;size=1; fact\r\nC.TXT;2\r\n+r,s3,\teplf\r\n", fixedOptions());
    // A name that waits must be given out before the entry of the following line, or the order of
    // the listing would change. "B.DIR;1" is followed by a machine listing line, which is no set
    // of columns for it, so B comes out first.
    ASSERT_EQ(names.size(), 5U);
    EXPECT_EQ(names[0].name, "A.TXT;1");
    EXPECT_EQ(names[1].name, "B");
    EXPECT_TRUE(names[1].isDirectory);
    EXPECT_EQ(names[2].name, "fact");
    EXPECT_EQ(names[3].name, "C.TXT;2");
    EXPECT_EQ(names[4].name, "eplf");
}

TEST(UnreadableLines, AreLeftOutAndLogged) {
    // Each line shows enough columns to be taken for a listing line but lacks one piece. None may
    // fall back to being a bare name, which would show the user a file that does not exist. The
    // last one has a size and a date with nothing after them, unlike the bare names further down,
    // where the date stands within the text.
    const std::vector<std::string> broken = {
        "-rw-r--r--   1 alice    alicegrp     1234 Dec 18 13:06",         // no name
        "-rw-r--r--   1 alice    alicegrp     1234 Dec 18 13:06 ",        // a blank for a name
        "-rw-r--r--   1 alice    alicegrp     1234 Dec 99 13:06 bad-day", // no such day
        "drwxr-xr-x   2 alice    alicegrp     4096 yesterday sub",        // no date
        "12-18-25  01:06PM        many  bytes.txt",                       // no size
        "SOME.TXT;1  lots  18-DEC-2026 13:06:29  [GROUP,ALICE]",          // no block count
        "garbage 1234 Dec 18 13:06",                                      // columns without a name
    };
    for (const std::string& line : broken) {
        // Taken anew for each line, so that the warnings of earlier rounds do not count.
        const std::size_t before = zorviftp::logging::Logger::global().history().size();
        // The good line comes second, which shows that the parser goes on after a line it could
        // not read.
        const std::vector<RemoteEntry> entries = parseListing(line + "\r\nkept.txt\r\n", fixedOptions());
        ASSERT_EQ(entries.size(), 1U) << line << " gave " << entries.front().name;
        EXPECT_EQ(entries[0].name, "kept.txt");
        const auto events = zorviftp::logging::Logger::global().history();
        // Exactly one warning is expected: none would hide the loss, and two would mean the line
        // was tried and reported twice. It also makes sure that the history has a last event for
        // the check below.
        ASSERT_EQ(warningsSince(before), 1U) << line;
        // The message must quote the beginning of the line, so that the log tells which one was
        // left out. Only 20 characters are compared, which leaves the parser free to shorten long
        // lines.
        EXPECT_NE(events.back().message.find(line.substr(0, 20)), std::string::npos) << events.back().message;
    }
}

// A server with an unknown form could otherwise fill the log with one warning for each of its
// files.
TEST(UnreadableLines, ManyGiveASummaryInsteadOfOneWarningEach) {
    std::string body;
    for (int i = 0; i < 50; ++i) {
        body += "-rw-r--r--   1 alice    alicegrp     1234 Dec 18 13:06\n";
    }
    const std::size_t before = zorviftp::logging::Logger::global().history().size();
    EXPECT_TRUE(parseListing(body, fixedOptions()).empty());
    // The first five lines get a warning each and the sixth warning sums up the rest: 5 + 45 makes
    // the 50 lines of the body.
    EXPECT_EQ(warningsSince(before), 6U);
    // The summary has to come last, because its number is known only after the whole listing has
    // been read.
    EXPECT_NE(zorviftp::logging::Logger::global().history().back().message.find("45 more"),
              std::string::npos);
}

// A date or a number inside a line is not enough to make it a listing line. If it were, "Report
// Dec 18 2020 final.pdf" would become a file called "final.pdf", and requests for that name would
// fail.
TEST(BareNames, LinesWithoutListingColumnsAreNamesWhole) {
    // NLST-like listings: one name per line, blanks and all, even when words look like dates
    const std::vector<RemoteEntry> entries = parseListing("my file.txt\r\n"
                                                          "Report Dec 18 2020 final.pdf\r\n"
                                                          "backup 2020-01-02 13:00 x\r\n"
                                                          "  padded  \r\n"
                                                          "1234\r\n",
                                                          fixedOptions());
    std::vector<std::string> names;
    for (const RemoteEntry& e : entries) {
        names.push_back(e.name);
        // A time here would mean that part of the name had been read as a date.
        EXPECT_FALSE(e.modifiedTime.has_value()) << e.name;
    }
    // The blanks around "padded" belong to the name and only the line end is cut off. The order
    // must be that of the listing too.
    EXPECT_EQ(names, (std::vector<std::string>{"my file.txt", "Report Dec 18 2020 final.pdf",
                                               "backup 2020-01-02 13:00 x", "  padded  ", "1234"}));
}

// The year of "Dec 31 23:00" and the like: the most recent one that is not more than a few days ahead.
struct YearCase {
    // The moment at which the listing is read, in UTC seconds like `expected`; each case moves it
    // to one side of a new year or past a leap day.
    std::int64_t now;
    // Only the date column, without a year, as it stands between the size and the name.
    const char* date;
    std::int64_t expected;
};

class YearGuess : public ::testing::TestWithParam<YearCase> {};

// Only the date and the present moment differ between the cases, so a wrong result can come from
// nothing but the choice of the year.
TEST_P(YearGuess, TakesTheMostRecentYear) {
    const YearCase& c = GetParam();
    const std::string line = std::string("-rw-r--r-- 1 alice alicegrp 1 ") + c.date + " x";
    const std::vector<RemoteEntry> entries = parseListing(line, fixedOptions(c.now));
    ASSERT_EQ(entries.size(), 1U);
    // Both sides go through the same conversion, so a failure shows the wrong year at once.
    EXPECT_EQ(utcText(entries[0].modifiedTime), utcText(c.expected));
}

// On 2 January 2026 at 10:00, "Dec 31" must be 2025, as 2026 would lie almost a year ahead. "Jan
// 4 08:00" is 46 hours ahead and keeps 2026, while "Jan 10 08:00" is nearly eight days ahead and
// falls back to 2025. "Feb 29" read in March 2026 goes back to 2024, the latest year that has this
// day.
INSTANTIATE_TEST_SUITE_P(
    AroundNewYear, YearGuess,
    ::testing::Values(YearCase{utcSeconds(2026, 1, 2, 10), "Dec 31 23:00", utcSeconds(2025, 12, 31, 23)},
                      YearCase{utcSeconds(2026, 1, 2, 10), "Jan  1 08:00", utcSeconds(2026, 1, 1, 8)},
                      // a little ahead: clocks and zones differ
                      YearCase{utcSeconds(2026, 1, 2, 10), "Jan  4 08:00", utcSeconds(2026, 1, 4, 8)},
                      YearCase{utcSeconds(2026, 1, 2, 10), "Jan 10 08:00", utcSeconds(2025, 1, 10, 8)},
                      YearCase{utcSeconds(2025, 12, 31, 22), "Jan  1 00:30", utcSeconds(2026, 1, 1, 0, 30)},
                      YearCase{utcSeconds(2025, 12, 31, 22), "Dec 31 21:59",
                               utcSeconds(2025, 12, 31, 21, 59)},
                      YearCase{utcSeconds(2026, 3, 1), "Feb 29 12:00", utcSeconds(2024, 2, 29, 12)}));

TEST(ListedTimes, AreTheServersClockInThisMachinesZoneUnlessToldOtherwise) {
    // The offset stays unset here on purpose: the first half of the test is about what the parser
    // does without it.
    ListingOptions options;
    options.now = utcSeconds(2026, 12, 20, 12);
    const std::vector<RemoteEntry> entries = parseListing("-rw-r--r-- 1 alice alicegrp 1 Jul  4  2021 x\n"
                                                          "modify=20210704000000;size=1;type=file; y\n",
                                                          options);
    ASSERT_EQ(entries.size(), 2U);
    // The expected value is worked out in the zone of the machine at run time, so the test holds
    // in whatever zone it runs.
    std::tm local{};
    local.tm_year = 2021 - 1900;
    // Months count from 0 in this structure, so 6 is July, just as the year counts from 1900.
    local.tm_mon = 6;
    local.tm_mday = 4;
    // Lets the C library find out whether summer time applied on that day. A fixed 0 would put the
    // expected time an hour off in zones that had it in July.
    local.tm_isdst = -1;
    EXPECT_EQ(entries[0].modifiedTime, static_cast<std::int64_t>(std::mktime(&local)));
    // machine listings are in UTC whatever the zone
    EXPECT_EQ(entries[1].modifiedTime, utcSeconds(2021, 7, 4));

    // A server two hours ahead of UTC: its midnight on 4 July is 22:00 on 3 July in UTC, so the
    // offset is taken away from the listed time. Once set, it replaces the zone of the machine.
    options.utcOffsetSeconds = 2 * 3600;
    EXPECT_EQ(parseListing("-rw-r--r-- 1 alice alicegrp 1 Jul  4  2021 x\n", options)[0].modifiedTime,
              utcSeconds(2021, 7, 3, 22));
}

} // namespace
