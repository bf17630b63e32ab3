// ZorviFilePaneController: one of the two file panes of the main window (the local file system or the
// connected server). It owns its views and its entries, shows what its listing source reports, and hands
// every request that needs the network or changes files to its delegate. What differs between the two
// sides (which controls apply, how paths are read, who opens a folder) is its side policy's answer.
#pragma once

#include "app/panes/file_pane_delegate.h"
#include "app/panes/pane_entry.h"
#include "app/panes/pane_history.h"
#include "app/panes/pane_listing_source.h"
#include "app/panes/pane_side_policy.h"
#include "app/panes/pane_table.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCompleter;
class QHBoxLayout;
class QKeyCombination;
class QMenu;
class QMimeData;
class QModelIndex;
class QPushButton;
class QToolButton;
class QWidget;

namespace zorviftp::app {

class IFolderOpenPanel;
class PathFieldClickWatcher;
class ZorviPaneTableView;
class ZorviPathField;

class ZorviFilePaneController : public QObject {
    Q_OBJECT
public:
    // Builds the pane's views and lists its first folder: the home folder locally, the "Not connected."
    // row remotely. The title is not displayed.
    ZorviFilePaneController(const QString& title, bool isRemote, QObject* parent = nullptr);
    // A pane of the given side, listing through `source`.
    ZorviFilePaneController(const QString& title, PaneSidePolicy side,
                            std::unique_ptr<IPaneListingSource> source, QObject* parent = nullptr);
    ~ZorviFilePaneController() override;

    ZorviFilePaneController(const ZorviFilePaneController&) = delete;
    ZorviFilePaneController& operator=(const ZorviFilePaneController&) = delete;

    // --- Fields -------------------------------------------------------------------------------------
    [[nodiscard]] bool isRemote() const { return side_.remote; }
    [[nodiscard]] const PaneSidePolicy& side() const { return side_; }
    // The pane's whole view, for the shell to place. Once placed, the window owns it.
    [[nodiscard]] QWidget* view() const { return hostView_; }
    [[nodiscard]] QWidget* hostView() const { return hostView_; }
    [[nodiscard]] ZorviPathField* pathField() const { return pathField_; }
    [[nodiscard]] ZorviPaneTableView* tableView() const { return tableView_; }
    [[nodiscard]] QPushButton* upButton() const { return upButton_; }
    [[nodiscard]] QToolButton* backButton() const { return backButton_; }
    [[nodiscard]] QToolButton* forwardButton() const { return forwardButton_; }
    // The path field's completer of this computer's folders (panes that choose local folders), or null.
    [[nodiscard]] QCompleter* pathCompleter() const { return pathCompleter_; }
    [[nodiscard]] QPushButton* openFolderButton() const { return openFolderButton_; }
    [[nodiscard]] QPushButton* createFolderButton() const { return createFolderButton_; }
    [[nodiscard]] QPushButton* renameButton() const { return renameButton_; }
    [[nodiscard]] QPushButton* deleteButton() const { return deleteButton_; }
    [[nodiscard]] QPushButton* uploadButton() const { return uploadButton_; }
    [[nodiscard]] QPushButton* downloadButton() const { return downloadButton_; }
    // The registration of the application-wide double-press watcher (local pane), or null.
    [[nodiscard]] QObject* pathFieldClickMonitor() const;
    // The folder the pane shows; its listing source keeps it.
    [[nodiscard]] const QString& currentPath() const { return source_->folder(); }
    [[nodiscard]] const IPaneListingSource& listingSource() const { return *source_; }
    // The table's rows, in display order: the listed rows without hidden ones unless they are shown,
    // sorted by the sort keys with folders first.
    [[nodiscard]] const PaneEntryList& entries() const;
    // The rows as the source listed them, hidden ones included.
    [[nodiscard]] const PaneEntryList& listedEntries() const { return listedRows_; }
    // Items whose name starts with "." are left out of the rows unless this is on (off at first).
    [[nodiscard]] bool showsHiddenFiles() const { return showsHiddenFiles_; }
    void setShowsHiddenFiles(bool shown);
    // The folders shown so far, for Back and Forward.
    [[nodiscard]] const PaneHistory& history() const { return history_; }
    [[nodiscard]] ZorviFilePaneControllerDelegate* delegate() const { return delegate_; }
    // Non-owning; the delegate outlives the pane.
    void setDelegate(ZorviFilePaneControllerDelegate* delegate) { delegate_ = delegate; }

    [[nodiscard]] QMenu* contextMenu() const { return contextMenu_; }
    [[nodiscard]] ZorviPaneTableModel* tableModel() const { return tableModel_; }
    // The table's ordered sort keys, set by header clicks; by name, ascending, at first.
    [[nodiscard]] const PaneSortKeys& sortKeys() const { return sortKeys_; }
    // Replaces the open panel of openFolderClicked() (tests answer it without a dialog).
    void setFolderOpenPanel(std::shared_ptr<IFolderOpenPanel> panel);
    // Points the "Open Folder..." button at `action` instead of openFolderClicked(). The shell does
    // this for the local pane.
    void retargetOpenFolderButton(std::function<void()> action);
    // Puts a control of the shell's at the end of the path row, after "Up" (the remote pane's
    // Bookmarks button); the pane takes it as a child of its panel.
    void addPathRowControl(QWidget* control);

    // --- Operations ---------------------------------------------------------------------------------
    [[nodiscard]] QString pathValue() const { return source_->folder(); }
    // Shows `path` (nothing means "/" remotely and the home folder locally); the local pane lists it.
    // An empty text is kept as given in the remote pane.
    void setPathValue(const std::optional<QString>& path);
    void refresh();
    // Lists a local folder; an empty path means the home folder.
    void loadLocalDirectory(const QString& path);
    // Shows a remote listing of `path` ("/" when empty), re-sorted by the current sort keys.
    void showRemoteEntries(const PaneEntryList& entries, const QString& path);
    // Remote pane: the function its source lists folders with (the shell controller's, over its session).
    void setRemoteLister(RemoteFolderLister lister);
    // Remote pane: lists `folder` through the lister and shows what the source reports (the rows
    // re-sorted by the current sort keys, or the failure's message row).
    PaneListing listRemoteFolder(const QString& folder);
    // Replaces every row by one message row.
    void showPlaceholder(const QString& message);
    // Path of the selected row, "" when there is none.
    [[nodiscard]] QString selectedPath() const;
    // Entries of all selected rows in row order, without placeholder rows.
    [[nodiscard]] PaneEntryList selectedItems() const;
    void goUp();
    // The folder before (after) the current one in the pane's history, opened the side's way.
    void goBack();
    void goForward();
    void openFolder() { openFolderClicked(); }
    // Return on the table: a single selected folder (or link) is opened, otherwise the selected items
    // are transferred to the other pane, each as the Upload or Download button sends it.
    void activateSelection();
    // The keys of the table: Return (activateSelection), Backspace and Alt+Up (goUp), Alt+Left and
    // Alt+Right (goBack, goForward), Delete (deleteClicked), F2 (renameClicked), F5 and Ctrl+R
    // (contextRefreshAction). True when the key was one of them; the table handles the others itself
    // (Ctrl+A selects all, typed letters find a name).
    bool tableKeyPressed(QKeyCombination key);
    // Tab from the table: the focus moves to the next (previous) pane table of the window. False when
    // the window holds no other pane.
    bool focusOtherPane(bool next);
    // The row the open context menu (and the item chosen from it) was opened on, -1 otherwise.
    [[nodiscard]] int clickedRow() const { return clickedRow_; }

    // --- Table data source and delegate -------------------------------------------------------------
    // Drop validation and acceptance; `row` is the row under the pointer or -1 below the rows. The
    // remote pane takes this computer's files (file URLs, from the local pane or a file manager), the
    // local pane takes rows of the remote pane; a drop on a folder row goes into that folder, any other
    // into the open folder.
    [[nodiscard]] bool validateDrop(const QMimeData* data, int row) const;
    bool acceptDrop(const QMimeData* data, int row);

public slots:
    // Actions of the pane's own controls and its context menu.
    void openFolderClicked();
    void createFolderClicked();
    void renameClicked();
    void deleteClicked();
    void uploadClicked();
    void downloadClicked();
    void contextTransferAction();
    void contextPermissionAction();
    void contextRefreshAction();
    void contextRenameAction() { renameClicked(); }
    void contextDeleteAction() { deleteClicked(); }
    void pathFieldCommitted();
    // Defers the folder chooser to the next turn of the event loop, so the click completes first.
    void pathFieldDoubleClicked();

    void tableViewSelectionDidChange();
    void tableViewDoubleClicked(int row);
    // A click on the header of `section`: its sort key becomes the first one.
    void headerClicked(int section);
    void sortDescriptorsDidChange();
    // Titles and enablement of the context menu for the acted-on row, set before it opens.
    void menuNeedsUpdate();

protected:
    // Notes the row under a right-click of the table before the table opens the context menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    void buildButtons();
    void buildContextMenu();
    void layOutViews();
    void setFieldText(const QString& text);
    // Replaces the rows; a selection that the new rows clear is reported as a change.
    void replaceEntries(PaneEntryList entries);
    // Shows what the source reported: its folder in the path field (and the history) and its rows.
    void showListing(PaneListing listing);
    // The listed rows as entries(): hidden ones left out unless shown, then sorted.
    void presentListedRows();
    void updateHistoryButtons();

    [[nodiscard]] int selectedRow() const;
    // The clicked row, else the selected row; -1 when that is not a row of the list.
    [[nodiscard]] int actedOnRow() const;
    [[nodiscard]] const PaneEntry* realEntryAt(int row) const;
    // Opens `path` the side's way: lists it through the source, or asks the delegate to.
    void navigateTo(const QString& path);

    PaneSidePolicy side_;
    QPointer<QWidget> hostView_;
    ZorviPathField* pathField_{nullptr};
    ZorviPaneTableView* tableView_{nullptr};
    QPushButton* upButton_{nullptr};
    QToolButton* backButton_{nullptr};
    QHBoxLayout* pathRow_{nullptr};
    QToolButton* forwardButton_{nullptr};
    QCompleter* pathCompleter_{nullptr};
    QPushButton* openFolderButton_{nullptr};
    QPushButton* createFolderButton_{nullptr};
    QPushButton* renameButton_{nullptr};
    QPushButton* deleteButton_{nullptr};
    QPushButton* uploadButton_{nullptr};
    QPushButton* downloadButton_{nullptr};
    std::unique_ptr<PathFieldClickWatcher> pathFieldClickMonitor_;
    std::unique_ptr<IPaneListingSource> source_;
    ZorviFilePaneControllerDelegate* delegate_{nullptr};

    ZorviPaneTableModel* tableModel_{nullptr};
    QMenu* contextMenu_{nullptr};
    QAction* contextTransferItem_{nullptr};
    QAction* createFolderItem_{nullptr};
    QAction* permissionItem_{nullptr};
    QAction* refreshItem_{nullptr};
    QAction* renameItem_{nullptr};
    QAction* deleteItem_{nullptr};
    PaneSortKeys sortKeys_{{QStringLiteral("name"), true}};
    PaneEntryList listedRows_;
    bool showsHiddenFiles_{false};
    PaneHistory history_;
    std::shared_ptr<IFolderOpenPanel> folderOpenPanel_;
    QMetaObject::Connection openFolderConnection_;
    int clickedRow_{-1};
    bool chooserPending_{false};
};

} // namespace zorviftp::app
