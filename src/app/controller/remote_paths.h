// Path rules of the transfer workflows: remote paths ("/"-separated, the login folder's view of the
// server) and the local target paths built from them, shared by the transfer and file-operation sources.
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

// True when a session's failure message says that the item exists already ("exist" in any case).
[[nodiscard]] bool messageLooksLikeAlreadyExists(const std::string& message);

// The parent folder ("/" when it has none) and the last component of a remote path. The name is empty
// when the path ends with "/".
struct RemotePathParts {
    std::string parent;
    std::string name;
};
[[nodiscard]] RemotePathParts splitRemotePath(const std::string& path);

// The last component of a path, trailing "/" ignored; empty when there is none ("/", "").
[[nodiscard]] std::string lastPathComponent(const std::string& path);

// The last component of a path, or "" when the path ends with "/".
[[nodiscard]] std::string fileNameOf(const std::string& path);

// `base` and `component` joined as path components: trailing "/" of the base do not double, and an
// empty component leaves the base (without its trailing "/") as it is.
[[nodiscard]] std::string appendPathComponent(const std::string& base, const std::string& component);

// True for a name from a remote listing that may become a local file name inside the chosen folder:
// not empty, not "." or "..", and without "/" or a zero byte. Anything else could reach outside.
[[nodiscard]] bool isSafeListedName(std::string_view name);

// The log line about a listed name that a folder download passes over (zero bytes shown as "\\0").
[[nodiscard]] std::string skippedRemoteNameNotice(const std::string& folder, const std::string& name);

// Writes a warning to the application's logger.
void logTransferWarning(const std::string& text);

} // namespace zorviftp::app::detail
