// Remote folder listings for the transfer planner.
#include "transfer/remote_folder_lister.h"

#include "protocol/folder_listing.h"

#include <utility>

namespace zorviftp::transfer {

namespace {

// An empty vector still gives ok true: an empty folder is a valid listing, not a failure.
FolderListing listingOf(const std::vector<protocol::RemoteEntry>& entries) {
    FolderListing listing;
    listing.ok = true;
    listing.entries.reserve(entries.size());
    for (const protocol::RemoteEntry& entry : entries) {
        listing.entries.push_back(folderEntryOf(entry));
    }
    return listing;
}

} // namespace

// The result is either a Folder or a File, and a folder's size is forced to 0 whatever the session
// reported, as FolderEntry requires.
FolderEntry folderEntryOf(const protocol::RemoteEntry& entry) {
    FolderEntry converted;
    converted.name = entry.name;
    converted.kind = entry.isDirectory ? EntryKind::Folder : EntryKind::File;
    converted.size = entry.isDirectory ? 0 : entry.size;
    return converted;
}

FolderListing RemoteFolderLister::list(const std::string& folder) {
    // The key is the exact spelling, so entries primed for "/pub" do not answer a request for
    // "/pub/".
    if (const auto primed = primed_.find(folder); primed != primed_.end()) {
        FolderListing listing = listingOf(primed->second);
        // Primed entries serve once, and the next listing of the folder asks the server. They are
        // converted before the erase, which destroys them.
        primed_.erase(primed);
        return listing;
    }
    // The top folder has several spellings that servers understand differently: the one rule for them.
    const protocol::FolderListing listed = protocol::listRemoteFolderOrLoginFolder(session_, folder);
    return listed.ok() ? listingOf(listed.entries) : FolderListing{false, listed.result.message, {}};
}

void RemoteFolderLister::primeListing(const std::string& folder, std::vector<protocol::RemoteEntry> entries) {
    // Priming a folder again replaces entries that have not been used yet.
    primed_[folder] = std::move(entries);
}

} // namespace zorviftp::transfer
