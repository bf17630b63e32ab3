// The SFTP client: packets out through ssh_channel_write, replies in through bounded
// ssh_channel_read_timeout waits, so that a server that stops answering fails the request after the
// stall limit instead of holding the caller (or a processor) forever.
#include "protocol/ssh/sftp_client.h"

#include "protocol/ssh/sftp_status.h"

#include <algorithm>
#include <utility>

namespace zorviftp::protocol::ssh::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Room offered to the library per read: several large replies are taken in at once.
constexpr std::size_t receiveChunkBytes = 1024 * 1024;
// How long a packet that had begun may take to go out after a stop.
constexpr std::chrono::milliseconds stopGrace{250};

// Words for the stall limit in error texts: 1000 gives "1 second", 30000 gives "30 seconds", and
// 1500, which is not a whole number of seconds, gives "1500 ms".
std::string seconds(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0) {
        return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    }
    return std::to_string(ms) + " ms";
}

} // namespace

// Takes over the channel but only borrows the session, which must stay valid as long as the client
// is used. start() comes before any other request. Calls such as stat() send one packet and demand
// that the next reply be theirs; sendRead() and its kind return an id at once, to be matched
// against nextReply(). Both ways share the inbox, the set of abandoned ids and error_.
SftpClient::SftpClient(ssh_session session, SshChannelHandle channel, std::chrono::milliseconds stallLimit)
    : session_(session), channel_(std::move(channel)), stallLimit_(stallLimit) {}

// The first reason is kept, because later failures are usually just its consequences. A repeated
// call only marks error_ again, which another error may have replaced since. Nothing in the
// client's methods here clears lost_, so a lost client stays lost.
void SftpClient::loseChannel(const std::string& text) {
    if (!lost_) {
        lost_ = true;
        error_ = SftpError{text, status::connectionLost, true};
    } else {
        error_.channelLost = true;
    }
}

// For a reply that arrived but is not the one wanted. The channel remains in step, so channelLost
// stays false and further requests may follow.
void SftpClient::failWith(const Reply& reply) {
    if (const auto* s = std::get_if<StatusReply>(&reply.body)) {
        error_ = SftpError{statusText(s->code, s->message), s->code, false};
        return;
    }
    error_ = SftpError{"the server sent an unexpected reply", status::badMessage, false};
}

bool SftpClient::stillOpen() {
    if (lost_) {
        return false;
    }
    // A zero time-out makes this a look without waiting; both 0 and a count of waiting bytes mean
    // that the channel is open.
    const int rc = ssh_channel_poll_timeout(channel_.get(), 0, 0);
    if (rc == SSH_ERROR || rc == SSH_EOF || ssh_is_connected(session_) == 0) {
        loseChannel("the server closed the connection");
        return false;
    }
    return true;
}

// Either the packet goes out whole or the call says why not. A stop before the first byte leaves
// the channel usable; any failure after part of the packet has gone loses it, since the server
// would read the next packet as the missing rest. Replies are read during the wait because a
// server may stop taking data until its own output is read, and then both sides would wait for
// each other.
bool SftpClient::sendPacket(const std::string& packet) {
    if (lost_) {
        return false;
    }
    // A packet that has not started may still be held back for a stop; one that has started goes
    // whole, or the channel would be out of step.
    if (stopRaised()) {
        error_ = SftpError{"the transfer was stopped", status::failure, false, true};
        return false;
    }
    std::size_t sent = 0;
    // The limit is on silence, not on the whole packet: each accepted part moves the deadline on,
    // so a slow but steady connection can take longer in total.
    auto deadline = Clock::now() + stallLimit_;
    std::optional<Clock::time_point> stopHeard;
    while (sent < packet.size()) {
        if (stopRaised()) {
            if (sent == 0) {
                error_ = SftpError{"the transfer was stopped", status::failure, false, true};
                return false;
            }
            // Half a packet cannot be taken back: a server that does not take the rest soon loses
            // the connection, which a new one replaces.
            stopHeard = stopHeard.value_or(Clock::now());
            // value_or keeps the moment the stop was first seen, so the 250 ms run once and do not
            // begin again on each pass.
            if (Clock::now() - *stopHeard > stopGrace) {
                loseChannel("the server stopped taking data");
                // Set after loseChannel(), which may build a new error: the caller then sees a
                // stop and a lost channel together.
                error_.stopped = true;
                return false;
            }
        }
        // Waits at most the session's time-out (a slice of 100 ms) while the server's window is full
        // and returns what went so far.
        const int rc = ssh_channel_write(channel_.get(), packet.data() + sent,
                                         static_cast<std::uint32_t>(packet.size() - sent));
        if (rc == SSH_ERROR) {
            loseChannel(std::string("the connection was lost: ") + ssh_get_error(session_));
            return false;
        }
        if (rc > 0) {
            sent += static_cast<std::size_t>(rc);
            deadline = Clock::now() + stallLimit_;
            continue;
        }
        // A result of 0 can mean a full window or a closed channel, and only the second ends the
        // send at once.
        if (ssh_channel_is_open(channel_.get()) == 0 || ssh_channel_is_eof(channel_.get()) != 0 ||
            ssh_is_connected(session_) == 0) {
            loseChannel("the server closed the connection");
            return false;
        }
        if (Clock::now() >= deadline) {
            loseChannel("transfer stalled: no data moved for " + seconds(stallLimit_));
            return false;
        }
        // Replies that came meanwhile go to the inbox, and the wait takes in the window's growth.
        const auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(100));
        // A time-out here just leads to the next write attempt. The stop is not watched inside the
        // wait, because this loop gives a started packet its grace period.
        if (awaitBytes(slice, false) == Arrival::Lost) {
            return false;
        }
    }
    return true;
}

// Waits for some bytes, not for a whole packet; callers check the frame again afterwards. It may
// move or reallocate the inbox, so a view from receivePacket() must not be used after it. TimedOut
// leaves error_ alone, since callers judge silence differently.
SftpClient::Arrival SftpClient::awaitBytes(Clock::time_point deadline, bool watchStop) {
    // Unread bytes move to the front; the buffer grows only when a packet is bigger than its room, so
    // that a read costs no clearing of memory.
    if (inboxStart_ > 0) {
        // With a start of 300 and an end of 1000, the 700 unread bytes move to the front and the
        // end becomes 700. A forward copy is right for this overlap because the target lies before
        // the source.
        std::copy(inbox_.begin() + static_cast<std::ptrdiff_t>(inboxStart_),
                  inbox_.begin() + static_cast<std::ptrdiff_t>(inboxEnd_), inbox_.begin());
        inboxEnd_ -= inboxStart_;
        inboxStart_ = 0;
    }
    if (inbox_.size() - inboxEnd_ < receiveChunkBytes) {
        inbox_.resize(inboxEnd_ + receiveChunkBytes);
    }
    for (;;) {
        if (watchStop && stopRaised()) {
            error_ = SftpError{"the transfer was stopped", status::failure, false, true};
            return Arrival::Stopped;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Short waits let a stop be noticed: 250 ms left gives a wait of 100, 40 gives 40. A
        // deadline already passed still gets one read of 1 ms, so bytes that are waiting are not
        // missed.
        const int waitMs = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 100));
        const int rc =
            ssh_channel_read_timeout(channel_.get(), inbox_.data() + inboxEnd_,
                                     static_cast<std::uint32_t>(inbox_.size() - inboxEnd_), 0, waitMs);
        if (rc > 0) {
            inboxEnd_ += static_cast<std::size_t>(rc);
            return Arrival::Data;
        }
        if (rc == SSH_ERROR) {
            loseChannel(std::string("the connection was lost: ") + ssh_get_error(session_));
            return Arrival::Lost;
        }
        // Checked only after a read that brought nothing, so data that came before the close is
        // delivered first.
        if (ssh_channel_is_eof(channel_.get()) != 0 || ssh_channel_is_open(channel_.get()) == 0) {
            loseChannel("the server closed the connection");
            return Arrival::Lost;
        }
        if (Clock::now() >= deadline) {
            return Arrival::TimedOut;
        }
    }
}

// Each call starts a fresh stall limit, so a long reply may take longer as long as bytes keep
// coming. Silence for the whole limit costs the channel; for a stop or a loss, awaitBytes() has
// already set the error.
bool SftpClient::readMore() {
    switch (awaitBytes(Clock::now() + stallLimit_, true)) {
    case Arrival::Data:
        return true;
    case Arrival::TimedOut:
        loseChannel("transfer stalled: no data moved for " + seconds(stallLimit_));
        return false;
    case Arrival::Stopped:
    case Arrival::Lost:
        break;
    }
    return false;
}

// Takes in the late answers to abandoned requests, so that the channel can serve new ones. The
// budget covers all of them together. When it runs out the result is false but the channel is not
// marked lost, and with nothing abandoned the result is true at once.
bool SftpClient::settle(std::chrono::milliseconds budget) {
    const auto deadline = Clock::now() + budget;
    while (!lost_ && !abandoned_.empty()) {
        // Made anew on each pass, because awaitBytes() may have moved the bytes it points to.
        const std::string_view received(inbox_.data() + inboxStart_, inboxEnd_ - inboxStart_);
        std::size_t packetBytes = 0;
        switch (frameState(received, packetBytes)) {
        case FrameState::Complete: {
            inboxStart_ += packetBytes;
            ++packetsReceived_;
            const std::optional<Reply> reply = decodeReply(received.substr(4, packetBytes - 4));
            // Only abandoned requests may be open while settling, so any other id means that
            // requests and replies no longer match. The loop then ends through lost_.
            if (!reply || abandoned_.erase(reply->id) == 0) {
                loseChannel("the server answered a request that was not asked");
            }
            break;
        }
        case FrameState::Invalid:
            loseChannel("the server sent a garbled packet");
            break;
        case FrameState::Incomplete:
            if (awaitBytes(deadline, false) != Arrival::Data) {
                return false;
            }
            break;
        }
    }
    return !lost_;
}

// Sends a request whose reply nobody will wait for. Its id goes among the abandoned ones, and
// nextReply() or settle() drops the answer when it comes.
void SftpClient::sendUnanswered(const std::string& packet, std::uint32_t id) {
    if (lost_) {
        return;
    }
    // A server that takes nothing more would hold the send for the whole stall limit: the connection
    // goes instead, and a new one serves the next request.
    if (ssh_channel_window_size(channel_.get()) < packet.size()) {
        loseChannel("the server stopped taking data");
        return;
    }
    // Put back only after a successful send, so that tidying up does not hide why the transfer
    // ended. A failed send keeps its own error, because the connection is then gone.
    const SftpError before = error_;
    // Tidying up often follows a stop whose flag is still raised, and sendPacket() would refuse
    // the packet. The flag is watched again afterwards, whatever the outcome.
    const std::atomic<bool>* watched = std::exchange(stopFlag_, nullptr);
    if (sendPacket(packet)) {
        abandon(id);
        error_ = before;
    }
    stopFlag_ = watched;
}

void SftpClient::closeUnanswered(std::string_view handle) {
    const std::uint32_t id = takeId();
    sendUnanswered(encodeHandleRequest(PacketType::Close, id, handle), id);
}

void SftpClient::removeUnanswered(std::string_view path) {
    const std::uint32_t id = takeId();
    sendUnanswered(encodePathRequest(PacketType::Remove, id, path), id);
}

// The result points into the inbox and lasts only until more bytes are awaited, which sending can
// also do. Decode it before the next exchange.
std::optional<std::string_view> SftpClient::receivePacket() {
    for (;;) {
        if (lost_) {
            return std::nullopt;
        }
        const std::string_view received(inbox_.data() + inboxStart_, inboxEnd_ - inboxStart_);
        std::size_t packetBytes = 0;
        switch (frameState(received, packetBytes)) {
        case FrameState::Complete:
            inboxStart_ += packetBytes;
            ++packetsReceived_;
            // The first four bytes hold the length: a packet with a length field of 9 takes 13
            // bytes in the inbox, and the 9 after the prefix are returned.
            return received.substr(4, packetBytes - 4);
        case FrameState::Invalid:
            loseChannel("the server sent a garbled packet");
            return std::nullopt;
        case FrameState::Incomplete:
            if (!readMore()) {
                return std::nullopt;
            }
            break;
        }
    }
}

std::optional<Reply> SftpClient::nextReply() {
    for (;;) {
        const std::optional<std::string_view> packet = receivePacket();
        if (!packet) {
            return std::nullopt;
        }
        std::optional<Reply> reply = decodeReply(*packet);
        if (!reply) {
            loseChannel("the server sent a garbled reply");
            return std::nullopt;
        }
        // erase() tests and forgets the id in one step, so one abandoned request swallows exactly
        // one reply.
        if (abandoned_.erase(reply->id) != 0) {
            continue;
        }
        return reply;
    }
}

// Use it only when no other reply is due, apart from those to abandoned requests: replyTo() treats
// a reply to an earlier sendRead() as a broken channel.
std::optional<Reply> SftpClient::request(const std::string& packet, std::uint32_t id) {
    if (!sendPacket(packet)) {
        return std::nullopt;
    }
    return replyTo(id);
}

// Agrees on the version before anything else is sent. The version packet carries no request id, so
// it is read with receivePacket() and not through nextReply(). An older server is turned away,
// while one that states a higher version is accepted.
bool SftpClient::start() {
    if (!sendPacket(encodeInit(protocolVersion))) {
        return false;
    }
    const std::optional<std::string_view> packet = receivePacket();
    if (!packet) {
        return false;
    }
    const std::optional<VersionReply> version = decodeVersion(*packet);
    if (!version) {
        loseChannel("the server did not start SFTP");
        return false;
    }
    if (version->version < protocolVersion) {
        loseChannel("the server speaks SFTP version " + std::to_string(version->version) + " only");
        return false;
    }
    version_ = *version;
    posixRename_ = version_.offers("posix-rename@openssh.com", "1");
    if (version_.offers("limits@openssh.com")) {
        queryLimits();
    }
    // queryLimits() reports nothing, yet it may have lost the connection, so the state is asked
    // for once more.
    return usable();
}

// An optional refinement: a refusal or an undecodable answer leaves the chunk sizes as they were
// and does not make start() fail by itself.
void SftpClient::queryLimits() {
    const std::uint32_t id = takeId();
    const std::optional<Reply> reply = request(encodeExtended(id, "limits@openssh.com", {}), id);
    if (!reply || reply->type != PacketType::ExtendedReply) {
        return; // the defaults stay
    }
    const std::optional<ServerLimits> limits = decodeLimits(std::get<ExtendedReplyBody>(reply->body).payload);
    if (!limits) {
        return;
    }
    // A stated 0 means no limit, so the client's own maximum is used. The result never falls below
    // 1024 bytes: a stated 500 becomes 1024, even if the packet room is smaller.
    const auto clamp = [](std::uint64_t stated, std::uint64_t packetRoom) {
        std::uint64_t bytes = stated == 0 ? maxChunkBytes : stated;
        if (packetRoom != 0) {
            bytes = std::min(bytes, packetRoom);
        }
        return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(bytes, 1024, maxChunkBytes));
    };
    // Room for the fields around the data, with a handle of up to 256 bytes.
    const std::uint64_t overhead = writeRequestOverhead(256);
    // The comparison keeps the unsigned subtraction from wrapping round when the server states 0
    // or a very small packet. The resulting 0 tells clamp to ignore the packet size.
    const std::uint64_t packetRoom =
        limits->maxPacketLength > overhead ? limits->maxPacketLength - overhead : 0;
    readChunk_ = clamp(limits->maxReadLength, packetRoom);
    writeChunk_ = clamp(limits->maxWriteLength, packetRoom);
}

// Only a status of ok counts as success; a reply of another kind fails like a refusal. On false,
// error_ tells the reason.
bool SftpClient::statusRequest(const std::string& packet, std::uint32_t id) {
    const std::optional<Reply> reply = request(packet, id);
    if (!reply) {
        return false;
    }
    const auto* s = std::get_if<StatusReply>(&reply->body);
    if (s != nullptr && s->code == status::ok) {
        return true;
    }
    failWith(*reply);
    return false;
}

std::optional<FileAttributes> SftpClient::attributesOf(const Reply& reply) {
    if (const auto* a = std::get_if<AttrsReply>(&reply.body)) {
        return a->attributes;
    }
    failWith(reply);
    return std::nullopt;
}

// Moves the handle out of the reply, so the reply must not be read for it again.
std::optional<std::string> SftpClient::handleOf(Reply& reply) {
    if (auto* h = std::get_if<HandleReply>(&reply.body)) {
        return std::move(h->handle);
    }
    failWith(reply);
    return std::nullopt;
}

std::optional<FileAttributes> SftpClient::attributesRequest(const std::string& packet, std::uint32_t id) {
    const std::optional<Reply> reply = request(packet, id);
    return reply ? attributesOf(*reply) : std::nullopt;
}

std::optional<std::string> SftpClient::handleRequest(const std::string& packet, std::uint32_t id) {
    std::optional<Reply> reply = request(packet, id);
    return reply ? handleOf(*reply) : std::nullopt;
}

std::optional<Reply> SftpClient::replyTo(std::uint32_t id) {
    std::optional<Reply> reply = nextReply();
    // Single requests are answered one at a time, so a foreign id shows that the two sides are out
    // of step and later replies could be taken for the wrong request.
    if (reply && reply->id != id) {
        loseChannel("the server answered a request that was not asked");
        return std::nullopt;
    }
    return reply;
}

std::optional<std::string> SftpClient::realpath(std::string_view path) {
    const std::uint32_t id = takeId();
    std::optional<Reply> reply = request(encodePathRequest(PacketType::Realpath, id, path), id);
    if (!reply) {
        return std::nullopt;
    }
    // A name reply without entries gives no path and is treated as an unexpected reply.
    if (auto* names = std::get_if<NameReply>(&reply->body); names != nullptr && !names->entries.empty()) {
        return std::move(names->entries.front().filename);
    }
    failWith(*reply);
    return std::nullopt;
}

std::optional<FileAttributes> SftpClient::stat(std::string_view path) {
    const std::uint32_t id = takeId();
    return attributesRequest(encodePathRequest(PacketType::Stat, id, path), id);
}

std::optional<FileAttributes> SftpClient::lstat(std::string_view path) {
    const std::uint32_t id = takeId();
    return attributesRequest(encodePathRequest(PacketType::Lstat, id, path), id);
}

std::optional<FileAttributes> SftpClient::fstat(std::string_view handle) {
    const std::uint32_t id = takeId();
    return attributesRequest(encodeHandleRequest(PacketType::Fstat, id, handle), id);
}

std::optional<std::string> SftpClient::open(std::string_view path, std::uint32_t flags,
                                            const FileAttributes& attributes) {
    const std::uint32_t id = takeId();
    return handleRequest(encodeOpen(id, path, flags, attributes), id);
}

bool SftpClient::close(std::string_view handle) {
    const std::uint32_t id = takeId();
    return statusRequest(encodeHandleRequest(PacketType::Close, id, handle), id);
}

// Opens the folder, asks for batches of names until the server reports the end, and closes the
// handle. The result is the whole listing or nothing; entries are passed on as the server sent
// them, without filtering or sorting.
std::optional<std::vector<NameEntry>> SftpClient::readFolder(std::string_view path, std::size_t maxEntries,
                                                             std::size_t maxBytes) {
    std::optional<std::string> handle;
    {
        const std::uint32_t id = takeId();
        handle = handleRequest(encodePathRequest(PacketType::Opendir, id, path), id);
    }
    if (!handle) {
        return std::nullopt;
    }
    std::vector<NameEntry> entries;
    std::size_t bytes = 0;
    for (;;) {
        const std::uint32_t id = takeId();
        std::optional<Reply> reply = request(encodeHandleRequest(PacketType::Readdir, id, *handle), id);
        if (!reply) {
            return std::nullopt;
        }
        if (auto* names = std::get_if<NameReply>(&reply->body)) {
            for (NameEntry& name : names->entries) {
                bytes += name.filename.size() + name.longname.size();
                entries.push_back(std::move(name));
            }
            // Checked after each batch, so memory can go past the limits by one reply. With a
            // limit of 1000, exactly 1000 entries pass and 1001 fail. The byte count covers the
            // two name texts, not the attributes.
            if (entries.size() > maxEntries || bytes > maxBytes) {
                (void)close(*handle);
                // Written after the close, which may set an error of its own. Whole MiB are shown:
                // 67108864 bytes read as "64 MiB".
                error_ = SftpError{"the listing is too large (over " +
                                       (entries.size() > maxEntries
                                            ? std::to_string(maxEntries) + " entries)"
                                            : std::to_string(maxBytes / (1024 * 1024)) + " MiB)"),
                                   status::failure, false};
                return std::nullopt;
            }
            continue;
        }
        const auto* s = std::get_if<StatusReply>(&reply->body);
        // The end of a listing arrives as an eof status, the one status here that is not a
        // failure.
        if (s != nullptr && s->code == status::eof) {
            break;
        }
        failWith(*reply);
        // Closing is a request too and may replace error_, so the reason for the failed read is
        // set aside and put back.
        const SftpError failure = error_;
        (void)close(*handle);
        error_ = failure;
        return std::nullopt;
    }
    // A handle that cannot be closed fails the call, even though all entries have been read.
    if (!close(*handle)) {
        return std::nullopt;
    }
    return entries;
}

bool SftpClient::setstat(std::string_view path, const FileAttributes& attributes) {
    const std::uint32_t id = takeId();
    return statusRequest(encodeSetstat(id, path, attributes), id);
}

bool SftpClient::fsetstat(std::string_view handle, const FileAttributes& attributes) {
    const std::uint32_t id = takeId();
    return statusRequest(encodeFsetstat(id, handle, attributes), id);
}

bool SftpClient::mkdir(std::string_view path) {
    const std::uint32_t id = takeId();
    return statusRequest(encodeMkdir(id, path, {}), id);
}

bool SftpClient::rmdir(std::string_view path) {
    const std::uint32_t id = takeId();
    return statusRequest(encodePathRequest(PacketType::Rmdir, id, path), id);
}

bool SftpClient::remove(std::string_view path) {
    const std::uint32_t id = takeId();
    return statusRequest(encodePathRequest(PacketType::Remove, id, path), id);
}

// The plain SFTP rename, which servers commonly refuse when the new name already exists;
// posixRename() is the replacing form.
bool SftpClient::rename(std::string_view from, std::string_view to) {
    const std::uint32_t id = takeId();
    return statusRequest(encodeRename(id, from, to), id);
}

// Does not check whether the server offers the extension; start() notes that in posixRename_, and
// a server without it answers with a failure status.
bool SftpClient::posixRename(std::string_view from, std::string_view to) {
    const std::uint32_t id = takeId();
    return statusRequest(encodeExtended(id, "posix-rename@openssh.com", {from, to}), id);
}

// Returns once the packet is sent, so several reads can be under way and the round trips overlap.
// Replies may come in another order than the requests, so the caller has to keep each id with its
// offset. Without a value nothing needs to be awaited.
std::optional<std::uint32_t> SftpClient::sendRead(std::string_view handle, std::uint64_t offset,
                                                  std::uint32_t length) {
    const std::uint32_t id = takeId();
    if (!sendPacket(encodeRead(id, handle, offset, length))) {
        return std::nullopt;
    }
    return id;
}

std::optional<std::uint32_t> SftpClient::sendFstat(std::string_view handle) {
    const std::uint32_t id = takeId();
    // The id is returned only for a packet that went out whole; attributesOf() reads the matching
    // reply.
    return sendPacket(encodeHandleRequest(PacketType::Fstat, id, handle)) ? std::optional(id) : std::nullopt;
}

std::optional<std::uint32_t> SftpClient::sendStat(std::string_view path) {
    const std::uint32_t id = takeId();
    return sendPacket(encodePathRequest(PacketType::Stat, id, path)) ? std::optional(id) : std::nullopt;
}

// Lets other requests go out before the handle is known. The reply, matched by its id, goes to
// handleOf(), and a handle received this way still has to be closed.
std::optional<std::uint32_t> SftpClient::sendOpen(std::string_view path, std::uint32_t flags) {
    const std::uint32_t id = takeId();
    return sendPacket(encodeOpen(id, path, flags, {})) ? std::optional(id) : std::nullopt;
}

// Sends the data as one request without splitting it, so the caller keeps it within the write
// chunk size. The data may be reused after the return, but it is written only once a status of ok
// for this id has come.
std::optional<std::uint32_t> SftpClient::sendWrite(std::string_view handle, std::uint64_t offset,
                                                   std::string_view data) {
    const std::uint32_t id = takeId();
    if (!sendPacket(encodeWrite(id, handle, offset, data))) {
        return std::nullopt;
    }
    return id;
}

} // namespace zorviftp::protocol::ssh::detail
