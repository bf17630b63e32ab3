// The local partial file of a download: what it keeps, what it drops, and where its bytes end up.
#include "protocol/ssh/kept_download_file.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using protocol::ssh::detail::KeptDownloadFile;

// Exercises the local side of a download without a server: bytes go to a partial file, and
// commit() moves them to the target name. The order is open, then write, then either close, which
// leaves the partial for a later resume, or commit. Opening with resume keeps existing bytes,
// opening without it drops them, and startOver drops them after the fact.
TEST(KeptDownloadFile, ResumeKeepsTheBytesAndAFreshStartDropsThem) {
    const TempFolder folder;
    for (const bool resume : {true, false}) {
        writeFile(folder.file(".a.part"), "kept");
        KeptDownloadFile file;
        ASSERT_TRUE(file.open(folder.file("a.txt"), folder.file(".a.part"), resume));
        // "kept" is 4 bytes long; a caller that resumes needs this number as the offset from which
        // to continue.
        EXPECT_EQ(file.keptBytes(), resume ? 4U : 0U);
        ASSERT_TRUE(file.write(" more", 5));
        file.close();
        EXPECT_EQ(readFile(folder.file(".a.part")), resume ? "kept more" : " more") << resume;
        // Closing is not committing: the target must not appear while the download is unfinished.
        EXPECT_FALSE(fs::exists(folder.file("a.txt")));
    }
}

// Another download of the same partial file is refused before it could empty what the first writes.
TEST(KeptDownloadFile, APartialFileInUseIsNeitherOpenedNorEmptiedAgain) {
    const TempFolder folder;
    writeFile(folder.file(".a.part"), "kept");
    KeptDownloadFile first;
    ASSERT_TRUE(first.open(folder.file("a.txt"), folder.file(".a.part"), true));
    // Both modes are tried because a fresh start is the dangerous one: it would cut the file to
    // nothing under the first writer.
    for (const bool resume : {false, true}) {
        KeptDownloadFile second;
        EXPECT_FALSE(second.open(folder.file("a.txt"), folder.file(".a.part"), resume)) << resume;
        EXPECT_EQ(second.keptBytes(), 0U);
    }
    // The first object must still be able to write after the refused attempts, adding 5 bytes to
    // its 4.
    ASSERT_TRUE(first.write(" more", 5));
    first.close();
    EXPECT_EQ(readFile(folder.file(".a.part")), "kept more");
}

TEST(KeptDownloadFile, StartOverEmptiesItAndCommitReplacesTheTargetKeepingItsMode) {
    const TempFolder folder;
    writeFile(folder.file("a.txt"), "the old target");
    ::chmod(folder.file("a.txt").c_str(), 0640);
    writeFile(folder.file(".a.part"), "bytes of another file");
    KeptDownloadFile file;
    // Opened as a resume, so the old bytes are still there. Without startOver() the target would
    // end up as "bytes of another filenew".
    ASSERT_TRUE(file.open(folder.file("a.txt"), folder.file(".a.part"), true));
    ASSERT_TRUE(file.startOver());
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(folder.file("a.txt")), "new");
    EXPECT_FALSE(fs::exists(folder.file(".a.part")));
    struct stat info {};
    ASSERT_EQ(::stat(folder.file("a.txt").c_str(), &info), 0);
    // The mask removes the file type from st_mode and leaves the permission bits. 0640 is the old
    // target's mode, so the replacement must have taken it over.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
}

TEST(KeptDownloadFile, FoldersAreRefusedAndMissingFoldersMade) {
    const TempFolder folder;
    fs::create_directories(folder.path() / "dir");
    KeptDownloadFile file;
    EXPECT_FALSE(file.open(folder.file("dir"), folder.file(".dir.part"), false)); // the target is a folder
    EXPECT_FALSE(file.open(folder.file("b.txt"), folder.file("dir"), true));      // the partial is a folder
    // The same object is used after two refused opens, so a failure must not leave it unusable.
    // Neither "new" nor "new/sub" exists yet; open() has to create both.
    ASSERT_TRUE(file.open(folder.file("new/sub/c.txt"), folder.file("new/sub/.c.part"), true));
    ASSERT_TRUE(file.commit());
    // Nothing was written before the commit, so an empty download still produces an empty target
    // file.
    EXPECT_EQ(readFile(folder.file("new/sub/c.txt")), "");
}

} // namespace
} // namespace zorviftp::testing
