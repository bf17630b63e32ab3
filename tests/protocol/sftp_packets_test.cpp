// The SFTP packet layer without a network: requests byte for byte, replies decoded, and every short,
// overlong or garbled reply refused as a value.
#include "protocol/ssh/sftp_packets.h"
#include "protocol/ssh/sftp_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zorviftp::protocol::ssh::detail;

// Bytes written as hex pairs with optional blanks, for readable tables.
std::string hex(std::string_view text) {
    // The input must hold only hex digits and blanks, as other characters are not checked. Blanks
    // may stand anywhere, even between the two digits of a byte.
    std::string out;
    // Holds the first digit of a pair until the second arrives; -1 means none is waiting, since 0
    // is a valid digit.
    int high = -1;
    for (const char c : text) {
        if (c == ' ') {
            continue;
        }
        // Setting bit 0x20 turns a capital letter into its small one, so F and f both give 15.
        const int value = (c >= '0' && c <= '9') ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high < 0) {
            high = value;
        } else {
            // For "2f" this is 2 * 16 + 15 = 47, the character '/'.
            out += static_cast<char>(high * 16 + value);
            high = -1;
        }
    }
    return out;
}

// Most significant byte first, as SFTP sends its numbers: 0x1a4 becomes 00 00 01 a4. The braces
// build the string from four single characters, so zero bytes are kept and do not end it.
std::string u32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
// An SFTP string is its length and then its bytes, with no terminator, so str("") is four zero
// bytes.
std::string str(std::string_view s) {
    return u32(static_cast<std::uint32_t>(s.size())) + std::string(s);
}
// A reply packet without its length field: type, id, body.
std::string reply(PacketType type, std::uint32_t id, const std::string& body) {
    // The body starts at offset 5, after one type byte and four id bytes. The tests on truncation
    // count from this layout.
    return std::string(1, static_cast<char>(type)) + u32(id) + body;
}

// The expected bytes start with the length field, which does not count itself. For the open of
// "/a" that is type 1, id 4, path 4 + 2, flags 4 and attribute mask 4, together 19 or 0x13.
TEST(SftpRequests, AreEncodedByteForByte) {
    // Only the fields that are set go on the wire, announced by a mask before them. This one gives
    // mask 4 and then 0644 as 0x1a4; the full set below gives mask 0x0f and its fields in fixed
    // order.
    FileAttributes mode;
    mode.permissions = 0644;
    FileAttributes all;
    all.size = 0x0102030405060708ULL;
    all.uid = 7;
    all.gid = 8;
    all.permissions = 0755;
    all.accessTime = 1;
    all.modifyTime = 2;
    struct Case {
        std::string encoded;
        std::string expected;
    };
    const std::vector<Case> cases{
        {encodeInit(3), hex("00000005 01 00000003")},
        {encodeOpen(1, "/a", openFlags::write | openFlags::create, {}),
         hex("00000013 03 00000001 00000002 2f61 0000000a 00000000")},
        {encodeOpen(2, "f", openFlags::read, mode),
         hex("00000016 03 00000002 00000001 66 00000001 00000004 000001a4")},
        {encodeHandleRequest(PacketType::Close, 9, "h1"), hex("0000000b 04 00000009 00000002 6831")},
        {encodeRead(3, "h", 0x100000000ULL, 32768),
         hex("00000016 05 00000003 00000001 68 0000000100000000 00008000")},
        {encodeWrite(4, "h", 5, "xy"),
         hex("00000018 06 00000004 00000001 68 0000000000000005 00000002 7879")},
        {encodePathRequest(PacketType::Realpath, 5, "."), hex("0000000a 10 00000005 00000001 2e")},
        {encodeSetstat(6, "/p", mode), hex("00000013 09 00000006 00000002 2f70 00000004 000001a4")},
        {encodeFsetstat(6, "h", all),
         hex("0000002a 0a 00000006 00000001 68 0000000f 0102030405060708 00000007 00000008 000001ed "
             "00000001 00000002")},
        {encodeMkdir(7, "/d", {}), hex("0000000f 0e 00000007 00000002 2f64 00000000")},
        {encodeRename(8, "/a", "/b"), hex("00000011 12 00000008 00000002 2f61 00000002 2f62")},
        {encodeExtended(9, "x@y", {"/a", "/b"}),
         hex("00000018 c8 00000009 00000003 784079 00000002 2f61 00000002 2f62")},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].encoded, cases[i].expected) << "case " << i;
    }
    // With no data the packet is nothing but overhead: length 4, type 1, id 4, handle 4 + 6,
    // offset 8 and data length 4, which makes 31 bytes for a handle of 6.
    EXPECT_EQ(encodeWrite(1, "handle", 0, "").size(), writeRequestOverhead(6));
}

TEST(SftpReplies, DecodeEveryKind) {
    FileAttributes sizeAndMode;
    sizeAndMode.size = 6;
    sizeAndMode.permissions = 0100644;

    const auto status = decodeReply(reply(PacketType::Status, 4, u32(2) + str("No such file") + str("en")));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->id, 4U);
    EXPECT_EQ(std::get<StatusReply>(status->body).code, status::noSuchFile);
    EXPECT_EQ(std::get<StatusReply>(status->body).message, "No such file");

    // Servers of older drafts send the code alone.
    const auto bare = decodeReply(reply(PacketType::Status, 5, u32(0)));
    ASSERT_TRUE(bare.has_value());
    EXPECT_TRUE(std::get<StatusReply>(bare->body).message.empty());

    // A handle is opaque bytes and may hold zeros. The explicit length 2 is needed because a
    // string made from the literal alone would end at the first zero and be empty.
    const auto handle = decodeReply(reply(PacketType::Handle, 1, str(std::string("\0\1", 2))));
    ASSERT_TRUE(handle.has_value());
    EXPECT_EQ(std::get<HandleReply>(handle->body).handle, std::string("\0\1", 2));

    // It needs a name of its own: a temporary would be gone at the end of the decodeReply
    // statement, before the data is compared.
    const std::string dataPacket = reply(PacketType::Data, 2, str("payload")); // the data points into it
    const auto data = decodeReply(dataPacket);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(std::get<DataReply>(data->body).data, "payload");

    // Mask 5 announces size (1) and permissions (4). The size takes eight bytes, seven zeros and a
    // 6, and the mode follows at once, with nothing in between for the absent fields.
    const std::string attrs = u32(0x5) + std::string(7, '\0') + "\6" + u32(0100644);
    const auto stat = decodeReply(reply(PacketType::Attrs, 3, attrs));
    ASSERT_TRUE(stat.has_value());
    EXPECT_EQ(std::get<AttrsReply>(stat->body).attributes, sizeAndMode);

    // Extended attribute pairs are skipped; names are kept exactly, blanks and all.
    const std::string extendedAttrs = u32(0x80000004) + u32(0755) + u32(1) + str("k") + str("v");
    // After the count 2, each entry is file name, long name and attributes. Entries have no length
    // of their own, so the decoder finds the second one only if it read the first one's attributes
    // to the exact byte.
    const auto names =
        decodeReply(reply(PacketType::Name, 6,
                          u32(2) + str("my file ") + str("-rw-r--r-- 1 a b 6 Dec 1 10:00 my file ") + attrs +
                              str("..") + str("") + extendedAttrs));
    ASSERT_TRUE(names.has_value());
    const auto& entries = std::get<NameReply>(names->body).entries;
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].filename, "my file ");
    EXPECT_EQ(entries[0].attributes, sizeAndMode);
    EXPECT_EQ(entries[1].filename, "..");
    // The mask 0x80000004 announces permissions and a list of extended pairs; the pair k, v must
    // be read past without disturbing the mode.
    EXPECT_EQ(entries[1].attributes.permissions, 0755U);

    // Four numbers of eight bytes each, in the order packet, read, write and open handles.
    // Different values show that none are swapped.
    const std::string limits = std::string(7, '\0') + "\1" + std::string(7, '\0') + "\2" +
                               std::string(7, '\0') + "\3" + std::string(8, '\0');
    const std::string extendedPacket =
        reply(PacketType::ExtendedReply, 7, limits); // the payload points into it
    const auto extended = decodeReply(extendedPacket);
    ASSERT_TRUE(extended.has_value());
    const auto decoded = decodeLimits(std::get<ExtendedReplyBody>(extended->body).payload);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->maxPacketLength, 1U);
    EXPECT_EQ(decoded->maxReadLength, 2U);
    EXPECT_EQ(decoded->maxWriteLength, 3U);
    EXPECT_EQ(decoded->maxOpenHandles, 0U);
    // One byte less leaves 31 of the 32, which is refused instead of giving partly filled limits.
    EXPECT_FALSE(decodeLimits(limits.substr(1)).has_value());
}

TEST(SftpReplies, VersionListsItsExtensions) {
    // Built by hand, since a version packet has no request id: the version number follows the type
    // byte directly, and then come pairs of extension name and data.
    const auto version = decodeVersion("\2" + u32(3) + str("posix-rename@openssh.com") + str("1") +
                                       str("limits@openssh.com") + str("1"));
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->version, 3U);
    // With a second argument the extension's data must match as well, so "2" is not offered below;
    // without one the name alone decides.
    EXPECT_TRUE(version->offers("posix-rename@openssh.com", "1"));
    EXPECT_TRUE(version->offers("limits@openssh.com"));
    EXPECT_FALSE(version->offers("posix-rename@openssh.com", "2"));
    EXPECT_FALSE(version->offers("statvfs@openssh.com"));
    // The name is there but its data string is missing, so the pair is incomplete and the whole
    // packet is refused, not just this extension.
    EXPECT_FALSE(decodeVersion("\2" + u32(3) + str("name-without-data")).has_value());
    // Another packet type is refused even though its remaining bytes could be read as numbers.
    EXPECT_FALSE(decodeVersion(reply(PacketType::Status, 0, u32(0))).has_value());
}

// Every prefix of a valid reply is short, and none may decode or crash.
TEST(SftpReplies, EveryTruncationIsRefused) {
    // The mask sets the four basic groups and the extended pairs, so cuts fall inside each kind of
    // attribute field, including the pair count and both strings of the pair.
    const std::string attrs = u32(0x8000000F) + std::string(8, '\1') + u32(1) + u32(2) + u32(0644) + u32(3) +
                              u32(4) + u32(1) + str("key") + str("value");
    const std::vector<std::string> valid{
        reply(PacketType::Status, 1, u32(4) + str("Failure") + str("")),
        reply(PacketType::Handle, 1, str("handle")),
        reply(PacketType::Data, 1, str("bytes")),
        reply(PacketType::Attrs, 1, attrs),
        reply(PacketType::Name, 1, u32(1) + str("n") + str("l") + attrs),
    };
    for (const std::string& packet : valid) {
        // The whole packet has to decode first, or the refusals below would prove nothing about
        // the cuts.
        ASSERT_TRUE(decodeReply(packet).has_value()) << int(packet[0]);
        // For a status 9 is type 1, id 4 and code 4, the form without a message. The other types
        // have no shorter valid form; their 0 merely skips the empty prefix, which the status
        // packet still tries.
        const std::size_t shortest = packet[0] == static_cast<char>(PacketType::Status) ? 9 : 0;
        for (std::size_t length = 0; length < packet.size(); ++length) {
            if (length == shortest) {
                continue; // a status that ends after its code is complete
            }
            EXPECT_FALSE(decodeReply(packet.substr(0, length)).has_value())
                << "type " << int(packet[0]) << " cut at " << length;
        }
        // A decoder must use up the packet exactly; a byte left over means that it and the server
        // disagree about the layout.
        EXPECT_FALSE(decodeReply(packet + "x").has_value()) << "trailing byte, type " << int(packet[0]);
    }
}

TEST(SftpReplies, GarbageIsRefused) {
    // Lengths and counts come from the server and must be held against the bytes really present
    // before they are relied on. The last case claims 5 data bytes and brings 3; the 0xFFFFFFFF
    // cases would also overflow a 32-bit sum of offset and length.
    const std::vector<std::string> garbage{
        "",
        reply(PacketType::Open, 1, str("/a")),                          // a request is no reply
        std::string(1, '\x7f') + u32(1),                                // unknown type
        reply(PacketType::Handle, 1, u32(0xFFFFFFFF)),                  // string longer than the packet
        reply(PacketType::Name, 1, u32(0xFFFFFFFF)),                    // more names than could fit
        reply(PacketType::Attrs, 1, u32(0x80000000) + u32(0x7FFFFFFF)), // more attribute pairs than could fit
        reply(PacketType::Data, 1, u32(5) + "abc"),
    };
    for (const std::string& packet : garbage) {
        EXPECT_FALSE(decodeReply(packet).has_value()) << ::testing::PrintToString(packet);
    }
}

// A packet's size is its length field plus the 4 bytes of that field: length 5 gives 9. Length 0
// is invalid because not even a type byte would fit. The upper limit is judged from the length
// field alone, so an oversized packet is refused before its body arrives, while one of exactly the
// limit just waits for more.
TEST(SftpFraming, FindsWholePacketsAndRefusesImpossibleLengths) {
    struct Case {
        std::string received;
        FrameState state;
        std::size_t bytes;
    };
    const std::vector<Case> cases{
        {"", FrameState::Incomplete, 0},
        {hex("000000"), FrameState::Incomplete, 0},
        {hex("00000005 65 000000"), FrameState::Incomplete, 0},
        {hex("00000005 65 00000001"), FrameState::Complete, 9},
        {hex("00000001 65 ffff"), FrameState::Complete, 5}, // the rest belongs to the next packet
        {hex("00000000 65"), FrameState::Invalid, 0},
        {u32(maxIncomingPacketBytes + 1), FrameState::Invalid, 0},
        {u32(maxIncomingPacketBytes), FrameState::Incomplete, 0},
    };
    for (const Case& c : cases) {
        // Starts at zero for each case, so a size left by an earlier one cannot make a later check
        // pass.
        std::size_t bytes = 0;
        EXPECT_EQ(frameState(c.received, bytes), c.state) << ::testing::PrintToString(c.received);
        // The size means something only for a complete packet; the zeros in the other rows are not
        // compared.
        if (c.state == FrameState::Complete) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

TEST(SftpStatus, OurSentenceThenTheServersOwn) {
    struct Case {
        std::uint32_t code;
        std::string serverMessage;
        std::string text;
    };
    // The sentence follows from the code, unless the server's message points to a full disk:
    // status::failure with "File too large" reads like code 15. An unlisted code is shown as its
    // number. The server's words are added only when there are any, and each line break character
    // becomes one blank, so \r\n leaves two.
    const std::vector<Case> cases{
        {status::noSuchFile, "No such file",
         "The file or folder was not found on the server. Server reply: No such file"},
        {status::permissionDenied, "Permission denied",
         "The server denied access to this file or folder. Server reply: Permission denied"},
        {status::failure, "", "The server could not carry out the request."},
        // A full disk or quota reads the same whatever code the server chose for it.
        {status::failure, "File too large",
         "The server's disk or your quota is full. Server reply: File too large"},
        {status::failure, "Out of disk space",
         "The server's disk or your quota is full. Server reply: Out of disk space"},
        {15, "", "The server's disk or your quota is full."},
        {status::opUnsupported, "nope", "The server does not support this operation. Server reply: nope"},
        // No line breaks reach our texts.
        {42, "odd\r\nline", "The server refused the request (SFTP status 42). Server reply: odd  line"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statusText(c.code, c.serverMessage), c.text);
    }
}

TEST(SftpStatus, ConnectFailuresAreNamedByTheirCause) {
    // The cause is recognised from the library's wording. Where it is clear, our sentence stands
    // alone and drops host names and addresses; for the last two the library's text is kept as
    // details, as it says more than ours.
    const std::pair<std::string, std::string> cases[] = {
        {"Connection refused", "Could not reach the server: connection refused."},
        {"Failed to resolve hostname nowhere (Name or service not known)",
         "Could not find the server: its name is unknown."},
        {"Timeout connecting to 10.0.0.1", "The connection timed out."},
        {"Protocol mismatch: 220 FTP ready", "The server did not answer as an SSH server. Details: Protocol "
                                             "mismatch: 220 FTP ready"},
        {"Socket error: disconnected", "The SSH connection failed. Details: Socket error: disconnected"},
    };
    for (const auto& [libraryError, text] : cases) {
        EXPECT_EQ(connectFailureText(libraryError), text);
    }
    // A server that sent no SSH banner speaks another protocol, however the library words it.
    EXPECT_EQ(connectFailureText("Socket error: disconnected", false),
              "The server did not answer as an SSH server. Details: Socket error: disconnected");
}

} // namespace
