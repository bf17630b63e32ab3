// Pipelined SFTP downloads and uploads.
#include "protocol/ssh/sftp_transfers.h"

#include "logging/logger.h"
#include "protocol/ssh/background_writer.h"
#include "protocol/curl/local_files.h"
#include "protocol/curl/upload_staging.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorviftp::protocol::ssh::detail {
namespace {

using curl::detail::UploadSource;

// How long a stopped transfer waits for the replies still on their way before it returns; later
// ones are dropped when they come.
constexpr std::chrono::milliseconds settleBudget{300};
constexpr const char* stoppedText = "the transfer was stopped";

// Watches a stop flag for as long as it lives.
class StopWatch {
public:
    StopWatch(SftpClient& client, const std::atomic<bool>* flag) : client_(client) {
        client_.watchStopFlag(flag);
    }
    ~StopWatch() { client_.watchStopFlag(nullptr); }
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

private:
    SftpClient& client_;
};

TransferOutcome stoppedOutcome() {
    TransferOutcome outcome{false, stoppedText};
    outcome.stopped = true;
    return outcome;
}

struct Range {
    std::uint64_t offset{0};
    std::uint32_t length{0};
};

constexpr std::uint32_t typeMask = 0170000;
constexpr std::uint32_t folderType = 0040000;

bool isFolder(const FileAttributes& attributes) {
    return attributes.permissions && (*attributes.permissions & typeMask) == folderType;
}

// The size comes from an fstat sent together with the first reads, so that a small file takes one
// round trip after the open. Reads stop at that size: a file that grows meanwhile arrives as it was
// at the open, one that shrinks as far as it goes. A resumed download reads from the bytes the sink
// holds, once the size shows that they can belong to the file.
class Download {
public:
    Download(SftpClient& client, std::string handle, DownloadSink& sink, std::uint64_t resumeFrom,
             const ProgressSink& progress, std::optional<std::uint64_t> endAt)
        : client_(client), handle_(std::move(handle)), sink_(sink), progress_(progress),
          chunk_(client.readChunkBytes()), resumeFrom_(resumeFrom), endAtMost_(endAt), next_(resumeFrom),
          written_(resumeFrom), reported_(resumeFrom) {}

    TransferOutcome run() {
        const std::optional<std::uint32_t> statId = client_.sendFstat(handle_);
        if (!statId) {
            return failOrStop();
        }
        statId_ = *statId;
        for (;;) {
            if (client_.stopRaised()) {
                return stop();
            }
            if (!sendReads()) {
                return failOrStop();
            }
            if (finished()) {
                break;
            }
            std::optional<Reply> reply = client_.nextReply();
            if (!reply) {
                return failOrStop();
            }
            if (std::optional<std::string> problem = take(*reply)) {
                return fail(*problem);
            }
            // Only when bytes moved: a stop raised at a byte count sees that count.
            if (progress_ && written_ != reported_ && !progress_(written_, size_.value_or(0))) {
                return stop();
            }
            reported_ = written_;
        }
        return fail({}, true);
    }

private:
    [[nodiscard]] bool finished() const {
        if (statId_ != 0) {
            return false;
        }
        if (size_ && written_ >= *size_) {
            return true;
        }
        // The end came before the size (or without one): everything below it has to be in.
        return endOfFile_ && written_ == endAt_ && early_.empty() &&
               std::none_of(inFlight_.begin(), inFlight_.end(),
                            [&](const auto& pending) { return pending.second.offset < endAt_; }) &&
               std::none_of(gaps_.begin(), gaps_.end(),
                            [&](const Range& gap) { return gap.offset < endAt_; });
    }

    [[nodiscard]] bool wanted(const Range& range) const {
        return range.offset < endAt_ && (!size_ || range.offset < *size_);
    }

    // Fills the pipeline: gaps left by short replies first, then new ranges up to the size. Until the
    // size is known only a few reads go out.
    bool sendReads() {
        const std::size_t limit = statId_ != 0 ? readsBeforeTheSize : requestsInFlight;
        while (inFlight_.size() < limit) {
            Range range;
            if (!gaps_.empty()) {
                range = gaps_.back();
                gaps_.pop_back();
                if (!wanted(range)) {
                    continue;
                }
            } else if (endOfFile_ || (size_ && next_ >= *size_)) {
                return true;
            } else {
                const std::uint64_t left = size_ ? *size_ - next_ : chunk_;
                range = {next_, static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk_, left))};
                next_ += range.length;
            }
            const std::optional<std::uint32_t> id = client_.sendRead(handle_, range.offset, range.length);
            if (!id) {
                return false;
            }
            inFlight_[*id] = range;
        }
        return true;
    }

    // nullopt when the reply was taken in, else why the download fails.
    std::optional<std::string> take(Reply& reply) {
        if (reply.id == statId_ && statId_ != 0) {
            statId_ = 0;
            if (const std::optional<FileAttributes> attributes = client_.attributesOf(reply)) {
                if (isFolder(*attributes)) {
                    return std::string("it is a folder");
                }
                size_ = attributes->size;
            }
            if (endAtMost_) {
                // A range of the file: all of it has to be there.
                if (!size_ || *size_ < *endAtMost_) {
                    return std::string("the remote file changed while it was read");
                }
                size_ = endAtMost_;
            }
            // Kept bytes beyond the remote file's end (or a file of unknown size) are not the file's.
            if (resumeFrom_ > 0 && (!size_ || *size_ < resumeFrom_)) {
                return startOver();
            }
            return std::nullopt; // without a size the reads go on to the end of the file
        }
        const auto found = inFlight_.find(reply.id);
        if (found == inFlight_.end()) {
            return std::string("the server answered a request that was not asked");
        }
        const Range range = found->second;
        inFlight_.erase(found);
        if (const auto* s = std::get_if<StatusReply>(&reply.body)) {
            if (s->code != status::eof) {
                client_.failWith(reply);
                return client_.lastError().text;
            }
            endOfFile_ = true;
            endAt_ = std::min(endAt_, range.offset);
            return std::nullopt;
        }
        const auto* d = std::get_if<DataReply>(&reply.body);
        if (d == nullptr || d->data.empty() || d->data.size() > range.length) {
            return std::string("the server sent a reply that does not fit the request");
        }
        const auto got = static_cast<std::uint32_t>(d->data.size());
        if (got < range.length) {
            gaps_.push_back({range.offset + got, range.length - got});
        }
        if (range.offset != written_) {
            early_.emplace(range.offset, std::string(d->data));
            return std::nullopt;
        }
        if (!sink_.write(d->data.data(), d->data.size())) {
            return std::string(localWriteFailure);
        }
        written_ += got;
        // Pieces that arrived ahead of their turn follow as soon as they connect.
        for (auto next = early_.begin(); next != early_.end() && next->first == written_;
             next = early_.begin()) {
            if (!sink_.write(next->second.data(), next->second.size())) {
                return std::string(localWriteFailure);
            }
            written_ += next->second.size();
            early_.erase(next);
        }
        return std::nullopt;
    }

    std::optional<std::string> startOver() {
        abandonReads();
        gaps_.clear();
        early_.clear();
        endOfFile_ = false;
        endAt_ = UINT64_MAX;
        next_ = 0;
        written_ = 0;
        resumeFrom_ = 0;
        if (!sink_.startOver()) {
            return std::string(localWriteFailure);
        }
        return std::nullopt;
    }

    void abandonReads() {
        for (const auto& [id, range] : inFlight_) {
            client_.abandon(id);
        }
        inFlight_.clear();
    }

    // Replies still on their way are dropped when they come.
    TransferOutcome fail(std::string text, bool ok = false) {
        abandonReads();
        if (statId_ != 0) {
            client_.abandon(std::exchange(statId_, 0));
        }
        return {ok, std::move(text)};
    }
    TransferOutcome stop() {
        (void)fail({});
        return stoppedOutcome();
    }
    TransferOutcome failOrStop() {
        return client_.lastError().stopped ? stop() : fail(client_.lastError().text);
    }

    static constexpr const char* localWriteFailure = "the local file could not be written";
    static constexpr std::size_t readsBeforeTheSize = 1;

    SftpClient& client_;
    std::string handle_;
    DownloadSink& sink_;
    const ProgressSink& progress_;
    std::uint32_t chunk_;
    std::uint64_t resumeFrom_;
    std::optional<std::uint64_t> endAtMost_;
    std::uint32_t statId_{0};
    std::optional<std::uint64_t> size_;
    std::uint64_t next_;
    std::uint64_t written_;
    std::uint64_t reported_;
    bool endOfFile_{false};
    std::uint64_t endAt_{UINT64_MAX};
    std::unordered_map<std::uint32_t, Range> inFlight_;
    std::vector<Range> gaps_;
    std::map<std::uint64_t, std::string> early_;
};

class Upload {
public:
    // Writes from `offset` on; the source reads from there too.
    // Writes from `offset` on, up to `end` (else to the source's end); the source reads from there
    // too. With `contiguous` the progress hears the offset below which every write is acknowledged.
    Upload(SftpClient& client, std::string handle, UploadSource& source, std::uint64_t offset,
           const ProgressSink& progress, std::uint64_t end = UINT64_MAX, bool contiguous = false)
        : client_(client), handle_(std::move(handle)), source_(source), progress_(progress),
          buffer_(client.writeChunkBytes(), '\0'), offset_(offset), end_(end), acknowledged_(offset),
          contiguous_(contiguous) {}

    TransferOutcome run() {
        for (;;) {
            if (client_.stopRaised()) {
                return stop();
            }
            if (std::optional<std::string> problem = sendWrites()) {
                return client_.lastError().stopped ? stop() : fail(*problem);
            }
            if (inFlight_.empty()) {
                return {true, {}};
            }
            std::optional<Reply> reply = client_.nextReply();
            if (!reply) {
                return client_.lastError().stopped ? stop() : fail(client_.lastError().text);
            }
            const auto found = inFlight_.find(reply->id);
            if (found == inFlight_.end()) {
                return fail("the server answered a request that was not asked");
            }
            const std::uint32_t length = found->second.length;
            inFlight_.erase(found);
            const auto* s = std::get_if<StatusReply>(&reply->body);
            if (s == nullptr || s->code != status::ok) {
                client_.failWith(*reply);
                return fail(client_.lastError().text);
            }
            acknowledged_ += length;
            if (progress_ &&
                !progress_(contiguous_ ? lowestUnacknowledged() : acknowledged_, source_.size())) {
                return stop();
            }
        }
    }

private:
    std::optional<std::string> sendWrites() {
        while (!sourceDone_ && inFlight_.size() < requestsInFlight) {
            const std::uint64_t room = std::min<std::uint64_t>(buffer_.size(), end_ - offset_);
            if (room == 0) {
                sourceDone_ = true;
                break;
            }
            const std::optional<std::size_t> got =
                source_.read(buffer_.data(), static_cast<std::size_t>(room));
            if (!got) {
                return std::string("the local file could not be read to its end");
            }
            if (*got == 0) {
                sourceDone_ = true;
                break;
            }
            const std::optional<std::uint32_t> id =
                client_.sendWrite(handle_, offset_, std::string_view(buffer_.data(), *got));
            if (!id) {
                return client_.lastError().text;
            }
            inFlight_[*id] = Range{offset_, static_cast<std::uint32_t>(*got)};
            offset_ += *got;
        }
        return std::nullopt;
    }

    [[nodiscard]] std::uint64_t lowestUnacknowledged() const {
        std::uint64_t lowest = offset_;
        for (const auto& [id, range] : inFlight_) {
            lowest = std::min(lowest, range.offset);
        }
        return lowest;
    }

    TransferOutcome fail(std::string text) {
        for (const auto& [id, range] : inFlight_) {
            client_.abandon(id);
        }
        inFlight_.clear();
        return {false, std::move(text)};
    }
    TransferOutcome stop() {
        (void)fail({});
        return stoppedOutcome();
    }

    SftpClient& client_;
    std::string handle_;
    UploadSource& source_;
    const ProgressSink& progress_;
    std::string buffer_;
    std::uint64_t offset_;
    std::uint64_t end_;
    std::uint64_t acknowledged_;
    bool contiguous_;
    bool sourceDone_{false};
    std::unordered_map<std::uint32_t, Range> inFlight_;
};

// Closes a handle on every path; the first failure's text wins. After a stop the replies still on
// their way get a short while to come: when they do not, the close goes out unanswered and
// `answered` turns false.
TransferOutcome closeAfter(SftpClient& client, const std::string& handle, TransferOutcome outcome,
                           bool* answered = nullptr) {
    if (outcome.stopped && !client.settle(settleBudget)) {
        client.closeUnanswered(handle);
        if (answered != nullptr) {
            *answered = false;
        }
        return outcome;
    }
    const bool closed = client.close(handle);
    if (outcome.ok && !closed) {
        return {false, client.lastError().text};
    }
    return outcome;
}

} // namespace

TransferOutcome downloadFile(SftpClient& client, const std::string& remotePath, DownloadSink& sink,
                             std::uint64_t resumeFrom, const std::atomic<bool>* stop,
                             const ProgressSink& progress, std::optional<std::uint64_t> endAt) {
    if (stop != nullptr && stop->load()) {
        return stoppedOutcome();
    }
    const std::optional<std::string> handle = client.open(remotePath, openFlags::read);
    if (!handle) {
        return {false, client.lastError().text};
    }
    BackgroundWriter writer(sink);
    Download download(client, *handle, writer, resumeFrom, progress, endAt);
    TransferOutcome outcome;
    {
        const StopWatch watch(client, stop);
        outcome = download.run();
    }
    if (!writer.finish() && outcome.ok) {
        outcome = {false, "the local file could not be written"};
    }
    if (outcome.ok) {
        // Every byte is in: the close's answer tells nothing more, so no one waits for it (a small
        // file takes one round trip less).
        client.closeUnanswered(*handle);
        return outcome;
    }
    return closeAfter(client, *handle, std::move(outcome));
}

namespace {

bool refusedForPermission(const SftpClient& client) {
    return client.usable() && client.lastError().statusCode == status::permissionDenied;
}

// The upload-only folder's way: straight into the target, which is truncated first. Only when the
// server refused the temporary name or the rename; the log says so.
TransferOutcome uploadDirectly(SftpClient& client, UploadSource& source, const std::string& remotePath,
                               const std::atomic<bool>* stop, const ProgressSink& progress) {
    if (!source.rewind()) {
        return {false, "the local file could not be read again"};
    }
    const std::optional<std::string> handle =
        client.open(remotePath, openFlags::write | openFlags::create | openFlags::truncate);
    if (!handle) {
        return {false, client.lastError().text};
    }
    Upload upload(client, *handle, source, 0, progress);
    TransferOutcome outcome;
    {
        const StopWatch watch(client, stop);
        outcome = upload.run();
    }
    return closeAfter(client, *handle, std::move(outcome));
}

} // namespace

TransferOutcome writeRange(SftpClient& client, const std::string& handle, UploadSource& source,
                           std::uint64_t begin, std::uint64_t end, const std::atomic<bool>* stop,
                           const ProgressSink& reached) {
    if (!source.skipTo(begin)) {
        return {false, "the local file could not be read"};
    }
    Upload upload(client, handle, source, begin, reached, end, true);
    const StopWatch watch(client, stop);
    return upload.run();
}

TransferOutcome uploadFile(SftpClient& client, UploadSource& source, const std::string& remotePath,
                           const UploadStaging& staging, const std::atomic<bool>* stop,
                           const ProgressSink& progress, const UploadWriter& writer) {
    if (stop != nullptr && stop->load()) {
        return stoppedOutcome();
    }
    const bool keep = !staging.partialPath.empty();
    const std::string temporary =
        keep ? staging.partialPath
             : curl::detail::uploadTemporaryPath(remotePath, curl::detail::randomNameSuffix());
    // A kept partial file continues at its size, unless it is larger than the source (then it holds
    // another file's bytes and is emptied).
    std::uint64_t offset = 0;
    if (keep && staging.resume) {
        if (const std::optional<FileAttributes> kept = client.stat(temporary)) {
            if (!isFolder(*kept) && kept->size && *kept->size <= source.size()) {
                offset = *kept->size;
            }
        } else if (!client.usable()) {
            return {false, client.lastError().text};
        }
    }
    const std::uint32_t stagingFlags = keep ? (offset > 0 ? 0U : openFlags::truncate) : openFlags::exclusive;
    // The target's stat and the temporary file's open travel together. An existing target keeps its
    // permissions; a folder is never replaced.
    const std::optional<std::uint32_t> statId = client.sendStat(remotePath);
    const std::optional<std::uint32_t> openId =
        statId ? client.sendOpen(temporary, openFlags::write | openFlags::create | stagingFlags)
               : std::nullopt;
    std::optional<Reply> statReply = openId ? client.replyTo(*statId) : std::nullopt;
    std::optional<Reply> openReply = statReply ? client.replyTo(*openId) : std::nullopt;
    if (!openReply) {
        return {false, client.lastError().text};
    }
    const auto* existing = std::get_if<AttrsReply>(&statReply->body); // null: no target yet
    // Plain values: GCC 12 sees an optional here as possibly uninitialised.
    const bool keepMode = existing != nullptr && existing->attributes.permissions.has_value();
    const std::uint32_t existingMode = keepMode ? existing->attributes.permissions.value_or(0) : 0;
    if (existing != nullptr && isFolder(existing->attributes)) {
        if (const std::optional<std::string> handle = client.handleOf(*openReply)) {
            (void)client.close(*handle);
            (void)client.remove(temporary);
        }
        return {false, "the target is a folder"};
    }
    const std::optional<std::string> handle = client.handleOf(*openReply);
    if (!handle) {
        if (!refusedForPermission(client)) {
            return {false, client.lastError().text};
        }
        logging::Logger::global().warning("sftp upload: the server refused the temporary file " + temporary +
                                          " (" + client.lastError().text + "); writing the target " +
                                          remotePath + " directly");
        return uploadDirectly(client, source, remotePath, stop, progress);
    }
    if (offset > 0 && !source.skipTo(offset)) {
        (void)client.close(*handle);
        return {false, "the local file could not be read"};
    }
    TransferOutcome outcome;
    if (writer) {
        outcome = writer(client, *handle, temporary, offset, stop, progress);
    } else {
        Upload upload(client, *handle, source, offset, progress);
        const StopWatch watch(client, stop);
        outcome = upload.run();
    }
    if (outcome.ok && keepMode) {
        FileAttributes mode;
        mode.permissions = existingMode & 07777;
        (void)client.fsetstat(*handle, mode); // a server that refuses keeps its default mode
    }
    bool answered = true;
    outcome = closeAfter(client, *handle, std::move(outcome), &answered);
    if (outcome.ok) {
        bool renamed = false;
        if (client.offersPosixRename()) {
            renamed = client.posixRename(temporary, remotePath);
        } else {
            // Without an atomic replace the old file goes as late as possible: right before the rename.
            renamed = client.rename(temporary, remotePath) ||
                      (existing != nullptr && client.usable() && client.remove(remotePath) &&
                       client.rename(temporary, remotePath));
        }
        if (!renamed && refusedForPermission(client)) {
            logging::Logger::global().warning("sftp upload: the server refused to rename " + temporary +
                                              " to " + remotePath + "; writing the target " + remotePath +
                                              " directly");
            (void)client.remove(temporary);
            return uploadDirectly(client, source, remotePath, stop, progress);
        }
        if (!renamed) {
            outcome = {false, client.lastError().text};
        }
    }
    if (!outcome.ok && !keep) {
        if (!client.usable()) {
            outcome.leftover = temporary;
        } else if (answered) {
            (void)client.remove(temporary);
        } else {
            client.removeUnanswered(temporary);
        }
    }
    return outcome;
}

} // namespace zorviftp::protocol::ssh::detail
