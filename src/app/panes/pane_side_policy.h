// What differs between the local and the remote pane apart from where the rows come from: which
// controls apply, how a typed path is read, what an empty path means, and whether the pane opens a
// folder itself or asks its delegate to. A pane is given one policy at construction and asks it instead
// of asking which side it is on.
#pragma once

#include <QString>

namespace zorviftp::app {

// Who opens a folder the user navigates to (Up, a double-clicked folder, Refresh).
enum class PaneNavigation {
    ListsItself,  // the pane lists the folder through its source
    AsksDelegate, // the pane asks its delegate, which lists and shows the rows
};

// The direction of the pane's transfer controls ("Upload"/"Download" button and context item).
enum class PaneTransferDirection { Upload, Download };

struct PaneSidePolicy {
    using PathRule = QString (*)(const QString& path);
    using FolderRule = QString (*)();

    bool remote{false}; // reported to the delegate with every request
    PaneNavigation navigation{PaneNavigation::ListsItself};
    PaneTransferDirection transfer{PaneTransferDirection::Upload};
    // "Open Folder...", the path field's double-click and the folder chooser: this computer's folders.
    bool choosesLocalFolders{true};
    // Header clicks re-sort the rows and show the sort indicator; otherwise the listing's order stays.
    bool sortsByHeader{false};
    // Drops of this computer's files are taken (and handed to the delegate).
    bool acceptsFileDrops{false};
    // Drops of rows dragged out of the remote pane are taken (and handed to the delegate).
    bool acceptsRemoteItemDrops{false};
    // The context menu offers "Permission...".
    bool offersPermissions{false};
    // A refresh without a listing shows this row when the pane has none ("" lists the folder instead).
    QString unlistedText;
    PathRule standardizeTyped{nullptr}; // a typed path, standardised for this side
    PathRule parentOf{nullptr};         // the folder above a folder
    FolderRule emptyPathFallback{nullptr};

    [[nodiscard]] bool listsItself() const { return navigation == PaneNavigation::ListsItself; }
    // `folder`, or the empty-path fallback when it is empty.
    [[nodiscard]] QString folderOrFallback(const QString& folder) const;
    // A typed path read for this side; an empty result means the fallback.
    [[nodiscard]] QString readTypedPath(const QString& typed) const;
    [[nodiscard]] QString transferTitle() const;
};

// This computer's files: the pane lists its own folders, sorts by header, uploads and takes the remote
// pane's rows.
[[nodiscard]] PaneSidePolicy localPaneSide();
// The server's files: the delegate lists them; the pane downloads, sorts by header, takes drops and
// changes permissions.
[[nodiscard]] PaneSidePolicy remotePaneSide();
[[nodiscard]] PaneSidePolicy paneSide(bool isRemote);

} // namespace zorviftp::app
