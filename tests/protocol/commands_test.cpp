// Remote file commands against the real servers: each really happens, on the intended item only,
// and bad input is refused before any request.
#include "test_servers.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using protocol::SessionResult;

// Success has one fixed shape for every file command: code 0 and a text such as "ftp operation".
// The server's state has to be checked separately by the caller.
void expectOperation(const SessionResult& r, const std::string& protocol) {
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.message, protocol + " operation");
}

class Commands : public ServerTest {};

TEST_P(Commands, MkdirRenameChmodAndRemoveChangeTheServer) {
    // In a URL "#" would start a fragment and "%2" an incomplete escape, so these names only
    // arrive intact if the path is encoded where it goes into a URL and left plain where it goes
    // into a command.
    putOnServer(onServer("a b #1.txt"), "payload");

    expectOperation(session_->mkdir(remote("new folder")), protocol());
    EXPECT_TRUE(fs::is_directory(onServer("new folder")));

    expectOperation(session_->rename(remote("a b #1.txt"), remote("c d %2.txt")), protocol());
    EXPECT_FALSE(fs::exists(onServer("a b #1.txt")));
    EXPECT_EQ(readFile(onServer("c d %2.txt")), "payload");

    expectOperation(session_->chmod(remote("c d %2.txt"), 0600), protocol());
    EXPECT_EQ(fileMode(onServer("c d %2.txt")), 0600U);
    expectOperation(session_->chmod(remote("new folder"), 0750), protocol());
    EXPECT_EQ(fileMode(onServer("new folder")), 0750U);

    // The target lies in another folder, so a bare target name would leave the file in its old
    // place under a new name.
    expectOperation(session_->rename(remote("c d %2.txt"), remote("new folder/moved.txt")), protocol());
    EXPECT_EQ(readFile(onServer("new folder/moved.txt")), "payload");

    // The file goes first, because removing a folder normally requires it to be empty. The slash
    // added to the folder's path below marks it as a directory.
    expectOperation(session_->remove(remote("new folder/moved.txt")), protocol());
    EXPECT_FALSE(fs::exists(onServer("new folder/moved.txt")));
    expectOperation(session_->remove(remote("new folder") + "/"), protocol());
    EXPECT_FALSE(fs::exists(onServer("new folder")));
}

// On FTP the trailing slash decides which verb is tried first. Here both hints are wrong: the
// folder without a slash meets DELE first and the file with one meets RMD, so each removal depends
// on the second verb.
TEST_P(Commands, RemoveFallsBackToTheOtherVerb) {
    makeServerFolder(onServer("dir without slash"));
    putOnServer(onServer("file with slash"), "f");
    expectOperation(session_->remove(remote("dir without slash")), protocol());
    EXPECT_FALSE(fs::exists(onServer("dir without slash")));
    expectOperation(session_->remove(remote("file with slash") + "/"), protocol());
    EXPECT_FALSE(fs::exists(onServer("file with slash")));
}

TEST_P(Commands, OnlyTheIntendedOfTwoSameNamedFilesChanges) {
    // A file of the same name sits in the login folder; every command must act on the one the path
    // names, inside the test's folder.
    const std::string same = folder_ + ".txt";
    // The decoy lies in the login folder, where a command would land if the test's folder were
    // lost from its path. Its mode, 0644, differs from the 0600 set below, so a misdirected chmod
    // would show.
    const fs::path decoy = servers_.rootDir / same;
    putOnServer(decoy, "decoy");
    ::chmod(decoy.c_str(), 0644);
    putOnServer(onServer(same), "target");

    expectOperation(session_->chmod(remote(same), 0600), protocol());
    EXPECT_EQ(fileMode(onServer(same)), 0600U);
    expectOperation(session_->rename(remote(same), remote("renamed-" + same)), protocol());
    EXPECT_EQ(readFile(onServer("renamed-" + same)), "target");
    // The rename took the first target away, so the removal needs a new file of the same name.
    putOnServer(onServer(same), "target again");
    expectOperation(session_->remove(remote(same)), protocol());
    EXPECT_FALSE(fs::exists(onServer(same)));
    expectOperation(session_->mkdir(remote("dir-" + same)), protocol());

    // Unchanged content and mode show that chmod, rename and remove left the decoy alone; the two
    // checks after them show that rename and mkdir put nothing into the login folder.
    EXPECT_EQ(readFile(decoy), "decoy");
    EXPECT_EQ(fileMode(decoy), 0644U);
    EXPECT_FALSE(fs::exists(servers_.rootDir / ("renamed-" + same)));
    EXPECT_FALSE(fs::exists(servers_.rootDir / ("dir-" + same)));
    // The decoy is outside the test's own folder, so the test deletes it itself.
    fs::remove(decoy);
}

TEST_P(Commands, MissingFolderFailsWithTheFirstAttemptsTextAndSparesTheLoginFolder) {
    // On FTP the first attempt fails on entering the missing folder, the later ones on their
    // commands; the caller sees the first failure.
    const std::string same = folder_ + ".txt";
    const fs::path decoy = servers_.rootDir / same;
    putOnServer(decoy, "decoy");
    const SessionResult r = session_->remove(remote("missing/" + same));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 1);
    // The FTP reply names "missing", the folder that could not be entered, and not the file. That
    // is how the text is recognised as coming from the first attempt.
    EXPECT_EQ(r.message,
              protocol() == "sftp"
                  ? std::string("sftp operation failed: The file or folder was not found on the server. "
                                "Server reply: No such file")
                  : protocol() + " operation failed: The file or folder was not found on the server." +
                        " Server reply: 550 missing: No such file or directory");
    EXPECT_TRUE(fs::exists(decoy));
    fs::remove(decoy);
}

TEST_P(Commands, FailedCommandsSayWhatFailedAndWhatTheServerSaid) {
    // A plain sentence and the server's reply: its FTP reply line, its SFTP status message.
    makeServerFolder(onServer("exists"));
    const bool sftp = protocol() == "sftp";
    const std::string ftpNotFound = "The file or folder was not found on the server. Server reply: 550 "
                                    "nothing.txt: No such file or directory";
    const std::string sftpMissing =
        "The file or folder was not found on the server. Server reply: No such file";
    // The commands run while this array is being built, from top to bottom; the loop below only
    // compares the stored results. None of them is meant to change the server, so they do not
    // influence one another.
    const std::pair<SessionResult, std::string> cases[] = {
        {session_->rename(remote("nothing.txt"), remote("x")), sftp ? sftpMissing : ftpNotFound},
        {session_->chmod(remote("nothing.txt"), 0644), sftp ? sftpMissing : ftpNotFound},
        {session_->mkdir(remote("exists")),
         sftp ? "The server could not carry out the request. Server reply: File already exists"
              : "The server refused the command. Server reply: 550 exists: File exists"},
    };
    for (const auto& [r, expected] : cases) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.message, protocol() + " operation failed: " + expected);
    }
}

TEST_P(Commands, PathsWithLineBreaksAreRefusedBeforeAnyRequest) {
    // "a.txt\r\nDELE victim.txt" would put a second command on the wire.
    putOnServer(onServer("a.txt"), "a");
    putOnServer(onServer("victim.txt"), "v");
    writeFile(local("up.txt"), "u");
    // The tail after the line break is a complete command of its own. If it reached the server,
    // victim.txt would be gone, which the listing at the end of the test would reveal.
    const std::string smuggled = remote("a.txt") + "\r\nDELE victim.txt";
    std::vector<protocol::RemoteEntry> entries;
    EventLog log;
    struct Case {
        SessionResult result;
        int code;
        std::string phrase;
    };
    // Every call is made while the vector is built. The codes tell the kinds of refusal apart: 1
    // for file commands and listings, 3 for transfers, 4 for a bad mode. The path with a zero byte
    // is given an explicit length, because a plain literal would end at "/x" and hide the byte
    // under test.
    const std::vector<Case> cases{
        {session_->rename(smuggled, remote("b.txt")), 1, " rename: invalid path"},
        {session_->rename(remote("a.txt"), remote("b.txt\nDELE victim.txt")), 1, " rename: invalid path"},
        {session_->remove(smuggled), 1, " delete: invalid path"},
        {session_->remove(std::string("/x\0/victim.txt", 15)), 1, " delete: invalid path"},
        {session_->mkdir(remote("d\r\nDELE victim.txt")), 1, " mkdir: invalid path"},
        {session_->chmod(smuggled, 0600), 1, " chmod: invalid path"},
        {session_->list(remote("\r\nDELE victim.txt"), entries), 1, " list: invalid path"},
        {session_->upload({local("up.txt").string(), smuggled}, log.callback()), 3, " upload: invalid path"},
        {session_->download({local("down.txt").string(), smuggled}, log.callback()), 3,
         " download: invalid path"},
        // no attempt can be made for an empty path
        {session_->remove(""), 1, " operation failed: unknown delete failure"},
        {session_->mkdir(""), 1, " operation failed: unknown mkdir failure"},
        {session_->rename("", remote("b.txt")), 1, " rename failed: unknown rename failure"},
        {session_->chmod(remote("a.txt"), -1), 4, " chmod: invalid mode"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result.ok) << c.phrase;
        EXPECT_EQ(c.result.code, c.code) << c.phrase;
        EXPECT_EQ(c.result.message, protocol() + c.phrase);
    }
    // The two refused transfers must not have reported a single event to their callback.
    EXPECT_TRUE(log.events.empty());
    // Both files are still there and nothing named b.txt or d has appeared, so no rename, removal,
    // mkdir or upload took effect. The mode below shows the same for the chmod calls with 0600 and
    // -1.
    EXPECT_EQ(namesIn(onServer()), (std::vector<std::string>{"a.txt", "victim.txt"}));
    EXPECT_EQ(fileMode(onServer("a.txt")), 0644U);
}

// Every test above runs once for each of the three protocols; protocol() returns the current name,
// which also begins the expected messages.
INSTANTIATE_TEST_SUITE_P(Protocols, Commands, ::testing::Values("ftp", "ftps", "sftp"), protocolName);

} // namespace
} // namespace zorviftp::testing
