// ZorviFilePaneController: listing, navigation, actions, context menu and drops; the widgets are built in
// pane_view_builder.cpp.
#include "app/panes/file_pane_controller.h"

#include "app/panes/folder_open_panel.h"
#include "app/panes/local_paths.h"
#include "app/panes/pane_views.h"
#include "app/panes/path_field_click_watcher.h"
#include "app/toolkit/appearance.h"
#include "app/toolkit/button_styles.h"
#include "app/toolkit/icons.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace zorviftp::app {

// The same flag picks both the policy and the listing source, so the two agree on the side; the
// constructor below does the rest.
ZorviFilePaneController::ZorviFilePaneController(const QString& title, bool isRemote, QObject* parent)
    : ZorviFilePaneController(title, paneSide(isRemote), makeListingSource(isRemote), parent) {}

// The pane takes sole ownership of the source, which must not be null because the closing
// refresh() already uses it. The folder chooser starts as the Qt panel and can be swapped later
// with setFolderOpenPanel().
ZorviFilePaneController::ZorviFilePaneController(const QString& title, PaneSidePolicy side,
                                                 std::unique_ptr<IPaneListingSource> source, QObject* parent)
    : QObject(parent), side_(side), source_(std::move(source)),
      folderOpenPanel_(std::make_shared<QtFolderOpenPanel>()) {
    setObjectName(title);
    buildViews();
    buildButtons();
    buildContextMenu();
    layOutViews();
    if (side_.choosesLocalFolders) {
        // The watcher holds a callback into this pane and works on pathField_, so it is made after
        // the views and must not outlive the pane.
        pathFieldClickMonitor_ =
            std::make_unique<PathFieldClickWatcher>(pathField_, [this] { pathFieldDoubleClicked(); });
        pathFieldClickMonitor_->install();
    }
    // Comes last because it writes to the path field and the table model. A side that lists itself
    // reads its folder here; the other side shows its "not listed yet" message.
    refresh();
}

// The click watcher is taken out first, while the pane its callback points to is still whole.
ZorviFilePaneController::~ZorviFilePaneController() {
    if (pathFieldClickMonitor_) {
        pathFieldClickMonitor_->remove();
        pathFieldClickMonitor_.reset();
    }
    // A view that was never placed has no owner but the pane.
    if (hostView_ && hostView_->parent() == nullptr) {
        // A host view with a parent is deleted by that parent; deleting it here as well would free
        // it twice.
        delete hostView_.data();
    }
}

// Null on a side that does not choose local folders. The pane keeps ownership of the object.
QObject* ZorviFilePaneController::pathFieldClickMonitor() const {
    return pathFieldClickMonitor_.get();
}

// The rows as the table shows them, after hiding and sorting, placeholder included. Row numbers
// from the selection index this list, not listedRows_.
const PaneEntryList& ZorviFilePaneController::entries() const {
    return tableModel_->entries();
}

// A null panel is accepted: openFolderClicked() then returns without asking for a folder.
void ZorviFilePaneController::setFolderOpenPanel(std::shared_ptr<IFolderOpenPanel> panel) {
    folderOpenPanel_ = std::move(panel);
}

void ZorviFilePaneController::retargetOpenFolderButton(std::function<void()> action) {
    // Without this the button would run the former action as well as the new one on each click.
    disconnect(openFolderConnection_);
    openFolderConnection_ =
        connect(openFolderButton_, &QPushButton::clicked, this, [action = std::move(action)] {
            // An empty function leaves the button with no effect instead of throwing when called.
            if (action) {
                action();
            }
        });
}

// The host view becomes the control's parent and so its owner. A null control, or a call before
// the path row exists, is ignored.
void ZorviFilePaneController::addPathRowControl(QWidget* control) {
    if (control != nullptr && pathRow_ != nullptr) {
        control->setParent(hostView_);
        pathRow_->addWidget(control, 0, Qt::AlignTop);
    }
}

// --- Listing --------------------------------------------------------------------------------------

void ZorviFilePaneController::setFieldText(const QString& text) {
    pathField_->setText(text);
}

void ZorviFilePaneController::replaceEntries(PaneEntryList entries) {
    // A model reset drops the selection without a signal; the delegate still hears of it.
    const bool hadSelection = tableView_->selectionModel()->hasSelection();
    tableModel_->setEntries(std::move(entries));
    if (hadSelection) {
        // Nothing is selected after the reset, so the delegate receives an empty path and can let
        // go of the old one.
        tableViewSelectionDidChange();
    }
}

// A side that lists itself shows the folder before this returns. The other side only passes the
// wish to the delegate, and its rows come back later through showRemoteEntries() or
// listRemoteFolder(); without a delegate nothing happens.
void ZorviFilePaneController::navigateTo(const QString& path) {
    if (side_.listsItself()) {
        loadLocalDirectory(path);
        return;
    }
    if (delegate_) {
        delegate_->paneControllerDidRequestOpenPath(this, path, side_.remote);
    }
}

// Shared end of local and remote listings. The field and the history take the folder the listing
// reports, which need not be the text that was asked for. The rows are kept whole in listedRows_
// before presentListedRows() reads them.
void ZorviFilePaneController::showListing(PaneListing listing) {
    setFieldText(listing.folder);
    history_.visit(listing.folder);
    updateHistoryButtons();
    listedRows_ = std::move(listing.rows);
    presentListedRows();
}

namespace {

// Only the first character counts: ".profile" is hidden, "notes.txt" is not.
bool isHiddenName(const QString& name) {
    return name.startsWith(u'.');
}

} // namespace

// Builds the visible rows from the kept listing, so a change of sorting or of hidden files needs
// no new read of the folder. With hidden files off, ".git" and "src" give one row, "src"; ".git"
// alone gives the empty-folder placeholder.
void ZorviFilePaneController::presentListedRows() {
    PaneEntryList rows;
    rows.reserve(listedRows_.size());
    for (const PaneEntry& row : listedRows_) {
        // A placeholder is a message and not an item of the folder, so the hidden-name test must
        // not drop it.
        if (row.placeholder || showsHiddenFiles_ || !isHiddenName(row.name)) {
            rows.append(row);
        }
    }
    if (rows.isEmpty() && !listedRows_.isEmpty()) {
        // Every item is hidden: the folder reads as empty, as it would without them.
        rows.append(PaneEntry::makePlaceholder(emptyDirectoryText(), source_->folder()));
    } else if (side_.sortsByHeader) {
        // Only the copy is sorted; listedRows_ keeps the order in which the listing arrived.
        sortPaneEntries(rows, sortKeys_);
    }
    replaceEntries(std::move(rows));
}

void ZorviFilePaneController::setShowsHiddenFiles(bool shown) {
    if (shown == showsHiddenFiles_) {
        // Presenting the rows again resets the model and drops the selection, which an unchanged
        // setting should not cost.
        return;
    }
    showsHiddenFiles_ = shown;
    if (pathCompleter_ != nullptr) {
        if (auto* folders = qobject_cast<QFileSystemModel*>(pathCompleter_->model())) {
            // The path completer has its own folder model, so it needs the same switch to suggest
            // what the table shows. Only the Hidden bit changes; the other filter flags stay.
            folders->setFilter(shown ? folders->filter() | QDir::Hidden : folders->filter() & ~QDir::Hidden);
        }
    }
    presentListedRows();
}

// No value means the side's fallback folder, while a value that is present goes to the source as
// given. On a side that does not list itself only the folder and the field change here; the rows
// stay until new ones are sent.
void ZorviFilePaneController::setPathValue(const std::optional<QString>& path) {
    source_->setFolder(path.has_value() ? *path : side_.emptyPathFallback());
    setFieldText(source_->folder());
    if (side_.listsItself()) {
        loadLocalDirectory(source_->folder());
    }
}

// On a side fed by the delegate this asks for nothing; contextRefreshAction() is the call that
// requests a new listing there.
void ZorviFilePaneController::refresh() {
    if (side_.listsItself()) {
        loadLocalDirectory(source_->folder());
        return;
    }
    // Rows of this side come from the delegate; until it sends some the pane says why there are none.
    setFieldText(side_.folderOrFallback(source_->folder()));
    // Rows already on show are kept, so the message only fills a table that has none.
    if (entries().isEmpty()) {
        showPlaceholder(side_.unlistedText);
    }
}

void ZorviFilePaneController::loadLocalDirectory(const QString& path) {
    showListing(source_->list(path));
}

// Entry point for rows the delegate fetched. The source's folder is set first because the
// placeholder and the listing both read it back. An empty folder still yields one placeholder row,
// so a later refresh() finds the table filled and leaves that message in place.
void ZorviFilePaneController::showRemoteEntries(const PaneEntryList& entries, const QString& path) {
    source_->setFolder(side_.folderOrFallback(path));
    PaneEntryList rows = entries;
    if (rows.isEmpty()) {
        rows.append(PaneEntry::makePlaceholder(emptyDirectoryText(), source_->folder()));
    }
    PaneListing listing;
    listing.rows = std::move(rows);
    listing.folder = source_->folder();
    showListing(std::move(listing));
}

void ZorviFilePaneController::setRemoteLister(RemoteFolderLister lister) {
    // Only a RemoteListingSource can use a lister; with another source the call does nothing.
    if (auto* remote = dynamic_cast<RemoteListingSource*>(source_.get())) {
        remote->setLister(std::move(lister));
    }
}

// Lists through the source at once, without the delegate. The pane is given a copy, so the caller
// gets the listing back in full, hidden rows included.
PaneListing ZorviFilePaneController::listRemoteFolder(const QString& folder) {
    PaneListing listing = source_->list(folder);
    showListing(listing);
    return listing;
}

void ZorviFilePaneController::showPlaceholder(const QString& message) {
    // The message replaces the kept listing too; otherwise the next change of hidden files would
    // bring the old rows back. The path field and the history are left alone.
    listedRows_ = {PaneEntry::makePlaceholder(message, source_->folder())};
    replaceEntries(listedRows_);
}

// --- Selection ------------------------------------------------------------------------------------

int ZorviFilePaneController::selectedRow() const {
    // The current row wins if it is selected, otherwise the lowest one in the table does. With
    // rows 2 and 5 selected and the current index on an unselected row 7, the result is 5; with no
    // selection it is -1.
    const QItemSelectionModel* selection = tableView_->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), {})) {
        return current.row();
    }
    int last = -1;
    for (const QModelIndex& index : selection->selectedRows()) {
        last = std::max(last, index.row());
    }
    return last;
}

// A row under the context click goes before the selection: a click on row 4 while row 1 is
// selected gives 4. The range check matters because the listing may have become shorter since the
// click.
int ZorviFilePaneController::actedOnRow() const {
    const int row = clickedRow_ >= 0 ? clickedRow_ : selectedRow();
    return row >= 0 && row < entries().size() ? row : -1;
}

// Turns a bad row number and a placeholder alike into null, so callers need one test. The pointer
// leads into the model's list and must not be used after the rows are replaced.
const PaneEntry* ZorviFilePaneController::realEntryAt(int row) const {
    if (row < 0 || row >= entries().size()) {
        return nullptr;
    }
    const PaneEntry& entry = entries().at(row);
    return entry.isRealEntry() ? &entry : nullptr;
}

// Placeholder rows count here, unlike in selectedItems().
QString ZorviFilePaneController::selectedPath() const {
    const int row = selectedRow();
    if (row < 0 || row >= entries().size()) {
        return {};
    }
    return entries().at(row).path;
}

PaneEntryList ZorviFilePaneController::selectedItems() const {
    QList<int> rows;
    for (const QModelIndex& index : tableView_->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    // The selection model promises no row order, so sorting gives the items in table order: rows
    // clicked as 5, then 2 come out as 2, 5.
    std::sort(rows.begin(), rows.end());
    PaneEntryList items;
    for (int row : rows) {
        if (const PaneEntry* entry = realEntryAt(row)) {
            items.append(*entry);
        }
    }
    return items;
}

// Also called when the selection is gone, in which case the path is empty.
void ZorviFilePaneController::tableViewSelectionDidChange() {
    if (delegate_) {
        delegate_->paneControllerDidChangeSelectionPath(this, selectedPath(), side_.remote);
    }
}

// --- Navigation -----------------------------------------------------------------------------------

void ZorviFilePaneController::goUp() {
    navigateTo(side_.parentOf(source_->folder()));
}

void ZorviFilePaneController::goBack() {
    if (const std::optional<QString> folder = history_.back()) {
        // The history has already moved, so the buttons follow now instead of waiting for a
        // listing that the delegate may deliver later.
        updateHistoryButtons();
        navigateTo(*folder);
    }
}

void ZorviFilePaneController::goForward() {
    if (const std::optional<QString> folder = history_.forward()) {
        updateHistoryButtons();
        navigateTo(*folder);
    }
}

void ZorviFilePaneController::updateHistoryButtons() {
    // One test covers both buttons, so they have to be created together.
    if (backButton_ != nullptr) {
        backButton_->setEnabled(history_.canGoBack());
        forwardButton_->setEnabled(history_.canGoForward());
    }
}

// A single folder or link is opened; anything else becomes one transfer request per item. A folder
// and a file selected together give two requests and no navigation.
void ZorviFilePaneController::activateSelection() {
    const PaneEntryList items = selectedItems();
    if (items.isEmpty()) {
        return;
    }
    if (items.size() == 1 && (items.first().dir || items.first().link)) {
        navigateTo(items.first().path);
        return;
    }
    if (delegate_ == nullptr) {
        return;
    }
    for (const PaneEntry& item : items) {
        delegate_->paneControllerDidRequestContextTransferForPath(this, item.path, side_.remote, item.dir);
    }
}

// Returns true if the key was used here. Modifiers are compared exactly, so Shift+Delete deletes
// nothing and returns false, and a plain Up is not taken, while Alt+Up goes to the parent folder.
bool ZorviFilePaneController::tableKeyPressed(QKeyCombination key) {
    // The keypad's Enter carries the keypad modifier; it means the same as Return.
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const bool alt = modifiers == Qt::AltModifier;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!plain) {
            return false;
        }
        activateSelection();
        return true;
    case Qt::Key_Backspace:
        if (!plain) {
            return false;
        }
        goUp();
        return true;
    case Qt::Key_Up:
        if (!alt) {
            return false;
        }
        goUp();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!alt) {
            return false;
        }
        key.key() == Qt::Key_Left ? goBack() : goForward();
        return true;
    case Qt::Key_Delete:
        if (!plain) {
            return false;
        }
        deleteClicked();
        return true;
    case Qt::Key_F2:
        if (!plain) {
            return false;
        }
        renameClicked();
        return true;
    case Qt::Key_F5:
        if (!plain) {
            return false;
        }
        contextRefreshAction();
        return true;
    case Qt::Key_R:
        // On macOS Qt reports the Command key as ControlModifier by default, so this is Command+R
        // there.
        if (modifiers != Qt::ControlModifier) {
            return false;
        }
        contextRefreshAction();
        return true;
    default:
        return false;
    }
}

bool ZorviFilePaneController::focusOtherPane(bool next) {
    QWidget* window = tableView_->window();
    QList<ZorviPaneTableView*> tables;
    for (ZorviPaneTableView* table : window->findChildren<ZorviPaneTableView*>()) {
        // The pane's own table counts even if it is not visible, so indexOf() below finds it and
        // cannot return -1.
        if (table == tableView_ || table->isVisibleTo(window)) {
            tables.append(table);
        }
    }
    if (tables.size() < 2) {
        return false;
    }
    const qsizetype count = tables.size();
    const qsizetype here = tables.indexOf(tableView_);
    // Going back adds count - 1 instead of subtracting 1, which keeps the sum from turning
    // negative: with three tables and this one at 0, back gives (0 + 2) % 3 = 2.
    ZorviPaneTableView* target = tables.at((here + (next ? 1 : count - 1)) % count);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ZorviFilePaneController::tableViewDoubleClicked(int row) {
    const PaneEntry* entry = realEntryAt(row);
    if (entry == nullptr) {
        return;
    }
    // Copied because navigateTo() may replace the rows, and the entry pointer would then dangle.
    const QString path = entry->path;
    // A link may lead to a folder: it is opened as one, and its owner falls back to a file.
    if (!entry->dir && !entry->link) {
        if (delegate_) {
            // A double-clicked file is only reported as the selected path; no transfer starts from
            // here.
            delegate_->paneControllerDidChangeSelectionPath(this, path, side_.remote);
        }
        return;
    }
    navigateTo(path);
}

// Unlike navigateTo(), a typed path goes to the delegate on both sides, even where the pane can
// list folders itself.
void ZorviFilePaneController::pathFieldCommitted() {
    const QString path = side_.readTypedPath(pathField_->text());
    if (delegate_) {
        delegate_->paneControllerDidRequestOpenPath(this, path, side_.remote);
    }
}

void ZorviFilePaneController::pathFieldDoubleClicked() {
    // The field's own double-click and the application-wide watcher can both report one double
    // press; one chooser is enough.
    if (!side_.choosesLocalFolders || chooserPending_) {
        return;
    }
    chooserPending_ = true;
    // The chooser opens from the event loop, once the mouse event has been dealt with. A second
    // report of the same double press arrives while chooserPending_ is set and is dropped. With
    // the pane as context, the call is cancelled if the pane is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // The flag covers only the wait for the timer, not the time the chooser is open.
        chooserPending_ = false;
        openFolderClicked();
    });
}

void ZorviFilePaneController::openFolderClicked() {
    if (!side_.choosesLocalFolders) {
        return;
    }
    QWidget* window = hostView_ ? hostView_->window() : nullptr;
    // The window is brought to the front first, as it becomes the chooser's parent. One that is
    // not shown is left alone.
    if (window != nullptr && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
    const QString start = side_.folderOrFallback(source_->folder());
    if (!folderOpenPanel_) {
        return;
    }
    const std::optional<QString> chosen = folderOpenPanel_->chooseFolder(window, start);
    // No value or an empty path leaves the pane on its present folder.
    if (!chosen.has_value() || chosen->isEmpty()) {
        return;
    }
    loadLocalDirectory(standardizeLocalPath(*chosen));
}

// --- Actions --------------------------------------------------------------------------------------

void ZorviFilePaneController::createFolderClicked() {
    if (delegate_) {
        delegate_->paneControllerDidRequestCreateFolder(this, side_.remote);
    }
}

void ZorviFilePaneController::renameClicked() {
    // Uses the row under the context click if there is one, otherwise the selected row; a
    // placeholder gives null and nothing is sent.
    const PaneEntry* entry = realEntryAt(actedOnRow());
    if (entry != nullptr && delegate_) {
        delegate_->paneControllerDidRequestRenamePath(this, entry->path, side_.remote, entry->dir);
    }
}

void ZorviFilePaneController::deleteClicked() {
    const PaneEntryList items = selectedItems();
    if (items.isEmpty() || delegate_ == nullptr) {
        return;
    }
    // One item goes out by path, several as one list, so the delegate gets them as a single
    // request and not as one per row.
    if (items.size() == 1) {
        delegate_->paneControllerDidRequestDeletePath(this, items.first().path, side_.remote,
                                                      items.first().dir);
        return;
    }
    delegate_->paneControllerDidRequestDeletePaths(this, items, side_.remote);
}

void ZorviFilePaneController::uploadClicked() {
    if (side_.transfer != PaneTransferDirection::Upload || delegate_ == nullptr) {
        return;
    }
    // The loop runs over a copy of the items, so the delegate may change the table while handling
    // a request.
    for (const PaneEntry& item : selectedItems()) {
        delegate_->paneControllerDidRequestContextTransferForPath(this, item.path, side_.remote, item.dir);
    }
}

void ZorviFilePaneController::downloadClicked() {
    // Counterpart of uploadClicked(): the policy's transfer direction lets at most one of the two
    // act on a given side.
    if (side_.transfer != PaneTransferDirection::Download || delegate_ == nullptr) {
        return;
    }
    for (const PaneEntry& item : selectedItems()) {
        delegate_->paneControllerDidRequestContextTransferForPath(this, item.path, side_.remote, item.dir);
    }
}

void ZorviFilePaneController::contextTransferAction() {
    const int row = actedOnRow();
    const PaneEntry* acted = realEntryAt(row);
    if (acted == nullptr || delegate_ == nullptr) {
        return;
    }
    const QItemSelectionModel* selection = tableView_->selectionModel();
    // A click inside a multiple selection means all of it, a click outside means that row alone.
    // With rows 2, 3 and 4 selected, clicking 3 sends three requests and clicking 7 sends one, for
    // row 7.
    if (selection->selectedRows().size() > 1 && selection->isRowSelected(row, {})) {
        for (const PaneEntry& item : selectedItems()) {
            delegate_->paneControllerDidRequestContextTransferForPath(this, item.path, side_.remote,
                                                                      item.dir);
        }
        return;
    }
    delegate_->paneControllerDidRequestContextTransferForPath(this, acted->path, side_.remote, acted->dir);
}

void ZorviFilePaneController::contextPermissionAction() {
    if (!side_.offersPermissions || delegate_ == nullptr) {
        return;
    }
    // The selection comes first here; the clicked row is used only if no real entry is selected.
    PaneEntryList items = selectedItems();
    if (items.isEmpty()) {
        const PaneEntry* acted = realEntryAt(actedOnRow());
        if (acted == nullptr) {
            return;
        }
        items.append(*acted);
    }
    delegate_->paneControllerDidRequestChangePermissions(this, items, side_.remote);
}

void ZorviFilePaneController::contextRefreshAction() {
    // Goes through navigateTo(), so a side that does not list itself asks its delegate for fresh
    // rows.
    navigateTo(side_.folderOrFallback(source_->folder()));
}

// --- Context menu ---------------------------------------------------------------------------------

void ZorviFilePaneController::menuNeedsUpdate() {
    contextTransferItem_->setText(side_.transferTitle());
    // Uses the same row lookup as the rename action, so that item is enabled exactly when there is
    // an entry to act on. Creating a folder and refreshing need no row and stay enabled.
    const bool onRealEntry = realEntryAt(actedOnRow()) != nullptr;
    contextTransferItem_->setEnabled(onRealEntry);
    createFolderItem_->setEnabled(true);
    refreshItem_->setEnabled(true);
    // The item may be absent, so it is tested before use.
    if (permissionItem_ != nullptr) {
        permissionItem_->setEnabled(onRealEntry);
    }
    renameItem_->setEnabled(onRealEntry);
    deleteItem_->setEnabled(onRealEntry);
}

bool ZorviFilePaneController::eventFilter(QObject* watched, QEvent* event) {
    // The event type comes first: while the window tears the table down, its viewport still sends events
    // and the table must not be asked for anything then.
    if (event->type() == QEvent::ContextMenu && watched == tableView_->viewport()) {
        const QModelIndex index = tableView_->indexAt(static_cast<QContextMenuEvent*>(event)->pos());
        // A click below the last row stores -1, which makes actedOnRow() fall back to the
        // selection.
        clickedRow_ = index.isValid() ? index.row() : -1;
    }
    // The event is only observed, not consumed, so the menu can still open.
    return QObject::eventFilter(watched, event);
}

// --- Sorting --------------------------------------------------------------------------------------

void ZorviFilePaneController::headerClicked(int section) {
    const QList<PaneColumn>& columns = tableModel_->columns();
    if (section < 0 || section >= columns.size()) {
        return;
    }
    sortKeys_ = sortKeysAfterHeaderClick(sortKeys_, columns.at(section).sortKey);
    QHeaderView* header = tableView_->horizontalHeader();
    if (side_.sortsByHeader) {
        header->setSortIndicatorShown(true);
        // The arrow takes its direction from the first sort key, so the clicked column has to lead
        // the list, and the list must not be empty.
        header->setSortIndicator(section,
                                 sortKeys_.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    sortDescriptorsDidChange();
}

void ZorviFilePaneController::sortDescriptorsDidChange() {
    // A side that does not sort by header keeps the order of its listing.
    if (!side_.sortsByHeader || sortKeys_.isEmpty() || entries().isEmpty()) {
        return;
    }
    // Sorts anew from the listing as it arrived, not from the rows on show. The model reset also
    // drops the selection.
    presentListedRows();
}

// --- Drops ----------------------------------------------------------------------------------------

namespace {

// Gives the local files of a drop, or an empty list if there are none. Web links are skipped one
// by one, so files dropped along with them still count.
QStringList droppedLocalPaths(const QMimeData* data) {
    QStringList paths;
    // Remote rows offer file URLs only to programs outside the window: asking would download them.
    if (data == nullptr || !remoteItemsFromMimeData(data).isEmpty() || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) {
            paths.append(path);
        }
    }
    return paths;
}

} // namespace

// The row is not looked at, so the answer is the same over the whole table; acceptDrop() works out
// the target later.
bool ZorviFilePaneController::validateDrop(const QMimeData* data, int) const {
    if (side_.acceptsFileDrops && !droppedLocalPaths(data).isEmpty()) {
        return true;
    }
    return side_.acceptsRemoteItemDrops && !remoteItemsFromMimeData(data).isEmpty();
}

bool ZorviFilePaneController::acceptDrop(const QMimeData* data, int row) {
    // The target is the folder on show unless the drop lands on a folder row. A file row, a
    // placeholder or row -1 all keep the folder on show.
    QString target = side_.folderOrFallback(source_->folder());
    if (const PaneEntry* entry = realEntryAt(row); entry != nullptr && entry->dir) {
        target = entry->path;
    }
    if (side_.acceptsFileDrops) {
        if (const QStringList paths = droppedLocalPaths(data); !paths.isEmpty()) {
            if (delegate_) {
                delegate_->paneControllerDidDropPaths(this, paths, target, side_.remote);
            }
            // The drop counts as taken even without a delegate, and local files are tried before
            // remote items.
            return true;
        }
    }
    if (side_.acceptsRemoteItemDrops) {
        if (const QList<RemoteDraggedItem> dragged = remoteItemsFromMimeData(data); !dragged.isEmpty()) {
            PaneEntryList items;
            for (const RemoteDraggedItem& item : dragged) {
                PaneEntry entry;
                entry.path = item.path;
                // The name is the last non-empty part of the path, so "/srv/data/" gives "data".
                // Fields other than path, name and dir keep their defaults, and the delegate
                // cannot rely on them.
                entry.name = item.path.section(u'/', -1, -1, QString::SectionSkipEmpty);
                entry.dir = item.dir;
                items.append(std::move(entry));
            }
            if (delegate_) {
                delegate_->paneControllerDidDropRemoteItems(this, items, target, side_.remote);
            }
            return true;
        }
    }
    // Reached if the data holds neither kind of item that this side takes.
    return false;
}

} // namespace zorviftp::app
