// Bookmarked remote folders: each saved connection keeps its own list (stored with it in the site
// database), offered by the remote pane's Bookmarks menu while the form shows that connection. Adding
// takes the folder the remote pane shows; choosing a bookmark lists it there.
#include "app/controller/shell_controller.h"

#include "app/controller/text_conversion.h"
#include "app/panes/file_pane_controller.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <string>
#include <vector>

namespace zorviftp::app {
namespace {

using detail::nsToCpp;
using detail::utf8ToQt;

// A path as a menu item's title: an ampersand is shown, not taken for a shortcut mark.
QString menuTitle(const QString& path) {
    // replace() changes the string in place, so it works on a copy and the caller's path keeps its
    // single ampersands.
    QString title = path;
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// The list is empty both when no saved site matches the form and when the site has no bookmarks.
// fillBookmarksMenu asks savedSiteOfForm itself to tell the two apart.
QStringList ZorviFtpShellController::remoteBookmarks() const {
    QStringList paths;
    if (const std::optional<storage::SiteProfile> site = savedSiteOfForm()) {
        for (const std::string& path : site->bookmarks) {
            paths.append(utf8ToQt(path, QString::fromStdString(path)));
        }
    }
    return paths;
}

void ZorviFtpShellController::fillBookmarksMenu(QMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    // The menu is built anew on each call, so entries of a previously loaded connection do not
    // stay behind.
    menu->clear();
    if (!savedSiteOfForm()) {
        menu->addAction(QStringLiteral("Save the connection first to keep bookmarks"))->setEnabled(false);
        return;
    }
    QAction* add = menu->addAction(QStringLiteral("Add Bookmark"), this, [this] { addRemoteBookmark(); });
    // Adding takes the folder shown in the remote pane, which needs a live session. The existing
    // bookmarks stay listed without one.
    add->setEnabled(isSessionConnected());
    menu->addSeparator();
    const QStringList paths = remoteBookmarks();
    if (paths.isEmpty()) {
        menu->addAction(QStringLiteral("No bookmarks yet"))->setEnabled(false);
        return;
    }
    for (const QString& path : paths) {
        // The action runs long after this loop has ended, so it holds its own copy of the path. It
        // is the real path, not the title with doubled ampersands.
        menu->addAction(menuTitle(path), this, [this, path] { openRemoteBookmark(path); });
    }
    menu->addSeparator();
    QMenu* remove = menu->addMenu(QStringLiteral("Remove Bookmark"));
    for (const QString& path : paths) {
        remove->addAction(menuTitle(path), this, [this, path] { removeRemoteBookmark(path); });
    }
}

void ZorviFtpShellController::addRemoteBookmark() {
    presentOutcome(addRemoteBookmarkWorkflow());
}

// Copies the site's list, appends the folder and hands the whole list back to the service; the
// site read here is not changed itself.
WorkflowOutcome ZorviFtpShellController::addRemoteBookmarkWorkflow() {
    const std::optional<storage::SiteProfile> site = savedSiteOfForm();
    if (!site) {
        return WorkflowOutcome::information(QStringLiteral("Save the connection first to keep bookmarks."));
    }
    if (!isSessionConnected() || remotePane == nullptr || remotePane->pathValue().isEmpty()) {
        return WorkflowOutcome::information(QStringLiteral("Connect to bookmark a remote folder."));
    }
    const QString folder = remotePane->pathValue();
    std::vector<std::string> bookmarks = site->bookmarks;
    // The comparison is exact: "/pub" and "/pub/" count as two different bookmarks.
    if (std::find(bookmarks.begin(), bookmarks.end(), nsToCpp(folder)) != bookmarks.end()) {
        return WorkflowOutcome::information(QStringLiteral("%1 is bookmarked already.").arg(folder));
    }
    bookmarks.push_back(nsToCpp(folder));
    switch (savedConnections_.setBookmarks(site->id, std::move(bookmarks))) {
    case storage::BookmarkStatus::Stored:
        return WorkflowOutcome::success(
            QStringLiteral("Bookmarked %1 for \"%2\".")
                .arg(folder, utf8ToQt(site->name, QStringLiteral("Saved Connection"))));
    // Leaves the switch for the message below it: the site was there when this method began, but
    // the service no longer finds it.
    case storage::BookmarkStatus::NotFound:
        break;
    case storage::BookmarkStatus::NotStored:
        return WorkflowOutcome::error(QStringLiteral("The bookmark could not be saved to disk."));
    }
    return WorkflowOutcome::error(QStringLiteral("The saved connection is gone; save the connection again."));
}

void ZorviFtpShellController::openRemoteBookmark(const QString& path) {
    if (!isSessionConnected()) {
        presentOutcome(WorkflowOutcome::information(QStringLiteral("Connect to open %1.").arg(path)));
        return;
    }
    if (remotePane != nullptr) {
        // listRemoteDirectory takes no path, so the bookmark has to be in the pane before it is
        // called.
        remotePane->setPathValue(path);
    }
    presentOutcome(listRemoteDirectory());
}

void ZorviFtpShellController::removeRemoteBookmark(const QString& path) {
    presentOutcome(removeRemoteBookmarkWorkflow(path));
}

// Reads the site again instead of relying on the menu, which may have been filled before the form
// or the list changed.
WorkflowOutcome ZorviFtpShellController::removeRemoteBookmarkWorkflow(const QString& path) {
    const std::optional<storage::SiteProfile> site = savedSiteOfForm();
    if (!site) {
        return WorkflowOutcome::information(QStringLiteral("Save the connection first to keep bookmarks."));
    }
    std::vector<std::string> bookmarks = site->bookmarks;
    // std::erase removes every equal entry and returns how many there were. With 0 the list is
    // unchanged, so nothing is written.
    if (std::erase(bookmarks, nsToCpp(path)) == 0) {
        return WorkflowOutcome::information(QStringLiteral("%1 is not bookmarked.").arg(path));
    }
    switch (savedConnections_.setBookmarks(site->id, std::move(bookmarks))) {
    case storage::BookmarkStatus::Stored:
        return WorkflowOutcome::success(QStringLiteral("Removed the bookmark %1.").arg(path));
    case storage::BookmarkStatus::NotFound:
        break;
    case storage::BookmarkStatus::NotStored:
        return WorkflowOutcome::error(QStringLiteral("The bookmark's removal could not be saved to disk."));
    }
    return WorkflowOutcome::error(QStringLiteral("The saved connection is gone; save the connection again."));
}

} // namespace zorviftp::app
