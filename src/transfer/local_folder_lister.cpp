// Local folder listings for the transfer planner.
#include "transfer/local_folder_lister.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace zorviftp::transfer {

namespace {

namespace fs = std::filesystem;

using FileIdentity = std::pair<dev_t, ino_t>;

// The folders on the way to `folder`, each as stat sees it (links followed). A link below `folder`
// that names one of them leads back up the walk.
std::set<FileIdentity> foldersOnPath(const std::string& folder) {
    // For "/a/b/c" the set gets "/", "/a", "/a/b" and "/a/b/c"; for the relative "a/b" it gets
    // ".", "a" and "a/b". The folder must not be empty because front() is read; list() sees to
    // that.
    std::set<FileIdentity> identities;
    const auto add = [&identities](const std::string& path) {
        struct stat info {};
        // A prefix that cannot be examined is just left out of the set.
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            // Inode numbers are unique only within one file system, so the device is part of the
            // identity.
            identities.emplace(info.st_dev, info.st_ino);
        }
    };
    add(folder.front() == '/' ? std::string("/") : std::string("."));
    // The search starts at 1 to skip a leading "/", which has been added above.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        add(folder.substr(0, slash));
    }
    add(folder);
    return identities;
}

// Looks at the entry itself first and, for a link, then at its target, whose data replaces the
// link's in info; the type checks below therefore see the target.
FolderEntry describe(const fs::path& path, std::string name, const std::set<FileIdentity>& onPath) {
    FolderEntry entry;
    entry.name = std::move(name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        entry.kind = EntryKind::Special; // gone between reading the folder and looking at the entry
        return entry;
    }
    if (S_ISLNK(info.st_mode)) {
        entry.isLink = true;
        if (::stat(path.c_str(), &info) != 0) {
            // ELOOP means the links could not be resolved. Any other failure counts as broken,
            // including a target that may not be reached.
            entry.kind = errno == ELOOP ? EntryKind::LinkLoop : EntryKind::BrokenLink;
            return entry;
        }
    }
    if (S_ISREG(info.st_mode)) {
        entry.kind = EntryKind::File;
        entry.size = static_cast<std::uint64_t>(info.st_size);
    } else if (S_ISDIR(info.st_mode)) {
        // In "/a/b", a link to "/a" matches an identity on the path and becomes a LinkLoop, while
        // a link to the sibling "/a/c" stays a Folder that can be walked.
        const bool loops = onPath.count(FileIdentity(info.st_dev, info.st_ino)) != 0;
        entry.kind = loops ? EntryKind::LinkLoop : EntryKind::Folder;
    } else {
        entry.kind = EntryKind::Special;
    }
    return entry;
}

} // namespace

FolderListing LocalFolderLister::list(const std::string& folder) {
    FolderListing listing;
    if (folder.empty()) {
        listing.error = std::make_error_code(std::errc::no_such_file_or_directory).message();
        return listing;
    }
    std::error_code error;
    // With the error_code form a folder that cannot be opened sets error instead of throwing, and
    // the loop below is skipped.
    fs::directory_iterator walk(fs::path(folder), error);
    const std::set<FileIdentity> onPath = foldersOnPath(folder);
    for (const fs::directory_iterator end; !error && walk != end; walk.increment(error)) {
        const fs::path& path = walk->path();
        // path refers into the iterator's current entry, so it must be used up before the
        // increment.
        listing.entries.push_back(describe(path, path.filename().native(), onPath));
    }
    if (error) {
        // A read that fails midway discards what was gathered, so a partial listing is not
        // mistaken for the whole folder.
        listing.entries.clear();
        listing.error = error.message();
        return listing;
    }
    // The file system returns entries in no defined order; sorting gives the same listing for the
    // same contents.
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    listing.ok = true;
    return listing;
}

} // namespace zorviftp::transfer
