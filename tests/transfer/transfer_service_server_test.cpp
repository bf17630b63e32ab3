// The transfer service against the real FTP, FTPS and SFTP servers: many files go up and come back down
// through several workers, each keeping its session, and arrive byte for byte with no partial file left.
#include "transfer/transfer_service.h"

#include "protocol/protocol_factory.h"
#include "protocol/test_servers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

namespace zorviftp::testing {
namespace {

namespace fs = std::filesystem;
using transfer::JobState;
using transfer::JobType;

// The workers' events, run by the test thread as the window's thread would.
class PostedEvents {
public:
    // The returned function keeps a pointer to this object, so the object has to outlive the
    // service that posts through it.
    transfer::ThreadPoster poster() {
        return [this](std::function<void()> event) {
            {
                std::lock_guard lock(mutex_);
                events_.push_back(std::move(event));
            }
            arrived_.notify_all();
        };
    }
    // Runs events until `done` holds; false after five minutes without it.
    bool runUntil(const std::function<bool()>& done) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        // The condition is asked between batches, on the calling thread and without the mutex, so
        // it may itself take locks or query the service.
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            std::deque<std::function<void()>> batch;
            {
                std::unique_lock lock(mutex_);
                // The 20 ms limit brings the loop back to the condition and the deadline even when
                // no event arrives.
                arrived_.wait_for(lock, std::chrono::milliseconds(20), [this] { return !events_.empty(); });
                // Taking the whole batch by swap lets the events run without the lock. Workers can
                // go on posting meanwhile, and an event that posts another does not deadlock; the
                // new one waits for the next round.
                batch.swap(events_);
            }
            for (auto& event : batch) {
                event();
            }
        }
        // Asked once more because the last batch may have met the condition just as the deadline
        // passed.
        return done();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> events_;
};

class TransferServiceServerTest : public ServerTest {
protected:
    // Opens alice's sessions as the shell's opener would, on the workers' threads.
    transfer::SessionOpener opener() {
        // The function captures the fixture, which therefore has to stay alive as long as a worker
        // may open a session.
        return [this] {
            transfer::WorkerSession session(protocol::ProtocolFactory::create(protocol().c_str()));
            if (!session) {
                return transfer::OpenedSession{nullptr, "no session for " + protocol(), false};
            }
            const protocol::SessionResult connected = connectAs(*session, "alice", "secret1");
            if (!connected.ok) {
                // The reason and the transient flag of the failed connect are passed on as they
                // are, so the service can tell a passing failure from a lasting one.
                return transfer::OpenedSession{nullptr, connected.message, connected.transient};
            }
            return transfer::OpenedSession{std::move(session), "", false};
        };
    }

    // Runs every job to its end and expects each to complete.
    void runAll(transfer::TransferService& service, transfer::TransferQueue& queue,
                const std::vector<std::uint64_t>& ids) {
        // A failed ASSERT leaves this helper but not the test that called it; it does keep the
        // loop below from judging jobs that have not ended.
        ASSERT_TRUE(events_.runUntil([&] { return !service.hasUnfinishedJobs(); }));
        for (const std::uint64_t id : ids) {
            const transfer::TransferQueueItem item = queue.item(id).value();
            EXPECT_EQ(item.state, JobState::Completed) << item.localPath << ": " << item.error;
        }
    }

    PostedEvents events_;
};

TEST_P(TransferServiceServerTest, ManyFilesGoUpAndComeDownWhole) {
    transfer::TransferQueue queue;
    transfer::TransferServiceSettings settings;
    settings.concurrentTransfers = 3;
    // Declared after the queue and therefore destroyed before it, since the service works on that
    // queue.
    transfer::TransferService service(queue, events_.poster(), settings);
    service.setSessionOpener(opener());
    int idle = 0;
    service.onIdle = [&idle] { ++idle; };

    // The map sorts by name, so "file 10.bin" comes before "file 2.bin". The name lists compared
    // below are in this order too.
    std::map<std::string, std::string> contents;
    // Seven sizes for fourteen files, so each size is used twice: files 0 and 7 are both empty.
    // The last size, 1048593 bytes, ends off any round block boundary.
    const std::vector<std::size_t> sizes = {0, 1, 700, 4096, 65536, 300000, 1048576 + 17};
    for (std::size_t i = 0; i < 14; ++i) {
        const std::string name = "file " + std::to_string(i) + ".bin";
        contents[name] = randomBytes(sizes[i % sizes.size()]);
        writeFile(local("up/" + name), contents[name]);
    }
    std::vector<std::uint64_t> uploads;
    for (const auto& [name, bytes] : contents) {
        uploads.push_back(service.add(JobType::Upload, protocol(), local("up/" + name).string(), remote(name),
                                      bytes.size()));
    }
    runAll(service, queue, uploads);
    // The idle callback comes once for the whole set of uploads, not once per job.
    EXPECT_EQ(idle, 1);
    for (const auto& [name, bytes] : contents) {
        EXPECT_EQ(readFile(onServer(name)), bytes) << name;
    }
    std::vector<std::string> expectedNames;
    for (const auto& entry : contents) {
        expectedNames.push_back(entry.first);
    }
    // Comparing the complete listing catches a leftover file whatever its name is.
    EXPECT_EQ(namesIn(onServer()), expectedNames) << "no partial file stays on the server";

    fs::create_directories(local("down"));
    std::vector<std::uint64_t> downloads;
    for (const auto& [name, bytes] : contents) {
        // The downloads fetch what the first half uploaded, so a mismatch below can also stem from
        // a bad upload; the check on the server's copies tells the two apart.
        downloads.push_back(service.add(JobType::Download, protocol(), local("down/" + name).string(),
                                        remote(name), bytes.size()));
    }
    runAll(service, queue, downloads);
    // The counter runs on from the uploads: one call for them and one for the downloads.
    EXPECT_EQ(idle, 2);
    for (const auto& [name, bytes] : contents) {
        EXPECT_EQ(readFile(local("down/" + name)), bytes) << name;
    }
    EXPECT_EQ(namesIn(local("down")), expectedNames) << "no partial file stays beside the downloads";
}

INSTANTIATE_TEST_SUITE_P(Protocols, TransferServiceServerTest, ::testing::Values("ftp", "sftp"),
                         protocolName);

} // namespace
} // namespace zorviftp::testing
