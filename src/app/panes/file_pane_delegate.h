// The interface through which a file pane hands every request that needs the network or changes
// files to its owner (the shell controller). Panes never act on these requests themselves.
#pragma once

#include "app/panes/pane_entry.h"

#include <QString>
#include <QStringList>

namespace zorviftp::app {

class ZorviFilePaneController;

// All messages are required. `pane` is the sending pane; `isRemote` is the sender's isRemote() unless
// noted. The delegate outlives the panes that refer to it.
class ZorviFilePaneControllerDelegate {
public:
    virtual ~ZorviFilePaneControllerDelegate() = default;

    // The path field was committed (both panes), or the remote pane goes up, opens a folder by
    // double-click or refreshes from its context menu.
    virtual void paneControllerDidRequestOpenPath(ZorviFilePaneController* pane, const QString& path,
                                                  bool isRemote) = 0;
    // The selection changed (`path` is the selected path, possibly ""), or a file was double-clicked.
    virtual void paneControllerDidChangeSelectionPath(ZorviFilePaneController* pane, const QString& path,
                                                      bool isRemote) = 0;
    // Local files were dropped on the remote pane; `isRemote` is always true.
    virtual void paneControllerDidDropPaths(ZorviFilePaneController* pane, const QStringList& paths,
                                            const QString& targetPath, bool isRemote) = 0;
    // Rows dragged out of the remote pane were dropped on the local pane: `items` carry their paths and
    // folder flags, `targetPath` is the local folder row they were dropped on or the pane's open folder.
    // `isRemote` is always false.
    virtual void paneControllerDidDropRemoteItems(ZorviFilePaneController* pane, const PaneEntryList& items,
                                                  const QString& targetPath, bool isRemote) = 0;
    // Rows of the remote pane were dropped outside the window (a file manager, the desktop), which asks
    // for them as files: the delegate downloads them into `folder` (made already) and returns once they
    // arrived or failed, the drop waiting. `pane` is the remote pane.
    virtual void paneControllerDidRequestFetchOfDraggedItems(ZorviFilePaneController* pane,
                                                             const PaneEntryList& items,
                                                             const QString& folder) = 0;
    // Once per item for the context menu's transfer item and the Upload/Download buttons.
    virtual void paneControllerDidRequestContextTransferForPath(ZorviFilePaneController* pane,
                                                                const QString& path, bool isRemote,
                                                                bool isDirectory) = 0;
    virtual void paneControllerDidRequestCreateFolder(ZorviFilePaneController* pane, bool isRemote) = 0;
    virtual void paneControllerDidRequestRenamePath(ZorviFilePaneController* pane, const QString& path,
                                                    bool isRemote, bool isDirectory) = 0;
    // "Delete" with exactly one selected item.
    virtual void paneControllerDidRequestDeletePath(ZorviFilePaneController* pane, const QString& path,
                                                    bool isRemote, bool isDirectory) = 0;
    // "Delete" with several selected items; placeholder rows are never among them.
    virtual void paneControllerDidRequestDeletePaths(ZorviFilePaneController* pane,
                                                     const PaneEntryList& items, bool isRemote) = 0;
    // "Permission..." in the remote pane; `isRemote` is always true.
    virtual void paneControllerDidRequestChangePermissions(ZorviFilePaneController* pane,
                                                           const PaneEntryList& items, bool isRemote) = 0;
};

} // namespace zorviftp::app
