// The listing parser over the line forms servers send: fact lines, Unix long format (FTP and the
// library's SFTP form), Windows lines and bare names; names exactly as sent; the size limits.
#include "protocol/curl/listing_body.h"
#include "protocol/curl/listing_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zorviftp::protocol::RemoteEntry;
using namespace zorviftp::protocol::curl::detail;

// One listing line and the fields it must give. The cases are filled by position, so a new field
// in the middle would shift the values of every case below.
struct LineCase {
    // Held without a line end, so each case also shows that a last line with no newline is still
    // read.
    const char* line;
    const char* name;
    bool isDirectory;
    // 0 also stands for a size that is missing, negative or too large for 64 bits.
    std::uint64_t size;
    const char* permissions;
    // Compared as text. Unix and Windows dates keep the server's words, joined by one blank; fact
    // times are rewritten as "YYYY-MM-DD HH:MM".
    const char* modified;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Without it a failing case would show up as raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.line;
}

class OneLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(OneLine, GivesTheListedEntry) {
    const LineCase& c = GetParam();
    const std::vector<RemoteEntry> entries = parseListing(c.line);
    // ASSERT rather than EXPECT: on an empty result the reads of entries[0] below would be out of
    // range.
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, c.name);
    EXPECT_EQ(entries[0].isDirectory, c.isDirectory);
    EXPECT_EQ(entries[0].size, c.size);
    EXPECT_EQ(entries[0].permissions, c.permissions);
    EXPECT_EQ(entries[0].modified, c.modified);
}

// Dates are rejoined but names are not: "Jan  2  2020" becomes "Jan 2 2020" while "my report
// v2.pdf" keeps both blanks. From modify=20261218130629 the seconds are dropped, giving
// "2026-12-18 13:06"; modify=1 is too short and gives an empty date. In UNIX.mode the first octal
// digit changes an execute letter: 2775 sets the group's to "s" (drwxrwsr-x), 1777 the last to "t"
// (-rwxrwxrwt). The leading "d", "l" or "-" comes from the type fact, since the mode digits don't
// carry it.
INSTANTIATE_TEST_SUITE_P(
    Lines, OneLine,
    ::testing::Values(
        LineCase{"-rw-r--r--   1 alice    alicegrp     1234 Dec 18 13:06 hello.txt", "hello.txt", false, 1234,
                 "-rw-r--r--", "Dec 18 13:06"},
        LineCase{"drwxr-xr-x   2 alice    alicegrp     4096 Dec 18 13:06 sub", "sub", true, 4096,
                 "drwxr-xr-x", "Dec 18 13:06"},
        LineCase{"-rw-r--r--   1 alice    alicegrp        0 Jan  2  2020 old.txt", "old.txt", false, 0,
                 "-rw-r--r--", "Jan 2 2020"},
        // inner blanks of a name survive
        LineCase{"-rw-r--r--   1 alice    alicegrp        2 Dec 18 13:06 my report  v2.pdf",
                 "my report  v2.pdf", false, 2, "-rw-r--r--", "Dec 18 13:06"},
        LineCase{"drwxr-xr-x   2 alice    alicegrp     4096 Dec 18 13:06 New Folder", "New Folder", true,
                 4096, "drwxr-xr-x", "Dec 18 13:06"},
        // a link is named by itself, not by its target
        LineCase{"lrwxrwxrwx   1 alice    alicegrp        9 Dec 18 13:06 link.txt -> hello.txt", "link.txt",
                 false, 9, "lrwxrwxrwx", "Dec 18 13:06"},
        LineCase{"lrwxrwxrwx    1 alice    alicegrp        9 Dec 18 13:06 my link -> /pub/a b.txt", "my link",
                 false, 9, "lrwxrwxrwx", "Dec 18 13:06"},
        // the library's SFTP form carries the owner as the server writes it
        LineCase{"-rw-r--r--    1 dave@example.com ftpusers   131072 Dec 18 15:29 big2.bin", "big2.bin",
                 false, 131072, "-rw-r--r--", "Dec 18 15:29"},
        // no group column: the size is the column before the date, wherever that stands
        LineCase{"drwxr-xr-x 2 alice 4096 Dec 18 13:06 sub", "sub", true, 4096, "drwxr-xr-x", "Dec 18 13:06"},
        LineCase{"12-18-25  01:06PM       <DIR>          Program Files", "Program Files", true, 0, "",
                 "12-18-25 01:06PM"},
        LineCase{"12-18-25  01:06PM                 1234 read me.txt", "read me.txt", false, 1234, "",
                 "12-18-25 01:06PM"},
        LineCase{"modify=20261218130629;perm=adfrw;size=42;type=file;UNIX.mode=0644; hello world.txt",
                 "hello world.txt", false, 42, "-rw-r--r--", "2026-12-18 13:06"},
        LineCase{"type=dir;size=4096;modify=20261218130658; sub", "sub", true, 4096, "", "2026-12-18 13:06"},
        // folders need no size; fact names and types are read in any case
        LineCase{"modify=20261218130658;perm=flcdmpe;type=dir;UNIX.mode=2775; sub", "sub", true, 0,
                 "drwxrwsr-x", "2026-12-18 13:06"},
        LineCase{"Type=DIR;Modify=20261218130658.250; Mixed Case", "Mixed Case", true, 0, "",
                 "2026-12-18 13:06"},
        LineCase{"type=file;size=;modify=1; empty-size", "empty-size", false, 0, "", ""},
        LineCase{"type=file;modify=20261218130629; no size", "no size", false, 0, "", "2026-12-18 13:06"},
        // links: a link is no folder, whatever it points at
        LineCase{"modify=20261218235419;size=7;type=OS.unix=symlink;UNIX.mode=0777; dlnk", "dlnk", false, 7,
                 "lrwxrwxrwx", "2026-12-18 23:54"},
        LineCase{"type=OS.unix=slink:/srv/ab;size=3;UNIX.mode=0777; my link", "my link", false, 3,
                 "lrwxrwxrwx", ""},
        LineCase{"type=OS.unix=blkdev;UNIX.mode=1777; odd", "odd", false, 0, "-rwxrwxrwt", ""},
        // the name is all after the one blank that ends the facts: ";", "=" and blanks included
        LineCase{"type=file;size=5; a;b=c d.txt", "a;b=c d.txt", false, 5, "", ""},
        LineCase{"plain-name.txt", "plain-name.txt", false, 0, "", ""},
        LineCase{"-rw-r--r-- 1 a b 99999999999999999999999 Dec 18 13:06 huge", "huge", false, 0, "-rw-r--r--",
                 "Dec 18 13:06"},
        LineCase{"-rw-r--r-- 1 a b -5 Dec 18 13:06 negative", "negative", false, 0, "-rw-r--r--",
                 "Dec 18 13:06"}));

TEST(ParseListing, SkipsSummaryDotsAndBlankLinesAndKeepsOrderAndDuplicates) {
    // Mixes CRLF and LF ends, a line of blanks only, and a last line with no end at all.
    const std::string body = "total 12\r\n"
                             "drwxr-xr-x    3 alice    alicegrp     4096 Dec 18 13:07 .\r\n"
                             "drwxr-xr-x    3 alice    alicegrp     4096 Dec 18 13:07 ..\n"
                             "   \n"
                             "-rw-r--r--    1 alice    alicegrp        6 Dec 18 13:06 b.txt\n"
                             "-rw-r--r--    1 alice    alicegrp        4 Dec 18 13:06 .hidden\n"
                             "-rw-r--r--    1 alice    alicegrp        6 Dec 18 13:06 a.txt\n"
                             "-rw-r--r--    1 alice    alicegrp        6 Dec 18 13:06 b.txt";
    const std::vector<RemoteEntry> entries = parseListing(body);
    std::vector<std::string> names;
    for (const RemoteEntry& e : entries) {
        names.push_back(e.name);
    }
    // Server order is kept, with no sorting or merging: "b.txt" appears twice. ".hidden" stays
    // because only the exact names "." and ".." are dropped.
    EXPECT_EQ(names, (std::vector<std::string>{"b.txt", ".hidden", "a.txt", "b.txt"}));
}

TEST(ParseListing, FolderWithOnlyDotEntriesIsEmpty) {
    // An empty SFTP folder lists itself and its parent; neither becomes an entry in either pass.
    EXPECT_TRUE(parseListing("drwxr-xr-x    2 alice    ftpusers     4096 Dec 18 15:29 .\n"
                             "drwxr-xr-x    5 alice    ftpusers     4096 Dec 18 15:29 ..\n")
                    .empty());
    EXPECT_TRUE(parseListing(".\n..\n").empty());
    EXPECT_TRUE(parseListing("").empty());
    // The summary line must not come back in the second pass, which would otherwise take it whole
    // as a file named "total 0".
    EXPECT_TRUE(parseListing("total 0\n").empty());
    EXPECT_TRUE(parseListing("*\n").empty());
}

TEST(ParseListing, SecondPassTakesWholeLinesWhenNothingElseFits) {
    // Every line has a blank and names "." or ".." by its last word: the first pass finds nothing and
    // the second keeps each line whole.
    const std::vector<RemoteEntry> entries = parseListing("odd listing .\nsomething else ..\n");
    // These lines also end in a dot word, but they match no known form, so they are kept, unlike
    // the long-format dot lines of the test above.
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].name, "odd listing .");
    EXPECT_EQ(entries[1].name, "something else ..");
    EXPECT_EQ(entries[0].permissions, "");
}

// Each line breaks one rule, in this order: no blank or name after the facts, an empty name, no
// type fact, no ";" after the last fact, a fact with an empty name, a fact without "=", a blank
// before the facts, and no facts at all.
TEST(FactLine, NeedsFactsWithATypeThenOneBlankAndAName) {
    for (const char* line :
         {"type=file;size=3;", "type=file;size=3; ", "size=3;modify=1; a", "type=file;size=3 a",
          "type=file;=3; a", "type=file;size3; a", " type=file; a", "hello world.txt"}) {
        // The quotes in the message make a leading or trailing blank visible, which is the whole
        // point of two of these lines.
        EXPECT_FALSE(parseFactLine(line).has_value()) << "'" << line << "'";
    }
    std::string name;
    bool dir = false;
    // Starts at a value other than the expected 3, so a call that leaves the output untouched is
    // noticed.
    std::uint64_t size = 7;
    ASSERT_TRUE(parseMlsdLine("size=3;type=dir; x", name, dir, size));
    EXPECT_EQ(name, "x");
    EXPECT_TRUE(dir);
    EXPECT_EQ(size, 3U);
}

TEST(FactLine, TheListedFolderAndItsParentAreNoEntries) {
    // Servers name them ".", "..", or by their full paths.
    const std::vector<RemoteEntry> entries =
        parseListing("type=cdir;modify=20261218235329;UNIX.mode=0755; /pub/site\r\n"
                     "type=pdir;modify=20261218235329;UNIX.mode=0755; /pub\r\n"
                     "type=CDir; .\r\n"
                     "type=file;size=2;modify=20261218235329;UNIX.mode=0644; .htaccess\r\n"
                     "type=dir;modify=20261218235329;UNIX.mode=0755; .git\r\n");
    // The type fact decides, not the name: "/pub/site" looks like an ordinary path and is dropped
    // for its cdir type. Five lines leave two entries.
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].name, ".htaccess");
    EXPECT_EQ(entries[0].size, 2U);
    EXPECT_EQ(entries[1].name, ".git");
    EXPECT_TRUE(entries[1].isDirectory);
    // With every line dropped, the second pass must not turn them into entries named by their
    // whole text, such as "type=cdir; .".
    EXPECT_TRUE(parseListing("type=cdir; .\r\ntype=pdir; ..\r\n").empty());
}

// Names come back as sent: only the line end goes, in every line form.
struct NameCase {
    // Includes the line end, unlike LineCase, because what is removed there is what these cases
    // check.
    const char* body;
    const char* name;
};

// Going through std::string prints the text quoted with its tabs and line ends escaped; a bare
// char pointer would also print its address.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(std::string(c.body));
}

class ExactName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ExactName, KeepsEveryBlankOfTheName) {
    const std::vector<RemoteEntry> entries = parseListing(GetParam().body);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, GetParam().name);
}

// One blank closes the date column and the rest belongs to the name, so "23:53  notes.txt" gives "
// notes.txt". For links the cut is at " -> ": of the two blanks before the arrow one stays, giving
// " lnk ". After <DIR> ten blanks are padding and an eleventh starts the name, yet a single blank
// before "short" is accepted too. "total" with no number after it is a file name, not a summary.
INSTANTIATE_TEST_SUITE_P(
    Forms, ExactName,
    ::testing::Values(
        NameCase{"-rw-r--r--   1 alice    ftpusers        2 Dec 18 23:53  notes.txt\r\n", " notes.txt"},
        NameCase{"-rw-r--r--   1 alice    ftpusers        3 Dec 18 23:53 notes.txt \r\n", "notes.txt "},
        NameCase{"-rw-r--r--   1 alice    ftpusers        3 Dec 18 23:53   two  inner  \n", "  two  inner  "},
        NameCase{"-rw-r--r--   1 alice    ftpusers        3 Jan  2  2020  old \n", " old "},
        NameCase{"-rw-r--r--    1 alice    ftpusers        2 Dec 18 23:53 tab\tend\t\n", "tab\tend\t"},
        NameCase{"lrwxrwxrwx   1 alice    ftpusers        9 Dec 18 23:54  lnk  -> notes.txt\r\n", " lnk "},
        NameCase{"drwxr-xr-x   2 alice    ftpusers     4096 Dec 18 23:53  folder \r\n", " folder "},
        NameCase{"type=file;size=2;UNIX.mode=0644;  notes.txt\r\n", " notes.txt"},
        NameCase{"type=file;size=2;UNIX.mode=0644; notes.txt  \r\n", "notes.txt  "},
        NameCase{"12-18-25  01:06PM                 1234  read me \r\n", " read me "},
        NameCase{"12-18-25  01:06PM       <DIR>           Program Files \r\n", " Program Files "},
        NameCase{"12-18-25  01:06PM       <DIR>          Program Files\r\n", "Program Files"},
        NameCase{"12-18-25  01:06PM <DIR> short\r\n", "short"}, NameCase{"notes.txt\t\r\n", "notes.txt\t"},
        NameCase{"\tnotes.txt\n", "\tnotes.txt"}, NameCase{"totally.txt\n", "totally.txt"},
        NameCase{"total\n", "total"}));

TEST(ListingLimits, TooManyEntriesGiveNoListing) {
    const std::string body = "a\r\nb\r\nc\r\n";
    // The limit is inclusive: three entries pass with 3. With 2 the result is no value at all, not
    // a shortened list a caller could mistake for the whole folder.
    const std::optional<std::vector<RemoteEntry>> within = parseListingWithin(body, 3);
    ASSERT_TRUE(within.has_value());
    EXPECT_EQ(within->size(), 3U);
    EXPECT_FALSE(parseListingWithin(body, 2).has_value());
    // the summary and dot lines do not count
    EXPECT_TRUE(parseListingWithin("total 3\n.\n..\nonly\n", 1).has_value());
    // The same limit holds for long-format lines, not just for bare names.
    EXPECT_FALSE(parseListingWithin("-rw-r--r-- 1 a b 1 Dec 18 13:06 x\n"
                                    "-rw-r--r-- 1 a b 1 Dec 18 13:06 y\n",
                                    1)
                     .has_value());
    // A lower bound, so the real limit may be raised without touching this test.
    EXPECT_GE(kMaxListingEntries, 2'000'000U);
}

// The function has the shape of a libcurl write callback: the bytes offered are size times count,
// and returning fewer than that makes libcurl abort the transfer.
TEST(ListingLimits, TheBodyRefusesBytesPastItsLimit) {
    ListingBody body;
    body.limit = 10;
    char data[] = "0123456789abc";
    EXPECT_EQ(collectListingBody(data, 1, 6, &body), 6U);
    // Two times two is four bytes; with the six already held the text is exactly 10 long, which is
    // still allowed.
    EXPECT_EQ(collectListingBody(data, 2, 2, &body), 4U); // exactly up to the limit
    EXPECT_FALSE(body.overflowed);
    EXPECT_EQ(collectListingBody(data, 1, 1, &body), 0U); // a short count fails the request
    EXPECT_TRUE(body.overflowed);
    // The refused byte was not added: "012345" from the first call and "0123" from the second are
    // all there is.
    EXPECT_EQ(body.text, "0123450123");
    EXPECT_EQ(collectListingBody(data, 1, 0, &body), 0U);
    // With no body to write to, one byte is offered and 0 is returned, again a short count.
    EXPECT_EQ(collectListingBody(data, 1, 1, nullptr), 0U);
    EXPECT_EQ(ListingBody{}.limit, std::size_t{512} * 1024 * 1024);
}

TEST(Helpers, TrimSplitAndJoin) {
    EXPECT_EQ(trim(" \t\r\na b\r\n"), "a b");
    EXPECT_EQ(trim("\va\v"), "\va\v"); // only blanks, tabs, CR and LF are trimmed
    // The empty line is kept as an empty string, so dropping blank lines is left to the parser.
    EXPECT_EQ(splitLines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
    // A final newline ends the last line and does not begin another, empty one.
    EXPECT_EQ(splitLines("a\n"), (std::vector<std::string>{"a"}));
    // One CR goes with the LF and no more, so "\tb\r\r\n" keeps a CR. Blanks at both ends stay,
    // which the exact names above depend on.
    EXPECT_EQ(splitLines(" a \r\n\tb\r\r\n"), (std::vector<std::string>{" a ", "\tb\r"}));
    const std::vector<std::string> tokens{"a", "b", "c"};
    // The end index is exclusive and is cut to the number of tokens, so 9 acts as 3 here; a start
    // past the end gives an empty string.
    EXPECT_EQ(joinTokens(tokens, 1, 9), "b c");
    EXPECT_EQ(joinTokens(tokens, 2, 2), "");
    EXPECT_EQ(joinTokens(tokens, 5, 9), "");
    // Reading stops at the first character that is no digit, and text without leading digits gives
    // 0.
    EXPECT_EQ(parseSize("123abc"), 123U);
    EXPECT_EQ(parseSize("+7"), 7U);
    EXPECT_EQ(parseSize("Dec"), 0U);
    EXPECT_EQ(parseSize("18446744073709551615"), 18446744073709551615ULL);
    // One more than the largest 64-bit value gives 0; it neither wraps nor sticks at the maximum.
    EXPECT_EQ(parseSize("18446744073709551616"), 0U);
}

} // namespace
