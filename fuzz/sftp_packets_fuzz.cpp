// Fuzzes the SFTP reply decoder the way the client meets a server's byte stream: packets framed one
// after another and each decoded. Any input must be refused as a value or give replies whose views
// stay inside the packet they came from.
#include "protocol/ssh/sftp_packets.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace zorviftp::protocol::ssh::detail;

bool inside(std::string_view part, std::string_view whole) {
    return part.empty() ||
           (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view stream(reinterpret_cast<const char*>(data), size);
    bool first = true;
    for (;;) {
        std::size_t packetBytes = 0;
        const FrameState state = frameState(stream, packetBytes);
        if (state != FrameState::Complete) {
            break;
        }
        zorviftp::fuzz::require(packetBytes >= 5 && packetBytes <= stream.size(), "a framed packet fits");
        const std::string_view packet = stream.substr(4, packetBytes - 4);
        if (first) {
            if (const auto version = decodeVersion(packet)) {
                (void)version->offers("limits@openssh.com");
            }
            first = false;
        }
        if (const auto reply = decodeReply(packet)) {
            if (const auto* d = std::get_if<DataReply>(&reply->body)) {
                zorviftp::fuzz::require(inside(d->data, packet), "data stays inside its packet");
            }
            if (const auto* e = std::get_if<ExtendedReplyBody>(&reply->body)) {
                zorviftp::fuzz::require(inside(e->payload, packet), "payload stays inside its packet");
                (void)decodeLimits(e->payload);
            }
            if (const auto* n = std::get_if<NameReply>(&reply->body)) {
                zorviftp::fuzz::require(n->entries.size() * 12 <= packet.size(),
                                        "no more names than bytes allow");
            }
        }
        stream.remove_prefix(packetBytes);
    }
    return 0;
}
