// The texts of SFTP status codes.
#include "protocol/ssh/sftp_status.h"

#include "protocol/ssh/sftp_packets.h"

#include <algorithm>
#include <cctype>

namespace zorviftp::protocol::ssh::detail {
namespace {

std::string codeText(std::uint32_t code) {
    switch (code) {
    case status::ok:
        return "success";
    case status::eof:
        return "end of file";
    case status::noSuchFile:
        return "no such file or folder";
    case status::permissionDenied:
        return "permission denied";
    case status::failure:
        return "the server could not do it";
    case status::badMessage:
        return "the server did not understand the request";
    case status::noConnection:
        return "no connection";
    case status::connectionLost:
        return "connection lost";
    case status::opUnsupported:
        return "the server does not support this operation";
    default:
        return "SFTP status " + std::to_string(code);
    }
}

bool sameText(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Only printable text of the server goes into our messages: no line breaks or control bytes.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

} // namespace

std::string statusText(std::uint32_t code, std::string_view serverMessage) {
    std::string text = codeText(code);
    const std::string message = printable(serverMessage);
    if (!message.empty() && !sameText(message, text)) {
        text += " (server: " + message + ")";
    }
    return text;
}

} // namespace zorviftp::protocol::ssh::detail
