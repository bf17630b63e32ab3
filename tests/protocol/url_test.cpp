// Request URLs: scheme, bracketed IPv6 hosts, percent-encoded paths, listing paths, refused input.
#include "protocol/curl/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zorviftp::protocol::curl::detail;

// One endpoint and path with the complete URL expected for them. The path is a std::string and the
// other texts are literals.
struct UrlCase {
    const char* protocol;
    const char* host;
    int port;
    std::string path;
    const char* expected;
};

class RequestUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(RequestUrl, JoinsEndpointAndEncodedPath) {
    const UrlCase& c = GetParam();
    // Runs both steps as a pair: baseUrl turns the protocol name into a scheme and brackets an
    // IPv6 host, then requestUrl appends the encoded path.
    EXPECT_EQ(requestUrl(baseUrl(c.host, c.port, c.protocol), c.path), c.expected);
}

// A path without a leading slash gets one, while "//a" keeps both of its slashes. Brackets already
// around a host are not doubled, and the "%" before an IPv6 zone becomes "%25". In paths, ";" is
// encoded too, because curl reads a trailing ";type=a" in an FTP URL as a transfer mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestUrl,
    ::testing::Values(UrlCase{"ftp", "h", 21, "", "ftp://h:21"},
                      // explicit TLS is negotiated on an ftp:// control connection
                      UrlCase{"ftps", "h", 21, "", "ftp://h:21"},
                      // implicit TLS starts with the handshake
                      UrlCase{"ftps-implicit", "h", 990, "/a", "ftps://h:990/a"},
                      UrlCase{"ftp", "h", 21, "pub/a.txt", "ftp://h:21/pub/a.txt"},
                      UrlCase{"ftp", "h", 21, "/a", "ftp://h:21/a"},
                      UrlCase{"ftp", "h", 21, "//a", "ftp://h:21//a"},
                      UrlCase{"ftp", "::1", 2121, "/", "ftp://[::1]:2121/"},
                      UrlCase{"ftp", "fe80::1%eth0", 21, "", "ftp://[fe80::1%25eth0]:21"},
                      UrlCase{"ftp", "[::1]", 21, "", "ftp://[::1]:21"},
                      UrlCase{"ftp", "h", 21, "/my report #1?.pdf", "ftp://h:21/my%20report%20%231%3F.pdf"},
                      UrlCase{"ftp", "h", 21, "/100%;type=a", "ftp://h:21/100%25%3Btype%3Da"},
                      UrlCase{"ftp", "h", 21, "/\xC3\xBC/x~_-.y", "ftp://h:21/%C3%BC/x~_-.y"}));

// Empty and "." both mean the folder the login lands in and stay empty, so they are not turned
// into the root "/". Other paths become absolute and get a closing slash if they lack one.
TEST(ListContextPath, EndsFolderPathsWithOneSlash) {
    EXPECT_EQ(listContextPath(""), "");
    EXPECT_EQ(listContextPath("."), "");
    EXPECT_EQ(listContextPath("/"), "/");
    EXPECT_EQ(listContextPath("pub"), "/pub/");
    EXPECT_EQ(listContextPath("/pub/sub"), "/pub/sub/");
    EXPECT_EQ(listContextPath("/pub/"), "/pub/");
}

// FTP commands end at a line break, so a path such as "/a\nDELE b" would be sent as two commands.
// A tab is allowed.
TEST(HasLineBreakOrNul, FindsCarriageReturnLineFeedAndZeroByte) {
    EXPECT_FALSE(hasLineBreakOrNul("/a b/c\td"));
    EXPECT_TRUE(hasLineBreakOrNul("/a\rb"));
    EXPECT_TRUE(hasLineBreakOrNul("/a\nDELE b"));
    // The explicit length is needed: built from the bare literal, the string would end before the
    // zero byte.
    EXPECT_TRUE(hasLineBreakOrNul(std::string("/a\0b", 4)));
}

TEST(IsValidHost, RefusesWhatCannotBeAHost) {
    // The last literal is split because a hex escape takes in all hex digits that follow; unsplit,
    // the "c" of "cher" would become part of "\xBC".
    for (const char* good : {"localhost", "127.0.0.1", "::1", "[::1]", "fe80::1%eth0",
                             "b\xC3\xBC"
                             "cher.example"}) {
        EXPECT_TRUE(isValidHost(good)) << good;
    }
    // Covers the empty host, blanks, URL delimiters, the backslash, line breaks and brackets that
    // are unpaired or in the wrong place.
    for (const char* bad :
         {"", "a b", "evil/path", "user@host", "h?x", "h#x", "a\\b", "h\r\n", "[::1", "a]b"}) {
        EXPECT_FALSE(isValidHost(bad)) << bad;
    }
}

} // namespace
