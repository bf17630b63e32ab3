// A small program that moves files through the protocol layer exactly as the application does (a session
// from ProtocolFactory, one request per operation), times it and reports its own peak memory, so that
// bench/peer_comparison.sh can set it side by side with other clients against the same server.
//
//   zorviftp_transfer_driver PROTOCOL HOST PORT USER COMMAND ARGS...
//     upload LOCAL REMOTE | download REMOTE LOCAL
//     upload-many LOCAL_DIR REMOTE_DIR COUNT | download-many REMOTE_DIR LOCAL_DIR COUNT   (files f0000...)
//     login COUNT                                 (COUNT fresh sessions, each one login)
//
// The password comes from $BENCH_PASSWORD (never from the command line). $BENCH_CA_FILE adds the test
// certificate authority for FTPS; $BENCH_KNOWN_HOSTS is the known-hosts file for SFTP, where an unknown
// loopback host key is trusted. $BENCH_SETTLE_MS (default 500) is the pause between the connect probe and
// a single timed transfer ($BENCH_CONNECTIONS, default 1: connections one large SFTP transfer may use);
// proftpd holds a new connection back by 0.2-0.4 s when it arrives just after
// another session ended, and the probe's session has just ended.
// Prints one line of key=value pairs: seconds, bytes, files, max_rss_kib, and for login the fastest and
// the median single login (min_ms, median_ms).
#include "protocol/protocol_factory.h"
#include "protocol/remote_session.h"
#include "protocol/security_settings.h"
#include "protocol/ssh/ssh_session_adapter.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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

// One upload or download per file, in order, each its own request and login, as the queue runs them.
Outcome transferFiles(IRemoteSession& session, bool upload, const std::vector<TransferParams>& files) {
    Outcome outcome;
    const Clock::time_point start = Clock::now();
    for (const TransferParams& params : files) {
        const SessionResult result = upload ? session.upload(params, {}) : session.download(params, {});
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
                 "  login COUNT\n");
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
    std::printf("\n");
    return 0;
}
