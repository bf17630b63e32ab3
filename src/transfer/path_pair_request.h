// A transfer request from two paths, one on each side: the source item and where it goes. The
// destination path is a folder that receives the item under its own name when it is the remote top
// folder, ends with "/", or (for a download) is an existing local folder; otherwise it names the item
// itself, which may so get another name at the destination.
#pragma once

#include "transfer/transfer_planner.h"

#include <cstdint>
#include <string>

namespace zorviftp::transfer {

enum class PathPairRefusal : std::uint32_t {
    None = 0,
    PathMissing = 1,      // one of the two paths is empty
    SourceMissing = 2,    // the local source of an upload does not exist
    NoRemoteFileName = 3, // a download into a local folder, from a remote path without a usable name
    NoRemoteFile = 4,     // a download to a named local file, from a remote path without a usable name
};

// What the caller knows of the local path.
struct LocalPathState {
    bool exists{false};
    bool isFolder{false}; // links followed
};

struct PathPairRequest {
    TransferRequest request; // one item; meaningful when refusal is None
    PathPairRefusal refusal{PathPairRefusal::None};
};

[[nodiscard]] PathPairRequest requestFromPathPair(JobType direction, const std::string& localPath,
                                                  const std::string& remotePath, LocalPathState local);

} // namespace zorviftp::transfer
