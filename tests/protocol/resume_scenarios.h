// Stop, resume and kept-session scenarios of an SFTP session, shared by the suites of the two SFTP
// servers (proftpd's and OpenSSH's): each suite says where its files are.
#pragma once

#include "test_servers.h"

#include <filesystem>
#include <functional>
#include <string>

namespace zorviftp::testing {

struct ResumeSite {
    protocol::IRemoteSession* session{nullptr};
    std::function<std::string(const std::string&)> remote;                   // the remote path of a name
    std::function<std::filesystem::path(const std::string&)> onServer;       // the same file on disk
    std::function<std::filesystem::path(const std::string&)> local;          // a local file of the test
    std::function<void(const std::string&, const std::string&)> putOnServer; // name, content
    int serverPort{0};                                                       // the session's server
};

// While it lives, large SFTP transfers use up to `connections` connections from `thresholdBytes` on.
class SegmentedTransfers {
public:
    SegmentedTransfers(int connections, std::uint64_t thresholdBytes);
    ~SegmentedTransfers();
    SegmentedTransfers(const SegmentedTransfers&) = delete;
    SegmentedTransfers& operator=(const SegmentedTransfers&) = delete;
};

// The connections a transfer used: the most to the site's server seen while its progress came in, or
// the count its log line gives (a loopback file may move before its first progress report, and
// before the extra connections have logged in, which then find nothing left to move).
struct ConnectionWatch {
    explicit ConnectionWatch(int serverPort) : port(serverPort) {}
    [[nodiscard]] protocol::TransferCallback callback();
    [[nodiscard]] std::size_t used() const;
    int port;
    std::size_t most{0};
};

// A file above the segment threshold goes up and down over several connections, with and without a
// partial file, byte for byte, and leaves no other file behind.
void segmentedRoundTrip(const ResumeSite& site);

// A segmented transfer stopped midway keeps only a prefix of the file in its partial file; resumed
// (segmented again) it ends with the whole file, byte for byte.
void segmentedStopThenResume(const ResumeSite& site, bool upload);

// A stop flag raised by the progress callback once `bytes` bytes moved.
struct StopAtBytes {
    explicit StopAtBytes(std::uint64_t bytes);
    [[nodiscard]] protocol::TransferCallback callback();
    std::uint64_t threshold;
    protocol::StopFlag flag;
    std::uint64_t seenAtStop{0};
};

// A transfer stopped midway leaves the old target as it was and, with a partial file, only that
// prefix; without one nothing. The same session then moves another file, and a resumed transfer
// ends with the whole file, byte for byte.
void stopThenResume(const ResumeSite& site, bool upload, bool withPartial);

// Many files of varied sizes (empty ones too), up and down over the one session, byte for byte.
void manyFilesOverOneSession(const ResumeSite& site, int count);

} // namespace zorviftp::testing
