// Encoding and decoding of SFTP version 3 packets. All integers are big-endian; strings are a
// 32-bit length and the bytes.
#include "protocol/ssh/sftp_packets.h"

namespace zorviftp::protocol::ssh::detail {
namespace {

namespace attributeFlags {
// Turns requests into bytes and received bytes into typed replies. Each encode function chains
// calls on a PacketWriter, which appends fields in wire order, and ends with finish(), which fills
// in the length. On the way back, frameState tells whether the buffer holds a whole packet; the
// decode functions expect the bytes after the length prefix and read them through a PacketReader.
// That reader remembers its first failure, so a decoder can read several fields and check once at
// the end. Data and extended replies point into the packet instead of copying it.
constexpr std::uint32_t size = 0x00000001;
constexpr std::uint32_t uidGid = 0x00000002;
constexpr std::uint32_t permissions = 0x00000004;
constexpr std::uint32_t accessModifyTime = 0x00000008;
constexpr std::uint32_t extended = 0x80000000;
} // namespace attributeFlags

// Collects one packet in a single string. The field calls return the writer itself so that they
// chain, and their order is the order on the wire; nothing here checks it against the packet type.
class PacketWriter {
public:
    // `expectedBytes`: room to reserve, so that a large write request is copied together once.
    explicit PacketWriter(PacketType type, std::size_t expectedBytes = 64) {
        bytes_.reserve(expectedBytes);
        bytes_.assign(4, '\0'); // the length, filled in by finish()
        u8(static_cast<std::uint8_t>(type));
    }
    PacketWriter& u8(std::uint8_t value) {
        bytes_ += static_cast<char>(value);
        return *this;
    }
    PacketWriter& u32(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes_ += static_cast<char>((value >> shift) & 0xFF);
        }
        return *this;
    }
    PacketWriter& u64(std::uint64_t value) {
        u32(static_cast<std::uint32_t>(value >> 32));
        return u32(static_cast<std::uint32_t>(value & 0xFFFFFFFFU));
    }
    // The length goes out as 32 bits, so a value must be shorter than 4 GiB.
    PacketWriter& text(std::string_view value) {
        u32(static_cast<std::uint32_t>(value.size()));
        bytes_.append(value);
        return *this;
    }
    // The flag word comes first and tells the receiver which fields follow, so the fields must be
    // written in this fixed order and under the same conditions as their flags. A size and a mode
    // alone give flags 5, then 8 and 4 bytes.
    PacketWriter& attributes(const FileAttributes& a) {
        std::uint32_t flags = 0;
        flags |= a.size ? attributeFlags::size : 0;
        // One flag covers both ids, so a uid without a gid, or the reverse, is left out. The two
        // times below work the same way.
        flags |= a.uid && a.gid ? attributeFlags::uidGid : 0;
        flags |= a.permissions ? attributeFlags::permissions : 0;
        flags |= a.accessTime && a.modifyTime ? attributeFlags::accessModifyTime : 0;
        u32(flags);
        if (a.size) {
            u64(*a.size);
        }
        if (flags & attributeFlags::uidGid) {
            u32(*a.uid).u32(*a.gid);
        }
        if (a.permissions) {
            u32(*a.permissions);
        }
        if (flags & attributeFlags::accessModifyTime) {
            u32(*a.accessTime).u32(*a.modifyTime);
        }
        return *this;
    }
    // The length does not count its own four bytes: an init packet has 4 + 1 + 4 = 9 bytes and
    // states 5. The buffer is moved out, so the writer is spent afterwards.
    std::string finish() {
        const auto length = static_cast<std::uint32_t>(bytes_.size() - 4);
        for (int i = 0; i < 4; ++i) {
            bytes_[static_cast<std::size_t>(i)] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
        }
        return std::move(bytes_);
    }

private:
    std::string bytes_;
};

// Reads fields off the front of a packet; any read past the end leaves the reader failed for good.
class PacketReader {
public:
    // Holds a view only: the bytes must outlive the reader and every view that text() returns.
    explicit PacketReader(std::string_view bytes) : rest_(bytes) {}

    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] bool atEnd() const { return rest_.empty(); }
    // True only when every byte was used and none was missing, which is how the decoders refuse
    // packets with trailing bytes.
    [[nodiscard]] bool complete() const { return !failed_ && rest_.empty(); }

    std::uint8_t u8() {
        if (!need(1)) {
            return 0;
        }
        const auto value = static_cast<std::uint8_t>(rest_[0]);
        rest_.remove_prefix(1);
        return value;
    }
    std::uint32_t u32() {
        if (!need(4)) {
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            // The cast to an unsigned byte matters: where char is signed, a byte of 0x80 or more
            // would otherwise spread its sign over the higher bits.
            value = (value << 8) | static_cast<std::uint8_t>(rest_[static_cast<std::size_t>(i)]);
        }
        rest_.remove_prefix(4);
        return value;
    }
    std::uint64_t u64() {
        // The high half is read in a statement of its own because the operands of | have no fixed
        // order of evaluation.
        const std::uint64_t high = u32();
        return (high << 32) | u32();
    }
    std::string_view text() {
        const std::uint32_t length = u32();
        // If the length itself could not be read it is 0, yet need(0) still refuses because the
        // failure is remembered.
        if (!need(length)) {
            return {};
        }
        const std::string_view value = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return value;
    }
    // Reads the layout that PacketWriter::attributes writes, plus the extended pairs. Those are
    // not kept, but must be stepped over, since in a name reply the next entry starts right behind
    // them.
    FileAttributes attributes() {
        FileAttributes a;
        const std::uint32_t flags = u32();
        if (flags & attributeFlags::size) {
            a.size = u64();
        }
        if (flags & attributeFlags::uidGid) {
            a.uid = u32();
            a.gid = u32();
        }
        if (flags & attributeFlags::permissions) {
            a.permissions = u32();
        }
        if (flags & attributeFlags::accessModifyTime) {
            a.accessTime = u32();
            a.modifyTime = u32();
        }
        if (flags & attributeFlags::extended) {
            const std::uint32_t count = u32();
            // Each pair takes at least 8 bytes: a count beyond that cannot be real.
            if (!failed_ && count > rest_.size() / 8) {
                failed_ = true;
            }
            for (std::uint32_t i = 0; i < count && !failed_; ++i) {
                (void)text();
                (void)text();
            }
        }
        return a;
    }

private:
    // A failure also empties the rest, so atEnd() turns true as well; a caller must ask failed()
    // before it takes an end for a clean one.
    bool need(std::size_t bytes) {
        if (failed_ || rest_.size() < bytes) {
            failed_ = true;
            rest_ = {};
            return false;
        }
        return true;
    }

    std::string_view rest_;
    bool failed_{false};
};

// Checks the raw byte before a reply is built from it. Version is not in the list because that
// packet carries no request id and has its own decoder.
bool isReplyType(std::uint8_t type) {
    switch (static_cast<PacketType>(type)) {
    case PacketType::Status:
    case PacketType::Handle:
    case PacketType::Data:
    case PacketType::Name:
    case PacketType::Attrs:
    case PacketType::ExtendedReply:
        return true;
    default:
        return false;
    }
}

} // namespace

// Empty `data` accepts any value of the extension; otherwise the value must match exactly.
bool VersionReply::offers(std::string_view name, std::string_view data) const {
    for (const auto& [extension, value] : extensions) {
        if (extension == name && (data.empty() || value == data)) {
            return true;
        }
    }
    return false;
}

std::string encodeInit(std::uint32_t version) {
    return PacketWriter(PacketType::Init).u32(version).finish();
}

std::string encodeOpen(std::uint32_t id, std::string_view path, std::uint32_t flags,
                       const FileAttributes& attributes) {
    return PacketWriter(PacketType::Open).u32(id).text(path).u32(flags).attributes(attributes).finish();
}

// Serves any request whose body is just an id and a handle; encodePathRequest does the same for a
// path. The caller must pass a type that has this layout.
std::string encodeHandleRequest(PacketType type, std::uint32_t id, std::string_view handle) {
    return PacketWriter(type).u32(id).text(handle).finish();
}

std::string encodePathRequest(PacketType type, std::uint32_t id, std::string_view path) {
    return PacketWriter(type).u32(id).text(path).finish();
}

std::string encodeRead(std::uint32_t id, std::string_view handle, std::uint64_t offset,
                       std::uint32_t length) {
    return PacketWriter(PacketType::Read).u32(id).text(handle).u64(offset).u32(length).finish();
}

std::string encodeWrite(std::uint32_t id, std::string_view handle, std::uint64_t offset,
                        std::string_view data) {
    // Reserving the exact size avoids growing the buffer while the data is appended. A 4-byte
    // handle and 32768 bytes of data need 29 + 32768 = 32797 bytes.
    return PacketWriter(PacketType::Write, writeRequestOverhead(handle.size()) + data.size())
        .u32(id)
        .text(handle)
        .u64(offset)
        .text(data)
        .finish();
}

std::string encodeSetstat(std::uint32_t id, std::string_view path, const FileAttributes& attributes) {
    return PacketWriter(PacketType::Setstat).u32(id).text(path).attributes(attributes).finish();
}

std::string encodeFsetstat(std::uint32_t id, std::string_view handle, const FileAttributes& attributes) {
    return PacketWriter(PacketType::Fsetstat).u32(id).text(handle).attributes(attributes).finish();
}

std::string encodeMkdir(std::uint32_t id, std::string_view path, const FileAttributes& attributes) {
    return PacketWriter(PacketType::Mkdir).u32(id).text(path).attributes(attributes).finish();
}

std::string encodeRename(std::uint32_t id, std::string_view from, std::string_view to) {
    return PacketWriter(PacketType::Rename).u32(id).text(from).text(to).finish();
}

// Each argument is written as a length-prefixed string, so only extensions whose arguments are all
// strings can be sent this way.
std::string encodeExtended(std::uint32_t id, std::string_view name,
                           const std::vector<std::string_view>& arguments) {
    PacketWriter writer(PacketType::Extended);
    writer.u32(id).text(name);
    for (const std::string_view argument : arguments) {
        writer.text(argument);
    }
    return writer.finish();
}

std::size_t writeRequestOverhead(std::size_t handleLength) {
    // Length, type, id, handle length, handle, offset and data length: 25 bytes plus the handle.
    // Keep it in step with the fields encodeWrite sends.
    return 4 + 1 + 4 + 4 + handleLength + 8 + 4;
}

// `packetBytes` counts the length prefix too and is set as soon as a valid length is known, even
// if the packet is still incomplete: a stated length of 5 gives 9. With fewer than four bytes, or
// an invalid length, it is left untouched.
FrameState frameState(std::string_view received, std::size_t& packetBytes) {
    if (received.size() < 4) {
        return FrameState::Incomplete;
    }
    PacketReader reader(received.substr(0, 4));
    const std::uint32_t length = reader.u32();
    // Even the smallest packet has a type byte, so a length of 0 is as wrong as one above the
    // limit.
    if (length == 0 || length > maxIncomingPacketBytes) {
        return FrameState::Invalid;
    }
    packetBytes = std::size_t{4} + length;
    return received.size() >= packetBytes ? FrameState::Complete : FrameState::Incomplete;
}

std::optional<VersionReply> decodeVersion(std::string_view packet) {
    PacketReader reader(packet);
    if (reader.u8() != static_cast<std::uint8_t>(PacketType::Version)) {
        return std::nullopt;
    }
    VersionReply reply;
    reply.version = reader.u32();
    // The extensions have no count; pairs run to the end of the packet. A pair cut short is not
    // stored and makes the whole reply fail below.
    while (!reader.failed() && !reader.atEnd()) {
        const std::string_view name = reader.text();
        const std::string_view data = reader.text();
        if (!reader.failed()) {
            reply.extensions.emplace_back(std::string(name), std::string(data));
        }
    }
    if (reader.failed()) {
        return std::nullopt;
    }
    return reply;
}

// Gives nullopt for anything malformed, never a partly filled reply. A DataReply views `packet`,
// so its bytes last only as long as the caller keeps that buffer unchanged.
std::optional<Reply> decodeReply(std::string_view packet) {
    PacketReader reader(packet);
    const std::uint8_t type = reader.u8();
    if (reader.failed() || !isReplyType(type)) {
        return std::nullopt;
    }
    Reply reply;
    reply.type = static_cast<PacketType>(type);
    reply.id = reader.u32();
    switch (reply.type) {
    case PacketType::Status: {
        StatusReply status;
        status.code = reader.u32();
        // Servers of older drafts end the packet after the code.
        if (!reader.failed() && !reader.atEnd()) {
            // A message must be followed by a language tag: a packet that ends between the two
            // fails the read and is refused.
            status.message = std::string(reader.text());
            (void)reader.text(); // language tag
        }
        reply.body = std::move(status);
        break;
    }
    case PacketType::Handle:
        reply.body = HandleReply{std::string(reader.text())};
        break;
    case PacketType::Data:
        reply.body = DataReply{reader.text()};
        break;
    case PacketType::Name: {
        NameReply names;
        const std::uint32_t count = reader.u32();
        // Each entry takes at least 12 bytes: a count beyond that cannot be real.
        if (count > packet.size() / 12) {
            return std::nullopt;
        }
        names.entries.reserve(count);
        for (std::uint32_t i = 0; i < count && !reader.failed(); ++i) {
            NameEntry entry;
            entry.filename = std::string(reader.text());
            entry.longname = std::string(reader.text());
            entry.attributes = reader.attributes();
            names.entries.push_back(std::move(entry));
        }
        reply.body = std::move(names);
        break;
    }
    case PacketType::Attrs:
        reply.body = AttrsReply{reader.attributes()};
        break;
    case PacketType::ExtendedReply:
        // This case returns early because the unread body would fail the complete() check below.
        // Once type and id were read, the packet has at least 5 bytes, so substr(5) is in range
        // and may be empty.
        if (reader.failed()) {
            return std::nullopt;
        }
        // The layout of the rest depends on the request; the caller decodes it.
        return Reply{reply.type, reply.id, ExtendedReplyBody{packet.substr(5)}};
    default:
        return std::nullopt;
    }
    if (!reader.complete()) {
        return std::nullopt;
    }
    return reply;
}

// Takes the body of an extended reply, which must be exactly four 64-bit numbers, 32 bytes. The
// values are passed on as the server stated them, zero included.
std::optional<ServerLimits> decodeLimits(std::string_view payload) {
    PacketReader reader(payload);
    ServerLimits limits;
    limits.maxPacketLength = reader.u64();
    limits.maxReadLength = reader.u64();
    limits.maxWriteLength = reader.u64();
    limits.maxOpenHandles = reader.u64();
    if (!reader.complete()) {
        return std::nullopt;
    }
    return limits;
}

} // namespace zorviftp::protocol::ssh::detail
