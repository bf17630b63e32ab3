// The remote file operations against the real FTP, FTPS and SFTP servers: a folder tree with dot-files
// is removed whole, renames and new folders land, and a failure says why.
#include "operations/remote_file_operations.h"

#include "protocol/test_servers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using operations::OperationResult;
using operations::RemoteFileOperations;

// Runs the same operations over FTP, FTPS and SFTP, with the protocol as the test parameter and
// the session supplied by the base fixture. remote() gives the path sent through the session and
// onServer() the path of the same entry on disk, so files are seeded and checked without going
// through the protocol under test.
class RemoteFileOperationsTest : public ServerTest {};

TEST_P(RemoteFileOperationsTest, AFolderTreeWithDotFilesIsRemovedWhole) {
    putOnServer(onServer("tree/.htaccess"), "deny");
    // The leading blank has to survive the listing, because a trimmed name would not match the
    // file and its folder could not be emptied.
    putOnServer(onServer("tree/sub/ notes.txt"), "n");
    putOnServer(onServer("tree/sub/.config/rc"), "r");
    std::vector<std::string> log;
    RemoteFileOperations operations(*session_, [&](const std::string& line) { log.push_back(line); });

    const OperationResult removed = operations.remove(remote("tree"), true);
    EXPECT_TRUE(removed.ok) << removed.error;
    EXPECT_FALSE(fs::exists(onServer("tree")));
    // log.front() is evaluated only when the check fails, and then the log has at least one line.
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_P(RemoteFileOperationsTest, NewFoldersRenamesAndPermissionsLand) {
    putOnServer(onServer("a.txt"), "alpha");
    // The log callback is optional; the operations work without one.
    RemoteFileOperations operations(*session_);

    EXPECT_TRUE(operations.createFolder(remote("made")).ok);
    EXPECT_TRUE(fs::is_directory(onServer("made")));
    // The target lies in another folder, so the rename also moves the file.
    EXPECT_TRUE(operations.rename(remote("a.txt"), remote("made/b.txt")).ok);
    EXPECT_TRUE(fs::exists(onServer("made/b.txt")));
    EXPECT_TRUE(operations.changePermissions(remote("made/b.txt"), 0600).ok);
    struct stat info {};
    ASSERT_EQ(::stat(onServer("made/b.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_TRUE(operations.remove(remote("made/b.txt"), false).ok);
    EXPECT_FALSE(fs::exists(onServer("made/b.txt")));
}

TEST_P(RemoteFileOperationsTest, FailuresSayWhyAndAMissingFolderStopsTheRemoval) {
    std::vector<std::string> log;
    // The callback holds a reference to log, which is declared first and so outlives the
    // operations object.
    RemoteFileOperations operations(*session_, [&](const std::string& line) { log.push_back(line); });

    const OperationResult missingFile = operations.remove(remote("not there.txt"), false);
    EXPECT_FALSE(missingFile.ok);
    EXPECT_FALSE(missingFile.error.empty());

    EXPECT_FALSE(operations.remove(remote("no folder"), true).ok);
    // A fatal check, because front() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.front().find("list failed"), std::string::npos) << log.front();
}

// Each string selects a protocol for the whole suite, and protocolName turns the parameter into
// the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Protocols, RemoteFileOperationsTest, ::testing::Values("ftp", "ftps", "sftp"),
                         protocolName);

} // namespace
} // namespace zorviftp::testing
