// What a failed request tells the user: one table from the library's failure code (refined by the
// server's FTP reply code where that says more) to a plain sentence, followed by what the server
// itself answered last, when there is one.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace zorviftp::protocol::curl::detail {

// The control-connection replies of one FTP request, as the header function receives them.
struct ServerReplies {
    std::string text;      // every line, up to a limit (the login reads its features from it)
    std::string lastReply; // the last line that starts with a three-digit reply code, without line end
};

// A header function (CURLOPT_HEADERFUNCTION) with a ServerReplies as its data.
std::size_t collectServerReplies(char* data, std::size_t size, std::size_t count, void* user);

// The reply code a reply line starts with; 0 when it has none.
[[nodiscard]] long replyCodeOf(std::string_view replyLine);

// The sentence for a failure, without what the server said; `lastReply` is the server's last reply.
[[nodiscard]] std::string plainFailure(CURLcode code, std::string_view lastReply);

// True for a failure that may pass when the request is made again: the server could not be reached,
// the connection timed out, broke or closed in the middle, or the server was busy (421, 425, 426,
// 450). A refusal (the login, a missing file or permission: 530, 550, 553; a full disk: 452, 552), a
// local file error or a stop is not transient. `replyCode` is the server's last reply (0: none).
[[nodiscard]] bool isTransientFailure(CURLcode code, long replyCode);

// What follows the sentence: " Server reply: <line>" when the last reply tells of a failure; "" otherwise.
[[nodiscard]] std::string serverSaid(std::string_view lastReply);

} // namespace zorviftp::protocol::curl::detail
