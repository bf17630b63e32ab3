// The ordered attempts of the remote file commands. FTP servers differ in which form of a path they
// accept, so rename, remove and mkdir try a bare name inside its folder, then the path relative to
// the login folder, then the absolute path.
#pragma once

#include <string>
#include <vector>

namespace zorviftp::protocol::curl::detail {

// One request: the folder the commands run in ("" or "/" for the login folder) and the commands.
struct Attempt {
    std::string contextPath;
    std::vector<std::string> commands;

    bool operator==(const Attempt&) const = default;
};

[[nodiscard]] std::string trimTrailingSlashes(const std::string& path);
[[nodiscard]] std::string stripLeadingSlash(const std::string& path);
[[nodiscard]] bool looksLikeDirectoryPath(const std::string& path);

// The parent folder of a path ("" for "" and "/", "/" for a top-level name).
[[nodiscard]] std::string commandContextPath(const std::string& path);

// The last element of a path ("/" for "/").
[[nodiscard]] std::string commandTargetName(const std::string& path);

// The server's absolute form of a path the remote pane shows: paths there are relative to the login
// folder, whose absolute path the server reported at login ("/" on a chrooted server).
[[nodiscard]] std::string loginAbsolutePath(const std::string& entryPath, const std::string& absolutePath);

// The mode in octal digits without a leading zero ("644"; "0" for 0).
[[nodiscard]] std::string octalMode(int mode);

[[nodiscard]] std::vector<Attempt> ftpRenameAttempts(const std::string& from, const std::string& to,
                                                     const std::string& entryPath);
[[nodiscard]] std::vector<Attempt> ftpRemoveAttempts(const std::string& path, const std::string& entryPath);
[[nodiscard]] std::vector<Attempt> ftpMkdirAttempts(const std::string& path, const std::string& entryPath);
[[nodiscard]] Attempt ftpChmodAttempt(const std::string& path, int mode, const std::string& entryPath);

} // namespace zorviftp::protocol::curl::detail
