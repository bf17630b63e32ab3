// Path rules the file operations and the connection workflow share: remote paths ("/"-separated, the
// login folder's view of the server) and the local paths built from listed names. The transfer
// workflow's rules live in the transfer planner (src/transfer/transfer_paths.h).
#pragma once

#include <string>
#include <string_view>

namespace zorviftp::app::detail {

// Folder `folder` and relative path `relative` with exactly one "/" between them: "/" + relative when the
// folder is empty or "/", folder + relative when the folder ends with "/", else folder + "/" + relative.
// The relative path is used as it stands.
[[nodiscard]] std::string joinRemotePath(const std::string& folder, const std::string& relative);

// "/" followed by the name.
[[nodiscard]] std::string rootedPath(const std::string& name);

// `base` and `component` joined as path components: trailing "/" of the base do not double, and an
// empty component leaves the base (without its trailing "/") as it is.
[[nodiscard]] std::string appendPathComponent(const std::string& base, const std::string& component);

// True for a name from a remote listing that may become a local file name inside the chosen folder:
// not empty, not "." or "..", and without "/" or a zero byte. Anything else could reach outside.
[[nodiscard]] bool isSafeListedName(std::string_view name);

} // namespace zorviftp::app::detail
