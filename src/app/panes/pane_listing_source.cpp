// The local and the remote listing source of the panes.
#include "app/panes/pane_listing_source.h"

#include "app/panes/local_paths.h"

#include <algorithm>

namespace zorviftp::app {

namespace {

// Turns a folder into the rows a pane shows, read from the local file system or through an
// injected lister. Both sources keep the folder they settle on in folder_ and report the same one
// in the listing, so folder() agrees with the rows until the next setFolder or list. A failed or
// empty listing still carries one placeholder row, so the pane has something to show.
const QString kUnableToRead = QStringLiteral("Unable to read directory: %1");
const QString kListFailed = QStringLiteral("List failed: %1");

} // namespace

QString notConnectedText() {
    return QStringLiteral("Not connected.");
}

QString emptyDirectoryText() {
    return QStringLiteral("<empty directory>");
}

// ---- Local ---------------------------------------------------------------------------------------

LocalListingSource::LocalListingSource() : folder_(homeFolder()) {}

PaneListing LocalListingSource::list(const QString& folder) {
    folder_ = standardizeLocalPath(folder.isEmpty() ? homeFolder() : folder);
    if (!isExistingFolder(folder_)) {
        // The switch to the home folder is no failure by itself; it shows only in listing.folder.
        folder_ = homeFolder();
    }
    PaneListing listing;
    listing.folder = folder_;

    FolderNames names = readFolderNames(folder_);
    if (!names.ok) {
        // The folder stays the pane's, so "Up" and "Refresh" still work from there.
        listing.ok = false;
        listing.failure = names.error;
        listing.rows = {PaneEntry::makePlaceholder(kUnableToRead.arg(names.error), folder_)};
        return listing;
    }
    std::sort(names.names.begin(), names.names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        // std::sort is not stable, so without the second test "README" and "Readme" could change
        // places between refreshes.
        return order != 0 ? order < 0 : a < b; // names equal but for case keep a fixed order
    });
    listing.rows.reserve(names.names.size());
    for (const QString& name : names.names) {
        PaneEntry entry;
        entry.name = name;
        entry.path = joinLocalPath(folder_, name);
        // Links are followed here, so a link to a folder becomes a folder row although its
        // permissions read as a link's.
        entry.dir = isExistingFolder(entry.path);
        // An item that can't be examined, such as one deleted since the names were read, keeps its
        // row with blank facts.
        if (const LocalItemFacts facts = readLocalItemFacts(entry.path); facts.ok) {
            entry.permissions = facts.permissions;
            if (!entry.dir) {
                entry.sizeValue = facts.size;
                entry.size = QString::number(facts.size);
            }
            entry.modifiedTime = facts.modifiedTime;
        }
        listing.rows.append(std::move(entry));
    }
    if (listing.rows.isEmpty()) {
        listing.rows.append(PaneEntry::makePlaceholder(emptyDirectoryText(), folder_));
    }
    return listing;
}

// ---- Remote --------------------------------------------------------------------------------------

PaneListing RemoteListingSource::list(const QString& folder) {
    // Stored before the lister is asked, so after a failure the pane still stands on the requested
    // folder.
    folder_ = folder;
    PaneListing listing;
    if (!lister_) {
        listing.ok = false;
        listing.folder = folder_;
        listing.failure = notConnectedText();
        listing.rows = {PaneEntry::makePlaceholder(notConnectedText(), folder_)};
        return listing;
    }
    RemoteFolderRows answer = lister_(folder);
    if (!answer.ok) {
        listing.ok = false;
        listing.folder = folder_;
        listing.failure = answer.failure;
        listing.rows = {PaneEntry::makePlaceholder(kListFailed.arg(answer.failure), folder_)};
        return listing;
    }
    // The lister may answer for another folder than the one asked for; an empty name counts as the
    // top.
    folder_ = answer.folder.isEmpty() ? QStringLiteral("/") : answer.folder;
    listing.folder = folder_;
    listing.rows = std::move(answer.rows);
    if (listing.rows.isEmpty()) {
        listing.rows.append(PaneEntry::makePlaceholder(emptyDirectoryText(), folder_));
    }
    return listing;
}

std::unique_ptr<IPaneListingSource> makeListingSource(bool isRemote) {
    if (isRemote) {
        return std::make_unique<RemoteListingSource>();
    }
    return std::make_unique<LocalListingSource>();
}

} // namespace zorviftp::app
