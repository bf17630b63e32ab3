// SFTP name records as listing entries: permission letters, modification columns, and which names
// appear.
#include "protocol/ssh/sftp_listing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace zorviftp::protocol::ssh::detail;

// The modes are octal: the leading digits give the file type, the next one set-user, set-group and
// sticky, the last three the rwx groups. A special bit takes the place of the x letter, small when
// x is set and capital when it is not: 0104755 gives rws for the owner, 0102644 gives r-S for the
// group, 0041776 ends in T.
TEST(SftpListing, PermissionLettersFollowTheModeBits) {
    struct Case {
        std::uint32_t mode;
        std::string text;
    };
    const std::vector<Case> cases{
        {0100644, "-rw-r--r--"}, {0040755, "drwxr-xr-x"}, {0120777, "lrwxrwxrwx"}, {0104755, "-rwsr-xr-x"},
        {0102644, "-rw-r-Sr--"}, {0041777, "drwxrwxrwt"}, {0041776, "drwxrwxrwT"}, {0010600, "prw-------"},
        {0140000, "s---------"}, {0020620, "crw--w----"}, {0060660, "brw-rw----"}, {0000000, "----------"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(permissionsText(c.mode), c.text) << std::oct << c.mode;
    }
}

TEST(SftpListing, ModifiedShowsTheTimeForRecentFilesAndTheYearOtherwise) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The current time is an argument, so the results do not depend on the day the test runs. The
    // time zone is fixed above because the expected texts are UTC.
    const std::time_t now = 1766059560; // 2025-12-18 12:06 UTC
    EXPECT_EQ(modifiedText(now - 60, now), "Dec 18 12:05");
    EXPECT_EQ(modifiedText(1577923200, now), "Jan 2 2020");            // older than six months
    // Forty days ahead is nearer than six months, yet the year is shown: a future time does not
    // count as recent.
    EXPECT_EQ(modifiedText(now + 40 * 24 * 3600, now), "Jan 27 2026"); // in the future
}

// Attributes left unset stand for fields the server did not send, so the folder and the link here
// have no modification time.
TEST(SftpListing, EntriesKeepTheNameAndLeaveOutDotsAndDotDot) {
    FileAttributes file;
    file.size = 1234;
    file.permissions = 0100640;
    file.modifyTime = 1577923200;
    FileAttributes folder;
    folder.permissions = 0040755;
    folder.size = 4096;
    FileAttributes link;
    link.permissions = 0120777;

    const std::time_t now = 1766059560;
    for (const char* skipped : {".", "..", ""}) {
        EXPECT_FALSE(remoteEntryOf({skipped, "", file}, now).has_value()) << skipped;
    }
    // The second field is the server's long name. With a mode present it has no say, and the
    // blanks around and inside the file name must survive, or later requests would name another
    // file.
    const auto f = remoteEntryOf({" two  blanks ", "ignored", file}, now);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->name, " two  blanks ");
    EXPECT_FALSE(f->isDirectory);
    EXPECT_EQ(f->size, 1234U);
    EXPECT_EQ(f->permissions, "-rw-r-----");
    EXPECT_FALSE(f->modified.empty());

    const auto d = remoteEntryOf({"sub", "", folder}, now);
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE(d->isDirectory);
    EXPECT_TRUE(d->modified.empty()); // no time was sent

    const auto l = remoteEntryOf({"link", "", link}, now);
    ASSERT_TRUE(l.has_value());
    // The type comes from the link's own mode, so a link is not reported as a folder, whatever it
    // points to.
    EXPECT_FALSE(l->isDirectory);
    EXPECT_EQ(l->permissions.front(), 'l');

    // Without a mode the long name tells a folder.
    const auto bare = remoteEntryOf({"old", "drwxr-xr-x 2 a b 0 Jan 1 2020 old", {}}, now);
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(bare->isDirectory);
    // The long name decides only whether this is a folder; its letters are not copied into the
    // permissions, which stay empty without a mode.
    EXPECT_TRUE(bare->permissions.empty());
}

} // namespace
