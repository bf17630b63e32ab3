// The local folder lister on real temporary folders: files with sizes and dot-files, folders, links
// followed, a pipe that is reported without being opened, broken links and link loops, and a plan over
// such a tree that ends.
#include "transfer/local_folder_lister.h"
#include "transfer/transfer_planner.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace zorviftp::transfer;
using zorviftp::testing::writeFile;
namespace fs = std::filesystem;

// Lets the tests look an entry up whatever its position; at() on a name that was not listed
// throws, which fails the test.
std::map<std::string, FolderEntry> byName(const FolderListing& listing) {
    std::map<std::string, FolderEntry> entries;
    for (const FolderEntry& entry : listing.entries) {
        entries[entry.name] = entry;
    }
    return entries;
}

// Each test gets its own fixture object and so a fresh tree with one item for each case the lister
// must tell apart. The links back up do not trap the clean-up, since TempFolder's walk does not
// follow links to folders.
class LocalFolderListerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp.path().empty());
        root = temp.path() / "tree";
        fs::create_directories(root / "sub" / "inner");
        writeFile(root / "a.txt", "abc");
        writeFile(root / ".hidden", "12345");
        writeFile(root / " blank name ", "");
        writeFile(root / "sub" / "inner" / "deep.txt", "d");
        ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
        // Link targets are relative and resolve from the folder that holds the link: "a.txt" means
        // tree/a.txt, while ".." inside sub means tree itself.
        fs::create_symlink("a.txt", root / "to-file");
        fs::create_symlink("sub", root / "to-sub");
        fs::create_symlink("missing", root / "broken");
        fs::create_symlink("self", root / "self");     // resolves to itself
        fs::create_symlink("..", root / "sub" / "up"); // leads back to the tree
        fs::create_symlink(".", root / "sub" / "inner" / "here");
    }

    zorviftp::testing::TempFolder temp{"zorviftp-lister"};
    fs::path root;
    LocalFolderLister lister;
};

TEST_F(LocalFolderListerTest, ListsFilesFoldersAndLinksAndReportsWhatItCannotTransfer) {
    const FolderListing listing = lister.list(root.string());
    ASSERT_TRUE(listing.ok) << listing.error;
    std::vector<std::string> names;
    for (const FolderEntry& entry : listing.entries) {
        names.push_back(entry.name);
    }
    // The names are compared in listing order, so this also checks the sorting by bytes: a blank
    // (0x20) comes before a dot (0x2e), and both before the letters. The entries "." and ".." must
    // not appear.
    EXPECT_EQ(names, (std::vector<std::string>{" blank name ", ".hidden", "a.txt", "broken", "pipe", "self",
                                               "sub", "to-file", "to-sub"}));
    const auto entries = byName(listing);
    EXPECT_EQ(entries.at("a.txt").kind, EntryKind::File);
    EXPECT_EQ(entries.at("a.txt").size, 3u);
    EXPECT_EQ(entries.at(".hidden").size, 5u);
    EXPECT_EQ(entries.at(" blank name ").kind, EntryKind::File);
    EXPECT_EQ(entries.at("sub").kind, EntryKind::Folder);
    EXPECT_FALSE(entries.at("sub").isLink);
    EXPECT_EQ(entries.at("pipe").kind, EntryKind::Special);
    EXPECT_EQ(entries.at("to-file").kind, EntryKind::File);
    // The size is that of the target, the 3 bytes of "abc", not the 5 characters of the link's own
    // text "a.txt".
    EXPECT_EQ(entries.at("to-file").size, 3u);
    EXPECT_TRUE(entries.at("to-file").isLink);
    EXPECT_EQ(entries.at("to-sub").kind, EntryKind::Folder);
    EXPECT_TRUE(entries.at("to-sub").isLink);
    // Neither link leads to an item, but they fail differently: "broken" names something that does
    // not exist, while "self" never stops resolving.
    EXPECT_EQ(entries.at("broken").kind, EntryKind::BrokenLink);
    EXPECT_EQ(entries.at("self").kind, EntryKind::LinkLoop);
}

TEST_F(LocalFolderListerTest, ALinkBackUpTheWalkIsALoopEvenWhenReachedThroughALink) {
    // Here "up" resolves to tree, the parent of the listed folder, whereas "inner" lies below it
    // and stays an ordinary folder.
    const auto inSub = byName(lister.list((root / "sub").string()));
    EXPECT_EQ(inSub.at("up").kind, EntryKind::LinkLoop);
    EXPECT_EQ(inSub.at("inner").kind, EntryKind::Folder);
    // The path given goes through to-sub, yet "here" resolves to tree/sub/inner. Comparing the
    // path as written would miss that this is the very folder being listed, so the real locations
    // have to be compared.
    const auto throughLink = byName(lister.list((root / "to-sub" / "inner").string()));
    EXPECT_EQ(throughLink.at("here").kind, EntryKind::LinkLoop);
    EXPECT_EQ(throughLink.at("deep.txt").kind, EntryKind::File);
}

TEST_F(LocalFolderListerTest, AFolderThatCannotBeListedSaysWhy) {
    const FolderListing missing = lister.list((root / "nothing-here").string());
    EXPECT_FALSE(missing.ok);
    // The expected text comes from the standard library's message for the same condition, so the
    // test does not depend on the system's wording.
    EXPECT_EQ(missing.error, std::make_error_code(std::errc::no_such_file_or_directory).message());
    const FolderListing file = lister.list((root / "a.txt").string());
    EXPECT_FALSE(file.ok);
    EXPECT_EQ(file.error, std::make_error_code(std::errc::not_a_directory).message());
    // Listing a pipe as a folder must not open it (that would wait for a writer for ever).
    EXPECT_FALSE(lister.list((root / "pipe").string()).ok);
}

// The remote side of an upload: an empty folder that records nothing.
class EmptyRemote final : public IFolderLister {
public:
    // Succeeds with no entries, so no name in the upload is already taken on the remote side.
    FolderListing list(const std::string&) override { return FolderListing{true, {}, {}}; }
};

// Follows the plan through the fixture's tree. The folder sub gives three jobs (itself, inner and
// deep.txt) and two skipped links, and counts twice because to-sub leads to it as well. With tree,
// its three plain files and to-file that makes 11 jobs; with broken, pipe and self, 7 skipped
// items.
TEST_F(LocalFolderListerTest, AnUploadOverARealTreeWithLoopsEnds) {
    EmptyRemote remote;
    const TransferRequest request{JobType::Upload, {{root.string(), true}}, "/pub", ConflictPolicy::Ask, {}};
    const TransferPlan plan = planTransfer(request, PlannerServices{lister, remote, ConflictAsker()});
    ASSERT_TRUE(plan.runnable()) << plan.refusal;
    std::vector<std::string> remotePaths;
    // The order is part of the check: each folder's job stands before the jobs for its contents.
    for (const PlannedJob& job : plan.jobs) {
        remotePaths.push_back(job.remotePath);
    }
    // The link to a folder is followed once; the links back up are not.
    EXPECT_EQ(remotePaths,
              (std::vector<std::string>{
                  "/pub/tree", "/pub/tree/ blank name ", "/pub/tree/.hidden", "/pub/tree/a.txt",
                  "/pub/tree/sub", "/pub/tree/sub/inner", "/pub/tree/sub/inner/deep.txt", "/pub/tree/to-file",
                  "/pub/tree/to-sub", "/pub/tree/to-sub/inner", "/pub/tree/to-sub/inner/deep.txt"}));
    std::vector<std::string> passedOver;
    for (const PassedOverItem& item : plan.skipped) {
        passedOver.push_back(item.remotePath);
    }
    // Skipped items come in the order of the walk, so inner/here stands before up.
    EXPECT_EQ(passedOver, (std::vector<std::string>{"/pub/tree/broken", "/pub/tree/pipe", "/pub/tree/self",
                                                    "/pub/tree/sub/inner/here", "/pub/tree/sub/up",
                                                    "/pub/tree/to-sub/inner/here", "/pub/tree/to-sub/up"}));
}

} // namespace
