// Whole-file transfers over the SFTP client with many reads or writes in flight. Downloads land in
// a DownloadSink; uploads go to a temporary (or kept partial) name in the target's folder and are
// renamed over the target only once every byte is acknowledged. Both stop soon after a stop flag
// rises, with the requests in flight abandoned and the session usable for the next file.
#pragma once

#include "protocol/curl/local_files.h"
#include "protocol/ssh/sftp_client.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
    bool stopped{false};  // the stop flag (or the progress sink) ended it
    std::string text;     // why it failed
    std::string leftover; // a temporary file that could not be removed, because the connection went
};

// Where a download's bytes go, in order.
class DownloadSink {
public:
    DownloadSink() = default;
    virtual ~DownloadSink() = default;
    DownloadSink(const DownloadSink&) = delete;
    DownloadSink& operator=(const DownloadSink&) = delete;

    [[nodiscard]] virtual bool write(const char* data, std::size_t size) = 0;
    // Drops the bytes written so far, those of an earlier try included (they do not belong to the
    // remote file as it is now).
    [[nodiscard]] virtual bool startOver() = 0;
};

// The download's data goes to `sink`, which the caller opened and commits. With `resumeFrom` the sink
// holds that many bytes of the file already and reading starts there; when the remote file is
// shorter, or its size unknown, the sink starts over from the first byte. With `endAt` only the bytes
// [resumeFrom, endAt) are read, and a file shorter than `endAt` fails the download.
[[nodiscard]] TransferOutcome downloadFile(SftpClient& client, const std::string& remotePath,
                                           DownloadSink& sink, std::uint64_t resumeFrom,
                                           const std::atomic<bool>* stop, const ProgressSink& progress,
                                           std::optional<std::uint64_t> endAt = std::nullopt);

// Where an upload collects its bytes before the rename. Empty `partialPath`: a fresh temporary name,
// removed whenever the upload does not finish. Given: that file, kept when the upload stops or fails;
// with `resume` its bytes stay and the upload continues at its size (when it is not larger than the
// source), else it is emptied first.
struct UploadStaging {
    std::string partialPath;
    bool resume{false};
};

// Moves an upload's bytes from `offset` on into the open `handle` of the staging file `temporary`,
// in place of the one client's pipelined writes (a segmented upload).
using UploadWriter = std::function<TransferOutcome(
    SftpClient& client, const std::string& handle, const std::string& temporary, std::uint64_t offset,
    const std::atomic<bool>* stop, const ProgressSink& progress)>;

[[nodiscard]] TransferOutcome uploadFile(SftpClient& client, curl::detail::UploadSource& source,
                                         const std::string& remotePath, const UploadStaging& staging,
                                         const std::atomic<bool>* stop, const ProgressSink& progress,
                                         const UploadWriter& writer = {});

// Writes the source's bytes [begin, end) at their offsets into the open `handle`; `reached` hears the
// offset below which every write is acknowledged.
[[nodiscard]] TransferOutcome writeRange(SftpClient& client, const std::string& handle,
                                         curl::detail::UploadSource& source, std::uint64_t begin,
                                         std::uint64_t end, const std::atomic<bool>* stop,
                                         const ProgressSink& reached);

} // namespace zorviftp::protocol::ssh::detail
