// The local and the remote pane side (see pane_side_policy.h).
#include "app/panes/pane_side_policy.h"

#include "app/panes/local_paths.h"
#include "app/panes/pane_listing_source.h"

namespace zorviftp::app {

namespace {

// Builds the policy record of each pane side and answers questions from it, such as what an empty
// path means or how typed text is read. The path rules are function pointers that start out null,
// so folderOrFallback on an empty path and readTypedPath need a policy whose pointers are set, as
// localPaneSide and remotePaneSide do.
QString remoteTop() {
    return QStringLiteral("/");
}

} // namespace

QString PaneSidePolicy::folderOrFallback(const QString& folder) const {
    return folder.isEmpty() ? emptyPathFallback() : folder;
}

QString PaneSidePolicy::readTypedPath(const QString& typed) const {
    // Trimming comes first so that blanks alone turn into an empty path and reach the fallback:
    // the home folder locally, "/" remotely.
    return folderOrFallback(standardizeTyped(trimPathText(typed)));
}

QString PaneSidePolicy::transferTitle() const {
    return transfer == PaneTransferDirection::Download ? QStringLiteral("Download")
                                                       : QStringLiteral("Upload");
}

PaneSidePolicy localPaneSide() {
    PaneSidePolicy side;
    side.remote = false;
    side.navigation = PaneNavigation::ListsItself;
    side.transfer = PaneTransferDirection::Upload;
    side.choosesLocalFolders = true;
    side.sortsByHeader = true;
    side.acceptsFileDrops = false;
    side.acceptsRemoteItemDrops = true;
    side.offersPermissions = true;
    side.standardizeTyped = &standardizeLocalPath;
    side.parentOf = &parentFolderPath;
    side.emptyPathFallback = &homeFolder;
    return side;
}

PaneSidePolicy remotePaneSide() {
    PaneSidePolicy side;
    side.remote = true;
    side.navigation = PaneNavigation::AsksDelegate;
    side.transfer = PaneTransferDirection::Download;
    side.choosesLocalFolders = false;
    side.sortsByHeader = true;
    side.acceptsFileDrops = true;
    side.acceptsRemoteItemDrops = false;
    side.offersPermissions = true;
    // The remote source shows the same text when it has no lister, so an unlisted pane reads alike
    // either way.
    side.unlistedText = notConnectedText();
    // A remote path names a folder on the server, where "~" is not this computer's home folder.
    side.standardizeTyped = &standardizeRemotePath;
    side.parentOf = &parentFolderPath;
    side.emptyPathFallback = &remoteTop;
    return side;
}

PaneSidePolicy paneSide(bool isRemote) {
    return isRemote ? remotePaneSide() : localPaneSide();
}

} // namespace zorviftp::app
