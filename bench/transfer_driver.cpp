// A small program that moves files through the protocol layer exactly as the application does (a session
// from ProtocolFactory, one request per operation), times it and reports its own peak memory, so that
// bench/peer_comparison.sh can set it side by side with other clients against the same server.
//
//   zorviftp_transfer_driver PROTOCOL HOST PORT USER COMMAND ARGS...
//     upload LOCAL REMOTE | download REMOTE LOCAL
//     upload-many LOCAL_DIR REMOTE_DIR COUNT | download-many REMOTE_DIR LOCAL_DIR COUNT   (files f0000...)
//     login COUNT                                 (COUNT fresh sessions, each one login)
//     service-upload LOCAL REMOTE | service-download REMOTE LOCAL
//     service-upload-many LOCAL_DIR REMOTE_DIR COUNT | service-download-many REMOTE_DIR LOCAL_DIR COUNT
//     service-parallel-download REMOTE_DIR LOCAL_DIR COUNT   (always 4 at once)
//
// The service-* commands move the files through the transfer service as the window uses it: every file
// one job, $BENCH_CONCURRENT (default 2) at once, each worker with its own session kept open from file to
// file, and the main thread running the posted events in a loop (as the window's event loop does) with
// an observer on the queue that keeps one row of text per job, as the queue view does. Their time runs
// from the first job added to the last one finished, the workers' logins included, and they add
// max_stall_ms: the longest gap between two consecutive turns of the main loop, which wakes at least every
// 10 ms, so anything above 10 ms is time the loop spent running events; and login_ms, the longest time a
// worker took to open its session (part of `seconds`: with one file, the rest is the transfer itself).
//
// The password comes from $BENCH_PASSWORD (never from the command line). $BENCH_CA_FILE adds the test
// certificate authority for FTPS; $BENCH_KNOWN_HOSTS is the known-hosts file for SFTP, where an unknown
// loopback host key is trusted. $BENCH_SETTLE_MS (default 500) is the pause between the connect probe and
// a single timed transfer ($BENCH_CONNECTIONS, default 1: connections one large SFTP transfer may use);
// proftpd holds a new connection back by 0.2-0.4 s when it arrives just after
// another session ended, and the probe's session has just ended.
// Prints one line of key=value pairs: seconds, bytes, files, max_rss_kib, for login the fastest and the
// median single login (min_ms, median_ms), and for the service-* commands max_stall_ms.
#include "protocol/protocol_factory.h"
#include "protocol/remote_session.h"
#include "protocol/security_settings.h"
#include "protocol/ssh/ssh_session_adapter.h"
#include "transfer/transfer_queue.h"
#include "transfer/transfer_service.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zorviftp::protocol::IRemoteSession;
using zorviftp::protocol::ProtocolFactory;
using zorviftp::protocol::SessionResult;
using zorviftp::protocol::TransferParams;

struct SessionCloser {
    void operator()(IRemoteSession* session) const {
        (void)session->disconnect();
        delete session;
    }
};
using SessionPtr = std::unique_ptr<IRemoteSession, SessionCloser>;

struct Endpoint {
    std::string protocol;
    std::string host;
    int port{0};
    std::string user;
    std::string password;
};

struct Outcome {
    bool ok{false};
    std::string message;
    double seconds{0};
    std::uint64_t bytes{0};
    std::uint64_t files{0};
    std::vector<double> each; // seconds of every single login
    double maxStallMs{-1};    // the service-* commands only
    double longestLoginMs{0}; // the service-* commands: the slowest session a worker opened
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Ends the process: what the comparison script needs to see is that this run does not count.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "zorviftp_transfer_driver: %s\n", message.c_str());
    std::exit(1);
}

SessionPtr connectSession(const Endpoint& endpoint) {
    SessionPtr session(ProtocolFactory::create(endpoint.protocol.c_str()));
    if (!session) {
        fail("no adapter for protocol " + endpoint.protocol);
    }
    const SessionResult connected =
        session->connect(endpoint.host, endpoint.port, endpoint.user, endpoint.password);
    if (!connected.ok) {
        fail(connected.message);
    }
    return session;
}

std::uint64_t fileSize(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

std::string numbered(const std::string& folder, std::uint64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%04llu", static_cast<unsigned long long>(index));
    return folder + name;
}

// For finding what the service adds to a transfer: $BENCH_PARTIAL=1 gives every single transfer a
// partial path as the service does (a hidden file beside a download's target or in an upload's remote
// folder), $BENCH_PROGRESS=1 a progress callback that does nothing.
TransferParams likeTheService(TransferParams params, bool upload) {
    if (environment("BENCH_PARTIAL") == "1") {
        const std::string& target = upload ? params.remotePath : params.localPath;
        const std::size_t slash = target.rfind('/');
        params.partialPath = slash == std::string::npos ? "." + target + ".bench-part"
                                                        : target.substr(0, slash + 1) + "." +
                                                              target.substr(slash + 1) + ".bench-part";
    }
    return params;
}

zorviftp::protocol::TransferCallback progressCallback() {
    if (environment("BENCH_PROGRESS") != "1") {
        return {};
    }
    return [](zorviftp::protocol::TransferEventType, const zorviftp::protocol::TransferProgress&) {};
}

// One upload or download per file, in order, on one session.
Outcome transferFiles(IRemoteSession& session, bool upload, const std::vector<TransferParams>& files) {
    Outcome outcome;
    const zorviftp::protocol::TransferCallback callback = progressCallback();
    const Clock::time_point start = Clock::now();
    for (const TransferParams& given : files) {
        const TransferParams params = likeTheService(given, upload);
        const SessionResult result =
            upload ? session.upload(params, callback) : session.download(params, callback);
        if (!result.ok) {
            outcome.message = result.message + " (" + params.remotePath + ")";
            return outcome;
        }
        outcome.bytes += fileSize(params.localPath);
        ++outcome.files;
    }
    outcome.seconds = secondsSince(start);
    outcome.ok = true;
    return outcome;
}

Outcome manyFiles(IRemoteSession& session, bool upload, const std::string& from, const std::string& to,
                  std::uint64_t count) {
    std::vector<TransferParams> files;
    for (std::uint64_t i = 0; i < count; ++i) {
        files.push_back(upload ? TransferParams{numbered(from, i), numbered(to, i)}
                               : TransferParams{numbered(to, i), numbered(from, i)});
    }
    return transferFiles(session, upload, files);
}

// Every connect of the adapter is one complete login and logout, nothing else.
Outcome logins(const Endpoint& endpoint, std::uint64_t count) {
    Outcome outcome;
    const Clock::time_point start = Clock::now();
    for (std::uint64_t i = 0; i < count; ++i) {
        const Clock::time_point one = Clock::now();
        (void)connectSession(endpoint);
        outcome.each.push_back(secondsSince(one));
        ++outcome.files;
    }
    outcome.seconds = secondsSince(start);
    outcome.ok = true;
    return outcome;
}

// The main thread's loop, as the window's event loop: functions posted from any thread run here in the
// order they came, a turn at a time; a turn takes what is waiting, or waits for it at most 10 ms.
class MainLoop {
public:
    void post(std::function<void()> event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        arrived_.notify_one();
    }

    // Runs turns until `finished` holds after one; returns the longest gap between the starts of two
    // consecutive turns, in milliseconds.
    double runUntil(const std::function<bool()>& finished) {
        double longest = 0;
        Clock::time_point previous = Clock::now();
        for (;;) {
            std::deque<std::function<void()>> batch;
            {
                std::unique_lock lock(mutex_);
                arrived_.wait_for(lock, kWake, [this] { return !events_.empty(); });
                batch.swap(events_);
            }
            for (std::function<void()>& event : batch) {
                event();
            }
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - previous).count());
            previous = now;
            if (finished()) {
                return longest;
            }
        }
    }

private:
    static constexpr std::chrono::milliseconds kWake{10};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> events_;
};

// What the queue view keeps of every job: one line of text, redone at every change.
class QueueRows {
public:
    void attach(zorviftp::transfer::TransferQueue& queue, std::uint64_t anyId) {
        (void)queue.observe(anyId, [this](const zorviftp::transfer::TransferQueueItem& item) { show(item); });
    }

private:
    void show(const zorviftp::transfer::TransferQueueItem& item) {
        char progress[64];
        std::snprintf(progress, sizeof progress, "%5.1f%% %llu/%llu", item.progress,
                      static_cast<unsigned long long>(item.bytesTransferred),
                      static_cast<unsigned long long>(item.totalBytes));
        rows_[item.id] = (item.type == zorviftp::transfer::JobType::Upload ? "up " : "down ") +
                         item.localPath + " " + item.remotePath + " " + progress + " " + item.error;
    }
    std::map<std::uint64_t, std::string> rows_;
};

struct ServiceJob {
    zorviftp::transfer::JobType type;
    std::string localPath;
    std::string remotePath;
};

// Every job through one transfer service with `concurrent` workers; fails unless every job completes.
Outcome throughService(const Endpoint& endpoint, const std::vector<ServiceJob>& jobs, int concurrent) {
    using namespace zorviftp::transfer;
    MainLoop loop;
    TransferQueue queue;
    QueueRows rows;
    TransferServiceSettings settings;
    settings.concurrentTransfers = concurrent;
    settings.retryLimit = 0; // a failure must show, not be hidden by another try
    Outcome outcome;
    std::uint64_t finished = 0;
    std::string failure;
    std::atomic<std::int64_t> longestLoginUs{0};
    {
        TransferService service(
            queue, [&loop](std::function<void()> event) { loop.post(std::move(event)); }, settings);
        service.setSessionOpener([endpoint, &longestLoginUs] {
            const Clock::time_point begun = Clock::now();
            OpenedSession opened;
            WorkerSession session(ProtocolFactory::create(endpoint.protocol.c_str()));
            if (!session) {
                opened.failure = "no adapter for protocol " + endpoint.protocol;
                return opened;
            }
            const SessionResult connected =
                session->connect(endpoint.host, endpoint.port, endpoint.user, endpoint.password);
            if (!connected.ok) {
                opened.failure = connected.message;
                return opened;
            }
            opened.session = std::move(session);
            const std::int64_t us =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun).count();
            std::int64_t longest = longestLoginUs.load();
            while (us > longest && !longestLoginUs.compare_exchange_weak(longest, us)) {
            }
            return opened;
        });
        service.onJobFinished = [&](const TransferQueueItem& item) {
            ++finished;
            if (item.state != JobState::Completed && failure.empty()) {
                failure = item.error + " (" + item.remotePath + ")";
            }
        };
        const Clock::time_point start = Clock::now();
        // The jobs are added on the main thread in one event, as a drop on the window adds them.
        loop.post([&] {
            rows.attach(queue, 0);
            for (const ServiceJob& job : jobs) {
                const std::uint64_t size = job.type == JobType::Upload ? fileSize(job.localPath) : 0;
                if (service.add(job.type, endpoint.protocol, job.localPath, job.remotePath, size) == 0) {
                    failure = "the service took no job for " + job.remotePath;
                }
            }
        });
        outcome.maxStallMs = loop.runUntil([&] { return !failure.empty() || finished == jobs.size(); });
        outcome.seconds = secondsSince(start);
    }
    outcome.longestLoginMs = static_cast<double>(longestLoginUs.load()) / 1000.0;
    if (!failure.empty()) {
        outcome.message = failure;
        return outcome;
    }
    for (const ServiceJob& job : jobs) {
        outcome.bytes += fileSize(job.localPath);
        ++outcome.files;
    }
    outcome.ok = true;
    return outcome;
}

std::vector<ServiceJob> numberedJobs(bool upload, const std::string& from, const std::string& to,
                                     std::uint64_t count) {
    std::vector<ServiceJob> jobs;
    for (std::uint64_t i = 0; i < count; ++i) {
        jobs.push_back(
            upload ? ServiceJob{zorviftp::transfer::JobType::Upload, numbered(from, i), numbered(to, i)}
                   : ServiceJob{zorviftp::transfer::JobType::Download, numbered(to, i), numbered(from, i)});
    }
    return jobs;
}

int concurrentFromEnvironment() {
    const std::string text = environment("BENCH_CONCURRENT");
    const int value = text.empty() ? zorviftp::transfer::TransferServiceSettings{}.concurrentTransfers
                                   : std::atoi(text.c_str());
    if (value < 1 || value > 10) {
        fail("BENCH_CONCURRENT must be 1-10: " + text);
    }
    return value;
}

std::uint64_t count(const std::string& text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value == 0) {
        fail("not a positive count: " + text);
    }
    return value;
}

long maxResidentKib() {
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

void usage() {
    std::fprintf(stderr,
                 "usage: zorviftp_transfer_driver PROTOCOL HOST PORT USER COMMAND ARGS...\n"
                 "  upload LOCAL REMOTE | download REMOTE LOCAL\n"
                 "  upload-many LOCAL_DIR REMOTE_DIR COUNT | download-many REMOTE_DIR LOCAL_DIR COUNT\n"
                 "  login COUNT\n"
                 "  service-upload LOCAL REMOTE | service-download REMOTE LOCAL\n"
                 "  service-upload-many LOCAL_DIR REMOTE_DIR COUNT | service-download-many REMOTE_DIR "
                 "LOCAL_DIR COUNT\n"
                 "  service-parallel-download REMOTE_DIR LOCAL_DIR COUNT\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 6) {
        usage();
    }
    const Endpoint endpoint{args[0], args[1], std::atoi(args[2].c_str()), args[3],
                            environment("BENCH_PASSWORD")};
    const std::string& command = args[4];

    if (const std::string ca = environment("BENCH_CA_FILE"); !ca.empty()) {
        zorviftp::protocol::setExtraCaFile(ca);
    }
    if (const std::string knownHosts = environment("BENCH_KNOWN_HOSTS"); !knownHosts.empty()) {
        zorviftp::protocol::setKnownHostsPath(knownHosts);
    }
    if (const std::string connections = environment("BENCH_CONNECTIONS"); !connections.empty()) {
        zorviftp::protocol::ssh::setSftpConnectionsPerTransfer(std::atoi(connections.c_str()));
    }
    // Only ever pointed at the loopback server the comparison script started.
    zorviftp::protocol::setHostKeyTrustCallback([](const zorviftp::protocol::HostKeyInfo&) { return true; });

    Outcome outcome;
    if (command == "login" && args.size() == 6) {
        outcome = logins(endpoint, count(args[5]));
    } else if ((command == "upload" || command == "download") && args.size() == 7) {
        const bool upload = command == "upload";
        const TransferParams params =
            upload ? TransferParams{args[5], args[6]} : TransferParams{args[6], args[5]};
        SessionPtr session = connectSession(endpoint);
        const std::string settle = environment("BENCH_SETTLE_MS");
        std::this_thread::sleep_for(
            std::chrono::milliseconds(settle.empty() ? 500 : std::atol(settle.c_str())));
        outcome = transferFiles(*session, upload, {params});
    } else if ((command == "upload-many" || command == "download-many") && args.size() == 8) {
        SessionPtr session = connectSession(endpoint);
        outcome = manyFiles(*session, command == "upload-many", args[5], args[6], count(args[7]));
    } else if ((command == "service-upload" || command == "service-download") && args.size() == 7) {
        const bool upload = command == "service-upload";
        const ServiceJob job = upload ? ServiceJob{zorviftp::transfer::JobType::Upload, args[5], args[6]}
                                      : ServiceJob{zorviftp::transfer::JobType::Download, args[6], args[5]};
        outcome = throughService(endpoint, {job}, concurrentFromEnvironment());
    } else if ((command == "service-upload-many" || command == "service-download-many") && args.size() == 8) {
        outcome = throughService(
            endpoint, numberedJobs(command == "service-upload-many", args[5], args[6], count(args[7])),
            concurrentFromEnvironment());
    } else if (command == "service-parallel-download" && args.size() == 8) {
        constexpr int kParallel = 4;
        outcome = throughService(endpoint, numberedJobs(false, args[5], args[6], count(args[7])), kParallel);
    } else {
        usage();
    }
    if (!outcome.ok) {
        fail(outcome.message);
    }
    std::printf("seconds=%.4f bytes=%llu files=%llu max_rss_kib=%ld", outcome.seconds,
                static_cast<unsigned long long>(outcome.bytes),
                static_cast<unsigned long long>(outcome.files), maxResidentKib());
    if (!outcome.each.empty()) {
        std::sort(outcome.each.begin(), outcome.each.end());
        std::printf(" min_ms=%.1f median_ms=%.1f", 1000 * outcome.each.front(),
                    1000 * outcome.each[outcome.each.size() / 2]);
    }
    if (outcome.maxStallMs >= 0) {
        std::printf(" max_stall_ms=%.1f login_ms=%.1f", outcome.maxStallMs, outcome.longestLoginMs);
    }
    std::printf("\n");
    return 0;
}
