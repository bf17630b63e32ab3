// The failure sentences of the curl adapter.
#include "protocol/curl/failure_text.h"

#include <algorithm>

namespace zorviftp::protocol::curl::detail {
namespace {

// Turns the outcome of a libcurl request into text for the user and a verdict on whether to retry.
// During the request collectServerReplies gathers the server's lines in a ServerReplies and keeps
// the latest coded one. Afterwards plainFailure and serverSaid read that line through replyCodeOf,
// while isTransientFailure takes the code as a number. All of these functions work on their
// arguments alone, and only the collector changes anything, namely the ServerReplies it is handed.
constexpr std::size_t repliesLimit = 64 * 1024; // more than any FEAT reply holds

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The result is a view into the caller's buffer, so it must be copied before that buffer goes
// away.
std::string_view trimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

constexpr const char* notFound = "The file or folder was not found on the server.";
constexpr const char* storageFull = "The server's disk or your quota is full.";

} // namespace

// Returns the full byte count on every path, even when text is dropped or there is no
// ServerReplies, because libcurl fails a request whose header function reports another count.
std::size_t collectServerReplies(char* data, std::size_t size, std::size_t count, void* user) {
    auto* replies = static_cast<ServerReplies*>(user);
    const std::size_t bytes = size * count;
    if (replies == nullptr) {
        return bytes;
    }
    if (replies->text.size() < repliesLimit) {
        // The last piece is cut to fit: with 65,530 bytes held, a 10-byte line adds only 6. Lines
        // past the limit still update lastReply below.
        replies->text.append(data, std::min(bytes, repliesLimit - replies->text.size()));
    }
    // libcurl passes one complete header line per call, without a terminating null, so the length
    // has to come from `bytes`.
    const std::string_view line = trimLineEnd(std::string_view(data, bytes));
    if (replyCodeOf(line) != 0) {
        replies->lastReply = std::string(line.substr(0, 512));
    }
    return bytes;
}

long replyCodeOf(std::string_view line) {
    // A space, a hyphen or the end of the line must follow the digits: "550 No such file" gives
    // 550 and "211-Features" gives 211, but "2264 bytes" gives 0.
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2]) ||
        (line.size() > 3 && line[3] != ' ' && line[3] != '-')) {
        return 0;
    }
    return (line[0] - '0') * 100L + (line[1] - '0') * 10L + (line[2] - '0');
}

std::string plainFailure(CURLcode code, std::string_view lastReply) {
    const long reply = replyCodeOf(lastReply);
    // A server's full disk or quota reads the same whatever request met it.
    if (reply == 452 || reply == 552) {
        return storageFull;
    }
    // The library's code picks the sentence from here on, and the reply only refines a few cases.
    // CURLE_UPLOAD_FAILED with "552 ..." has already returned the storage sentence above.
    switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return "The server refused the user name or password.";
    case CURLE_COULDNT_CONNECT:
        return "Could not reach the server: connection refused.";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "Could not find the server: its name is unknown.";
    case CURLE_OPERATION_TIMEDOUT:
        return "The connection timed out.";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return "The server closed the connection.";
    case CURLE_PARTIAL_FILE:
        return "The server closed the connection before the whole file arrived.";
    case CURLE_WEIRD_SERVER_REPLY:
        return "The server's answer could not be understood (is it the right protocol and port?).";
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return notFound;
    case CURLE_FTP_COULDNT_RETR_FILE:
        return reply == 550 ? notFound : "The server refused to send the file.";
    case CURLE_REMOTE_ACCESS_DENIED:
        // The reply's wording separates a missing file from a forbidden one here. The search is
        // case-sensitive, so other wordings get the access sentence.
        return contains(lastReply, "No such file") ? notFound
                                                   : "The server denied access to this file or folder.";
    case CURLE_UPLOAD_FAILED:
        return reply == 553 || reply == 550 ? "The server refused to store the file here."
                                            : "The server refused the upload.";
    case CURLE_REMOTE_DISK_FULL:
        return storageFull;
    case CURLE_FILESIZE_EXCEEDED:
        return "The file is larger than the server accepts.";
    case CURLE_QUOTE_ERROR:
        return contains(lastReply, "No such file") ? notFound : "The server refused the command.";
    case CURLE_USE_SSL_FAILED:
        return "The server does not offer the encryption (TLS) this connection requires.";
    case CURLE_SSL_CONNECT_ERROR:
        return "The encrypted connection (TLS) could not be set up.";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "The server's certificate was not accepted.";
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return "The server's certificate has changed.";
    case CURLE_SSL_CACERT_BADFILE:
        return "The certificate authority file could not be read.";
    case CURLE_URL_MALFORMAT:
        return "The server address or port is not valid.";
    case CURLE_WRITE_ERROR:
        return "The file could not be written on this computer.";
    case CURLE_READ_ERROR:
        return "The local file could not be read.";
    case CURLE_ABORTED_BY_CALLBACK:
        return "The transfer was stopped.";
    case CURLE_OUT_OF_MEMORY:
        return "This computer ran out of memory.";
    default:
        return std::string("The request failed: ") + curl_easy_strerror(code) + ".";
    }
}

// Decides in three steps, and the order matters: library codes that are final whatever the server
// said, then the reply code, then the library code again. CURLE_FTP_COULDNT_RETR_FILE is transient
// with reply 450, but not with 550 or 0.
bool isTransientFailure(CURLcode code, long replyCode) {
    switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_OUT_OF_MEMORY:
        return false;
    default:
        break;
    }
    // The reply outranks the connection errors below: CURLE_PARTIAL_FILE would be transient by
    // itself, yet with 552 it is not.
    switch (replyCode) {
    case 421: // service not available, closing the connection
    case 425: // cannot open the data connection
    case 426: // connection closed, transfer aborted
    case 450: // file busy
        return true;
    case 452:
    case 530:
    case 550:
    case 552:
    case 553:
        return false;
    // Codes not listed, such as 226 or 0 for no reply, leave the decision to the library code.
    default:
        break;
    }
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_CANT_GET_HOST:
        return true;
    default:
        return false;
    }
}

// The leading space lets the result be appended directly to the sentence from plainFailure. A line
// without a reply code counts as 0 and so adds nothing.
std::string serverSaid(std::string_view lastReply) {
    // A preliminary or positive reply says nothing about the failure.
    return replyCodeOf(lastReply) >= 400 ? " Server reply: " + std::string(lastReply) : std::string();
}

} // namespace zorviftp::protocol::curl::detail
