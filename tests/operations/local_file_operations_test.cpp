// The local file operations on real folders: nothing is replaced by a rename or a new folder, removal
// takes a folder with everything in it and never follows a link out of it, and permissions land.
#include "operations/local_file_operations.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using operations::LocalFileOperations;
using operations::OperationResult;

// Calls the create, rename, remove and permission operations on a temporary folder and checks both
// the returned result and what is then on disk. Refused calls are followed by a look at the files
// concerned, so an operation that reports failure but still changes something is caught.
// GoogleTest builds a new fixture object for each test, so neither the folder nor the operations
// object carries anything over.
class LocalFileOperationsTest : public ::testing::Test {
protected:
    TempFolder folder_{"zorviftp-local-ops"};
    LocalFileOperations operations_;
};

TEST_F(LocalFileOperationsTest, ANewFolderNeverTakesAnExistingNameOrMakesMissingParents) {
    EXPECT_TRUE(operations_.createFolder(folder_.file("new")).ok);
    EXPECT_TRUE(fs::is_directory(folder_.file("new")));

    // The name is held by a regular file, so the refusal covers a clash with something that is not
    // a folder.
    writeFile(folder_.path() / "taken", "keep");
    const OperationResult taken = operations_.createFolder(folder_.file("taken"));
    EXPECT_FALSE(taken.ok);
    EXPECT_FALSE(taken.error.empty());
    EXPECT_EQ(readFile(folder_.path() / "taken"), "keep");

    EXPECT_FALSE(operations_.createFolder(folder_.file("missing/child")).ok);
    // The parent must not appear as a by-product of the failed call.
    EXPECT_FALSE(fs::exists(folder_.path() / "missing"));
}

TEST_F(LocalFileOperationsTest, ARenameNeverReplacesWhatIsAtTheDestination) {
    writeFile(folder_.path() / "a.txt", "alpha");
    writeFile(folder_.path() / "b.txt", "beta");

    const OperationResult refused = operations_.rename(folder_.file("a.txt"), folder_.file("b.txt"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(readFile(folder_.path() / "a.txt"), "alpha");
    EXPECT_EQ(readFile(folder_.path() / "b.txt"), "beta");

    // The blanks belong to the name and must reach the disk untrimmed.
    EXPECT_TRUE(operations_.rename(folder_.file("a.txt"), folder_.file(" c.txt ")).ok);
    EXPECT_EQ(readFile(folder_.path() / " c.txt "), "alpha");
    EXPECT_FALSE(fs::exists(folder_.path() / "a.txt"));
    EXPECT_FALSE(operations_.rename(folder_.file("gone"), folder_.file("d")).ok);
}

TEST_F(LocalFileOperationsTest, RemovalTakesTheWholeFolderButNeverFollowsALinkOutOfIt) {
    // The link target lives in a separate temporary folder, so removing the tree can reach it only
    // through the link.
    TempFolder outside{"zorviftp-local-ops-outside"};
    writeFile(outside.path() / "precious.txt", "keep");
    fs::create_directories(folder_.path() / "tree" / "sub");
    // A dot-file two levels down: if the walk skipped it, its folder would not be empty and could
    // not be removed.
    writeFile(folder_.path() / "tree" / "sub" / ".hidden", "x");
    fs::create_directory_symlink(outside.path(), folder_.path() / "tree" / "link");

    EXPECT_TRUE(operations_.remove(folder_.file("tree"), true).ok);
    EXPECT_FALSE(fs::exists(folder_.path() / "tree"));
    EXPECT_EQ(readFile(outside.path() / "precious.txt"), "keep");

    // A link given itself goes, its target stays.
    fs::create_directory_symlink(outside.path(), folder_.path() / "alias");
    EXPECT_TRUE(operations_.remove(folder_.file("alias"), true).ok);
    // symlink_status looks at the link itself, whereas exists() on the path would follow it to the
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder_.path() / "alias")));
    EXPECT_TRUE(fs::exists(outside.path() / "precious.txt"));

    const OperationResult missing = operations_.remove(folder_.file("not there"), false);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());
}

TEST_F(LocalFileOperationsTest, PermissionsLandAndOutOfRangeModesAreRefused) {
    writeFile(folder_.path() / "script.sh", "#!/bin/sh\n");
    ASSERT_TRUE(operations_.changePermissions(folder_.file("script.sh"), 0750).ok);
    struct stat info {};
    ASSERT_EQ(::stat(folder_.file("script.sh").c_str(), &info), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100750 &
    // 07777 is 0750.
    EXPECT_EQ(info.st_mode & 07777, 0750U);

    // Octal 010000 is one above 07777, the highest mode with only those bits. The -1 below tests
    // the other end, and the last call has a valid mode but no file.
    EXPECT_FALSE(operations_.changePermissions(folder_.file("script.sh"), 010000).ok);
    EXPECT_FALSE(operations_.changePermissions(folder_.file("script.sh"), -1).ok);
    EXPECT_FALSE(operations_.changePermissions(folder_.file("nothing"), 0644).ok);
}

} // namespace
} // namespace zorviftp::testing
