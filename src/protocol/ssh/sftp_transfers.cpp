// Pipelined SFTP downloads and uploads.
#include "protocol/ssh/sftp_transfers.h"

#include <map>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

namespace zorviftp::protocol::ssh::detail {
namespace {

using curl::detail::DownloadTarget;
using curl::detail::UploadSource;

struct Range {
    std::uint64_t offset{0};
    std::uint32_t length{0};
};

std::string randomToken() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string token;
    for (int i = 0; i < 12; ++i) {
        token += "0123456789abcdef"[digit(device)];
    }
    return token;
}

class Download {
public:
    Download(SftpClient& client, std::string handle, std::optional<std::uint64_t> size,
             DownloadTarget& target, const ProgressSink& progress)
        : client_(client), handle_(std::move(handle)), size_(size), target_(target), progress_(progress),
          chunk_(client.readChunkBytes()) {}

    TransferOutcome run() {
        for (;;) {
            if (!sendReads()) {
                return fail(client_.lastError().text);
            }
            if (inFlight_.empty()) {
                break;
            }
            std::optional<Reply> reply = client_.nextReply();
            if (!reply) {
                return fail(client_.lastError().text);
            }
            const auto found = inFlight_.find(reply->id);
            if (found == inFlight_.end()) {
                return fail("the server answered a request that was not asked");
            }
            const Range range = found->second;
            inFlight_.erase(found);
            if (std::optional<std::string> problem = take(*reply, range)) {
                return fail(*problem);
            }
            if (progress_ && !progress_(written_, size_.value_or(0))) {
                return fail("the transfer was stopped");
            }
        }
        if (!early_.empty() || (endOfFile_ && written_ != endAt_)) {
            return fail("the file changed on the server during the download");
        }
        return {true, {}};
    }

private:
    // Fills the pipeline: gaps left by short replies first, then new ranges. Past the known size
    // only one request at a time goes out, to meet the end of the file.
    bool sendReads() {
        while (inFlight_.size() < requestsInFlight) {
            Range range;
            if (!gaps_.empty()) {
                range = gaps_.back();
                gaps_.pop_back();
                if (endOfFile_ && range.offset >= endAt_) {
                    continue;
                }
            } else if (endOfFile_ || (size_ && next_ >= *size_ && !inFlight_.empty())) {
                return true;
            } else {
                range = {next_, chunk_};
                next_ += chunk_;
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
    std::optional<std::string> take(Reply& reply, const Range& range) {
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
            return "the server sent a reply that does not fit the request";
        }
        const auto got = static_cast<std::uint32_t>(d->data.size());
        if (got < range.length) {
            gaps_.push_back({range.offset + got, range.length - got});
        }
        if (range.offset != written_) {
            early_.emplace(range.offset, std::string(d->data));
            return std::nullopt;
        }
        if (!target_.write(d->data.data(), d->data.size())) {
            return localWriteFailure;
        }
        written_ += got;
        // Pieces that arrived ahead of their turn follow as soon as they connect.
        for (auto next = early_.begin(); next != early_.end() && next->first == written_;
             next = early_.begin()) {
            if (!target_.write(next->second.data(), next->second.size())) {
                return localWriteFailure;
            }
            written_ += next->second.size();
            early_.erase(next);
        }
        return std::nullopt;
    }

    TransferOutcome fail(std::string text) {
        for (const auto& [id, range] : inFlight_) {
            client_.abandon(id);
        }
        inFlight_.clear();
        return {false, std::move(text)};
    }

    static constexpr const char* localWriteFailure = "the local file could not be written";

    SftpClient& client_;
    std::string handle_;
    std::optional<std::uint64_t> size_;
    DownloadTarget& target_;
    const ProgressSink& progress_;
    std::uint32_t chunk_;
    std::uint64_t next_{0};
    std::uint64_t written_{0};
    bool endOfFile_{false};
    std::uint64_t endAt_{UINT64_MAX};
    std::unordered_map<std::uint32_t, Range> inFlight_;
    std::vector<Range> gaps_;
    std::map<std::uint64_t, std::string> early_;
};

class Upload {
public:
    Upload(SftpClient& client, std::string handle, UploadSource& source, const ProgressSink& progress)
        : client_(client), handle_(std::move(handle)), source_(source), progress_(progress),
          buffer_(client.writeChunkBytes(), '\0') {}

    TransferOutcome run() {
        for (;;) {
            if (std::optional<std::string> problem = sendWrites()) {
                return fail(*problem);
            }
            if (inFlight_.empty()) {
                return {true, {}};
            }
            std::optional<Reply> reply = client_.nextReply();
            if (!reply) {
                return fail(client_.lastError().text);
            }
            const auto found = inFlight_.find(reply->id);
            if (found == inFlight_.end()) {
                return fail("the server answered a request that was not asked");
            }
            const std::uint32_t length = found->second;
            inFlight_.erase(found);
            const auto* s = std::get_if<StatusReply>(&reply->body);
            if (s == nullptr || s->code != status::ok) {
                client_.failWith(*reply);
                return fail(client_.lastError().text);
            }
            acknowledged_ += length;
            if (progress_ && !progress_(acknowledged_, source_.size())) {
                return fail("the transfer was stopped");
            }
        }
    }

private:
    std::optional<std::string> sendWrites() {
        while (!sourceDone_ && inFlight_.size() < requestsInFlight) {
            const std::optional<std::size_t> got = source_.read(buffer_.data(), buffer_.size());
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
            inFlight_[*id] = static_cast<std::uint32_t>(*got);
            offset_ += *got;
        }
        return std::nullopt;
    }

    TransferOutcome fail(std::string text) {
        for (const auto& [id, length] : inFlight_) {
            client_.abandon(id);
        }
        inFlight_.clear();
        return {false, std::move(text)};
    }

    SftpClient& client_;
    std::string handle_;
    UploadSource& source_;
    const ProgressSink& progress_;
    std::string buffer_;
    std::uint64_t offset_{0};
    std::uint64_t acknowledged_{0};
    bool sourceDone_{false};
    std::unordered_map<std::uint32_t, std::uint32_t> inFlight_;
};

// Closes a handle on every path; the first failure's text wins.
TransferOutcome closeAfter(SftpClient& client, const std::string& handle, TransferOutcome outcome) {
    const bool closed = client.close(handle);
    if (outcome.ok && !closed) {
        return {false, client.lastError().text};
    }
    return outcome;
}

} // namespace

std::string temporaryUploadPath(const std::string& remotePath, const std::string& token) {
    const std::size_t slash = remotePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : remotePath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? remotePath : remotePath.substr(slash + 1);
    // File names end at 255 bytes on most servers: a long name is shortened (at a UTF-8 boundary).
    constexpr std::size_t keptNameBytes = 160;
    if (name.size() > keptNameBytes) {
        std::size_t cut = keptNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return folder + "." + name + "." + token + ".zorviftp-part";
}

TransferOutcome downloadFile(SftpClient& client, const std::string& remotePath, DownloadTarget& target,
                             const ProgressSink& progress) {
    const std::optional<std::string> handle = client.open(remotePath, openFlags::read);
    if (!handle) {
        return {false, client.lastError().text};
    }
    const std::optional<FileAttributes> attributes = client.fstat(*handle);
    if (!attributes) {
        return closeAfter(client, *handle, {false, client.lastError().text});
    }
    constexpr std::uint32_t typeMask = 0170000;
    if (attributes->permissions && (*attributes->permissions & typeMask) == 0040000) {
        return closeAfter(client, *handle, {false, "it is a folder"});
    }
    Download download(client, *handle, attributes->size, target, progress);
    return closeAfter(client, *handle, download.run());
}

TransferOutcome uploadFile(SftpClient& client, UploadSource& source, const std::string& remotePath,
                           const ProgressSink& progress) {
    // An existing target keeps its permissions; a folder is never replaced.
    const std::optional<FileAttributes> existing = client.stat(remotePath);
    if (!client.usable()) {
        return {false, client.lastError().text};
    }
    constexpr std::uint32_t typeMask = 0170000;
    if (existing && existing->permissions && (*existing->permissions & typeMask) == 0040000) {
        return {false, "the target is a folder"};
    }
    const std::string temporary = temporaryUploadPath(remotePath, randomToken());
    const std::optional<std::string> handle =
        client.open(temporary, openFlags::write | openFlags::create | openFlags::exclusive);
    if (!handle) {
        return {false, client.lastError().text};
    }
    Upload upload(client, *handle, source, progress);
    TransferOutcome outcome = upload.run();
    if (outcome.ok && existing && existing->permissions) {
        FileAttributes mode;
        mode.permissions = *existing->permissions & 07777;
        (void)client.fsetstat(*handle, mode); // a server that refuses keeps its default mode
    }
    outcome = closeAfter(client, *handle, std::move(outcome));
    if (outcome.ok) {
        bool renamed = false;
        if (client.offersPosixRename()) {
            renamed = client.posixRename(temporary, remotePath);
        } else {
            // Without an atomic replace the old file goes as late as possible: right before the rename.
            renamed = client.rename(temporary, remotePath) ||
                      (existing && client.usable() && client.remove(remotePath) &&
                       client.rename(temporary, remotePath));
        }
        if (!renamed) {
            outcome = {false, client.lastError().text};
        }
    }
    if (!outcome.ok && client.usable()) {
        (void)client.remove(temporary);
    }
    return outcome;
}

} // namespace zorviftp::protocol::ssh::detail
