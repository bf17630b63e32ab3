// What a failed SFTP request or SSH connection means for the user: one plain sentence, followed by
// what the server itself said (" Server reply: ...") or by the library's detail (" Details: ...")
// when that adds something.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorviftp::protocol::ssh::detail {

// "The file or folder was not found on the server.", and "... Server reply: <message>" when the
// server sent a message of its own.
[[nodiscard]] std::string statusText(std::uint32_t code, std::string_view serverMessage);

// The sentence for a connection that libssh could not open, from its error text; a server that
// answered without an SSH banner (`bannerReceived` false) speaks another protocol.
[[nodiscard]] std::string connectFailureText(std::string_view libraryError, bool bannerReceived = true);

// The sentence for a login that no method passed.
[[nodiscard]] std::string loginRefusedText();

} // namespace zorviftp::protocol::ssh::detail
