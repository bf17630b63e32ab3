// Large downloads and uploads over the session's connection and extra ones to the same server: each
// connection moves chunks of the file at their offsets into the same partial file (sftp_segments.h).
// A stopped or failed transfer leaves the partial file cut to the bytes that are in place from its
// start, so that a later transfer continues it like any other.
#pragma once

#include "protocol/ssh/sftp_client.h"
#include "protocol/ssh/sftp_segments.h"
#include "protocol/ssh/sftp_transfers.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zorviftp::protocol::ssh::detail {

// One more logged-in connection with its SFTP client; closed when it goes.
class ExtraConnection {
public:
    ExtraConnection() = default;
    virtual ~ExtraConnection() = default;
    ExtraConnection(const ExtraConnection&) = delete;
    ExtraConnection& operator=(const ExtraConnection&) = delete;

    [[nodiscard]] virtual SftpClient& client() = 0;
};

struct ExtraConnections {
    std::size_t count{0};
    // Opens one (in a thread of its own, without asking the user anything); null when it cannot.
    std::function<std::unique_ptr<ExtraConnection>()> connect;
};

// Downloads the bytes [from, size) of `remotePath` into the open local file `fd`, each at its offset.
// `contiguousEnd` of the outcome is where the bytes in place from the file's start end.
[[nodiscard]] SegmentedOutcome downloadInSegments(SftpClient& main, const std::string& remotePath, int fd,
                                                  std::uint64_t from, std::uint64_t size,
                                                  const ExtraConnections& extras,
                                                  const std::atomic<bool>* stop,
                                                  const ProgressSink& progress);

// An UploadWriter that moves the bytes of the local file `localPath` (of `size` bytes) over the main
// client and the extra connections, each of which opens the staging file for writing. A stopped or
// failed upload cuts the staging file to the bytes in place from its start.
[[nodiscard]] UploadWriter segmentedUploadWriter(const ExtraConnections& extras, std::string localPath,
                                                 std::uint64_t size);

} // namespace zorviftp::protocol::ssh::detail
