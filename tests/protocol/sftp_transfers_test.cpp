// The temporary name an SFTP upload writes before it replaces its target: hidden, in the target's own
// folder (so that the final rename stays on one file system), and short enough for any server.
#include "protocol/ssh/sftp_transfers.h"

#include <gtest/gtest.h>

namespace {

using zorviftp::protocol::ssh::detail::temporaryUploadPath;

TEST(SftpUploadName, IsAHiddenNameBesideTheTarget) {
    EXPECT_EQ(temporaryUploadPath("/home/u/report.pdf", "ab12"), "/home/u/.report.pdf.ab12.zorviftp-part");
    EXPECT_EQ(temporaryUploadPath("/top", "ab12"), "/.top.ab12.zorviftp-part");
    EXPECT_EQ(temporaryUploadPath("relative", "ab12"), ".relative.ab12.zorviftp-part");

    // "ü" is two bytes; a cut may not split it.
    std::string longName;
    while (longName.size() < 300) {
        longName += "\xC3\xBC";
    }
    longName = "x" + longName;
    const std::string temporary = temporaryUploadPath("/d/" + longName, "ab12");
    const std::string name = temporary.substr(3);
    EXPECT_LE(name.size(), 255U);
    EXPECT_EQ(temporary.rfind("/d/.x\xC3\xBC", 0), 0U);
    const std::string kept = name.substr(1, name.size() - std::string(".ab12.zorviftp-part").size() - 1);
    EXPECT_EQ(longName.rfind(kept, 0), 0U);
    EXPECT_EQ(kept.size() % 2, 1U); // "x" and whole two-byte letters
}

} // namespace
