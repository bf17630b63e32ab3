// Segmented downloads and uploads.
#include "protocol/ssh/sftp_segmented_transfers.h"

#include "logging/logger.h"
#include "protocol/curl/local_files.h"

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <unistd.h>
#include <utility>

namespace zorviftp::protocol::ssh::detail {
namespace {

using curl::detail::SourceOpening;
using curl::detail::UploadSource;

// How long a connection that stopped waits for the replies of its abandoned requests before it closes
// its handle.
constexpr std::chrono::milliseconds settleBudget{300};

// A chunk's bytes land at their offsets in the shared local file.
class PositionedSink final : public DownloadSink {
public:
    // Both positions begin at the chunk's own offset, not at 0, so that writeback covers only the
    // range this sink wrote.
    PositionedSink(int fd, std::uint64_t at) : fd_(fd), at_(at), flushedTo_(at) {}

    // Returns true only when all `size` bytes are written. pwrite takes the offset with each call
    // and leaves the descriptor's file position alone, so several connections can share one `fd`
    // without a lock.
    bool write(const char* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t done = ::pwrite(fd_, data, size, static_cast<off_t>(at_));
            if (done < 0 && errno == EINTR) {
                // A signal interrupted the call before anything was written, so the same bytes are
                // tried again.
                continue;
            }
            // A result of 0 counts as failure too; otherwise the loop would spin without progress.
            if (done <= 0) {
                return false;
            }
            // pwrite may take fewer bytes than asked, so the rest goes out in the next round.
            data += done;
            size -= static_cast<std::size_t>(done);
            at_ += static_cast<std::uint64_t>(done);
        }
        // The disk starts on what landed, so that the fsync before the rename finds little left.
        if (at_ - flushedTo_ >= writebackBytes) {
            (void)::sync_file_range(fd_, static_cast<off_t>(flushedTo_), static_cast<off_t>(at_ - flushedTo_),
                                    SYNC_FILE_RANGE_WRITE);
            // Moves on even if the call failed: it is only a hint to the disk, and its result does
            // not decide whether the write succeeded.
            flushedTo_ = at_;
        }
        return true;
    }
    // A chunk never starts over: its range was checked against the file's size.
    bool startOver() override { return false; }

private:
    // With writes of 32 KiB, every 256th one reaches this threshold and starts writeback; a tail
    // below 8 MiB is left to the later fsync.
    static constexpr std::uint64_t writebackBytes = 8 * 1024 * 1024;

    int fd_;
    std::uint64_t at_;
    std::uint64_t flushedTo_;
};

// The returned function keeps references to `client` and `remotePath`, so both must outlive it.
// Each call builds a new sink for its chunk, which lets one connection move many chunks in turn.
MoveChunk downloadMover(SftpClient& client, const std::string& remotePath, int fd) {
    return [&client, &remotePath, fd](std::uint64_t begin, std::uint64_t end, const std::atomic<bool>* halt,
                                      const ProgressSink& reached) {
        PositionedSink sink(fd, begin);
        return downloadFile(client, remotePath, sink, begin, halt, reached, end);
    };
}

OpenExtraMover extraOpener(const ExtraConnections& extras,
                           const std::function<MoveChunk(std::shared_ptr<ExtraConnection>)>& mover) {
    return [&extras, mover]() -> MoveChunk {
        // An empty `connect` is treated like a failed connection; calling an empty std::function
        // would throw.
        std::unique_ptr<ExtraConnection> connection = extras.connect ? extras.connect() : nullptr;
        if (!connection) {
            return {};
        }
        // Shared rather than unique ownership, because a std::function can only hold something
        // that can be copied.
        return mover(std::shared_ptr<ExtraConnection>(std::move(connection)));
    };
}

// An extra connection's handle of the staging file, closed (after the replies still on their way)
// when the connection is done.
struct ExtraWriter {
    ExtraWriter(std::shared_ptr<ExtraConnection> c, std::string h)
        : connection(std::move(c)), handle(std::move(h)) {}
    // Runs when the last copy of the mover goes. The body runs before the members are destroyed,
    // so the connection is still there for closing the handle. On an unusable client nothing is
    // sent.
    ~ExtraWriter() {
        SftpClient& client = connection->client();
        if (!client.usable()) {
            return;
        }
        if (client.settle(settleBudget)) {
            (void)client.close(handle);
        } else {
            // The replies did not all arrive within the budget, so the close is not waited for
            // either.
            client.closeUnanswered(handle);
        }
    }
    ExtraWriter(const ExtraWriter&) = delete;
    ExtraWriter& operator=(const ExtraWriter&) = delete;

    std::shared_ptr<ExtraConnection> connection;
    std::string handle;
    UploadSource source;
};

// `asked` counts the extra connections only, while `connectionsUsed` includes the main one; hence
// the + 1. Three extras give "4 asked".
void logConnections(const char* what, const SegmentedOutcome& result, std::size_t asked) {
    logging::Logger::global().info(std::string("sftp ") + what + " over " +
                                   std::to_string(result.connectionsUsed) + " connections (" +
                                   std::to_string(asked + 1) + " asked)");
}

} // namespace

SegmentedOutcome downloadInSegments(SftpClient& main, const std::string& remotePath, int fd,
                                    std::uint64_t from, std::uint64_t size, const ExtraConnections& extras,
                                    const std::atomic<bool>* stop, const ProgressSink& progress) {
    const OpenExtraMover open = extraOpener(extras, [&remotePath, fd](std::shared_ptr<ExtraConnection> c) {
        SftpClient& client = c->client();
        // `inner` holds only a reference to the client. Capturing `c` beside it keeps the
        // connection alive as long as the mover, and closes it when the mover is released.
        return [c, inner = downloadMover(client, remotePath, fd)](
                   std::uint64_t begin, std::uint64_t end, const std::atomic<bool>* halt,
                   const ProgressSink& reached) { return inner(begin, end, halt, reached); };
    });
    // `from` must not exceed `size`, since the unsigned difference would wrap. With 400 MiB left
    // and 3 extras, the chunk is 400 / (4 * 4) = 25 MiB. moveInSegments joins its threads before
    // it returns, so the references captured above stay valid.
    SegmentedOutcome result =
        moveInSegments(from, size, chunkBytesFor(size - from, extras.count + 1),
                       downloadMover(main, remotePath, fd), extras.count, open, stop, progress);
    logConnections("download", result, extras.count);
    return result;
}

UploadWriter segmentedUploadWriter(const ExtraConnections& extras, std::string localPath,
                                   std::uint64_t size) {
    // `localPath` moves into the writer, but `extras` is held by reference and must outlive it.
    return [&extras, localPath = std::move(localPath),
            size](SftpClient& client, const std::string& handle, const std::string& temporary,
                  std::uint64_t offset, const std::atomic<bool>* stop, const ProgressSink& progress) {
        UploadSource mainSource;
        // A file whose size differs from the expected one is refused before any byte is sent.
        if (mainSource.open(localPath) != SourceOpening::Opened || mainSource.size() != size) {
            return TransferOutcome{false, "the local file could not be read"};
        }
        const MoveChunk mainMover = [&](std::uint64_t begin, std::uint64_t end, const std::atomic<bool>* halt,
                                        const ProgressSink& reached) {
            return writeRange(client, handle, mainSource, begin, end, halt, reached);
        };
        const OpenExtraMover open = extraOpener(extras, [&](std::shared_ptr<ExtraConnection> c) -> MoveChunk {
            // Opened without create or truncate: the staging file already exists through the main
            // handle, and truncating would drop bytes that other connections have placed.
            std::optional<std::string> extraHandle = c->client().open(temporary, openFlags::write);
            if (!extraHandle) {
                logging::Logger::global().warning("sftp: an extra connection could not open " + temporary +
                                                  ": " + c->client().lastError().text);
                // An empty mover makes this worker leave; the remaining connections take its share
                // of the chunks.
                return {};
            }
            // Takes over the remote handle before the local file is checked, so that the early
            // return below still closes it.
            auto writer = std::make_shared<ExtraWriter>(std::move(c), std::move(*extraHandle));
            // Each connection reads through its own UploadSource and repeats the size check made
            // for the main one.
            if (writer->source.open(localPath) != SourceOpening::Opened || writer->source.size() != size) {
                return {};
            }
            return [writer](std::uint64_t begin, std::uint64_t end, const std::atomic<bool>* halt,
                            const ProgressSink& reached) {
                return writeRange(writer->connection->client(), writer->handle, writer->source, begin, end,
                                  halt, reached);
            };
        });
        SegmentedOutcome result = moveInSegments(offset, size, chunkBytesFor(size - offset, extras.count + 1),
                                                 mainMover, extras.count, open, stop, progress);
        logConnections("upload", result, extras.count);
        if (!result.outcome.ok && client.usable()) {
            // Only the bytes in place from the start stay: a later upload continues at the size.
            FileAttributes cut;
            // Chunks finish out of order. If 0-25 MiB and 50-75 MiB are in place, the file is cut
            // to 25 MiB; left at 75 MiB, it would hide the gap from an upload that continues at
            // the size.
            cut.size = result.contiguousEnd;
            // The second usable() tells a refused cut from a lost connection, on which another
            // request would be pointless.
            if (!client.fsetstat(handle, cut) && client.usable()) {
                logging::Logger::global().warning("sftp: the partial file " + temporary +
                                                  " could not be cut to its complete part; it is emptied");
                // Gives up the finished part rather than keep a length that may cover gaps.
                cut.size = 0;
                (void)client.fsetstat(handle, cut);
            }
        }
        return result.outcome;
    };
}

} // namespace zorviftp::protocol::ssh::detail
