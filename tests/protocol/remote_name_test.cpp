// The shown form of remote names: UTF-8 as it is, anything else read byte by byte as Latin-1 (with
// Windows-1252's printable characters in 0x80-0x9F); the listing keeps the bytes themselves.
#include "protocol/curl/listing_parser.h"
#include "protocol/remote_name.h"

#include <gtest/gtest.h>

namespace {

using zorviftp::protocol::displayNameOf;
using zorviftp::protocol::isValidUtf8;

TEST(RemoteName, Utf8IsCheckedStrictly) {
    for (const char* valid : {"", "plain.txt", "caf\xC3\xA9", "\xE6\x96\x87\xE4\xBB\xB6", "\xF0\x9F\x98\x80",
                              "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBD"}) {
        EXPECT_TRUE(isValidUtf8(valid)) << ::testing::PrintToString(std::string(valid));
    }
    for (const char* invalid : {
             "caf\xE9",              // Latin-1
             "\x80",                 // a continuation byte alone
             "\xC3",                 // a sequence cut short
             "\xE6\x96",             // the same, longer
             "\xC0\xAF",             // an overlong "/"
             "\xE0\x80\xAF",         // an overlong "/" in three bytes
             "\xED\xA0\x80",         // a surrogate
             "\xF4\x90\x80\x80",     // past U+10FFFF
             "\xF8\x88\x80\x80\x80", // five bytes
             "\xC3\x28",             // a lead byte without its continuation
         }) {
        EXPECT_FALSE(isValidUtf8(invalid)) << ::testing::PrintToString(std::string(invalid));
    }
}

TEST(RemoteName, ShownAsUtf8OrElseByteByByte) {
    EXPECT_EQ(displayNameOf("caf\xC3\xA9.txt"), "caf\xC3\xA9.txt");
    EXPECT_EQ(displayNameOf("caf\xE9.txt"), "caf\xC3\xA9.txt");
    EXPECT_EQ(displayNameOf("\xC4rger \xFC\x62\x65r \xDF"), "\xC3\x84rger \xC3\xBC\x62\x65r \xC3\x9F");
    // 0x80-0x9F: the printable characters of Windows-1252, Latin-1 where it has none
    EXPECT_EQ(displayNameOf("\x80 \x99 \x81"), "\xE2\x82\xAC \xE2\x84\xA2 \xC2\x81");
    // one bad byte makes the whole name single-byte text: a valid sequence in it is read as two letters
    EXPECT_EQ(displayNameOf("\xC3\xA9\xE9"), "\xC3\x83\xC2\xA9\xC3\xA9");
    EXPECT_TRUE(isValidUtf8(displayNameOf(std::string("\xFF\xFE\x00\x01", 4))));
}

TEST(RemoteName, ListingsKeepTheBytesAsSent) {
    const auto entries = zorviftp::protocol::curl::detail::parseListing(
        "-rw-r--r--   1 alice    alicegrp        5 Dec 18 13:06 caf\xE9 \xFC.txt\r\n"
        "type=file;size=2; r\xE9sum\xE9.pdf\r\n"
        "na\xEFve\r\n");
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].name, "caf\xE9 \xFC.txt");
    EXPECT_EQ(entries[1].name, "r\xE9sum\xE9.pdf");
    EXPECT_EQ(entries[2].name, "na\xEFve");
    EXPECT_EQ(displayNameOf(entries[0].name), "caf\xC3\xA9 \xC3\xBC.txt");
}

} // namespace
