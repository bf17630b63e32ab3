// The local side of the planner's folder listings, on the file system: regular files with their sizes,
// folders, links followed to what they name, and everything else reported without being opened.
#pragma once

#include "transfer/folder_lister.h"

#include <string>

namespace zorviftp::transfer {

// Entries are sorted by name (byte order). A link is followed with stat and reported with isLink; a
// link whose target is missing is a BrokenLink, one that cannot be resolved (a cycle of links) or that
// names a folder on the listed folder's own path is a LinkLoop, so a walk that follows links ends.
// Pipes, sockets and devices are Special: they are examined with lstat/stat only, never opened.
class LocalFolderLister final : public IFolderLister {
public:
    [[nodiscard]] FolderListing list(const std::string& folder) override;
};

} // namespace zorviftp::transfer
