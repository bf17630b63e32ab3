// Uploads and downloads against the real servers: the bytes, the events, names that need encoding,
// and every way a transfer can go wrong without leaving debris or destroying the user's file.
#include "test_servers.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using protocol::SessionResult;
using protocol::TransferEventType;

constexpr std::size_t largeSize = 3 * 1024 * 1024 + 17;

// Progress events between the first and the last event: totals are the given size or unknown (0),
// and the count never goes back or beyond the size.
void expectProgressBetween(const EventLog& log, std::uint64_t size, std::size_t first, std::size_t last) {
    std::uint64_t previous = 0;
    for (std::size_t i = first; i < last; ++i) {
        const auto& e = log.events[i];
        EXPECT_EQ(e.type, TransferEventType::Progress) << i;
        EXPECT_TRUE(e.progress.totalBytes == size || e.progress.totalBytes == 0) << e.progress.totalBytes;
        EXPECT_GE(e.progress.transferredBytes, previous);
        EXPECT_LE(e.progress.transferredBytes, size);
        previous = e.progress.transferredBytes;
    }
}

class Transfer : public ServerTest {};

TEST_P(Transfer, UploadStoresTheBytesAndReportsStartedProgressCompleted) {
    const std::string content = randomBytes(largeSize);
    writeFile(local("up.bin"), content);
    EventLog log;
    const SessionResult r =
        session_->upload({local("up.bin").string(), remote("my upload #1?%.bin")}, log.callback());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, protocol() + " upload");
    EXPECT_EQ(readFile(onServer("my upload #1?%.bin")), content);

    ASSERT_GE(log.events.size(), 3U);
    const auto& started = log.events.front();
    EXPECT_EQ(started.type, TransferEventType::Started);
    EXPECT_EQ(started.progress.path, local("up.bin").string());
    EXPECT_EQ(started.progress.transferredBytes, 0U);
    EXPECT_EQ(started.progress.totalBytes, largeSize);
    const auto& completed = log.events.back();
    EXPECT_EQ(completed.type, TransferEventType::Completed);
    EXPECT_EQ(completed.progress.transferredBytes, largeSize);
    EXPECT_EQ(completed.progress.totalBytes, largeSize);
    expectProgressBetween(log, largeSize, 1, log.events.size() - 1);
}

TEST_P(Transfer, UploadOfAnEmptyFile) {
    writeFile(local("empty"), "");
    EventLog log;
    const SessionResult r = session_->upload({local("empty").string(), remote("empty")}, log.callback());
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_TRUE(fs::is_regular_file(onServer("empty")));
    EXPECT_EQ(fs::file_size(onServer("empty")), 0U);
    ASSERT_GE(log.events.size(), 2U);
    EXPECT_EQ(log.events.front().type, TransferEventType::Started);
    EXPECT_EQ(log.events.front().progress.totalBytes, 0U);
    EXPECT_EQ(log.events.back().type, TransferEventType::Completed);
    EXPECT_EQ(log.events.back().progress.totalBytes, 0U);
}

TEST_P(Transfer, DownloadReplacesTheTargetOnlyWhenComplete) {
    const std::string content = randomBytes(largeSize);
    putOnServer(onServer("big file.bin"), content);
    writeFile(local("target.bin"), "previous");
    EventLog log;
    const SessionResult r =
        session_->download({local("target.bin").string(), remote("big file.bin")}, log.callback());
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, protocol() + " download");
    EXPECT_EQ(readFile(local("target.bin")), content);
    EXPECT_EQ(namesIn(local("")), std::vector<std::string>{"target.bin"}); // no temporary file left

    ASSERT_GE(log.events.size(), 2U);
    EXPECT_EQ(log.events.front().type, TransferEventType::Progress); // downloads send no Started
    const auto& completed = log.events.back();
    EXPECT_EQ(completed.type, TransferEventType::Completed);
    EXPECT_EQ(completed.progress.transferredBytes, 0U);
    EXPECT_EQ(completed.progress.totalBytes, 0U);
    expectProgressBetween(log, largeSize, 0, log.events.size() - 1);
    EXPECT_EQ(log.events[log.events.size() - 2].progress.transferredBytes, largeSize);
}

TEST_P(Transfer, DownloadCreatesMissingLocalFoldersAndWorksWithoutCallback) {
    putOnServer(onServer("a.txt"), "alpha");
    const fs::path target = local("new") / "deeper" / "a.txt";
    const SessionResult r = session_->download({target.string(), remote("a.txt")}, nullptr);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(readFile(target), "alpha");
}

TEST_P(Transfer, FailedDownloadKeepsTheExistingFileAndLeavesNoDebris) {
    writeFile(local("keep.txt"), "precious");
    EventLog log;
    const SessionResult r =
        session_->download({local("keep.txt").string(), remote("missing.txt")}, log.callback());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.message.rfind(protocol() + " download: ", 0), 0U) << r.message;
    EXPECT_EQ(readFile(local("keep.txt")), "precious");
    EXPECT_EQ(namesIn(local("")), std::vector<std::string>{"keep.txt"});
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().type, TransferEventType::Failed);
}

TEST_P(Transfer, LocalProblemsAreReportedBeforeAnyEvent) {
    putOnServer(onServer("a.txt"), "alpha");
    fs::create_directories(local("folder"));
    writeFile(local("plain"), "x");
    struct Case {
        bool upload;
        std::string localPath;
        std::string remotePath;
        int code;
        std::string phrase;
    };
    const std::vector<Case> cases{
        {true, local("vanished.bin").string(), remote("v.bin"), 3, " upload: local file not found"},
        {true, local("folder").string(), remote("f.bin"), 3, " upload: local file not found"},
        {true, "", remote("x"), 3, " upload: invalid path"},
        {true, local("plain").string(), "", 3, " upload: invalid path"},
        {false, local("folder").string(), remote("a.txt"), 3, " download: cannot open local path"},
        {false, (local("plain") / "below-a-file.txt").string(), remote("a.txt"), 3,
         " download: cannot open local path"},
        {false, "/proc/zorviftp-not-writable.txt", remote("a.txt"), 3, " download: cannot open local path"},
        {false, local("x").string(), "", 3, " download: invalid path"},
    };
    for (const Case& c : cases) {
        EventLog log;
        const SessionResult r = c.upload ? session_->upload({c.localPath, c.remotePath}, log.callback())
                                         : session_->download({c.localPath, c.remotePath}, log.callback());
        EXPECT_FALSE(r.ok) << c.localPath;
        EXPECT_EQ(r.code, c.code) << c.localPath;
        EXPECT_EQ(r.message, protocol() + c.phrase);
        EXPECT_TRUE(log.events.empty()) << c.localPath;
    }
    EXPECT_EQ(namesIn(local("")), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_TRUE(namesIn(local("folder")).empty());
    EXPECT_EQ(namesIn(onServer()), std::vector<std::string>{"a.txt"});
}

TEST_P(Transfer, UploadOfAFileThatShrinksFails) {
    writeFile(local("shrinks.bin"), randomBytes(256 * 1024));
    EventLog log;
    const std::string path = local("shrinks.bin").string();
    const auto callback = [&](TransferEventType type, const protocol::TransferProgress& progress) {
        if (type == TransferEventType::Started) {
            fs::resize_file(path, 1000); // someone truncates the file as the upload begins
        }
        log.events.push_back({type, progress});
    };
    const SessionResult r = session_->upload({path, remote("shrinks.bin")}, callback);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.message, protocol() == "sftp"
                             ? std::string("sftp upload: the local file could not be read to its end")
                             : protocol() + " upload: " + curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK));
    ASSERT_GE(log.events.size(), 2U);
    EXPECT_EQ(log.events.back().type, TransferEventType::Failed);
    EXPECT_EQ(log.events.back().progress.totalBytes, 256U * 1024);
}

TEST_P(Transfer, FailedLocalWriteFailsTheDownload) {
    putOnServer(onServer("big.bin"), randomBytes(largeSize));
    writeFile(local("target.bin"), "old");
    // Files of this process may not grow beyond 64 KiB: the write fails as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EventLog log;
    const SessionResult r =
        session_->download({local("target.bin").string(), remote("big.bin")}, log.callback());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.message, protocol() == "sftp"
                             ? std::string("sftp download: the local file could not be written")
                             : protocol() + " download: " + curl_easy_strerror(CURLE_WRITE_ERROR));
    EXPECT_EQ(readFile(local("target.bin")), "old");
    EXPECT_EQ(namesIn(local("")), std::vector<std::string>{"target.bin"});
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().type, TransferEventType::Failed);
}

TEST_P(Transfer, ServerThatAbortsMidUploadFailsTheUpload) {
    // The server stores 64 KiB per file at most and cuts the transfer off when more arrives: FTP in
    // folders named "capped", SFTP on a server of its own.
    SessionPtr capped;
    std::string target = remote("capped/big.bin");
    if (protocol() == "sftp") {
        capped = newSession();
        ASSERT_TRUE(capped->connect(servers_.host, servers_.cappedSftpPort, "alice", "secret1").ok);
        target = remote("big.bin");
    } else {
        makeServerFolder(onServer("capped"));
    }
    protocol::IRemoteSession& session = capped ? *capped : *session_;
    writeFile(local("big.bin"), randomBytes(largeSize));
    EventLog log;
    const SessionResult r = session.upload({local("big.bin").string(), target}, log.callback());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.message.rfind(protocol() + " upload: ", 0), 0U) << r.message;
    EXPECT_GT(r.message.size(), (protocol() + " upload: ").size());
    ASSERT_GE(log.events.size(), 2U);
    EXPECT_EQ(log.events.front().type, TransferEventType::Started);
    EXPECT_EQ(log.events.back().type, TransferEventType::Failed);
    EXPECT_EQ(log.events.back().progress.totalBytes, largeSize);
    if (protocol() == "sftp") {
        // The upload went to a temporary name, which the failure removed; no target appeared.
        EXPECT_TRUE(namesIn(onServer()).empty()) << ::testing::PrintToString(namesIn(onServer()));
    }
}

std::size_t openFileDescriptors() {
    return namesIn("/proc/self/fd").size();
}

TEST_P(Transfer, FailuresLeaveNoOpenFilesBehind) {
    putOnServer(onServer("a.txt"), "alpha");
    writeFile(local("a.txt"), "local");
    std::vector<protocol::RemoteEntry> entries;
    ASSERT_TRUE(session_->list(remote(), entries).ok); // the library's one-time set-up is done now
    const std::size_t before = openFileDescriptors();

    EXPECT_FALSE(session_->download({local("b.txt").string(), remote("missing")}, nullptr).ok);
    EXPECT_FALSE(session_->download({local("").string(), remote("a.txt")}, nullptr).ok);
    EXPECT_FALSE(session_->upload({local("missing").string(), remote("x")}, nullptr).ok);
    EXPECT_FALSE(session_->upload({local("a.txt").string(), remote("no/such/folder/x")}, nullptr).ok);
    EXPECT_FALSE(session_->list(remote("missing"), entries).ok);
    EXPECT_FALSE(session_->chmod(remote("missing"), 0600).ok);
    EXPECT_FALSE(connectAs(*newSession(), "alice", "wrong").ok);

    EXPECT_EQ(openFileDescriptors(), before);
    EXPECT_EQ(namesIn(local("")), std::vector<std::string>{"a.txt"});
}

INSTANTIATE_TEST_SUITE_P(Protocols, Transfer, ::testing::Values("ftp", "ftps", "sftp"), protocolName);

} // namespace
} // namespace zorviftp::testing
