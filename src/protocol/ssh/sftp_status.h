// What an SFTP status reply means for the user: our text for its code, followed by the server's own
// message when it adds something.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorviftp::protocol::ssh::detail {

// "no such file or folder", and "no such file or folder (server: <message>)" when the server sent a
// message of its own.
[[nodiscard]] std::string statusText(std::uint32_t code, std::string_view serverMessage);

} // namespace zorviftp::protocol::ssh::detail
