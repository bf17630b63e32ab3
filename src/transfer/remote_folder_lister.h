// The remote side of the planner's folder listings, over the connected session. The top folder "/" is
// the login folder's empty path first, and "/" itself when the server refuses that.
#pragma once

#include "protocol/remote_session.h"
#include "transfer/folder_lister.h"

#include <map>
#include <string>
#include <vector>

namespace zorviftp::transfer {

// Entries come as the session lists them: a name that cannot be a file name is left in, for the
// planner to pass over and report. Remote links are not known as such (isLink stays false).
class RemoteFolderLister final : public IFolderLister {
public:
    explicit RemoteFolderLister(protocol::IRemoteSession& session) : session_(session) {}

    [[nodiscard]] FolderListing list(const std::string& folder) override;

    // Answers the next listing of `folder` with these entries instead of asking the server: for a
    // folder the window has just listed, whose items the user picked from that listing.
    void primeListing(const std::string& folder, std::vector<protocol::RemoteEntry> entries);

private:
    protocol::IRemoteSession& session_;
    std::map<std::string, std::vector<protocol::RemoteEntry>> primed_;
};

// A session's entry as the planner sees it.
[[nodiscard]] FolderEntry folderEntryOf(const protocol::RemoteEntry& entry);

} // namespace zorviftp::transfer
