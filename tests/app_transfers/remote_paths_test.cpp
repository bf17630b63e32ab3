// The path rules of the file operations and the connection workflow, without a window or a network.
#include "app/controller/remote_paths.h"
#include "app/controller/text_conversion.h"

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

TEST(ServerBytes, ComeBackFromTheirQtStringByteForByte) {
    const std::vector<std::string> paths = {
        "/pub/plain.txt",
        "/pub/caf\xC3\xA9.txt",
        "/pub/caf\xE9.txt",
        "/\xFF\xFE/\x80\x81",
        "/mixed/\xC3\xA9\xE9\xF0\x9F\x98\x80\xC3",
        "/cut/\xE6\x96",
        std::string("/nul\0/x", 8),
    };
    for (const std::string& path : paths) {
        const QString text = serverBytesToQt(path);
        EXPECT_EQ(nsToCpp(text), path) << ::testing::PrintToString(path);
        // joined with more text, as the pane does, the bytes survive too
        EXPECT_EQ(nsToCpp(text + QStringLiteral("/sub")), path + "/sub") << ::testing::PrintToString(path);
    }
    // UTF-8 stays ordinary text; a character outside the first plane is no byte
    EXPECT_EQ(serverBytesToQt("/caf\xC3\xA9"), QStringLiteral("/caf\u00e9"));
    EXPECT_EQ(nsToCpp(QString::fromUtf8("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
    EXPECT_EQ(nsToCpp(QString()), "");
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
