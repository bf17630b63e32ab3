// Remote folder listings for the transfer planner.
#include "transfer/remote_folder_lister.h"

#include <utility>

namespace zorviftp::transfer {

namespace {

FolderListing listingOf(const std::vector<protocol::RemoteEntry>& entries) {
    FolderListing listing;
    listing.ok = true;
    listing.entries.reserve(entries.size());
    for (const protocol::RemoteEntry& entry : entries) {
        listing.entries.push_back(folderEntryOf(entry));
    }
    return listing;
}

bool isTopFolder(const std::string& folder) {
    return folder.empty() || folder.find_first_not_of('/') == std::string::npos;
}

} // namespace

FolderEntry folderEntryOf(const protocol::RemoteEntry& entry) {
    FolderEntry converted;
    converted.name = entry.name;
    converted.kind = entry.isDirectory ? EntryKind::Folder : EntryKind::File;
    converted.size = entry.isDirectory ? 0 : entry.size;
    return converted;
}

FolderListing RemoteFolderLister::list(const std::string& folder) {
    if (const auto primed = primed_.find(folder); primed != primed_.end()) {
        FolderListing listing = listingOf(primed->second);
        primed_.erase(primed);
        return listing;
    }
    std::vector<protocol::RemoteEntry> entries;
    if (!isTopFolder(folder)) {
        const protocol::SessionResult listed = session_.list(folder, entries);
        return listed.ok ? listingOf(entries) : FolderListing{false, listed.message, {}};
    }
    // Servers that lock a user into the login folder know it as the empty path; some accept only "/".
    if (session_.list(std::string(), entries).ok) {
        return listingOf(entries);
    }
    entries.clear();
    const protocol::SessionResult listed = session_.list("/", entries);
    return listed.ok ? listingOf(entries) : FolderListing{false, listed.message, {}};
}

void RemoteFolderLister::primeListing(const std::string& folder, std::vector<protocol::RemoteEntry> entries) {
    primed_[folder] = std::move(entries);
}

} // namespace zorviftp::transfer
