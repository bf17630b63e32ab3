// The listing of a remote folder with the fall back of the top folder to its other spellings.
#include "protocol/folder_listing.h"

#include <utility>

namespace zorviftp::protocol {

bool isTopFolderSpelling(const std::string& folder) {
    return folder.empty() || folder == "/" || folder == ".";
}

FolderListing listRemoteFolderOrLoginFolder(IRemoteSession& session, const std::string& folder) {
    FolderListing listing;
    listing.folder = folder;
    listing.result = session.list(folder, listing.entries);
    if (listing.result.ok || !isTopFolderSpelling(folder)) {
        if (!listing.result.ok) {
            listing.entries.clear();
        }
        return listing;
    }
    // A server may refuse one spelling of its top folder and answer another.
    for (const char* spelling : {"/", ""}) {
        if (folder == spelling) {
            continue;
        }
        std::vector<RemoteEntry> entries;
        SessionResult retried = session.list(spelling, entries);
        if (retried.ok) {
            listing.entries = std::move(entries);
            listing.folder = folder.empty() ? std::string() : std::string("/");
            listing.fellBack = true;
            listing.result = std::move(retried);
            return listing;
        }
    }
    listing.entries.clear();
    return listing;
}

} // namespace zorviftp::protocol
