// The temporary name of an upload and the commands that put it over its target.
#include "protocol/curl/upload_staging.h"

#include <gtest/gtest.h>

namespace {

using namespace zorviftp::protocol::curl::detail;

// The name is a dot, the target's name, the marker and the caller's token, in the target's own
// folder. A path without a slash, such as "top.bin", is placed under "/".
TEST(UploadStaging, TemporaryNameIsHiddenBesideTheTargetAndCutToFit) {
    EXPECT_EQ(uploadTemporaryPath("/dir/sub/a.txt", "0123abcd"), "/dir/sub/.a.txt.zorviftp-part-0123abcd");
    EXPECT_EQ(uploadTemporaryPath("top.bin", "0123abcd"), "/.top.bin.zorviftp-part-0123abcd");
    // Of 250 bytes the first 100 are kept; the dot, marker and token are added on top of that.
    const std::string longName(250, 'n');
    EXPECT_EQ(uploadTemporaryPath("/d/" + longName, "ffffffff"),
              "/d/." + std::string(100, 'n') + ".zorviftp-part-ffffffff");

    // "ü" is two bytes; the cut may not split it.
    std::string umlauts = "x";
    while (umlauts.size() < 300) {
        umlauts += "\xC3\xBC";
    }
    const std::string temporary = uploadTemporaryPath("/d/" + umlauts, "ffffffff");
    // The 4 skips "/d/." and the subtraction drops the suffix, leaving just the part taken from
    // the target's name.
    const std::string kept =
        temporary.substr(4, temporary.size() - 4 - std::string(".zorviftp-part-ffffffff").size());
    // rfind with position 0 can match only at the start, so this checks that the kept part is a
    // prefix of the name.
    EXPECT_EQ(umlauts.rfind(kept, 0), 0U);
    // One byte for "x" and 49 letters of two bytes make 99; a 50th letter would need 101, over the
    // limit of 100.
    EXPECT_EQ(kept.size(), 99U) << "\"x\" and 49 whole two-byte letters";
}

// Each attempt is a folder and the commands to run there, with names relative to it and spaces
// left as they are. The first attempt renames straight over the target, so the old file is deleted
// only if a second attempt is made.
TEST(UploadStaging, TargetIsRemovedOnlyInTheSecondAttemptRightBeforeTheRename) {
    const std::string temp = "/d/.a b.zorviftp-part-1";
    EXPECT_EQ(ftpPutInPlaceAttempts(temp, "/d/a b"),
              (std::vector<Attempt>{{"/d", {"RNFR .a b.zorviftp-part-1", "RNTO a b"}},
                                    {"/d", {"DELE a b", "RNFR .a b.zorviftp-part-1", "RNTO a b"}}}));
    EXPECT_EQ(ftpDiscardAttempt(temp), (Attempt{"/d", {"DELE .a b.zorviftp-part-1"}}));
}

} // namespace
