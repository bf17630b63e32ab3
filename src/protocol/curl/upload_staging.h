// An upload first writes a temporary file beside its remote target and renames it over the target
// only once the whole file has arrived, so that a failed upload never truncates the original. This
// names that file and lists the commands that put it in place or clear it away.
#pragma once

#include "protocol/curl/command_attempts.h"

#include <string>
#include <vector>

namespace zorviftp::protocol::curl::detail {

// "<folder>/.<name>.zorviftp-part-<suffix>" in the target's folder; the name is cut to 100 bytes so
// that the temporary name fits wherever the target's name does.
[[nodiscard]] std::string uploadTemporaryPath(const std::string& remotePath, const std::string& suffix);

// Rename the temporary file over the target; for servers that refuse to rename onto an existing
// name, a second attempt removes the target and renames in the same request, right after each other.
[[nodiscard]] std::vector<Attempt> ftpPutInPlaceAttempts(const std::string& temporaryPath,
                                                         const std::string& targetPath);

// Removes the temporary file of a failed upload.
[[nodiscard]] Attempt ftpDiscardAttempt(const std::string& temporaryPath);

} // namespace zorviftp::protocol::curl::detail
