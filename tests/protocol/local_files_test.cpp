// The local side of transfers: a download reaches its target only whole, an upload never passes a
// shrinking file off as complete.
#include "protocol/curl/local_files.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using zorviftp::protocol::curl::detail::DownloadTarget;
using zorviftp::protocol::curl::detail::SourceOpening;
using zorviftp::protocol::curl::detail::UploadSource;
using zorviftp::testing::readFile;
using zorviftp::testing::writeFile;

// Checks DownloadTarget and UploadSource against real files. Each test works in dir_, an initially
// empty folder named after the test and the process id and removed afterwards, so entry counts
// reveal leftover files. A download is opened, written and then committed, which puts the data in
// place, or discarded or destroyed, which leaves the target as it was. An upload is opened and
// then read until it returns 0 for complete or no value for a failure.
class LocalFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zorviftp-local-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
        // A killed run whose process id is used again could have left this folder behind, and old
        // entries would upset the counts.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::size_t filesInDir() const {
        // Counts direct entries only, and a folder counts as one whatever it holds.
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

TEST_F(LocalFiles, CommittedDownloadReplacesTargetAndKeepsItsMode) {
    const fs::path target = dir_ / "file.txt";
    writeFile(target, "old content");
    ::chmod(target.c_str(), 0640);
    DownloadTarget download;
    ASSERT_TRUE(download.open(target.string()));
    // Until the commit the data goes to a separate file, so a reader of the target sees the old
    // content.
    EXPECT_EQ(readFile(target), "old content"); // untouched while data arrives
    ASSERT_TRUE(download.write("new", 3));
    ASSERT_TRUE(download.commit());
    EXPECT_EQ(readFile(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions. The new content must carry the
    // 0640 of the file it replaced.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    EXPECT_EQ(filesInDir(), 1U);
}

TEST_F(LocalFiles, DiscardedDownloadLeavesTargetAndNoTemporaryFile) {
    const fs::path target = dir_ / "file.txt";
    writeFile(target, "keep me");
    {
        // The inner scope makes the destructor run before the checks below; that alone has to
        // remove the temporary file.
        DownloadTarget download;
        ASSERT_TRUE(download.open(target.string()));
        ASSERT_TRUE(fs::exists(download.temporaryPath()));
        ASSERT_TRUE(download.write("partial", 7));
    } // destroyed without commit
    EXPECT_EQ(readFile(target), "keep me");
    EXPECT_EQ(filesInDir(), 1U);
}

TEST_F(LocalFiles, DownloadCreatesMissingFoldersAndRefusesFolderTargets) {
    DownloadTarget nested;
    ASSERT_TRUE(nested.open((dir_ / "a" / "b" / "c.txt").string()));
    // Nothing was written, yet the commit still produces a file, as a download of an empty remote
    // file needs.
    ASSERT_TRUE(nested.commit());
    EXPECT_TRUE(fs::is_regular_file(dir_ / "a" / "b" / "c.txt"));

    DownloadTarget onFolder;
    EXPECT_FALSE(onFolder.open((dir_ / "a").string()));
    writeFile(dir_ / "plain", "x");
    DownloadTarget belowFile;
    // "plain" is a regular file, so no folder can be made at that path and the open has to fail.
    EXPECT_FALSE(belowFile.open((dir_ / "plain" / "x.txt").string()));
    // The two entries are "a" and "plain"; neither refused open left a temporary file here.
    EXPECT_EQ(filesInDir(), 2U);
}

// A leftover of a killed download is removed by the first download into its folder; a temporary file
// that a running download holds (here: this test, as another process would) stays.
TEST_F(LocalFiles, DownloadRemovesStaleTemporaryFilesOfItsFolder) {
    const fs::path target = dir_ / "file.txt";
    writeFile(target, "old");
    // The swept form is a dot, a file name, ".zorviftp-" and eight lowercase hex digits. The third
    // name belongs to another target, which shows that the sweep covers the folder and not just
    // this download's own name.
    const std::vector<std::string> stale{".file.txt.zorviftp-0123abcd", ".file.txt.zorviftp-ffffffff",
                                         ".other.txt.zorviftp-0123abcd"};
    const std::vector<std::string> kept{
        ".file.txt.zorviftp-0123abc",   // too short
        ".file.txt.zorviftp-0123abcde", // too long
        ".file.txt.zorviftp-0123ABCD",  // not our digits
        "file.txt.zorviftp-0123abcd",   // not hidden
        ".file.txt.zorviftp-part-1234abcd",
    };
    for (const auto& name : stale) {
        writeFile(dir_ / name, "stale");
    }
    for (const auto& name : kept) {
        writeFile(dir_ / name, "keep");
    }
    fs::create_directory(dir_ / ".file.txt.zorviftp-aaaaaaaa"); // a folder is never removed
    // The name fits the pattern, but it is a link. It has to stay, and the target it points to
    // must keep its content.
    fs::create_symlink(target, dir_ / ".file.txt.zorviftp-bbbbbbbb");
    const fs::path held = dir_ / ".file.txt.zorviftp-12345678";
    writeFile(held, "being written");
    const int heldFd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(heldFd, 0);
    // flock locks belong to the open file description, so a lock taken through this descriptor
    // also blocks another open of the file within the same process. That is how this test can play
    // the other process.
    ASSERT_EQ(::flock(heldFd, LOCK_EX | LOCK_NB), 0);

    DownloadTarget download;
    ASSERT_TRUE(download.open(target.string()));
    for (const auto& name : stale) {
        EXPECT_FALSE(fs::exists(dir_ / name)) << name;
    }
    for (const auto& name : kept) {
        EXPECT_EQ(readFile(dir_ / name), "keep") << name;
    }
    // Checked before the close, because closing the descriptor gives up the lock that protects the
    // file.
    EXPECT_EQ(readFile(held), "being written");
    ::close(heldFd);
    EXPECT_TRUE(fs::is_directory(dir_ / ".file.txt.zorviftp-aaaaaaaa"));
    EXPECT_TRUE(fs::is_symlink(dir_ / ".file.txt.zorviftp-bbbbbbbb"));
    EXPECT_EQ(readFile(target), "old");

    // Each download has its own temporary file, so opening the second must not remove the first
    // one's. Both commits succeed and the later one wins: "new", then "later".
    DownloadTarget running; // a second download of the same target while the first writes
    ASSERT_TRUE(running.open(target.string()));
    EXPECT_TRUE(fs::exists(download.temporaryPath()));
    ASSERT_TRUE(download.write("new", 3));
    ASSERT_TRUE(download.commit());
    EXPECT_EQ(readFile(target), "new");
    ASSERT_TRUE(running.write("later", 5));
    EXPECT_TRUE(running.commit());
    EXPECT_EQ(readFile(target), "later");
}

TEST_F(LocalFiles, UploadReadsExactlyTheSizeItOpenedWith) {
    const fs::path source = dir_ / "src.bin";
    writeFile(source, "abcdef");
    UploadSource upload;
    ASSERT_EQ(upload.open(source.string()), SourceOpening::Opened);
    EXPECT_EQ(upload.size(), 6U);
    // Smaller than the six-byte file, so the reads return 4, then 2, then 0 for the end.
    char buffer[4];
    EXPECT_EQ(upload.read(buffer, sizeof buffer), 4U);
    EXPECT_EQ(upload.read(buffer, sizeof buffer), 2U);
    EXPECT_EQ(upload.read(buffer, sizeof buffer), 0U);
}

TEST_F(LocalFiles, UploadOfAShrunkFileFails) {
    const fs::path source = dir_ / "src.bin";
    writeFile(source, "abcdef");
    UploadSource upload;
    ASSERT_EQ(upload.open(source.string()), SourceOpening::Opened);
    // The upload has already recorded six bytes. After the two that remain, the next read meets
    // the end of the file four bytes early and returns no value; a 0 would pass the short file off
    // as complete.
    fs::resize_file(source, 2);
    char buffer[16];
    EXPECT_EQ(upload.read(buffer, sizeof buffer), 2U);
    EXPECT_FALSE(upload.read(buffer, sizeof buffer).has_value());
}

TEST_F(LocalFiles, UploadRefusesWhatIsNoRegularFile) {
    UploadSource upload;
    EXPECT_EQ(upload.open(dir_.string()), SourceOpening::NotARegularFile);
    // The same object is opened again after a refusal, so a failed open must not block the next
    // one.
    EXPECT_EQ(upload.open((dir_ / "missing").string()), SourceOpening::Unreadable);
    EXPECT_EQ(upload.open("/dev/null"), SourceOpening::NotARegularFile);
}

// A partial file the caller names outlives an unfinished download, is continued or started again on
// request, is never swept away as a leftover and becomes the target when the download completes.
TEST_F(LocalFiles, PartialFileIsKeptContinuedOrRestartedAndPutInPlace) {
    const fs::path target = dir_ / "file.bin";
    // Named like the temporary files of a download of this target, which a download sweeps away when
    // no download holds them; the download that continues it must not.
    const fs::path partial = dir_ / ".file.bin.zorviftp-0badcafe";
    writeFile(target, "old");
    {
        DownloadTarget download;
        ASSERT_TRUE(download.openPartial(target.string(), partial.string(), true));
        // Resuming is allowed when there is no partial file yet; the download then begins at 0.
        EXPECT_EQ(download.startOffset(), 0U);
        ASSERT_TRUE(download.write("abc", 3));
        // Unlike a temporary file of the download's own, a partial file named by the caller
        // survives this call.
        download.discard();
    }
    EXPECT_EQ(readFile(partial), "abc");
    EXPECT_EQ(readFile(target), "old");

    {
        DownloadTarget download;
        ASSERT_TRUE(download.openPartial(target.string(), partial.string(), true));
        // The three bytes "abc" kept by the first download; writing "def" after them gives
        // "abcdef".
        EXPECT_EQ(download.startOffset(), 3U);
        DownloadTarget second; // the partial is locked while the first writes it
        EXPECT_FALSE(second.openPartial(target.string(), partial.string(), true));
        ASSERT_TRUE(download.write("def", 3));
        ASSERT_TRUE(download.commit());
    }
    EXPECT_EQ(readFile(target), "abcdef");
    EXPECT_FALSE(fs::exists(partial));

    writeFile(partial, "stale bytes");
    // Without resume, opening already drops the old bytes and starts at 0. With it, the offset is
    // 11, the length of "stale bytes", until restart() takes it back to 0.
    for (const bool resume : {false, true}) {
        DownloadTarget download;
        ASSERT_TRUE(download.openPartial(target.string(), partial.string(), resume));
        if (resume) {
            EXPECT_EQ(download.startOffset(), 11U);
            ASSERT_TRUE(download.restart());
        }
        EXPECT_EQ(download.startOffset(), 0U);
        ASSERT_TRUE(download.write("xy", 2));
        download.discard();
        EXPECT_EQ(readFile(partial), "xy") << resume;
        // This round left only "xy", while the resuming round expects 11 bytes to be there.
        writeFile(partial, "stale bytes");
    }
}

TEST_F(LocalFiles, UploadContinuesFromAnOffset) {
    const fs::path source = dir_ / "up.bin";
    writeFile(source, "0123456789");
    UploadSource upload;
    ASSERT_EQ(upload.open(source.string()), SourceOpening::Opened);
    // An offset past the ten bytes is refused, and the source stays usable for the valid seek that
    // follows.
    EXPECT_FALSE(upload.seekTo(11));
    ASSERT_TRUE(upload.seekTo(4));
    char buffer[16];
    const auto got = upload.read(buffer, sizeof buffer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::string(buffer, *got), "456789");
    // The end is counted from the start of the file: 4 skipped and 6 read make 10, so this is a
    // normal end and not a shrunk file.
    EXPECT_EQ(upload.read(buffer, sizeof buffer), std::optional<std::size_t>(0));
}

} // namespace
