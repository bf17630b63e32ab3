// One FTP session serves file after file over the connection and login it opened at connect, opens a
// connection again when the old one went away, stops a transfer when asked, and keeps and continues a
// partial file. The server's command log tells which server process (one per login) served what.
#include "test_servers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using protocol::SessionResult;
using protocol::TransferEventType;
using protocol::TransferParams;
using protocol::TransferProgress;

// Much more than the socket buffers hold: the library reads on while data waits, so it may report
// progress only after several megabytes.
constexpr std::size_t bigSize = 64 * 1024 * 1024 + 5;
constexpr std::uint64_t cutAt = 1024 * 1024; // where a test stops or breaks a transfer

struct LoggedCommand {
    pid_t pid{0};
    std::string command;   // "USER", "STOR", ...
    std::string arguments; // "-" when none
};

// True when one of the "/"-separated parts of the arguments is the name: the folders of other tests
// can start with this test's folder name.
bool namesPart(const std::string& arguments, const std::string& name) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = arguments.find('/', start);
        if (arguments.compare(start, end == std::string::npos ? std::string::npos : end - start, name) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

class KeptSession : public ServerTest {
protected:
    // Only what this test's session sends counts: the log goes back to the server's start.
    void SetUp() override {
        std::string error;
        if (const std::optional<TestServers> servers = loadTestServers(error)) {
            std::error_code missing;
            const std::uintmax_t size = fs::file_size(servers->commandLog, missing);
            logStart_ = missing ? 0 : static_cast<std::streamoff>(size);
        }
        ServerTest::SetUp();
    }

    [[nodiscard]] std::vector<LoggedCommand> loggedCommands() const {
        std::vector<LoggedCommand> out;
        std::ifstream in(servers_.commandLog);
        in.seekg(logStart_);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            LoggedCommand c;
            fields >> c.pid >> c.command;
            std::getline(fields >> std::ws, c.arguments);
            out.push_back(c);
        }
        return out;
    }

    // The server processes that served a command naming this test's folder or one of its files.
    [[nodiscard]] std::set<pid_t> serverSessionsOfThisTest() const {
        std::set<pid_t> pids;
        for (const LoggedCommand& c : loggedCommands()) {
            if (namesPart(c.arguments, folder_)) {
                pids.insert(c.pid);
            }
        }
        return pids;
    }

    [[nodiscard]] std::size_t countLogged(pid_t pid, const std::string& command,
                                          const std::string& argumentPart = "") const {
        std::size_t count = 0;
        for (const LoggedCommand& c : loggedCommands()) {
            count +=
                c.pid == pid && c.command == command && c.arguments.find(argumentPart) != std::string::npos;
        }
        return count;
    }

    // The same over every server process of this test.
    [[nodiscard]] std::size_t countLoggedInThisTest(const std::string& command,
                                                    const std::string& argumentPart) const {
        std::size_t count = 0;
        for (const pid_t pid : serverSessionsOfThisTest()) {
            count += countLogged(pid, command, argumentPart);
        }
        return count;
    }

    // Lists the folder, so that the server process serving the session shows in the log, and
    // returns its pid.
    [[nodiscard]] pid_t currentServerSession() {
        std::vector<protocol::RemoteEntry> entries;
        EXPECT_TRUE(session_->list(remote(), entries).ok);
        pid_t newest = 0;
        for (const LoggedCommand& c : loggedCommands()) {
            if (namesPart(c.arguments, folder_)) {
                newest = c.pid;
            }
        }
        return newest;
    }

    // The server processes a test stopped must not stay behind.
    void TearDown() override {
        for (const pid_t pid : signalled_) {
            ::kill(pid, SIGKILL);
        }
        ServerTest::TearDown();
    }

    void signalServer(pid_t pid, int signal) {
        ASSERT_GT(pid, 0);
        signalled_.push_back(pid);
        ASSERT_EQ(::kill(pid, signal), 0);
    }

    std::vector<pid_t> signalled_;
    std::streamoff logStart_{0};
};

TEST_P(KeptSession, ManyFilesTravelOverOneLogin) {
    const std::vector<std::size_t> sizes = {0, 1, 4096, 65536, 1024 * 1024 + 1, 1536 * 1024, 7, 100000};
    constexpr int files = 30;
    std::vector<std::string> contents;
    for (int i = 0; i < files; ++i) {
        // Every eighth file is empty; the others differ in size from round to round.
        const std::size_t size = sizes[i % sizes.size()];
        contents.push_back(randomBytes(size == 0 ? 0 : size + static_cast<std::size_t>(i / 8)));
    }
    for (int i = 0; i < files; ++i) {
        const std::string name = "up" + std::to_string(i) + ".bin";
        writeFile(local(name), contents[i]);
        const SessionResult r = session_->upload({local(name).string(), remote(name)}, nullptr);
        ASSERT_TRUE(r.ok) << name << ": " << r.message;
        EXPECT_EQ(readFile(onServer(name)), contents[i]) << name;
    }
    for (int i = 0; i < files; ++i) {
        const std::string name = "down" + std::to_string(i) + ".bin";
        putOnServer(onServer(name), contents[files - 1 - i]);
        const SessionResult r = session_->download({local(name).string(), remote(name)}, nullptr);
        ASSERT_TRUE(r.ok) << name << ": " << r.message;
        EXPECT_EQ(readFile(local(name)), contents[files - 1 - i]) << name;
    }
    std::vector<protocol::RemoteEntry> entries;
    ASSERT_TRUE(session_->list(remote(), entries).ok);
    EXPECT_EQ(entries.size(), 2U * files);
    ASSERT_TRUE(session_->rename(remote("up0.bin"), remote("renamed.bin")).ok);
    ASSERT_TRUE(session_->remove(remote("renamed.bin")).ok);

    const std::set<pid_t> sessions = serverSessionsOfThisTest();
    ASSERT_EQ(sessions.size(), 1U) << "one server process served every request";
    const pid_t pid = *sessions.begin();
    EXPECT_EQ(countLogged(pid, "USER"), 1U);
    EXPECT_EQ(countLogged(pid, "STOR", ".zorviftp-part-"), static_cast<std::size_t>(files));
    EXPECT_EQ(countLogged(pid, "RETR"), static_cast<std::size_t>(files));
}

// The server process of the session ends (killed while idle, as an administrator or a crash would):
// the next list, upload and download open a new connection and log in again.
TEST_P(KeptSession, AConnectionThatWentAwayIsOpenedAgain) {
    const pid_t first = currentServerSession();
    signalServer(first, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the connection's end reaches us

    std::vector<protocol::RemoteEntry> entries;
    const SessionResult listed = session_->list(remote(), entries);
    ASSERT_TRUE(listed.ok) << listed.message;
    const std::string content = randomBytes(300000);
    writeFile(local("a.bin"), content);
    const SessionResult up = session_->upload({local("a.bin").string(), remote("a.bin")}, nullptr);
    ASSERT_TRUE(up.ok) << up.message;
    const SessionResult down = session_->download({local("b.bin").string(), remote("a.bin")}, nullptr);
    ASSERT_TRUE(down.ok) << down.message;
    EXPECT_EQ(readFile(local("b.bin")), content);

    const std::set<pid_t> sessions = serverSessionsOfThisTest();
    EXPECT_EQ(sessions.size(), 2U);
    for (const pid_t pid : sessions) {
        EXPECT_EQ(countLogged(pid, "USER"), 1U) << pid;
    }
}

// The file's content once its size stopped changing.
std::string settledContent(const fs::path& path) {
    std::uintmax_t size = fs::file_size(path);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::uintmax_t now = fs::file_size(path);
        if (now == size) {
            return readFile(path);
        }
        size = now;
    }
}

// A progress callback that raises the stop flag once `cutAt` bytes have moved.
protocol::TransferCallback stopAt(const protocol::StopFlag& stop) {
    return [stop](TransferEventType, const TransferProgress& progress) {
        if (progress.transferredBytes >= cutAt) {
            stop->store(true);
        }
    };
}

struct StopCase {
    bool upload;
    bool withPartial;
};

// A stopped transfer reports a stop, not a failure worth retrying. The user's file stays as it was;
// the partial file stays when one was named (holding the first bytes), no temporary file otherwise.
// Continued with `resume`, the partial file completes the target byte for byte.
TEST_P(KeptSession, StoppedTransferKeepsOnlyItsPartialFileAndResumes) {
    const std::string content = randomBytes(bigSize);
    writeFile(local("source.bin"), content);
    putOnServer(onServer("source.bin"), content);
    for (const StopCase c :
         {StopCase{false, true}, StopCase{false, false}, StopCase{true, true}, StopCase{true, false}}) {
        const std::string what = std::string(c.upload ? "upload" : "download") +
                                 (c.withPartial ? " with" : " without") + " a partial file";
        putOnServer(onServer("target.bin"), "the server's original");
        writeFile(local("target.bin"), "the local original");
        TransferParams params;
        params.localPath = c.upload ? local("source.bin").string() : local("target.bin").string();
        params.remotePath = c.upload ? remote("target.bin") : remote("source.bin");
        if (c.withPartial) {
            params.partialPath = c.upload ? remote(".target.bin.part") : local(".target.bin.part").string();
        }
        params.stopRequested = std::make_shared<std::atomic<bool>>(false);

        const SessionResult stopped = c.upload ? session_->upload(params, stopAt(params.stopRequested))
                                               : session_->download(params, stopAt(params.stopRequested));
        EXPECT_FALSE(stopped.ok) << what;
        EXPECT_TRUE(stopped.stopped) << what;
        EXPECT_FALSE(stopped.transient) << what;
        EXPECT_EQ(stopped.message, protocol() + (c.upload ? " upload: canceled" : " download: canceled"))
            << what;
        EXPECT_EQ(readFile(onServer("target.bin")), "the server's original") << what;
        EXPECT_EQ(readFile(local("target.bin")), "the local original") << what;
        const fs::path partialOnDisk = c.upload ? onServer(".target.bin.part") : local(".target.bin.part");
        const std::vector<std::string> remoteNames =
            c.upload && c.withPartial
                ? std::vector<std::string>{".target.bin.part", "source.bin", "target.bin"}
                : std::vector<std::string>{"source.bin", "target.bin"};
        const std::vector<std::string> localNames =
            !c.upload && c.withPartial
                ? std::vector<std::string>{".target.bin.part", "source.bin", "target.bin"}
                : std::vector<std::string>{"source.bin", "target.bin"};
        EXPECT_EQ(namesIn(onServer()), remoteNames) << what;
        EXPECT_EQ(namesIn(local("")), localNames) << what;
        if (!c.withPartial) {
            continue;
        }
        // The server process of the stopped upload may still be writing the bytes it had received.
        const std::string kept = c.upload ? settledContent(partialOnDisk) : readFile(partialOnDisk);
        // A download's partial holds what the callback saw; an upload's what the server had stored
        // when the connection's end reached it, which may be nothing.
        if (!c.upload) {
            EXPECT_GE(kept.size(), cutAt) << what;
        }
        EXPECT_LT(kept.size(), content.size()) << what;
        EXPECT_TRUE(content.compare(0, kept.size(), kept) == 0)
            << what << ": the partial file holds the first bytes";

        params.stopRequested->store(false);
        params.resume = true;
        EventLog log;
        const SessionResult resumed =
            c.upload ? session_->upload(params, log.callback()) : session_->download(params, log.callback());
        ASSERT_TRUE(resumed.ok) << what << ": " << resumed.message;
        EXPECT_TRUE(readFile(c.upload ? onServer("target.bin") : local("target.bin")) == content) << what;
        EXPECT_FALSE(fs::exists(partialOnDisk)) << what;
        // It continued where the partial file ended: the server was asked to append or to start there.
        const pid_t pid = currentServerSession();
        EXPECT_EQ(c.upload ? countLogged(pid, "APPE", ".target.bin.part")
                           : countLogged(pid, "REST", std::to_string(kept.size())),
                  1U)
            << what;
        ASSERT_GE(log.events.size(), 2U) << what;
        EXPECT_EQ(log.events.back().type, TransferEventType::Completed) << what;
    }
}

// A partial file the server's file cannot continue (it is longer) is started again from the first
// byte, in both directions.
TEST_P(KeptSession, PartialFileLongerThanTheFileStartsAgain) {
    const std::string content = randomBytes(200000);
    const std::string longer = randomBytes(300000);
    writeFile(local("source.bin"), content);
    putOnServer(onServer("source.bin"), content);

    writeFile(local(".down.part"), longer);
    TransferParams down{local("down.bin").string(), remote("source.bin"), local(".down.part").string(), true};
    const SessionResult downloaded = session_->download(down, nullptr);
    ASSERT_TRUE(downloaded.ok) << downloaded.message;
    EXPECT_TRUE(readFile(local("down.bin")) == content);
    EXPECT_FALSE(fs::exists(local(".down.part")));

    putOnServer(onServer(".up.part"), longer);
    TransferParams up{local("source.bin").string(), remote("up.bin"), remote(".up.part"), true};
    const SessionResult uploaded = session_->upload(up, nullptr);
    ASSERT_TRUE(uploaded.ok) << uploaded.message;
    EXPECT_TRUE(readFile(onServer("up.bin")) == content);
    EXPECT_EQ(namesIn(onServer()), (std::vector<std::string>{"source.bin", "up.bin"}));
}

// A server that refuses to continue (no APPE for the upload, no REST for the download) gets the
// whole file again from the first byte, over the partial file.
TEST_P(KeptSession, ServerThatCannotContinueGetsTheWholeFileAgain) {
    const std::string content = randomBytes(200000);
    writeFile(local("source.bin"), content);
    putOnServer(onServer("no-rest/source.bin"), content);
    // Partial files that are no beginning of the file: only a transfer that started again ends right.
    putOnServer(onServer("no-append/.up.part"), randomBytes(5000));
    TransferParams up{local("source.bin").string(), remote("no-append/up.bin"), remote("no-append/.up.part"),
                      true};
    const SessionResult uploaded = session_->upload(up, nullptr);
    ASSERT_TRUE(uploaded.ok) << uploaded.message;
    EXPECT_TRUE(readFile(onServer("no-append/up.bin")) == content);
    EXPECT_EQ(namesIn(onServer("no-append")), std::vector<std::string>{"up.bin"});

    writeFile(local(".down.part"), randomBytes(5000));
    TransferParams down{local("down.bin").string(), remote("no-rest/source.bin"),
                        local(".down.part").string(), true};
    const SessionResult downloaded = session_->download(down, nullptr);
    ASSERT_TRUE(downloaded.ok) << downloaded.message;
    EXPECT_TRUE(readFile(local("down.bin")) == content);
    EXPECT_FALSE(fs::exists(local(".down.part")));

    EXPECT_EQ(countLoggedInThisTest("APPE", ".up.part"), 1U) << "the refused attempt";
    EXPECT_EQ(countLoggedInThisTest("STOR", ".up.part"), 1U);
    EXPECT_EQ(countLoggedInThisTest("REST", "5000"), 1U) << "the refused attempt";
}

// The server process dies in the middle of a transfer: the failure is transient, the partial file
// stays, and the retry with resume completes the file over a new connection.
TEST_P(KeptSession, TransferCutOffByTheServerIsTransientAndResumes) {
    const std::string content = randomBytes(bigSize);
    writeFile(local("source.bin"), content);
    putOnServer(onServer("source.bin"), content);
    for (const bool upload : {false, true}) {
        const std::string what = upload ? "upload" : "download";
        TransferParams params;
        params.localPath = upload ? local("source.bin").string() : local("target.bin").string();
        params.remotePath = upload ? remote("target.bin") : remote("source.bin");
        params.partialPath = upload ? remote(".target.part") : local(".target.part").string();
        const pid_t server = currentServerSession();
        bool killed = false;
        const auto killAtCut = [&](TransferEventType, const TransferProgress& progress) {
            if (!killed && progress.transferredBytes >= cutAt) {
                killed = true;
                signalServer(server, SIGKILL);
            }
        };
        const SessionResult cut =
            upload ? session_->upload(params, killAtCut) : session_->download(params, killAtCut);
        ASSERT_TRUE(killed) << what;
        EXPECT_FALSE(cut.ok) << what;
        EXPECT_FALSE(cut.stopped) << what;
        EXPECT_TRUE(cut.transient) << what << ": " << cut.message;
        const fs::path partialOnDisk = upload ? onServer(".target.part") : local(".target.part");
        ASSERT_TRUE(fs::exists(partialOnDisk)) << what;
        EXPECT_LT(settledContent(partialOnDisk).size(), content.size()) << what;
        EXPECT_FALSE(fs::exists(upload ? onServer("target.bin") : local("target.bin"))) << what;

        params.resume = true;
        const SessionResult retried =
            upload ? session_->upload(params, nullptr) : session_->download(params, nullptr);
        ASSERT_TRUE(retried.ok) << what << ": " << retried.message;
        EXPECT_TRUE(readFile(upload ? onServer("target.bin") : local("target.bin")) == content) << what;
        EXPECT_FALSE(fs::exists(partialOnDisk)) << what;
    }
}

// The server hangs (SIGSTOP) in the middle of a download, so no byte moves and no data wakes the
// library; a stop flag raised then still ends the transfer as a stop, not as a stall (60 s away).
TEST_P(KeptSession, StopTakesEffectWhileTheServerHangs) {
    const std::string content = randomBytes(bigSize);
    putOnServer(onServer("source.bin"), content);
    const pid_t server = currentServerSession();
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> hung{false};
    std::thread stopper([&] {
        while (!hung.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Long enough for every byte in the buffers to arrive; the transfer then stands still.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        stop->store(true);
    });
    const auto hangAtCut = [&](TransferEventType, const TransferProgress& progress) {
        if (!hung.load() && progress.transferredBytes >= cutAt) {
            signalServer(server, SIGSTOP);
            hung.store(true);
        }
    };
    TransferParams params{local("target.bin").string(), remote("source.bin"), local(".target.part").string()};
    params.stopRequested = stop;
    const SessionResult r = session_->download(params, hangAtCut);
    hung.store(true);
    stopper.join();
    EXPECT_TRUE(r.stopped) << r.message;
    EXPECT_EQ(r.message, protocol() + " download: canceled");
    EXPECT_TRUE(fs::exists(local(".target.part")));
    EXPECT_FALSE(fs::exists(local("target.bin")));
}

INSTANTIATE_TEST_SUITE_P(Protocols, KeptSession, ::testing::Values("ftp", "ftps", "ftps-implicit"),
                         protocolName);

} // namespace
} // namespace zorviftp::testing
