// The attempt lists of the remote file commands, on a chrooted server (login folder "/") and on one
// whose login folder is deeper in its file system.
#include "protocol/curl/command_attempts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorviftp::protocol::curl::detail {
// Readable failure output: found by gtest next to the record.
void PrintTo(const Attempt& a, std::ostream* out) {
    *out << "{'" << a.contextPath << "':";
    // A rename attempt prints as {'/pub': [RNFR a.txt] [RNTO c.txt]}, with the context folder
    // first and then the commands in sending order.
    for (const std::string& c : a.commands) {
        *out << " [" << c << "]";
    }
    *out << "}";
}
} // namespace zorviftp::protocol::curl::detail

namespace {

using namespace zorviftp::protocol::curl::detail;
using Attempts = std::vector<Attempt>;

TEST(PathHelpers, ContextAndTargetName) {
    // The context is the parent folder of the path. The empty path and the root have no parent and
    // give an empty context, which is distinct from "/", the context of a top-level name. Trailing
    // and doubled slashes are dropped, so "/pub/sub/" and "/pub//a" both give "/pub".
    EXPECT_EQ(commandContextPath(""), "");
    EXPECT_EQ(commandContextPath("/"), "");
    EXPECT_EQ(commandContextPath("a.txt"), "/");
    EXPECT_EQ(commandContextPath("/a.txt"), "/");
    EXPECT_EQ(commandContextPath("/pub/sub/"), "/pub");
    EXPECT_EQ(commandContextPath("/pub//a"), "/pub");
    EXPECT_EQ(commandTargetName("/"), "/");
    EXPECT_EQ(commandTargetName("/pub/sub/"), "sub");
    // A last part of "." is not used as a bare name; the whole path comes back instead.
    EXPECT_EQ(commandTargetName("/pub/."), "/pub/.");
    EXPECT_EQ(trimTrailingSlashes("/"), "/");
    EXPECT_EQ(trimTrailingSlashes("/a//"), "/a");
    EXPECT_EQ(stripLeadingSlash("/a/b"), "a/b");
    EXPECT_TRUE(looksLikeDirectoryPath("a/"));
    EXPECT_FALSE(looksLikeDirectoryPath(""));
    // Decimal 420 is 6*64 + 4*8 + 4, that is 0644. The digits are written without a leading zero,
    // and a fourth digit, as in 04755, is kept.
    EXPECT_EQ(octalMode(420), "644");
    EXPECT_EQ(octalMode(0), "0");
    EXPECT_EQ(octalMode(04755), "4755");
}

// A login folder of "/" or "" adds no prefix. Otherwise the two are joined with a single slash,
// and the root path yields the login folder itself without a trailing slash.
TEST(LoginAbsolutePath, JoinsTheLoginFolder) {
    EXPECT_EQ(loginAbsolutePath("/", "/pub/a"), "/pub/a");
    EXPECT_EQ(loginAbsolutePath("", "/pub/a"), "/pub/a");
    EXPECT_EQ(loginAbsolutePath("/home/carol", "/pub/a"), "/home/carol/pub/a");
    EXPECT_EQ(loginAbsolutePath("/home/carol/", "/"), "/home/carol");
}

// The order matters, because a later attempt is a fallback for an earlier one. Without a trailing
// slash DELE comes before RMD. The list has six entries against ten for the nested path below: for
// a top-level item the relative form equals the bare name, and it is not tried again.
TEST(FtpRemove, TopLevelFileTriesNameThenAbsolutePath) {
    EXPECT_EQ(ftpRemoveAttempts("/a.txt", "/"), (Attempts{{"/", {"DELE a.txt"}},
                                                          {"/", {"RMD a.txt"}},
                                                          {"", {"DELE /a.txt"}},
                                                          {"/", {"DELE /a.txt"}},
                                                          {"", {"RMD /a.txt"}},
                                                          {"/", {"RMD /a.txt"}}}));
}

// The trailing slash marks a folder, so RMD precedes DELE in each group. The groups go from the
// bare name in its parent folder, through the path relative to the login folder, to the absolute
// path; the last two are tried with the context "" and then "/".
TEST(FtpRemove, NestedFolderStartsWithRmdAndUsesTheLoginFolder) {
    // The relative and absolute forms keep the path as given, trailing slash included.
    EXPECT_EQ(ftpRemoveAttempts("/pub/old dir/", "/home/carol"),
              (Attempts{{"/pub", {"RMD old dir"}},
                        {"/pub", {"DELE old dir"}},
                        {"", {"RMD pub/old dir/"}},
                        {"/", {"RMD pub/old dir/"}},
                        {"", {"DELE pub/old dir/"}},
                        {"/", {"DELE pub/old dir/"}},
                        {"", {"RMD /home/carol/pub/old dir/"}},
                        {"/", {"RMD /home/carol/pub/old dir/"}},
                        {"", {"DELE /home/carol/pub/old dir/"}},
                        {"/", {"DELE /home/carol/pub/old dir/"}}}));
}

// The root has neither a bare name nor a relative form, so only the absolute one is left, which is
// the login folder itself. An empty path gives no attempts at all, and the caller has to cope with
// an empty list.
TEST(FtpRemove, RootAndEmptyPath) {
    EXPECT_EQ(ftpRemoveAttempts("/", "/"), (Attempts{{"", {"RMD /"}}, {"", {"DELE /"}}}));
    EXPECT_EQ(ftpRemoveAttempts("/", "/home/carol"),
              (Attempts{{"", {"RMD /home/carol"}}, {"", {"DELE /home/carol"}}}));
    EXPECT_TRUE(ftpRemoveAttempts("", "/").empty());
}

// With a single verb there is one attempt for the bare name and two each for the relative and
// absolute forms, five in all.
TEST(FtpMkdir, TwoLevelPath) {
    EXPECT_EQ(ftpMkdirAttempts("/pub/new", "/"), (Attempts{{"/pub", {"MKD new"}},
                                                           {"", {"MKD pub/new"}},
                                                           {"/", {"MKD pub/new"}},
                                                           {"", {"MKD /pub/new"}},
                                                           {"/", {"MKD /pub/new"}}}));
    EXPECT_EQ(ftpMkdirAttempts("/", "/"), (Attempts{{"", {"MKD /"}}}));
    EXPECT_TRUE(ftpMkdirAttempts("", "/").empty());
}

// Each attempt carries both commands, because RNTO is only valid directly after its RNFR. Both
// names take the same form within an attempt, and spaces are sent without quoting.
TEST(FtpRename, SameFolderUsesBareNames) {
    EXPECT_EQ(ftpRenameAttempts("/pub/a b.txt", "/pub/c.txt", "/srv"),
              (Attempts{{"/pub", {"RNFR a b.txt", "RNTO c.txt"}},
                        {"", {"RNFR pub/a b.txt", "RNTO pub/c.txt"}},
                        {"/", {"RNFR pub/a b.txt", "RNTO pub/c.txt"}},
                        {"", {"RNFR /srv/pub/a b.txt", "RNTO /srv/pub/c.txt"}},
                        {"/", {"RNFR /srv/pub/a b.txt", "RNTO /srv/pub/c.txt"}}}));
}

TEST(FtpRename, MoveToAnotherFolderNamesTheTargetAbsolutely) {
    // A bare target name inside the source's folder would leave the item where it is.
    const Attempts attempts = ftpRenameAttempts("/pub/a.txt", "/arch/a.txt", "/home/carol");
    ASSERT_FALSE(attempts.empty());
    EXPECT_EQ(attempts[0], (Attempt{"/pub", {"RNFR a.txt", "RNTO /home/carol/arch/a.txt"}}));
    EXPECT_TRUE(ftpRenameAttempts("", "/x", "/").empty());
}

// Chmod has one attempt and no fallback list. The login folder does not show up in the command,
// since the context folder already locates the file; a path without a slash gets the context "/".
TEST(FtpChmod, BareNameInsideItsFolder) {
    EXPECT_EQ(ftpChmodAttempt("/docs/c.txt", 0600, "/home/carol"),
              (Attempt{"/docs", {"SITE CHMOD 600 c.txt"}}));
    EXPECT_EQ(ftpChmodAttempt("c.txt", 0, "/"), (Attempt{"/", {"SITE CHMOD 0 c.txt"}}));
}

} // namespace
