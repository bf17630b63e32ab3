// listRemoteFolderOrLoginFolder: the one rule for listing a remote folder that a server may know under
// another spelling. The top folder ("", "/" or ".") is asked for as given first; when that fails, the
// other spellings are tried in turn ("/", then the login folder's empty path). Any other folder is
// listed as it is, without a fall back.
#pragma once

#include "protocol/remote_session.h"

#include <string>
#include <vector>

namespace zorviftp::protocol {

struct FolderListing {
    std::vector<RemoteEntry> entries;
    // The folder as the caller should name it from now on: the request itself, or after a fall back "/"
    // (an empty request stays empty: it named the login folder and still does).
    std::string folder;
    // The request failed and another spelling of the top folder answered.
    bool fellBack{false};
    // The answer that counts: the successful one, or the request's own failure when nothing answered.
    SessionResult result;

    [[nodiscard]] bool ok() const { return result.ok; }
};

// True for the spellings of the top folder: "", "/" and ".".
[[nodiscard]] bool isTopFolderSpelling(const std::string& folder);

[[nodiscard]] FolderListing listRemoteFolderOrLoginFolder(IRemoteSession& session, const std::string& folder);

} // namespace zorviftp::protocol
