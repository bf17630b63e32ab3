// The failure sentences of the SFTP session.
#include "protocol/ssh/sftp_status.h"

#include "protocol/ssh/sftp_packets.h"

#include <algorithm>
#include <initializer_list>
#include <cctype>

namespace zorviftp::protocol::ssh::detail {
namespace {

// Status codes of later SFTP versions that some servers send anyway.
constexpr std::uint32_t noSpaceOnFilesystem = 14;
constexpr std::uint32_t quotaExceeded = 15;

constexpr const char* storageFull = "The server's disk or your quota is full.";

// tolower needs a value in the unsigned char range; a negative char from a byte above 0x7F would
// be undefined behaviour.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Only `text` is lowered, so the entries in `parts` must be written in lower case to match.
bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
    const std::string low = lowered(text);
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view part) { return low.find(part) != std::string::npos; });
}

// A server's "disk full" or "quota" words, whatever status code came with them.
bool saysStorageIsFull(std::string_view message) {
    // Matches anywhere in the message: "Disk quota exceeded" is found through "quota".
    return containsAny(message,
                       {"quota", "too large", "no space", "disk full", "out of disk", "file size limit"});
}

// The storage check comes before the switch because the words can say more than the code: status 4
// with "No space left on device" gives the storage sentence, not the general failure one. Status
// ok is exempt from the word search.
std::string sentenceFor(std::uint32_t code, std::string_view serverMessage) {
    if (code == noSpaceOnFilesystem || code == quotaExceeded ||
        (code != status::ok && saysStorageIsFull(serverMessage))) {
        return storageFull;
    }
    switch (code) {
    case status::ok:
        return "The request succeeded.";
    case status::eof:
        return "The file ended before the expected size.";
    case status::noSuchFile:
        return "The file or folder was not found on the server.";
    case status::permissionDenied:
        return "The server denied access to this file or folder.";
    case status::failure:
        return "The server could not carry out the request.";
    case status::badMessage:
        return "The server did not understand the request.";
    case status::noConnection:
    case status::connectionLost:
        return "The connection to the server was lost.";
    case status::opUnsupported:
        return "The server does not support this operation.";
    // Codes without a sentence keep their number, so 9 reads "(SFTP status 9)".
    default:
        return "The server refused the request (SFTP status " + std::to_string(code) + ").";
    }
}

// Only printable text of the server goes into our messages: no line breaks or control bytes.
std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up could be negative and count as control bytes; with
        // it, UTF-8 text passes unchanged.
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? ' ' : c;
    }
    // Line ends have become spaces by now, so "Denied\r\n" ends as "Denied", and a message of only
    // blanks becomes empty.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    // Limits how much server text a message can carry; a shorter string is returned whole.
    return out.substr(0, 512);
}

} // namespace

// The sentence is chosen from the raw message, while only the cleaned one is shown. An empty
// message adds no "Server reply" part.
std::string statusText(std::uint32_t code, std::string_view serverMessage) {
    std::string text = sentenceFor(code, serverMessage);
    const std::string message = printable(serverMessage);
    if (!message.empty()) {
        text += " Server reply: " + message;
    }
    return text;
}

// The order of the checks matters: a timeout before the banner must read as a timeout, not as a
// server that does not speak SSH. The first three causes return a fixed sentence; only the last
// two append the library's own text.
std::string connectFailureText(std::string_view libraryError, bool bannerReceived) {
    const std::string detail = printable(libraryError);
    if (containsAny(detail, {"connection refused"})) {
        return "Could not reach the server: connection refused.";
    }
    if (containsAny(detail, {"resolve", "name or service not known"})) {
        return "Could not find the server: its name is unknown.";
    }
    if (containsAny(detail, {"timeout", "timed out"})) {
        return "The connection timed out.";
    }
    // A missing banner is enough for the first sentence, whatever the library reported.
    std::string text = !bannerReceived || containsAny(detail, {"protocol mismatch", "banner"})
                           ? "The server did not answer as an SSH server."
                           : "The SSH connection failed.";
    if (!detail.empty()) {
        text += " Details: " + detail;
    }
    return text;
}

// Takes no server text or status code, so the wording is the same for every refusal.
std::string loginRefusedText() {
    return "The server refused the user name or password.";
}

} // namespace zorviftp::protocol::ssh::detail
