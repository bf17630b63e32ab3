// Unix permission texts as users type them and servers list them: the 12 mode bits read from octal
// ("644", "4755") or symbolic ("rwxr-xr-x", "-rw-r--r--", "drwsr-sr-t") form, and the octal display of a
// listed permission text. Pure functions on UTF-8 text, so the file-operation workflow, its tests and a
// fuzz target all reach them without a window or a network.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorviftp::protocol {

// Returned by parsePermissionMode for a text that is not a permission text.
inline constexpr std::int32_t kInvalidPermissionMode = -1;

// The mode bits (0 to 07777) of a permission text, or kInvalidPermissionMode. White space is ignored
// anywhere in the text, so "7 5 5" reads as 755. Octal form: three or four digits from 0 to 7. Symbolic
// form: nine characters, optionally after one file-type letter ("-", "d", "l", "s", "b", "c", "p");
// "s"/"S" in the owner and group execute places add set-user-ID/set-group-ID (with and without
// execute), "t"/"T" in the last place add the sticky bit.
[[nodiscard]] std::int32_t parsePermissionMode(std::string_view text) noexcept;

// The parsed mode written in octal without a leading zero ("-rw-r--r--" shows as "644"), or the text
// itself when it does not parse.
[[nodiscard]] std::string permissionDisplayFromModeString(std::string_view text);

} // namespace zorviftp::protocol
