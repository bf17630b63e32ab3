// Commands and replies as log lines, secrets masked.
#include "protocol/curl/protocol_trace.h"

#include "logging/logger.h"

#include <array>
#include <cctype>

namespace zorviftp::protocol::curl::detail {
namespace {

// Commands whose argument is a secret.
constexpr std::array<std::string_view, 2> kSecretCommands{"PASS", "ACCT"};

bool startsWithCommand(std::string_view line, std::string_view command) {
    if (line.size() < command.size() || (line.size() > command.size() && line[command.size()] != ' ')) {
        return false;
    }
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(line[i])) != command[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string protocolTraceLine(bool outgoing, std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return {};
    }
    if (outgoing) {
        for (std::string_view command : kSecretCommands) {
            if (startsWithCommand(text, command)) {
                return "> " + std::string(command) + " ****";
            }
        }
    }
    std::string line = outgoing ? "> " : "< ";
    line.reserve(line.size() + text.size());
    for (const char c : text) {
        // A reply is the server's text: no control character of it reaches the log as such.
        line.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
    }
    return line;
}

int traceProtocolExchange(CURL* /*handle*/, curl_infotype type, char* data, std::size_t size,
                          void* /*user*/) {
    if ((type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN) || data == nullptr) {
        return 0;
    }
    std::string_view text(data, size);
    // One call may carry several lines; each becomes its own log line.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view piece = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(piece.size());
        const std::string line = protocolTraceLine(type == CURLINFO_HEADER_OUT, piece);
        if (!line.empty()) {
            logging::Logger::global().info(line);
        }
    }
    return 0;
}

} // namespace zorviftp::protocol::curl::detail
