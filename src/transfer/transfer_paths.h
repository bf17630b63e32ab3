// Path rules of the transfer planner: joining a folder and a name on either side, the name an item
// keeps at its destination, and the test a listed name must pass before it may become a file name.
// Remote paths are "/"-separated with "/" as the root; local paths are this system's, also "/"-separated.
#pragma once

#include <string>
#include <string_view>

namespace zorviftp::transfer {

// Folder and name with exactly one "/" between them: trailing "/" of the folder and leading "/" of the
// name do not double, an empty folder or "/" gives "/" + name. The name is used exactly as it stands
// (blanks included); an empty name gives the folder itself.
[[nodiscard]] std::string joinRemotePath(std::string_view folder, std::string_view name);

// The same rule for local paths, except that an empty folder leaves a relative name relative.
[[nodiscard]] std::string joinLocalPath(std::string_view folder, std::string_view name);

// The last component of a path, trailing "/" ignored, blanks kept; empty for "", "/" and "//".
[[nodiscard]] std::string itemName(std::string_view path);

// The folder a path lies in: "/" for an item of the root, "" for a bare name; trailing "/" ignored.
[[nodiscard]] std::string parentFolder(std::string_view path);

// The path without trailing "/" ("/" stays "/").
[[nodiscard]] std::string withoutTrailingSlashes(std::string_view path);

// True for a name from a listing that may become a file name inside the destination folder: not empty,
// not "." or "..", without "/" and without a zero byte. Anything else could reach outside that folder.
[[nodiscard]] bool isSafeListedName(std::string_view name) noexcept;

} // namespace zorviftp::transfer
