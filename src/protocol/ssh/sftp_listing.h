// Folder entries of an SFTP listing as the remote pane shows them: the type and permission letters
// from the mode bits, the modification time in the columns of a long listing.
#pragma once

#include "protocol/remote_session.h"
#include "protocol/ssh/sftp_packets.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace zorviftp::protocol::ssh::detail {

// "drwxr-xr-x", "-rw-r--r--", "lrwxrwxrwx", with s/S and t/T for the set-id and sticky bits.
[[nodiscard]] std::string permissionsText(std::uint32_t mode);

// "Dec 18 13:06" for a time within the six months before `now`, else "Jan 2 2020": month, day and
// time or year, joined by single blanks, in local time.
[[nodiscard]] std::string modifiedText(std::time_t modified, std::time_t now);

// The entry of one name, or nullopt for "", "." and "..". The name is kept exactly as the server
// sent it; without a mode in the attributes, the long name's first letter tells a folder.
[[nodiscard]] std::optional<RemoteEntry> remoteEntryOf(const NameEntry& name, std::time_t now);

} // namespace zorviftp::protocol::ssh::detail
