// What a failed request tells the user: one table from the library's failure code (refined by the
// server's FTP reply code where that says more) to a plain sentence, followed by what the server
// itself answered last (FTP), or by the library's own detail (SFTP), when there is one.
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

// The sentence for a failure, without what the server said. `serverText` is the last FTP reply, or the
// library's detail of an SFTP failure.
[[nodiscard]] std::string plainFailure(CURLcode code, std::string_view serverText, bool sftp);

// What follows the sentence: " Server reply: <line>" for the last FTP reply, or " Details: <text>" for
// the library's detail of an SFTP failure when it adds something; "" otherwise.
[[nodiscard]] std::string serverSaid(CURLcode code, std::string_view lastReply,
                                     std::string_view libraryDetail, bool sftp);

} // namespace zorviftp::protocol::curl::detail
