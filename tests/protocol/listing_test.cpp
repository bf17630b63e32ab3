// Listing real folders: names as the server has them (blanks, "#", "?", "%", UTF-8, links), sizes,
// folders, empty and missing folders, the login folder.
#include "test_servers.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using protocol::RemoteEntry;
using protocol::SessionResult;

std::map<std::string, RemoteEntry> byName(const std::vector<RemoteEntry>& entries) {
    std::map<std::string, RemoteEntry> out;
    for (const RemoteEntry& e : entries) {
        out[e.name] = e;
    }
    return out;
}

class Listing : public ServerTest {};

TEST_P(Listing, ShowsEveryItemUnderItsOwnName) {
    // The folder itself has characters that must be encoded in the request URL.
    const std::string folder = "odd #1? 100%";
    putOnServer(onServer(folder) / "hello.txt", "hello\n");
    putOnServer(onServer(folder) / "my report  v2.pdf", std::string(1234, 'r'));
    putOnServer(onServer(folder) / "\xC3\xBCn\xC3\xAF.txt", "u");
    makeServerFolder(onServer(folder) / "sub folder");
    fs::create_symlink("hello.txt", onServer(folder) / "link to hello");

    std::vector<RemoteEntry> entries;
    const SessionResult r = session_->list(remote(folder), entries);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, protocol() + " list");
    const auto items = byName(entries);
    ASSERT_EQ(items.size(), 5U) << ::testing::PrintToString(entries.size());
    ASSERT_EQ(items.count("hello.txt"), 1U);
    EXPECT_FALSE(items.at("hello.txt").isDirectory);
    EXPECT_EQ(items.at("hello.txt").size, 6U);
    EXPECT_EQ(items.at("hello.txt").permissions, "-rw-r--r--");
    EXPECT_FALSE(items.at("hello.txt").modified.empty());
    ASSERT_EQ(items.count("my report  v2.pdf"), 1U);
    EXPECT_EQ(items.at("my report  v2.pdf").size, 1234U);
    EXPECT_EQ(items.count("\xC3\xBCn\xC3\xAF.txt"), 1U);
    ASSERT_EQ(items.count("sub folder"), 1U);
    EXPECT_TRUE(items.at("sub folder").isDirectory);
    ASSERT_EQ(items.count("link to hello"), 1U);
    EXPECT_EQ(items.at("link to hello").permissions.front(), 'l');
}

TEST_P(Listing, TrailingSlashMakesNoDifference) {
    putOnServer(onServer("a") / "x.txt", "x");
    std::vector<RemoteEntry> plain;
    std::vector<RemoteEntry> slashed;
    ASSERT_TRUE(session_->list(remote("a"), plain).ok);
    ASSERT_TRUE(session_->list(remote("a") + "/", slashed).ok);
    ASSERT_EQ(plain.size(), 1U);
    ASSERT_EQ(slashed.size(), 1U);
    EXPECT_EQ(plain[0].name, "x.txt");
    EXPECT_EQ(slashed[0].name, "x.txt");
}

TEST_P(Listing, EmptyFolderHasNoEntries) {
    makeServerFolder(onServer("empty"));
    std::vector<RemoteEntry> entries{RemoteEntry{"stale", false, 0, "", ""}};
    const SessionResult r = session_->list(remote("empty"), entries);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(entries.empty()) << entries.front().name;
}

TEST_P(Listing, MissingFolderFailsAndKeepsTheEntries) {
    std::vector<RemoteEntry> entries{RemoteEntry{"kept", false, 0, "", ""}};
    const SessionResult r = session_->list(remote("missing"), entries);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.message.rfind(protocol() + " list: ", 0), 0U) << r.message;
    EXPECT_GT(r.message.size(), (protocol() + " list: ").size());
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].name, "kept");
}

TEST_P(Listing, EmptyPathDotAndSlashListTheLoginFolder) {
    for (const std::string path : {"", ".", "/"}) {
        std::vector<RemoteEntry> entries;
        ASSERT_TRUE(session_->list(path, entries).ok) << "'" << path << "'";
        const auto items = byName(entries);
        ASSERT_EQ(items.count(folder_), 1U) << "'" << path << "'";
        EXPECT_TRUE(items.at(folder_).isDirectory);
    }
}

INSTANTIATE_TEST_SUITE_P(Protocols, Listing, ::testing::Values("ftp", "ftps", "sftp"), protocolName);

} // namespace
} // namespace zorviftp::testing
