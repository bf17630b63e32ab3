// SFTP version 3 packets as bytes, without a network: the encoder of every request this client
// sends, and a decoder of the server's replies that turns short or garbled input into nullopt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorviftp::protocol::ssh::detail {

enum class PacketType : std::uint8_t {
    Init = 1,
    Version = 2,
    Open = 3,
    Close = 4,
    Read = 5,
    Write = 6,
    Lstat = 7,
    Fstat = 8,
    Setstat = 9,
    Fsetstat = 10,
    Opendir = 11,
    Readdir = 12,
    Remove = 13,
    Mkdir = 14,
    Rmdir = 15,
    Realpath = 16,
    Stat = 17,
    Rename = 18,
    Status = 101,
    Handle = 102,
    Data = 103,
    Name = 104,
    Attrs = 105,
    Extended = 200,
    ExtendedReply = 201,
};

// Status codes of version 3; servers may send others, so replies carry the raw number.
namespace status {
constexpr std::uint32_t ok = 0;
constexpr std::uint32_t eof = 1;
constexpr std::uint32_t noSuchFile = 2;
constexpr std::uint32_t permissionDenied = 3;
constexpr std::uint32_t failure = 4;
constexpr std::uint32_t badMessage = 5;
constexpr std::uint32_t noConnection = 6;
constexpr std::uint32_t connectionLost = 7;
constexpr std::uint32_t opUnsupported = 8;
} // namespace status

namespace openFlags {
constexpr std::uint32_t read = 0x01;
constexpr std::uint32_t write = 0x02;
constexpr std::uint32_t append = 0x04;
constexpr std::uint32_t create = 0x08;
constexpr std::uint32_t truncate = 0x10;
constexpr std::uint32_t exclusive = 0x20;
} // namespace openFlags

constexpr std::uint32_t protocolVersion = 3;
// The largest packet accepted from a server. OpenSSH sends at most 256 KiB; a bigger length field is
// taken for garbage rather than a reason to allocate.
constexpr std::uint32_t maxIncomingPacketBytes = 4U * 1024 * 1024;

struct FileAttributes {
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> uid;
    std::optional<std::uint32_t> gid;
    std::optional<std::uint32_t> permissions;
    std::optional<std::uint32_t> accessTime;
    std::optional<std::uint32_t> modifyTime;

    bool operator==(const FileAttributes&) const = default;
};

struct NameEntry {
    std::string filename;
    std::string longname;
    FileAttributes attributes;

    bool operator==(const NameEntry&) const = default;
};

struct VersionReply {
    std::uint32_t version{0};
    std::vector<std::pair<std::string, std::string>> extensions; // name, data

    [[nodiscard]] bool offers(std::string_view name, std::string_view data = {}) const;
};

struct StatusReply {
    std::uint32_t code{0};
    std::string message;
};
struct HandleReply {
    std::string handle;
};
struct DataReply {
    std::string_view data; // points into the decoded packet
};
struct NameReply {
    std::vector<NameEntry> entries;
};
struct AttrsReply {
    FileAttributes attributes;
};
struct ExtendedReplyBody {
    std::string_view payload; // points into the decoded packet
};

// A reply to one request, matched to it by its id.
struct Reply {
    PacketType type{PacketType::Status};
    std::uint32_t id{0};
    std::variant<StatusReply, HandleReply, DataReply, NameReply, AttrsReply, ExtendedReplyBody> body;
};

// What limits@openssh.com reports; 0 means "no limit stated".
struct ServerLimits {
    std::uint64_t maxPacketLength{0};
    std::uint64_t maxReadLength{0};
    std::uint64_t maxWriteLength{0};
    std::uint64_t maxOpenHandles{0};
};

// Requests, each a whole packet: the length field, the type, the id (not for init) and the fields.
[[nodiscard]] std::string encodeInit(std::uint32_t version);
[[nodiscard]] std::string encodeOpen(std::uint32_t id, std::string_view path, std::uint32_t flags,
                                     const FileAttributes& attributes);
// Close, Readdir and Fstat: a request that names an open handle.
[[nodiscard]] std::string encodeHandleRequest(PacketType type, std::uint32_t id, std::string_view handle);
// Opendir, Stat, Lstat, Remove, Rmdir and Realpath: a request that names a path.
[[nodiscard]] std::string encodePathRequest(PacketType type, std::uint32_t id, std::string_view path);
[[nodiscard]] std::string encodeRead(std::uint32_t id, std::string_view handle, std::uint64_t offset,
                                     std::uint32_t length);
[[nodiscard]] std::string encodeWrite(std::uint32_t id, std::string_view handle, std::uint64_t offset,
                                      std::string_view data);
[[nodiscard]] std::string encodeSetstat(std::uint32_t id, std::string_view path,
                                        const FileAttributes& attributes);
[[nodiscard]] std::string encodeFsetstat(std::uint32_t id, std::string_view handle,
                                         const FileAttributes& attributes);
[[nodiscard]] std::string encodeMkdir(std::uint32_t id, std::string_view path,
                                      const FileAttributes& attributes);
[[nodiscard]] std::string encodeRename(std::uint32_t id, std::string_view from, std::string_view to);
// An extension request: its name, then each argument as a string.
[[nodiscard]] std::string encodeExtended(std::uint32_t id, std::string_view name,
                                         const std::vector<std::string_view>& arguments);

// The bytes a write request adds to its data: length, type, id, handle, offset and data length.
[[nodiscard]] std::size_t writeRequestOverhead(std::size_t handleLength);

enum class FrameState { Incomplete, Complete, Invalid };
// Looks at the start of a received byte stream. Complete: `packetBytes` is the size of the first
// packet, length field included. Invalid: a length of 0 or above maxIncomingPacketBytes.
[[nodiscard]] FrameState frameState(std::string_view received, std::size_t& packetBytes);

// A packet without its length field (type first). nullopt when it is short, has bytes left over,
// or is not the kind expected.
[[nodiscard]] std::optional<VersionReply> decodeVersion(std::string_view packet);
[[nodiscard]] std::optional<Reply> decodeReply(std::string_view packet);
[[nodiscard]] std::optional<ServerLimits> decodeLimits(std::string_view payload);

} // namespace zorviftp::protocol::ssh::detail
