// What the transfer planner needs to know of a folder on either side: its entries, one listing per
// call. The window plugs in the local file system (LocalFolderLister) and the remote session; tests plug
// in small trees held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorviftp::transfer {

enum class EntryKind : std::uint32_t {
    File = 0,
    Folder = 1,
    Special = 2,    // a pipe, a socket or a device: nothing a transfer can read or write
    BrokenLink = 3, // a link whose target is missing
    LinkLoop = 4,   // a link that leads back to itself or up to a folder containing it
};

struct FolderEntry {
    std::string name; // exactly as listed
    EntryKind kind{EntryKind::File};
    std::uint64_t size{0}; // bytes of a file; 0 for anything else or when unknown
    // The entry is a link. A local link to a file or a folder is followed (kind is its target's); a
    // remote link is reported as listed, and the planner does not descend into a remote folder link,
    // because nothing on that side can tell where it leads.
    bool isLink{false};
};

struct FolderListing {
    bool ok{false};
    std::string error; // why the folder could not be listed; empty when ok
    std::vector<FolderEntry> entries;
};

class IFolderLister {
public:
    virtual ~IFolderLister() = default;

    // The entries of `folder` (neither "." nor ".." among them), or ok false with the reason.
    [[nodiscard]] virtual FolderListing list(const std::string& folder) = 0;

protected:
    IFolderLister() = default;
    IFolderLister(const IFolderLister&) = default;
    IFolderLister(IFolderLister&&) = default;
    IFolderLister& operator=(const IFolderLister&) = default;
    IFolderLister& operator=(IFolderLister&&) = default;
};

} // namespace zorviftp::transfer
