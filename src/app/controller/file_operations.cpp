// File operations of both panes: create a folder, rename, delete one or several items (folders with
// everything in them), and change the permissions of remote items. The questions and the outcomes are
// here; the operations themselves are the local and the remote implementation of one interface.
#include "app/controller/shell_controller.h"

#include "app/controller/remote_paths.h"
#include "app/controller/text_conversion.h"
#include "app/panes/file_pane_controller.h"
#include "operations/local_file_operations.h"
#include "operations/remote_file_operations.h"
#include "protocol/permission_mode.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace zorviftp::app {
namespace {

using detail::isSafeListedName;
using detail::joinRemotePath;
using detail::nsToCpp;

// ---- Paths ------------------------------------------------------------------------------------------

// The last component of a path, trailing separators ignored; empty when there is none.
QString lastPathComponent(const QString& path) {
    // Here `end` marks where the name stops. For "/pub/a.txt/" it drops from 11 to 10, the search
    // back from index 9 finds the slash at 4, and mid(5, 5) gives "a.txt". A path made only of
    // slashes gives an empty name, for which deleteWorkflow shows the whole path instead.
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/') {
        --end;
    }
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

// The path without its last component: "/pub/a.txt" gives "/pub", "/a.txt" gives "/", "a.txt" "".
QString withoutLastPathComponent(const QString& path) {
    qsizetype end = path.size();
    // Stops at 1 rather than 0 so that the root keeps its slash: "/" yields "/" again. For "/pub/"
    // the end moves to 4, the slash found is the one at 0, and the parent is "/".
    while (end > 1 && path[end - 1] == u'/') {
        --end;
    }
    // Qt reads a start index of -1 as "from the last character", so an empty path is answered here
    // without searching.
    const qsizetype slash = end > 0 ? path.lastIndexOf(u'/', end - 1) : -1;
    if (slash < 0) {
        return QString();
    }
    // A slash at index 0 means the parent is the root. left(0) would return an empty string
    // instead, and renaming "/a.txt" to "b.txt" would then produce the relative path "b.txt".
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The two joined as path components, with one separator between them.
QString appendingPathComponent(const QString& base, const QString& component) {
    // An empty base adds no separator, so a relative name stays relative: "a.txt" has the parent
    // "", and its new name "b.txt" must not become "/b.txt". A base that already ends in a slash
    // gets no second one, so "/" and "b.txt" give "/b.txt".
    if (base.isEmpty()) {
        return component;
    }
    return base.endsWith(u'/') ? base + component : base + u'/' + component;
}

// The null test comes first because releaseSession leaves the member empty. The workflows rely on
// this before they call remoteOperations, which dereferences the session.
bool connected(const protocol::IRemoteSession* session) {
    return session != nullptr && session->isConnected();
}

QString failureText(const operations::OperationResult& result) {
    return detail::fromCore(result.error);
}

// Counting stops here: a folder this large is "more than" that many items, and the question comes at once.
constexpr qulonglong kDeleteCountLimit = 100000;

// How many items a local folder holds at every depth, links counted and never followed; nothing when
// it cannot be read.
std::optional<qulonglong> countLocalItemsInside(const QString& path) {
    namespace fs = std::filesystem;
    // The error_code overloads report a failure as a value, where the plain ones would throw out
    // of the workflow. With the options at none, a subfolder that denies access counts as an error
    // too, so the whole count is given up and not quietly shortened.
    std::error_code error;
    fs::recursive_directory_iterator it(nsToCpp(path), fs::directory_options::none, error);
    if (error) {
        return std::nullopt;
    }
    qulonglong count = 0;
    // The condition lets the count reach one past the limit. Exactly 100000 items end the loop at
    // the end of the tree and are reported as 100000; a larger folder stops at 100001, which
    // deleteQuestion reads as "more than".
    for (const fs::recursive_directory_iterator end; it != end && count <= kDeleteCountLimit;
         it.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        ++count;
    }
    // A failed increment makes the iterator equal to the end, so the loop can finish without its
    // inner check having run. Testing the error again here keeps a partial count from being shown
    // as the full number.
    return error ? std::nullopt : std::optional<qulonglong>(count);
}

// The question before one item goes: a local folder says how much it holds; a remote folder, whose
// contents would need a listing of their own, says only that they go with it.
QString deleteQuestion(const QString& displayName, const QString& path, bool isRemote, bool isDirectory) {
    if (!isDirectory) {
        return QStringLiteral("Delete \"%1\"?").arg(displayName);
    }
    if (isRemote) {
        return QStringLiteral("Delete the folder \"%1\" and everything in it?").arg(displayName);
    }
    const std::optional<qulonglong> count = countLocalItemsInside(path);
    // An uncountable folder is still offered for deletion, with the same wording as a remote one.
    // The missing count changes only the question, not whether the delete may go ahead.
    if (!count) {
        return QStringLiteral("Delete the folder \"%1\" and everything in it?").arg(displayName);
    }
    if (*count == 0) {
        return QStringLiteral("Delete the empty folder \"%1\"?").arg(displayName);
    }
    // True only for the value 100001, where counting stopped early. The text then names the limit
    // and not the count, since the real number is unknown.
    if (*count > kDeleteCountLimit) {
        return QStringLiteral("Delete \"%1\" and the more than %2 items in it?")
            .arg(displayName)
            .arg(kDeleteCountLimit);
    }
    return QStringLiteral("Delete \"%1\" and the %2 %3 in it?")
        .arg(displayName)
        .arg(*count)
        .arg(*count == 1 ? QStringLiteral("item") : QStringLiteral("items"));
}

// The twelve mode bits of a local item, links not followed; nothing when it cannot be read.
std::optional<int> localMode(const QString& path) {
    std::error_code error;
    // symlink_status reads the link itself, so a dangling link can still be described. The mask
    // keeps the permission bits up to 07777: read, write and execute for the three classes, plus
    // set-uid, set-gid and sticky.
    const std::filesystem::file_status status = std::filesystem::symlink_status(nsToCpp(path), error);
    if (error) {
        return std::nullopt;
    }
    return static_cast<int>(status.permissions() & std::filesystem::perms::mask);
}

} // namespace

// ---- Delegate messages of the panes ----------------------------------------------------------------------

void ZorviFtpShellController::paneControllerDidRequestCreateFolder(ZorviFilePaneController* /*pane*/,
                                                                   bool isRemote) {
    createFolderInPane(isRemote);
}

// The pane messages carry the side in `isRemote`, so the sending pane is ignored and both panes
// share one path through the public operations below.
void ZorviFtpShellController::paneControllerDidRequestRenamePath(ZorviFilePaneController* /*pane*/,
                                                                 const QString& path, bool isRemote,
                                                                 bool isDirectory) {
    renamePanePath(path, isRemote, isDirectory);
}

void ZorviFtpShellController::paneControllerDidRequestDeletePath(ZorviFilePaneController* /*pane*/,
                                                                 const QString& path, bool isRemote,
                                                                 bool isDirectory) {
    deletePanePath(path, isRemote, isDirectory);
}

void ZorviFtpShellController::paneControllerDidRequestDeletePaths(ZorviFilePaneController* /*pane*/,
                                                                  const PaneEntryList& items, bool isRemote) {
    deleteSelectedItems(items, isRemote);
}

void ZorviFtpShellController::paneControllerDidRequestChangePermissions(ZorviFilePaneController* /*pane*/,
                                                                        const PaneEntryList& items,
                                                                        bool isRemote) {
    changePermissionsForItems(items, isRemote);
}

// ---- Operations ----------------------------------------------------------------------------------------
// Each workflow returns its outcome; the public operations hand it to the presenter, which lists the
// changed pane again before the banner and the pop-up tell the outcome.

namespace {

// A success names the one pane whose listing changed and the pop-up's closing text. The workflows
// build their failures with WorkflowOutcome::error alone, so those carry neither a refresh nor a
// closing text from here.
WorkflowOutcome remoteSuccess(const QString& statusText, const QString& popupText) {
    return WorkflowOutcome::success(statusText).refreshingRemotePane().closingPopupWith(popupText, true);
}

WorkflowOutcome localSuccess(const QString& statusText, const QString& popupText) {
    return WorkflowOutcome::success(statusText).refreshingLocalPane().closingPopupWith(popupText, true);
}

} // namespace

void ZorviFtpShellController::createFolderInPane(bool remote) {
    presentOutcome(createFolderWorkflow(remote));
}

// The directory flag is dropped because renaming treats files and folders alike. Deleting passes
// it on, since there it decides both the question asked and how the item is removed.
void ZorviFtpShellController::renamePanePath(const QString& path, bool isRemote, bool /*isDirectory*/) {
    presentOutcome(renameWorkflow(path, isRemote));
}

void ZorviFtpShellController::deletePanePath(const QString& path, bool isRemote, bool isDirectory) {
    presentOutcome(deleteWorkflow(path, isRemote, isDirectory));
}

void ZorviFtpShellController::deleteSelectedItems(const PaneEntryList& items, bool isRemote) {
    presentOutcome(deleteSelectedWorkflow(items, isRemote));
}

void ZorviFtpShellController::changePermissionsForItems(const PaneEntryList& items, bool isRemote) {
    presentOutcome(changePermissionsWorkflow(items, isRemote));
}

WorkflowOutcome ZorviFtpShellController::createFolderWorkflow(bool remote) {
    // Nothing is asked that could not be done: without a connection the name would be typed for nothing.
    if (remote && !connected(session.get())) {
        return WorkflowOutcome::error(QStringLiteral("Connect before creating a remote folder."));
    }
    const std::optional<QString> name =
        services_.dialogs->promptForText({QStringLiteral("Create Folder"),
                                          remote ? QStringLiteral("Enter a new remote folder name.")
                                                 : QStringLiteral("Enter a new local folder name."),
                                          QString(), QStringLiteral("New Folder")});
    // No value means the dialog was cancelled. That is reported as information, not as an error,
    // and no pop-up has been opened yet.
    if (!name) {
        return WorkflowOutcome::information(QStringLiteral("Folder creation canceled."));
    }
    if (remote) {
        // The connection can end while the dialog waits for an answer, so the check made before
        // the question no longer holds. remoteOperations dereferences the session and must not be
        // reached with a null one.
        if (!connected(session.get())) {
            return WorkflowOutcome::error(
                QStringLiteral("The connection closed before the folder was created."));
        }
        showConnectionPopupWithTitle(QStringLiteral("Creating Folder"),
                                     QStringLiteral("Creating remote folder..."));
        // A missing pane and a pane with an empty path are treated alike: the folder is then
        // created in the server's root. The local branch falls back to the home folder instead.
        QString base = remotePane != nullptr ? remotePane->pathValue() : QString();
        if (base.isEmpty()) {
            base = QStringLiteral("/");
        }
        // With the base "/" and the name "docs" the path is "/docs"; with "/pub" it is
        // "/pub/docs".
        const QString path = base == u"/" ? QStringLiteral("/") + *name : appendingPathComponent(base, *name);
        const operations::OperationResult result = remoteOperations().createFolder(nsToCpp(path));
        if (!result.ok) {
            return WorkflowOutcome::error(
                QStringLiteral("Remote folder create failed: %1").arg(failureText(result)));
        }
        return remoteSuccess(QStringLiteral("Created remote folder %1").arg(*name),
                             QStringLiteral("Created remote folder %1.").arg(*name));
    }

    showConnectionPopupWithTitle(QStringLiteral("Creating Folder"),
                                 QStringLiteral("Creating local folder..."));
    QString base = localPane != nullptr ? localPane->pathValue() : QString();
    if (base.isEmpty()) {
        base = QDir::homePath();
    }
    // The path is built as in the remote branch, but the local operations need no session, so a
    // temporary object is enough and no connection is checked.
    const operations::OperationResult created =
        operations::LocalFileOperations().createFolder(nsToCpp(appendingPathComponent(base, *name)));
    if (!created.ok) {
        return WorkflowOutcome::error(
            QStringLiteral("Local folder create failed: %1").arg(failureText(created)));
    }
    return localSuccess(QStringLiteral("Created local folder %1").arg(*name),
                        QStringLiteral("Created local folder %1.").arg(*name));
}

WorkflowOutcome ZorviFtpShellController::renameWorkflow(const QString& path, bool isRemote) {
    if (path.isEmpty()) {
        return WorkflowOutcome::error(QStringLiteral("Select an item to rename."));
    }
    if (isRemote && !connected(session.get())) {
        return WorkflowOutcome::error(QStringLiteral("Connect before renaming a remote item."));
    }
    // The current name serves as the prompt's starting text and is also what the answer is
    // compared with below.
    const QString currentName = lastPathComponent(path);
    const std::optional<QString> answer = services_.dialogs->promptForText(
        {QStringLiteral("Rename Item"), QStringLiteral("Enter the new name."), currentName, currentName});
    if (!answer) {
        return WorkflowOutcome::information(QStringLiteral("Rename canceled."));
    }
    // Stops before the pop-up opens and before any rename is sent. The comparison is exact, so
    // changing only the case, "Readme" to "readme", still counts as a new name.
    if (*answer == currentName) {
        return WorkflowOutcome::information(
            QStringLiteral("Rename skipped because the name did not change."));
    }
    // Only the last component is replaced: "/pub/a.txt" with the answer "b.txt" becomes
    // "/pub/b.txt", and "/a.txt" becomes "/b.txt". Trailing slashes of the old path are not
    // carried over.
    const QString newPath = appendingPathComponent(withoutLastPathComponent(path), *answer);

    if (isRemote) {
        // Checked again because the session may have closed while the name was being typed.
        if (!connected(session.get())) {
            return WorkflowOutcome::error(QStringLiteral("Connect before renaming a remote item."));
        }
        showConnectionPopupWithTitle(QStringLiteral("Renaming"), QStringLiteral("Renaming remote item..."));
        const operations::OperationResult result = remoteOperations().rename(nsToCpp(path), nsToCpp(newPath));
        if (!result.ok) {
            return WorkflowOutcome::error(
                QStringLiteral("Remote rename failed: %1").arg(failureText(result)));
        }
        return remoteSuccess(QStringLiteral("Renamed remote item to %1").arg(*answer),
                             QStringLiteral("Renamed remote item to %1.").arg(*answer));
    }

    showConnectionPopupWithTitle(QStringLiteral("Renaming"), QStringLiteral("Renaming local item..."));
    const operations::OperationResult moved =
        operations::LocalFileOperations().rename(nsToCpp(path), nsToCpp(newPath));
    if (!moved.ok) {
        return WorkflowOutcome::error(QStringLiteral("Local rename failed: %1").arg(failureText(moved)));
    }
    return localSuccess(QStringLiteral("Renamed local item to %1").arg(*answer),
                        QStringLiteral("Renamed local item to %1.").arg(*answer));
}

WorkflowOutcome ZorviFtpShellController::deleteWorkflow(const QString& path, bool isRemote,
                                                        bool isDirectory) {
    if (path.isEmpty()) {
        return WorkflowOutcome::error(QStringLiteral("Select an item to delete."));
    }
    if (isRemote && !connected(session.get())) {
        return WorkflowOutcome::error(QStringLiteral("Connect before deleting a remote item."));
    }
    const QString lastComponent = lastPathComponent(path);
    // A path such as "/" has no last component. Showing the path itself keeps the question and the
    // outcome from naming nothing.
    const QString displayName = lastComponent.isEmpty() ? path : lastComponent;
    // The question is built before the dialog opens, so a local folder is walked at this point.
    // kDeleteCountLimit bounds how many items that walk visits. Nothing is removed and no pop-up
    // appears until the answer is yes.
    if (!services_.dialogs->confirmAction(QStringLiteral("Delete Item"),
                                          deleteQuestion(displayName, path, isRemote, isDirectory))) {
        return WorkflowOutcome::information(QStringLiteral("Delete canceled."));
    }

    if (isRemote) {
        if (!connected(session.get())) {
            return WorkflowOutcome::error(QStringLiteral("Connect before deleting a remote item."));
        }
        showConnectionPopupWithTitle(QStringLiteral("Deleting"), QStringLiteral("Deleting remote item..."));
        // `isDirectory` comes from the pane's entry and is passed on as received; the server is
        // not asked here what the path is.
        const operations::OperationResult result = remoteOperations().remove(nsToCpp(path), isDirectory);
        if (!result.ok) {
            return WorkflowOutcome::error(
                QStringLiteral("Remote delete failed: %1").arg(failureText(result)));
        }
        return remoteSuccess(QStringLiteral("Deleted remote item %1").arg(displayName),
                             QStringLiteral("Deleted remote item %1.").arg(displayName));
    }

    showConnectionPopupWithTitle(QStringLiteral("Deleting"), QStringLiteral("Deleting local item..."));
    const operations::OperationResult removed =
        operations::LocalFileOperations().remove(nsToCpp(path), isDirectory);
    if (!removed.ok) {
        return WorkflowOutcome::error(QStringLiteral("Local delete failed: %1").arg(failureText(removed)));
    }
    return localSuccess(QStringLiteral("Deleted local item %1").arg(displayName),
                        QStringLiteral("Deleted local item %1.").arg(displayName));
}

WorkflowOutcome ZorviFtpShellController::deleteSelectedWorkflow(const PaneEntryList& items, bool isRemote) {
    if (items.isEmpty()) {
        return WorkflowOutcome::error(QStringLiteral("Select one or more items to delete."));
    }
    if (isRemote && !connected(session.get())) {
        return WorkflowOutcome::error(QStringLiteral("Connect before deleting remote items."));
    }
    // Widened to an unsigned 64-bit value for the texts. One question covers the whole selection,
    // and unlike deleteWorkflow it does not count what the folders hold.
    const auto count = static_cast<qulonglong>(items.size());
    if (!services_.dialogs->confirmAction(QStringLiteral("Delete Items"),
                                          QStringLiteral("Delete %1 selected item(s)?").arg(count))) {
        return WorkflowOutcome::information(QStringLiteral("Delete canceled."));
    }

    if (!isRemote) {
        showConnectionPopupWithTitle(QStringLiteral("Deleting"),
                                     QStringLiteral("Deleting selected local items..."));
        // The items go one by one in the order of the list, and the first failure ends the work.
        // If the third of five fails, the first two are already gone and the last two have not
        // been tried; there is no undo.
        for (const PaneEntry& item : items) {
            // An entry without a path is skipped, so an empty string never reaches the remove
            // call.
            if (item.path.isEmpty()) {
                continue;
            }
            const operations::OperationResult removed =
                operations::LocalFileOperations().remove(nsToCpp(item.path), item.dir);
            if (!removed.ok) {
                return WorkflowOutcome::error(
                    QStringLiteral("Local delete failed: %1").arg(failureText(removed)));
            }
        }
        const QString done = QStringLiteral("Deleted %1 local item(s).").arg(count);
        return localSuccess(done, done);
    }

    // The confirmation dialog has been open since the first check, so the session is tested again
    // before the loop uses it.
    if (!connected(session.get())) {
        return WorkflowOutcome::error(QStringLiteral("Connect before deleting remote items."));
    }
    showConnectionPopupWithTitle(QStringLiteral("Deleting"),
                                 QStringLiteral("Deleting selected remote items..."));
    for (const PaneEntry& item : items) {
        if (item.path.isEmpty()) {
            continue;
        }
        // The operations object is made anew for each item, from the session the controller holds
        // at that moment.
        const operations::OperationResult result = remoteOperations().remove(nsToCpp(item.path), item.dir);
        if (!result.ok) {
            return WorkflowOutcome::error(
                QStringLiteral("Remote delete failed: %1").arg(failureText(result)));
        }
    }
    const QString done = QStringLiteral("Deleted %1 remote item(s).").arg(count);
    return remoteSuccess(done, done);
}

// Requires a non-null session, which callers establish with connected(). The object is built for
// immediate use, and its log lines go to the controller's own log through the captured `this`.
operations::RemoteFileOperations ZorviFtpShellController::remoteOperations() {
    return operations::RemoteFileOperations(*session, [this](const std::string& line) { logMessage(line); });
}

// The order of the two operands matters: without a connection the second one is not evaluated, so
// the session is not dereferenced. False means either "not connected" or "not fully removed". This
// asks no question and opens no pop-up, so both are up to the caller.
bool ZorviFtpShellController::deleteRemotePathRecursive(const std::string& path) {
    return connected(session.get()) && remoteOperations().removeFolderTree(path);
}

WorkflowOutcome ZorviFtpShellController::changePermissionsWorkflow(const PaneEntryList& items,
                                                                   bool isRemote) {
    if (items.isEmpty()) {
        return WorkflowOutcome::error(QStringLiteral("Select one or more items to change permissions."));
    }
    if (isRemote && !connected(session.get())) {
        return WorkflowOutcome::error(QStringLiteral("Connect before changing permissions."));
    }
    // The list is known not to be empty here. Its first entry alone supplies the mode the dialog
    // starts from, but the chosen mode is applied to every item that has a path, whatever mode
    // each had before.
    const PaneEntry& first = items.first();
    std::optional<int> initial;
    if (isRemote) {
        // For a remote item the mode is read from the permissions text already in the listing,
        // which saves a request to the server. Text that does not parse leaves `initial` empty,
        // and the default below is used.
        const std::int32_t listed = protocol::parsePermissionMode(nsToCpp(first.permissions));
        if (listed != protocol::kInvalidPermissionMode) {
            initial = static_cast<int>(listed);
        }
    } else {
        initial = localMode(first.path);
    }
    PermissionsRequest request;
    request.itemName = first.name.isEmpty() ? lastPathComponent(first.path) : first.name;
    request.itemCount = static_cast<int>(items.size());
    // When the current mode is unknown, a folder starts at 0755, since its execute bits are what
    // allow entering it, and a file at 0644.
    request.mode = initial.value_or(first.dir ? 0755 : 0644);
    // The choice to include the contents is offered as soon as one selected item is a folder, even
    // if the first item is a file.
    request.offersInside =
        std::any_of(items.begin(), items.end(), [](const PaneEntry& item) { return item.dir; });
    const std::optional<PermissionsAnswer> answer = services_.dialogs->askForPermissions(request);
    if (!answer) {
        return WorkflowOutcome::information(QStringLiteral("Permission update canceled."));
    }
    // Base 8 gives the usual notation: the mode 0755 is 493 in decimal and is shown as "755".
    const QString modeText = QString::number(answer->mode, 8);
    const QString side = isRemote ? QStringLiteral("remote") : QStringLiteral("local");

    showConnectionPopupWithTitle(QStringLiteral("Changing Permissions"),
                                 QStringLiteral("Applying permissions to selected %1 item(s)...").arg(side));
    // The remote implementation needs a session to be constructed, so it stays an empty optional
    // for local work. Both objects are declared outside the `if` because the reference below must
    // stay valid until the loop has finished.
    std::optional<operations::RemoteFileOperations> remoteSide;
    operations::LocalFileOperations localSide;
    if (isRemote) {
        remoteSide.emplace(remoteOperations());
    }
    // The cast gives both branches the common interface type; the two classes are otherwise
    // different types and the conditional would not compile. From here on the loop is the same for
    // both sides.
    operations::IFileOperations& operations =
        isRemote ? static_cast<operations::IFileOperations&>(*remoteSide) : localSide;
    for (const PaneEntry& item : items) {
        if (item.path.isEmpty()) {
            continue;
        }
        const std::string path = nsToCpp(item.path);
        // The recursive form is used only when the contents were asked for and this item is a
        // folder. In a mixed selection the files get the plain change. A recursive change gives
        // the same mode to files and folders, so 0644 would also take the execute bits from
        // subfolders.
        const operations::OperationResult result =
            answer->applyInside && item.dir ? operations.changePermissionsRecursively(path, answer->mode)
                                            : operations.changePermissions(path, answer->mode);
        if (!result.ok) {
            // Both values go into one arg() call, which fills the placeholders in a single pass. A
            // "%1" inside the error text is therefore left as it is.
            return WorkflowOutcome::error(
                QStringLiteral("%1 permission change failed: %2")
                    .arg(isRemote ? QStringLiteral("Remote") : QStringLiteral("Local"), failureText(result)));
        }
    }
    // Three remote items with their contents and the mode 0755 give "Updated permissions of 3
    // remote item(s) and everything inside to 755." Without the contents, %3 becomes an empty
    // string and the sentence closes up.
    const QString done =
        QStringLiteral("Updated permissions of %1 %2 item(s)%3 to %4.")
            .arg(QString::number(items.size()), side,
                 answer->applyInside ? QStringLiteral(" and everything inside") : QString(), modeText);
    return isRemote ? remoteSuccess(done, done) : localSuccess(done, done);
}

} // namespace zorviftp::app
