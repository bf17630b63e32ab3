// Requests from two transfer paths: where the item goes for each form of the destination path, the
// name it gets there, and the refusals.
#include "transfer/path_pair_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zorviftp::transfer;

struct Case {
    JobType direction;
    std::string localPath;
    std::string remotePath;
    LocalPathState local;
    PathPairRefusal refusal;
    std::string source;          // the one item of the request
    std::string folder;          // its destination folder
    std::string destinationName; // "" keeps the item's own name
};

const LocalPathState kFile{true, false};
const LocalPathState kFolder{true, true};
const LocalPathState kMissing{false, false};

TEST(PathPairRequest, TheDestinationPathIsAFolderOrNamesTheItem) {
    const std::vector<Case> cases = {
        // Uploads: the top folder and a path ending with "/" receive the item under its own name.
        {JobType::Upload, "/home/a/notes.txt", "/", kFile, PathPairRefusal::None, "/home/a/notes.txt", "/",
         ""},
        {JobType::Upload, "/home/a/notes.txt", "/pub/", kFile, PathPairRefusal::None, "/home/a/notes.txt",
         "/pub/", ""},
        {JobType::Upload, "/home/a/notes.txt", "/pub/new.txt", kFile, PathPairRefusal::None,
         "/home/a/notes.txt", "/pub", "new.txt"},
        {JobType::Upload, "/home/a/tree", "/pub/copy", kFolder, PathPairRefusal::None, "/home/a/tree", "/pub",
         "copy"},
        {JobType::Upload, "/home/a/gone.txt", "/pub/", kMissing, PathPairRefusal::SourceMissing, "", "", ""},
        // Downloads: an existing local folder or a path ending with "/" receives the file.
        {JobType::Download, "/home/a/in", "/pub/a.txt", kFolder, PathPairRefusal::None, "/pub/a.txt",
         "/home/a/in", ""},
        {JobType::Download, "/home/a/new/", "/pub/a.txt", kMissing, PathPairRefusal::None, "/pub/a.txt",
         "/home/a/new/", ""},
        {JobType::Download, "/home/a/x.txt", "/pub/a.txt", kMissing, PathPairRefusal::None, "/pub/a.txt",
         "/home/a", "x.txt"},
        {JobType::Download, "/home/a/in", "/pub/", kFolder, PathPairRefusal::NoRemoteFileName, "", "", ""},
        {JobType::Download, "/home/a/in/", "/pub/..", kMissing, PathPairRefusal::NoRemoteFileName, "", "",
         ""},
        {JobType::Download, "/home/a/x.txt", "/pub/", kFile, PathPairRefusal::NoRemoteFile, "", "", ""},
        // Both paths are needed, whatever the direction.
        {JobType::Upload, "", "/pub/", kMissing, PathPairRefusal::PathMissing, "", "", ""},
        {JobType::Download, "/home/a/in", "", kFolder, PathPairRefusal::PathMissing, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localPath + " | " + c.remotePath);
        const PathPairRequest result = requestFromPathPair(c.direction, c.localPath, c.remotePath, c.local);
        EXPECT_EQ(result.refusal, c.refusal);
        if (c.refusal != PathPairRefusal::None) {
            continue;
        }
        EXPECT_EQ(result.request.direction, c.direction);
        ASSERT_EQ(result.request.items.size(), 1U);
        EXPECT_EQ(result.request.items[0].path, c.source);
        EXPECT_EQ(result.request.destinationFolder, c.folder);
        EXPECT_EQ(result.request.destinationName, c.destinationName);
    }
}

} // namespace
