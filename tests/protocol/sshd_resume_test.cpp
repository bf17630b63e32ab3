// Stopping, resuming and keeping one session from file to file against OpenSSH's sshd, and servers
// that die or go silent in the middle of a transfer that a stop or a reconnection then ends.
#include "resume_scenarios.h"
#include "sshd_server.h"

#include "protocol/ssh/ssh_session_adapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using protocol::SessionResult;
using protocol::TransferEventType;
using protocol::TransferParams;

void emptyFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        fs::remove_all(entry.path());
    }
}

class SshdResume : public SshdTest {
protected:
    void TearDown() override {
        for (const pid_t pid : signalled_) {
            ::kill(pid, SIGCONT);
        }
        SshdTest::TearDown();
    }

    [[nodiscard]] ResumeSite site() {
        ResumeSite s;
        s.session = session_.get();
        s.remote = [this](const std::string& name) { return remote(name); };
        s.onServer = [this](const std::string& name) { return fs::path(remote(name)); };
        s.local = [this](const std::string& name) { return local(name); };
        s.putOnServer = [this](const std::string& name, const std::string& content) {
            putOnServer(name, content);
        };
        s.serverPort = server_.port;
        return s;
    }

    // Signals the server processes of this connection once `bytes` bytes moved.
    [[nodiscard]] protocol::TransferCallback signalAt(std::uint64_t bytes, int signal) {
        return [this, bytes, signal](TransferEventType type, const protocol::TransferProgress& progress) {
            if (type != TransferEventType::Progress || progress.transferredBytes < bytes ||
                !signalled_.empty()) {
                return;
            }
            signalled_ = serverProcessesOfOurConnection(server_.port);
            for (const pid_t pid : signalled_) {
                (void)::kill(pid, signal);
            }
            serverSignalled_.store(true);
        };
    }

    std::vector<pid_t> signalled_;
    std::atomic<bool> serverSignalled_{false};
};

TEST_F(SshdResume, StopKeepsOnlyThePartialFileAndResumeCompletesIt) {
    for (const bool upload : {false, true}) {
        for (const bool withPartial : {true, false}) {
            stopThenResume(site(), upload, withPartial);
            emptyFolder(remote());
            emptyFolder(local(""));
        }
    }
}

TEST_F(SshdResume, SegmentedTransfersKeepEveryByte) {
    segmentedRoundTrip(site());
}

TEST_F(SshdResume, StoppedSegmentedTransfersResumeToTheWholeFile) {
    for (const bool upload : {false, true}) {
        segmentedStopThenResume(site(), upload);
        emptyFolder(remote());
        emptyFolder(local(""));
    }
}

// Extra connections that cannot log in (the server takes the password only through its prompt, which
// extra connections never answer) or that are killed midway: the transfer ends over the rest.
TEST_F(SshdResume, SegmentedTransfersEndOverTheConnectionsLeft) {
    const SegmentedTransfers segmented(3, 1024 * 1024);
    const std::string content = randomBytes(48 * 1024 * 1024 + 1);
    writeFile(local("source.bin"), content);

    writeKnownHosts(knownHostsLine("ssh-ed25519", server_.ed25519Key) + "\n[" + server_.host +
                    "]:" + std::to_string(server_.keyboardInteractivePort) + " ssh-ed25519 " +
                    server_.ed25519Key + "\n");
    const SessionPtr promptOnly = newSession();
    ASSERT_TRUE(
        promptOnly->connect(server_.host, server_.keyboardInteractivePort, server_.user, server_.password)
            .ok);
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload, extra logins refused" : "download, extra logins refused");
        // Each extra connection is tried (its login fails); the transfer goes on without it.
        const TransferParams params{local(upload ? "source.bin" : "down.bin").string(), remote("up.bin")};
        const SessionResult r =
            upload ? promptOnly->upload(params, nullptr) : promptOnly->download(params, nullptr);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(readFile(upload ? fs::path(remote("up.bin")) : local("down.bin")) == content);
    }

    // The main connection is the one open before the transfer; the others are killed once a few
    // MiB moved.
    const std::vector<int> before = ourClientPortsTo(server_.port);
    ASSERT_EQ(before.size(), 1U);
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload, extras killed" : "download, extras killed");
        fs::remove(local("down.bin"));
        std::size_t killed = 0;
        const protocol::TransferCallback killExtras = [&](TransferEventType type,
                                                          const protocol::TransferProgress& progress) {
            if (type != TransferEventType::Progress || progress.transferredBytes < 4 * 1024 * 1024 ||
                killed > 0) {
                return;
            }
            for (const int port : ourClientPortsTo(server_.port)) {
                if (port == before.front()) {
                    continue;
                }
                for (const pid_t pid : serverProcessesOfClientPort(server_.port, port)) {
                    killed += ::kill(pid, SIGKILL) == 0 ? 1 : 0;
                }
            }
        };
        const TransferParams params{local(upload ? "source.bin" : "down.bin").string(),
                                    remote(upload ? "up2.bin" : "up.bin"), "", false,
                                    std::make_shared<std::atomic<bool>>(false)};
        const SessionResult r =
            upload ? session_->upload(params, killExtras) : session_->download(params, killExtras);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_GT(killed, 0U) << "no extra connection was there to kill";
        EXPECT_TRUE(readFile(upload ? fs::path(remote("up2.bin")) : local("down.bin")) == content);
        EXPECT_TRUE(session_->isConnected());
    }
}

TEST_F(SshdResume, ManyFilesOverOneSession) {
    manyFilesOverOneSession(site(), 50);
}

// The stop flag is heard while the transfer waits for a server that went silent, long before the
// stall limit would end the wait; once the server goes on, the same session moves the next file.
TEST_F(SshdResume, StopIsHeardWhileTheServerIsSilent) {
    protocol::ssh::detail::setStallLimit(std::chrono::seconds(20));
    protocol::IRemoteSession* session = session_.get();
    ASSERT_TRUE(connect(*session).ok); // under the new limit
    const std::string content = randomBytes(64 * 1024 * 1024);
    putOnServer("big.bin", content);
    writeFile(local("big.bin"), content);
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        signalled_.clear();
        serverSignalled_.store(false);
        const protocol::StopFlag stop = std::make_shared<std::atomic<bool>>(false);
        std::thread raiser([&] {
            while (!serverSignalled_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the transfer is waiting now
            stop->store(true);
        });
        const TransferParams params{local(upload ? "big.bin" : "down.bin").string(),
                                    remote(upload ? "up.bin" : "big.bin"), "", false, stop};
        const SessionResult r = upload ? session->upload(params, signalAt(1, SIGSTOP))
                                       : session->download(params, signalAt(1, SIGSTOP));
        raiser.join();
        EXPECT_TRUE(r.stopped) << r.message;
        EXPECT_FALSE(r.transient) << r.message;
        for (const pid_t pid : signalled_) {
            ::kill(pid, SIGCONT);
        }
        putOnServer("small.txt", "small");
        const SessionResult next =
            session->download({local("small.txt").string(), remote("small.txt")}, nullptr);
        ASSERT_TRUE(next.ok) << next.message;
        EXPECT_EQ(readFile(local("small.txt")), "small");
        fs::remove(local("small.txt"));
    }
    // Neither stopped transfer left a file behind.
    EXPECT_EQ(namesIn(remote()), (std::vector<std::string>{"big.bin", "small.txt"}));
    EXPECT_EQ(namesIn(local("")), (std::vector<std::string>{"big.bin"}));
}

// A server killed in the middle of a transfer: the failure is transient, the session says it is no
// longer connected, and once connected again the partial file is continued to the whole file.
TEST_F(SshdResume, AKilledServerIsTransientAndTheReconnectedSessionResumes) {
    protocol::ssh::detail::setStallLimit(std::chrono::seconds(5));
    const std::string content = randomBytes(32 * 1024 * 1024 + 11);
    putOnServer("source.bin", content);
    writeFile(local("source.bin"), content);
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        signalled_.clear();
        const std::string partial = upload ? remote(".up.part") : local(".down.part").string();
        const TransferParams params{local(upload ? "source.bin" : "down.bin").string(),
                                    remote(upload ? "up.bin" : "source.bin"), partial, false,
                                    std::make_shared<std::atomic<bool>>(false)};
        const SessionResult killed = upload ? session_->upload(params, signalAt(1, SIGKILL))
                                            : session_->download(params, signalAt(1, SIGKILL));
        ASSERT_FALSE(signalled_.empty());
        EXPECT_FALSE(killed.ok);
        EXPECT_TRUE(killed.transient) << killed.message;
        EXPECT_FALSE(killed.stopped);
        EXPECT_FALSE(session_->isConnected());
        EXPECT_TRUE(fs::exists(partial));
        EXPECT_LT(fs::file_size(partial), content.size());

        ASSERT_TRUE(connect(*session_).ok);
        TransferParams resume = params;
        resume.resume = true;
        const SessionResult resumed =
            upload ? session_->upload(resume, nullptr) : session_->download(resume, nullptr);
        ASSERT_TRUE(resumed.ok) << resumed.message;
        EXPECT_TRUE(readFile(upload ? fs::path(remote("up.bin")) : local("down.bin")) == content);
        EXPECT_FALSE(fs::exists(partial));
    }
}

// A partial file that is longer than the remote file holds other bytes: the download starts again.
TEST_F(SshdResume, APartialLongerThanTheFileIsBegunAgain) {
    const std::string content = randomBytes(200 * 1024);
    putOnServer("short.bin", content);
    writeFile(local(".short.part"), randomBytes(300 * 1024));
    const SessionResult r = session_->download(
        {local("short.bin").string(), remote("short.bin"), local(".short.part").string(), true, nullptr},
        nullptr);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(readFile(local("short.bin")) == content);
    EXPECT_EQ(namesIn(local("")), std::vector<std::string>{"short.bin"});
}

} // namespace
} // namespace zorviftp::testing
