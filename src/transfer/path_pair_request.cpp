// Requests from a pair of transfer paths.
#include "transfer/path_pair_request.h"

#include "transfer/transfer_paths.h"

namespace zorviftp::transfer {

namespace {

bool endsWithSlash(const std::string& path) {
    return !path.empty() && path.back() == '/';
}

// The request keeps its defaults and has no items, even if the caller had begun to fill another
// one.
PathPairRequest refused(PathPairRefusal refusal) {
    PathPairRequest result;
    result.refusal = refusal;
    return result;
}

// The item goes into the folder that holds `namedPath`, under that path's last component.
void sendAs(TransferRequest& request, const std::string& namedPath) {
    // "/srv/www/site.tar" gives folder "/srv/www" and name "site.tar"; a bare "new.txt" gives an
    // empty folder and the name "new.txt".
    request.destinationFolder = parentFolder(namedPath);
    request.destinationName = itemName(namedPath);
}

} // namespace

// Both paths are checked for emptiness first, then each direction applies its own rules.
// local.exists matters only for an upload; a download may name a local path that is not there yet.
PathPairRequest requestFromPathPair(JobType direction, const std::string& localPath,
                                    const std::string& remotePath, LocalPathState local) {
    if (localPath.empty() || remotePath.empty()) {
        return refused(PathPairRefusal::PathMissing);
    }
    PathPairRequest result;
    TransferRequest& request = result.request;
    request.direction = direction;

    if (direction == JobType::Upload) {
        if (!local.exists) {
            return refused(PathPairRefusal::SourceMissing);
        }
        request.items.push_back(SourceItem{localPath, local.isFolder});
        if (remotePath.find_first_not_of('/') == std::string::npos || endsWithSlash(remotePath)) {
            // "/pub/" is passed on as written, slash included, and no destinationName is set;
            // "/pub/x" takes the other branch and becomes folder "/pub" with name "x".
            request.destinationFolder = remotePath;
        } else {
            sendAs(request, remotePath);
        }
        return result;
    }

    // A remote path ending with "/" names a folder, not an item to fetch.
    const std::string name = endsWithSlash(remotePath) ? std::string() : itemName(remotePath);
    // A path ending in "/" arrives here as an empty name and fails, as do paths such as "/pub/..",
    // whose last component is no file name.
    const bool usableName = isSafeListedName(name);
    // A trailing "/" marks a folder even when the local path does not exist.
    const bool intoFolder = local.isFolder || endsWithSlash(localPath);
    if (!usableName) {
        return refused(intoFolder ? PathPairRefusal::NoRemoteFileName : PathPairRefusal::NoRemoteFile);
    }
    // The item is always requested as a file, since nothing here knows the type of the remote
    // path.
    request.items.push_back(SourceItem{remotePath, false});
    if (intoFolder) {
        request.destinationFolder = localPath;
    } else {
        sendAs(request, localPath);
    }
    return result;
}

} // namespace zorviftp::transfer
