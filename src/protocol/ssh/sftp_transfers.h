// Whole-file transfers over the SFTP client with many reads or writes in flight. Downloads land in
// a DownloadTarget; uploads go to a temporary name in the target's folder and are renamed over the
// target only once every byte is acknowledged.
#pragma once

#include "protocol/curl/local_files.h"
#include "protocol/ssh/sftp_client.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace zorviftp::protocol::ssh::detail {

// Requests in flight per transfer.
constexpr std::size_t requestsInFlight = 32;

// Called as bytes move (transferred, total; total 0 when unknown); false stops the transfer.
using ProgressSink = std::function<bool(std::uint64_t, std::uint64_t)>;

struct TransferOutcome {
    TransferOutcome() = default;
    TransferOutcome(bool succeeded, std::string failure) : ok(succeeded), text(std::move(failure)) {}

    bool ok{false};
    std::string text;     // why it failed
    std::string leftover; // a temporary file that could not be removed, because the connection went
};

// The download's data goes to `target`, which the caller opened and commits.
[[nodiscard]] TransferOutcome downloadFile(SftpClient& client, const std::string& remotePath,
                                           curl::detail::DownloadTarget& target,
                                           const ProgressSink& progress);

[[nodiscard]] TransferOutcome uploadFile(SftpClient& client, curl::detail::UploadSource& source,
                                         const std::string& remotePath, const ProgressSink& progress);

} // namespace zorviftp::protocol::ssh::detail
