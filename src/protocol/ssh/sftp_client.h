// An SFTP version 3 client on one SSH channel of our own: request ids, replies awaited within a stall
// limit, and the requests the session needs. Transfers pipeline reads and writes through
// sendRead / sendWrite and nextReply.
#pragma once

#include "protocol/ssh/sftp_packets.h"
#include "protocol/ssh/ssh_handles.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zorviftp::protocol::ssh::detail {

// Why the last request failed. When the channel is lost (closed, stalled or out of step) every
// later request fails too.
struct SftpError {
    std::string text;
    std::uint32_t statusCode{status::failure};
    bool channelLost{false};
    bool stopped{false}; // a watched stop flag was raised while the request waited
};

class SftpClient {
public:
    // Request sizes without limits@openssh.com. Every server takes 32 KiB writes; a server may answer
    // a read with less than asked, so reads ask for more.
    static constexpr std::uint32_t defaultReadBytes = 64 * 1024;
    static constexpr std::uint32_t defaultWriteBytes = 32 * 1024;
    // Upper bound on any request size, whatever a server states.
    static constexpr std::uint32_t maxChunkBytes = 1024 * 1024;

    SftpClient(ssh_session session, SshChannelHandle channel, std::chrono::milliseconds stallLimit);

    // Sends init, reads the version and its extensions, and asks for the server's limits.
    [[nodiscard]] bool start();

    [[nodiscard]] const SftpError& lastError() const { return error_; }
    [[nodiscard]] bool usable() const { return !lost_; }
    // Takes in what the server sent while the client was idle, without waiting: false when the
    // connection has gone meanwhile (a server that dropped an idle session, a server that died).
    [[nodiscard]] bool stillOpen();
    // Packets received so far: an operation that lost the channel before the server answered any of
    // its requests met a connection that had already gone.
    [[nodiscard]] std::uint64_t packetsReceived() const { return packetsReceived_; }
    [[nodiscard]] bool offersPosixRename() const { return posixRename_; }
    [[nodiscard]] std::uint32_t readChunkBytes() const { return readChunk_; }
    [[nodiscard]] std::uint32_t writeChunkBytes() const { return writeChunk_; }
    void setStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
    // Reads of this size whatever the server states (tests make a server answer in short pieces).
    void overrideReadBytes(std::uint32_t bytes) { readChunk_ = bytes; }

    // While a flag is watched, a wait for the server ends within about 100 ms of its raising: the
    // request fails with `stopped` set and the channel stays usable (requests in flight are abandoned
    // by their owner). Null watches nothing.
    void watchStopFlag(const std::atomic<bool>* flag) { stopFlag_ = flag; }
    [[nodiscard]] bool stopRaised() const { return stopFlag_ != nullptr && stopFlag_->load(); }
    // Takes in the replies of abandoned requests for at most `budget`: true once none is outstanding,
    // false when some are still on their way (they are dropped when they come).
    [[nodiscard]] bool settle(std::chrono::milliseconds budget);
    // Sends a request whose reply nobody waits for: a close or remove after a stop on a slow link.
    void closeUnanswered(std::string_view handle);
    void removeUnanswered(std::string_view path);

    [[nodiscard]] std::optional<std::string> realpath(std::string_view path);
    [[nodiscard]] std::optional<FileAttributes> stat(std::string_view path);
    [[nodiscard]] std::optional<FileAttributes> lstat(std::string_view path);
    [[nodiscard]] std::optional<FileAttributes> fstat(std::string_view handle);
    [[nodiscard]] std::optional<std::string> open(std::string_view path, std::uint32_t flags,
                                                  const FileAttributes& attributes = {});
    [[nodiscard]] bool close(std::string_view handle);
    // Every entry of a folder, "." and ".." included, in the server's order.
    // Every entry of a folder. A listing past `maxEntries` entries or `maxBytes` bytes of names stops
    // with an error: no real folder is that large, and memory is not given to a server without end.
    [[nodiscard]] std::optional<std::vector<NameEntry>>
    readFolder(std::string_view path, std::size_t maxEntries, std::size_t maxBytes);
    [[nodiscard]] bool setstat(std::string_view path, const FileAttributes& attributes);
    [[nodiscard]] bool fsetstat(std::string_view handle, const FileAttributes& attributes);
    [[nodiscard]] bool mkdir(std::string_view path);
    [[nodiscard]] bool rmdir(std::string_view path);
    [[nodiscard]] bool remove(std::string_view path);
    // Fails when the target exists (version 3 semantics).
    [[nodiscard]] bool rename(std::string_view from, std::string_view to);
    // Replaces an existing target in one step; only when offersPosixRename().
    [[nodiscard]] bool posixRename(std::string_view from, std::string_view to);

    // Pipelining: the id of the request sent, or nullopt when it could not be sent.
    [[nodiscard]] std::optional<std::uint32_t> sendRead(std::string_view handle, std::uint64_t offset,
                                                        std::uint32_t length);
    [[nodiscard]] std::optional<std::uint32_t> sendWrite(std::string_view handle, std::uint64_t offset,
                                                         std::string_view data);
    [[nodiscard]] std::optional<std::uint32_t> sendFstat(std::string_view handle);
    [[nodiscard]] std::optional<std::uint32_t> sendStat(std::string_view path);
    [[nodiscard]] std::optional<std::uint32_t> sendOpen(std::string_view path, std::uint32_t flags);
    // What a reply to one of those carries; nullopt with the error set when it carries a failure.
    [[nodiscard]] std::optional<FileAttributes> attributesOf(const Reply& reply);
    [[nodiscard]] std::optional<std::string> handleOf(Reply& reply);
    // The reply to a request sent with one of the send calls, the replies of earlier ones dropped.
    [[nodiscard]] std::optional<Reply> replyTo(std::uint32_t id);
    // The next reply of any request. A DataReply's bytes stay valid until the next call.
    [[nodiscard]] std::optional<Reply> nextReply();
    // The reply of a request sent earlier is of no interest any more: it is dropped when it arrives.
    void abandon(std::uint32_t id) { abandoned_.insert(id); }

    // Sets the error of a failed status reply (or of an unexpected reply).
    void failWith(const Reply& reply);

private:
    [[nodiscard]] std::uint32_t takeId() { return nextId_++; }
    [[nodiscard]] bool sendPacket(const std::string& packet);
    [[nodiscard]] std::optional<std::string_view> receivePacket();
    [[nodiscard]] bool readMore();
    enum class Arrival { Data, TimedOut, Stopped, Lost };
    // Waits until bytes arrive or the deadline passes, in slices of at most 100 ms, watching the stop
    // flag when `watchStop`. A lost channel has its error set; a time-out does not lose it here.
    [[nodiscard]] Arrival awaitBytes(std::chrono::steady_clock::time_point deadline, bool watchStop);
    void sendUnanswered(const std::string& packet, std::uint32_t id);
    [[nodiscard]] std::optional<Reply> request(const std::string& packet, std::uint32_t id);
    [[nodiscard]] bool statusRequest(const std::string& packet, std::uint32_t id);
    [[nodiscard]] std::optional<FileAttributes> attributesRequest(const std::string& packet,
                                                                  std::uint32_t id);
    [[nodiscard]] std::optional<std::string> handleRequest(const std::string& packet, std::uint32_t id);
    void loseChannel(const std::string& text);
    void queryLimits();

    ssh_session session_;
    SshChannelHandle channel_;
    std::chrono::milliseconds stallLimit_;
    std::uint32_t nextId_{1};
    std::vector<char> inbox_; // received bytes: [inboxStart_, inboxEnd_) not yet taken
    std::size_t inboxStart_{0};
    std::size_t inboxEnd_{0};
    std::unordered_set<std::uint32_t> abandoned_;
    VersionReply version_;
    bool posixRename_{false};
    std::uint32_t readChunk_{defaultReadBytes};
    std::uint32_t writeChunk_{defaultWriteBytes};
    bool lost_{false};
    const std::atomic<bool>* stopFlag_{nullptr};
    std::uint64_t packetsReceived_{0};
    SftpError error_;
};

} // namespace zorviftp::protocol::ssh::detail
