// Listing real folders: names as the server has them (blanks at either end, "#", "?", "%", UTF-8,
// links, dot-files), sizes, folders, empty and missing folders, the login folder, and an FTP server
// that refuses machine listings.
#include "test_servers.h"

#include "logging/logger.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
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
    // the file was written a moment ago; listings give minutes at least
    ASSERT_TRUE(items.at("hello.txt").modifiedTime.has_value());
    EXPECT_LE(std::llabs(*items.at("hello.txt").modifiedTime - static_cast<long long>(std::time(nullptr))),
              120)
        << items.at("hello.txt").modified;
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

TEST_P(Listing, ShowsDotFilesAndDotFolders) {
    // Uploads ask before replacing what the listing shows, and folder downloads and deletes walk it:
    // a name missing here is overwritten unasked, skipped or left behind.
    putOnServer(onServer(".htaccess"), "deny from all\n");
    putOnServer(onServer(".dot folder") / "inner.txt", "i");
    putOnServer(onServer("index.html"), "<p>");

    std::vector<RemoteEntry> entries;
    const SessionResult r = session_->list(remote(), entries);
    ASSERT_TRUE(r.ok) << r.message;
    const auto items = byName(entries);
    EXPECT_EQ(items.size(), 3U) << ::testing::PrintToString(entries.size());
    ASSERT_EQ(items.count(".htaccess"), 1U);
    EXPECT_FALSE(items.at(".htaccess").isDirectory);
    EXPECT_EQ(items.at(".htaccess").size, 14U);
    ASSERT_EQ(items.count(".dot folder"), 1U);
    EXPECT_TRUE(items.at(".dot folder").isDirectory);
    EXPECT_EQ(items.count("index.html"), 1U);
    if (protocol() != "sftp") {
        // The server offers machine listings, whose stamps read "2026-12-18 13:06".
        const std::string& modified = items.at(".htaccess").modified;
        EXPECT_TRUE(modified.size() == 16 && modified[4] == '-' && modified[10] == ' ') << modified;
    }
}

TEST_P(Listing, NamesKeepTheirBlanksAtEitherEnd) {
    // Three different files whose names differ only in blanks: each keeps its own name and size.
    putOnServer(onServer(" notes.txt"), "1");
    putOnServer(onServer("notes.txt "), "22");
    putOnServer(onServer("notes.txt"), "333");
    putOnServer(onServer("  two  blanks  "), "4444");
    makeServerFolder(onServer(" folder "));

    std::vector<RemoteEntry> entries;
    const SessionResult r = session_->list(remote(), entries);
    ASSERT_TRUE(r.ok) << r.message;
    const auto items = byName(entries);
    EXPECT_EQ(items.size(), 5U) << ::testing::PrintToString(entries.size());
    for (const auto& [name, size] : std::vector<std::pair<std::string, std::uint64_t>>{
             {" notes.txt", 1}, {"notes.txt ", 2}, {"notes.txt", 3}, {"  two  blanks  ", 4}}) {
        ASSERT_EQ(items.count(name), 1U) << "'" << name << "'";
        EXPECT_EQ(items.at(name).size, size) << "'" << name << "'";
        EXPECT_FALSE(items.at(name).isDirectory) << "'" << name << "'";
    }
    ASSERT_EQ(items.count(" folder "), 1U);
    EXPECT_TRUE(items.at(" folder ").isDirectory);
}

INSTANTIATE_TEST_SUITE_P(Protocols, Listing, ::testing::Values("ftp", "ftps", "sftp", "ftps-implicit"),
                         protocolName);

// A server whose features offer MLSD but which refuses the command: the session falls back to
// "LIST -a" (dot-files included) and keeps that form for its later listings.
class RefusedMachineListing : public ServerTest {};

std::size_t fallbackNotes() {
    const std::vector<logging::LogEvent> events = logging::Logger::global().history();
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [](const logging::LogEvent& e) {
            return e.message.find("refused \"MLSD\"; listing with \"LIST -a\"") != std::string::npos;
        }));
}

TEST_P(RefusedMachineListing, FallsBackToLongListingWithDotFilesOnce) {
    ASSERT_GT(servers_.noMlsdFtpPort, 0);
    putOnServer(onServer(".hidden"), "h");
    putOnServer(onServer(" spaced "), "ss");
    SessionPtr session = newSession();
    const SessionResult connected =
        session->connect(servers_.host, servers_.noMlsdFtpPort, "alice", "secret1");
    ASSERT_TRUE(connected.ok) << connected.message;

    const std::size_t notesBefore = fallbackNotes();
    for (int round = 0; round < 2; ++round) {
        std::vector<RemoteEntry> entries;
        const SessionResult r = session->list(remote(), entries);
        ASSERT_TRUE(r.ok) << r.message;
        const auto items = byName(entries);
        EXPECT_EQ(items.size(), 2U);
        ASSERT_EQ(items.count(".hidden"), 1U) << "round " << round;
        EXPECT_EQ(items.at(".hidden").size, 1U);
        ASSERT_EQ(items.count(" spaced "), 1U) << "round " << round;
        EXPECT_EQ(items.at(" spaced ").size, 2U);
        EXPECT_EQ(items.at(" spaced ").permissions, "-rw-r--r--");
        // a long listing's date is the server's wall clock, read in this machine's zone
        ASSERT_TRUE(items.at(" spaced ").modifiedTime.has_value());
        EXPECT_LE(std::llabs(*items.at(" spaced ").modifiedTime - static_cast<long long>(std::time(nullptr))),
                  120)
            << items.at(" spaced ").modified;
    }
    // The refusal was met once; the second listing asked for "LIST -a" straight away.
    EXPECT_EQ(fallbackNotes(), notesBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(Ftp, RefusedMachineListing, ::testing::Values("ftp"), protocolName);

} // namespace
} // namespace zorviftp::testing
