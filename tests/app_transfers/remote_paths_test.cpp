// The path rules of the file operations and the connection workflow, without a window or a network.
#include "app/controller/remote_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace zorviftp::app::detail {
namespace {

TEST(RemotePaths, JoinPutsExactlyOneSlashBetweenFolderAndRelativePath) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"", "a.txt", "/a.txt"},          {"/", "a.txt", "/a.txt"},        {"/pub", "a.txt", "/pub/a.txt"},
        {"/pub/", "a.txt", "/pub/a.txt"}, {"/pub", "sub/b", "/pub/sub/b"}, {"/pub", "", "/pub/"},
    };
    for (const auto& [folder, relative, joined] : cases) {
        EXPECT_EQ(joinRemotePath(folder, relative), joined) << folder << " + " << relative;
    }
}

TEST(RemotePaths, ComponentsIgnoreTrailingSlashesWhereTheRulesSaySo) {
    EXPECT_EQ(appendPathComponent("/home/a/", "x.txt"), "/home/a/x.txt");
    EXPECT_EQ(appendPathComponent("/", "x.txt"), "/x.txt");
    EXPECT_EQ(appendPathComponent("/pub//", ""), "/pub");
}

TEST(RemotePaths, ListedNamesThatCouldLeaveTheFolderAreUnsafe) {
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "../x", "a/b", "/etc", std::string("a\0b", 3)}) {
        EXPECT_FALSE(isSafeListedName(name)) << name;
    }
    for (const std::string name : {"a.txt", "..hidden", "with blank", "x..", "\xC3\xBCn\xC3\xAF"}) {
        EXPECT_TRUE(isSafeListedName(name)) << name;
    }
}

} // namespace
} // namespace zorviftp::app::detail
