// The FTP conversation in the program's log: each command the client sends ("> USER alice") and each
// reply line of the server ("< 331 Password required"), with the password of a PASS or ACCT command
// replaced by asterisks before the line leaves the library's callback.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace zorviftp::protocol::curl::detail {

// The log line of one command (`outgoing`) or reply line, trimmed of its line end; "" for an empty one.
[[nodiscard]] std::string protocolTraceLine(bool outgoing, std::string_view text);

// The library's debug callback: commands and replies go to the logger, everything else is left out.
int traceProtocolExchange(CURL* handle, curl_infotype type, char* data, std::size_t size, void* user);

} // namespace zorviftp::protocol::curl::detail
