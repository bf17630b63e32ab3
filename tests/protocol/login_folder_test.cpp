// FTP paths are relative to the login folder. On a server that does not lock the user into it, the
// login folder is somewhere below the server's root, and commands must still reach the items the
// remote pane shows. carol is such a user.
#include "test_servers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using protocol::SessionResult;

class LoginFolder : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        carol_ = newSession();
        const SessionResult r = connectAs(*carol_, "carol", "free1");
        ASSERT_TRUE(r.ok) << r.message;
        home_ = servers_.carolHome / folder_;
        fs::remove_all(home_);
        makeServerFolder(home_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home_, ignored);
        ServerTest::TearDown();
    }
    std::string path(const std::string& name) const { return "/" + folder_ + "/" + name; }

    SessionPtr carol_;
    fs::path home_;
};

TEST_P(LoginFolder, ListingShowsTheLoginFolder) {
    std::vector<protocol::RemoteEntry> entries;
    ASSERT_TRUE(carol_->list("/", entries).ok);
    bool found = false;
    for (const auto& e : entries) {
        found = found || (e.name == folder_ && e.isDirectory);
    }
    EXPECT_TRUE(found);
}

TEST_P(LoginFolder, CommandsActOnTheShownItemAndNotOnASameNamedOne) {
    putOnServer(home_ / "c.txt", "login folder copy");
    putOnServer(home_ / "docs" / "c.txt", "docs copy");

    EXPECT_TRUE(carol_->chmod(path("docs/c.txt"), 0600).ok);
    EXPECT_EQ(fileMode(home_ / "docs" / "c.txt"), 0600U);
    EXPECT_EQ(fileMode(home_ / "c.txt"), 0644U);

    EXPECT_TRUE(carol_->mkdir(path("docs/archive")).ok);
    EXPECT_TRUE(fs::is_directory(home_ / "docs" / "archive"));

    // A move into another folder names its target by the absolute path below the login folder.
    const SessionResult moved = carol_->rename(path("docs/c.txt"), path("docs/archive/c.txt"));
    EXPECT_TRUE(moved.ok) << moved.message;
    EXPECT_EQ(readFile(home_ / "docs" / "archive" / "c.txt"), "docs copy");

    EXPECT_TRUE(carol_->remove(path("docs/archive/c.txt")).ok);
    EXPECT_FALSE(fs::exists(home_ / "docs" / "archive" / "c.txt"));
    EXPECT_EQ(readFile(home_ / "c.txt"), "login folder copy");
}

TEST_P(LoginFolder, TransfersUseTheLoginFolder) {
    writeFile(local("up.txt"), "up");
    EXPECT_TRUE(carol_->upload({local("up.txt").string(), path("up.txt")}, nullptr).ok);
    EXPECT_EQ(readFile(home_ / "up.txt"), "up");
    EXPECT_TRUE(carol_->download({local("down.txt").string(), path("up.txt")}, nullptr).ok);
    EXPECT_EQ(readFile(local("down.txt")), "up");
}

INSTANTIATE_TEST_SUITE_P(Ftp, LoginFolder, ::testing::Values("ftp", "ftps"), protocolName);

} // namespace
} // namespace zorviftp::testing
