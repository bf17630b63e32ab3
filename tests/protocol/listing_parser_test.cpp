// The listing parser over the line forms servers send: fact lines, Unix long format (FTP and the
// library's SFTP form), Windows lines and bare names.
#include "protocol/curl/listing_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zorviftp::protocol::RemoteEntry;
using namespace zorviftp::protocol::curl::detail;

struct LineCase {
    const char* line;
    const char* name;
    bool isDirectory;
    std::uint64_t size;
    const char* permissions;
    const char* modified;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.line;
}

class OneLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(OneLine, GivesTheListedEntry) {
    const LineCase& c = GetParam();
    const std::vector<RemoteEntry> entries = parseListing(c.line);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, c.name);
    EXPECT_EQ(entries[0].isDirectory, c.isDirectory);
    EXPECT_EQ(entries[0].size, c.size);
    EXPECT_EQ(entries[0].permissions, c.permissions);
    EXPECT_EQ(entries[0].modified, c.modified);
}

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
        // no group column: the directory mark needs nine columns, the size stays the fifth column
        LineCase{"drwxr-xr-x 2 alice 4096 Dec 18 13:06 sub", "sub", false, 0, "drwxr-xr-x", "18 13:06 sub"},
        LineCase{"12-18-25  01:06PM       <DIR>          Program Files", "Program Files", true, 0, "", ""},
        LineCase{"12-18-25  01:06PM                 1234 read me.txt", "read me.txt", false, 1234, "", ""},
        LineCase{"modify=20261218130629;perm=adfrw;size=42;type=file;UNIX.mode=0644; hello world.txt",
                 "hello world.txt", false, 42, "", ""},
        LineCase{"type=dir;size=4096;modify=20261218130658; sub", "sub", true, 4096, "", ""},
        // a directory fact line without a size is no fact line: the last word names a file
        LineCase{"modify=20261218130658;perm=flcdmpe;type=dir; sub", "sub", false, 0, "", ""},
        LineCase{"type=file;size=;modify=1; empty-size", "empty-size", false, 0, "", ""},
        LineCase{"plain-name.txt", "plain-name.txt", false, 0, "", ""},
        LineCase{"-rw-r--r-- 1 a b 99999999999999999999999 Dec 18 13:06 huge", "huge", false, 0, "-rw-r--r--",
                 "Dec 18 13:06"},
        LineCase{"-rw-r--r-- 1 a b -5 Dec 18 13:06 negative", "negative", false, 0, "-rw-r--r--",
                 "Dec 18 13:06"}));

TEST(ParseListing, SkipsSummaryDotsAndBlankLinesAndKeepsOrderAndDuplicates) {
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
    EXPECT_EQ(names, (std::vector<std::string>{"b.txt", ".hidden", "a.txt", "b.txt"}));
}

TEST(ParseListing, FolderWithOnlyDotEntriesIsEmpty) {
    // An empty SFTP folder lists itself and its parent; neither becomes an entry in either pass.
    EXPECT_TRUE(parseListing("drwxr-xr-x    2 alice    ftpusers     4096 Dec 18 15:29 .\n"
                             "drwxr-xr-x    5 alice    ftpusers     4096 Dec 18 15:29 ..\n")
                    .empty());
    EXPECT_TRUE(parseListing(".\n..\n").empty());
    EXPECT_TRUE(parseListing("").empty());
    EXPECT_TRUE(parseListing("total 0\n").empty());
    EXPECT_TRUE(parseListing("*\n").empty());
}

TEST(ParseListing, SecondPassTakesWholeLinesWhenNothingElseFits) {
    // Every line has a blank and names "." or ".." by its last word: the first pass finds nothing and
    // the second keeps each line whole.
    const std::vector<RemoteEntry> entries = parseListing("odd listing .\nsomething else ..\n");
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].name, "odd listing .");
    EXPECT_EQ(entries[1].name, "something else ..");
    EXPECT_EQ(entries[0].permissions, "");
}

TEST(FactLine, NeedsTypeSizeAndANameAfterTheLastSemicolon) {
    std::string name;
    bool dir = false;
    std::uint64_t size = 7;
    EXPECT_FALSE(parseMlsdLine("type=file;size=3;", name, dir, size));
    EXPECT_FALSE(parseMlsdLine("type=file;modify=1; a", name, dir, size));
    EXPECT_FALSE(parseMlsdLine("type=file;size=3;   ", name, dir, size));
    ASSERT_TRUE(parseMlsdLine("size=3;type=dir; x", name, dir, size));
    EXPECT_EQ(name, "x");
    EXPECT_TRUE(dir);
    EXPECT_EQ(size, 3U);
}

TEST(Helpers, TrimSplitAndJoin) {
    EXPECT_EQ(trim(" \t\r\na b\r\n"), "a b");
    EXPECT_EQ(trim("\va\v"), "\va\v"); // only blanks, tabs, CR and LF are trimmed
    EXPECT_EQ(splitLines("a\r\nb\n\nc"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(splitLines("a\n"), (std::vector<std::string>{"a"}));
    const std::vector<std::string> tokens{"a", "b", "c"};
    EXPECT_EQ(joinTokens(tokens, 1, 9), "b c");
    EXPECT_EQ(joinTokens(tokens, 2, 2), "");
    EXPECT_EQ(joinTokens(tokens, 5, 9), "");
    EXPECT_EQ(parseSize("123abc"), 123U);
    EXPECT_EQ(parseSize("+7"), 7U);
    EXPECT_EQ(parseSize("Dec"), 0U);
    EXPECT_EQ(parseSize("18446744073709551615"), 18446744073709551615ULL);
    EXPECT_EQ(parseSize("18446744073709551616"), 0U);
}

} // namespace
