// The transfer workflow: every way a transfer starts (Transfer menu, centre arrows, pane context menu
// and buttons, drops), the rules that turn the two transfer paths into a destination, the conflict
// check with its prompt and remembered decision, and the folder uploads and downloads that turn a tree
// into one queue job per file and go on past the items that fail.
#include "app/controller/shell_controller.h"

#include "app/controller/remote_paths.h"
#include "app/controller/text_conversion.h"
#include "app/panes/file_pane_controller.h"

#include <QDir>

#include <map>
#include <system_error>
#include <utility>
#include <vector>

namespace zorviftp::app {

namespace fs = std::filesystem;
using transfer::JobState;
using transfer::JobType;

namespace {

const std::string kSkippedByUser = "skipped by user";
const std::string kCanceledByUser = "canceled by user";

QString fromCore(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool endsWithSlash(const std::string& path) {
    return !path.empty() && path.back() == '/';
}

struct LocalItem {
    bool exists{false};
    bool isFolder{false};
};

// Symbolic links are followed: a link to a folder counts as a folder.
LocalItem inspectLocal(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(fs::path(path), error);
    if (error || !fs::exists(status)) {
        return {};
    }
    return {true, fs::is_directory(status)};
}

// Lists a remote folder the way the conflict checks do: the top folder first as the login folder's
// empty path, and once more as it is when that fails.
bool listRemoteFolder(protocol::IRemoteSession& session, const std::string& folder,
                      std::vector<protocol::RemoteEntry>& entries) {
    entries.clear();
    if (session.list(folder == "/" ? std::string() : folder, entries).ok) {
        return true;
    }
    entries.clear();
    return session.list(folder, entries).ok;
}

// Keeps a member set for the length of a scope.
template <typename T> class ScopedValue {
public:
    ScopedValue(T& target, T value) : target_(target), saved_(std::exchange(target, std::move(value))) {}
    ~ScopedValue() { target_ = std::move(saved_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& target_;
    T saved_;
};

} // namespace

// What a folder upload knows of the remote folders it works in: each folder is listed once, when the
// first conflict check inside it needs it, and is kept up to date as folders are created and files
// stored, so that a tree of thousands of items does not list its parent again for every item.
class ZorviFtpShellController::RemoteFolderIndex {
public:
    explicit RemoteFolderIndex(protocol::IRemoteSession& session) : session_(session) {}

    bool exists(const std::string& path, bool* isDirectory) {
        const detail::RemotePathParts parts = detail::splitRemotePath(path);
        if (parts.name.empty()) {
            return false;
        }
        const Names& names = folder(parts.parent);
        const auto found = names.find(parts.name);
        if (found == names.end()) {
            return false;
        }
        if (isDirectory != nullptr) {
            *isDirectory = found->second;
        }
        return true;
    }

    // A folder this upload created: it exists now, and it is empty.
    void noteCreatedFolder(const std::string& path) {
        noteItem(path, true);
        folders_[path];
    }

    void noteItem(const std::string& path, bool isDirectory) {
        const detail::RemotePathParts parts = detail::splitRemotePath(path);
        const auto known = folders_.find(parts.parent);
        if (known != folders_.end() && !parts.name.empty()) {
            known->second[parts.name] = isDirectory;
        }
    }

private:
    using Names = std::map<std::string, bool>; // name -> is a folder

    const Names& folder(const std::string& folderPath) {
        const auto known = folders_.find(folderPath);
        if (known != folders_.end()) {
            return known->second;
        }
        Names& names = folders_[folderPath];
        std::vector<protocol::RemoteEntry> entries;
        // A folder that cannot be listed counts as empty: nothing in it "exists".
        if (listRemoteFolder(session_, folderPath, entries)) {
            for (const protocol::RemoteEntry& entry : entries) {
                names.emplace(entry.name, entry.isDirectory); // the first entry of a name decides
            }
        }
        return names;
    }

    protocol::IRemoteSession& session_;
    std::map<std::string, Names> folders_;
};

// ---- Entry points ------------------------------------------------------------------------------------

// The menu commands are the centre arrows: what is selected in the other pane is never a destination.
void ZorviFtpShellController::enqueueUpload() {
    centerUploadAction();
}

void ZorviFtpShellController::enqueueDownload() {
    centerDownloadAction();
}

void ZorviFtpShellController::paneControllerDidChangeSelectionPath(ZorviFilePaneController*, const QString&,
                                                                   bool) {
    // A selection starts nothing and picks no destination: each transfer reads the panes when it starts.
}

void ZorviFtpShellController::paneControllerDidRequestContextTransferForPath(ZorviFilePaneController*,
                                                                             const QString& path,
                                                                             bool isRemote,
                                                                             bool isDirectory) {
    startTransferFromPanePath(path, isRemote, isDirectory);
}

void ZorviFtpShellController::centerUploadAction() {
    const PaneEntryList items = localPane != nullptr ? localPane->selectedItems() : PaneEntryList();
    if (items.isEmpty()) {
        setStatusText(QStringLiteral("Select one or more local files or folders to upload."), true);
        return;
    }
    for (const PaneEntry& item : items) {
        if (!item.path.isEmpty()) {
            startTransferFromPanePath(item.path, false, item.dir);
        }
    }
}

void ZorviFtpShellController::centerDownloadAction() {
    const PaneEntryList items = remotePane != nullptr ? remotePane->selectedItems() : PaneEntryList();
    if (items.isEmpty()) {
        setStatusText(QStringLiteral("Select one or more remote files or folders to download."), true);
        return;
    }
    for (const PaneEntry& item : items) {
        if (!item.path.isEmpty()) {
            startTransferFromPanePath(item.path, true, item.dir);
        }
    }
}

void ZorviFtpShellController::startTransferFromPanePath(const QString& path, bool isRemote,
                                                        bool isDirectory) {
    if (path.isEmpty()) {
        setStatusText(QStringLiteral("Selected item path is invalid."), true);
        return;
    }
    const std::string item = detail::nsToCpp(path);
    if (isRemote) {
        QString localFolder = localPane != nullptr ? localPane->pathValue() : QString();
        if (localFolder.isEmpty()) {
            localFolder = QDir::homePath();
        }
        std::string local = detail::nsToCpp(localFolder);
        if (isDirectory) {
            // The name came from the server's listing: one that could leave the local folder is not used.
            const std::string name = detail::lastPathComponent(item);
            local = detail::appendPathComponent(
                local, detail::isSafeListedName(name) ? name : std::string("download"));
        }
        runTransfer(JobType::Download, local, item);
        return;
    }
    uploadItemInto(item, isDirectory,
                   remotePane != nullptr ? detail::nsToCpp(remotePane->pathValue()) : std::string());
}

void ZorviFtpShellController::uploadItemInto(const std::string& localPath, bool isDirectory,
                                             std::string remoteFolder) {
    if (remoteFolder.empty()) {
        remoteFolder.assign(1, '/');
    }
    const std::string name = detail::lastPathComponent(localPath);
    std::string remote;
    if (isDirectory) {
        if (remoteFolder != "/" && !endsWithSlash(remoteFolder)) {
            remoteFolder += "/";
        }
        remote = remoteFolder == "/" ? detail::rootedPath(name) : remoteFolder + name;
    } else if (remoteFolder == "/") {
        remote = detail::rootedPath(name);
    } else if (endsWithSlash(remoteFolder)) {
        remote = remoteFolder + name;
    } else {
        remote = detail::appendPathComponent(remoteFolder, name);
    }
    runTransfer(JobType::Upload, localPath, remote);
}

void ZorviFtpShellController::paneControllerDidDropPaths(ZorviFilePaneController*, const QStringList& paths,
                                                         const QString& targetPath, bool isRemote) {
    // A drop always means an upload to the server.
    if (!isRemote || paths.isEmpty()) {
        return;
    }
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            setStatusText(QStringLiteral("Dropped item path is invalid."), true);
            return;
        }
    }
    // The target is the folder the items go into: the pane's open folder, or the folder row they were
    // dropped on. A file is never a destination: a target naming a file of the open folder means that
    // folder.
    const QString openFolder = remotePane != nullptr && !remotePane->pathValue().isEmpty()
                                   ? remotePane->pathValue()
                                   : QStringLiteral("/");
    QString folder = targetPath.isEmpty() ? openFolder : targetPath;
    if (remotePane != nullptr) {
        for (const PaneEntry& entry : remotePane->entries()) {
            if (!entry.placeholder && !entry.dir && entry.path == folder) {
                folder = openFolder;
                break;
            }
        }
    }
    // Each item is a run of its own, one after the other, as with the centre arrow.
    const std::string remoteFolder = detail::nsToCpp(folder);
    for (const QString& path : paths) {
        const std::string source = detail::nsToCpp(path);
        uploadItemInto(source, inspectLocal(source).isFolder, remoteFolder);
    }
}

// ---- One run -------------------------------------------------------------------------------------------

void ZorviFtpShellController::runTransfer(JobType direction, const std::string& localPath,
                                          const std::string& remotePath) {
    if (!isSessionConnected()) {
        setStatusText(QStringLiteral("Connect before starting transfer (Upload or Download)."), true);
        return;
    }
    const bool upload = direction == JobType::Upload;
    showConnectionPopupWithTitle(upload ? QStringLiteral("Uploading") : QStringLiteral("Downloading"),
                                 upload ? QStringLiteral("Preparing upload...")
                                        : QStringLiteral("Preparing download..."));

    if (localPath.empty() || remotePath.empty()) {
        setStatusText(QStringLiteral("Both local and remote paths are required to create a transfer."), true);
        closeConnectionPopupWithMessage(QStringLiteral("Both local and remote paths are required."), false);
        return;
    }
    const LocalItem local = inspectLocal(localPath);
    const std::string protocolName = currentProtocolName();
    // A remembered decision lasts for this run only: one file, or one whole folder.
    rememberTransferConflictDecision = false;
    replaceOnTransferConflict = false;

    if (upload) {
        if (!local.exists) {
            const QString text = QStringLiteral("Upload source file does not exist.");
            setStatusText(text, true);
            closeConnectionPopupWithMessage(text, false);
            return;
        }
        runUpload(localPath, remotePath, protocolName, local.isFolder);
    } else {
        runDownload(localPath, remotePath, protocolName, local.isFolder);
    }
}

void ZorviFtpShellController::runUpload(const std::string& localPath, const std::string& remotePathGiven,
                                        const std::string& protocolName, bool localIsFolder) {
    const std::string name = detail::lastPathComponent(localPath);
    std::string remotePath = remotePathGiven;

    if (localIsFolder) {
        if (remotePath.empty() || remotePath == "/") {
            remotePath = detail::rootedPath(name);
        }
        // The root's conflict check and the folder upload share one view of the remote folders.
        RemoteFolderIndex index(*session);
        const ScopedValue<RemoteFolderIndex*> useIndex(folderUploadIndex_, &index);
        const ConflictDecision decision = resolveTransferConflictForPath(fromCore(remotePath), true, true);
        if (decision != ConflictDecision::Replace) {
            endRunWithoutTransfer(decision, JobType::Upload, localPath, remotePath, protocolName,
                                  QStringLiteral("Folder upload skipped."),
                                  QStringLiteral("Folder upload canceled."));
            return;
        }
        FolderTransferTally tally;
        if (!uploadFolderRecursive(fs::path(localPath), remotePath, protocolName, &tally)) {
            closeConnectionPopupWithMessage(QStringLiteral("Folder upload failed."), false);
            return;
        }
        finishFolderRun(JobType::Upload, tally);
        return;
    }

    if (remotePath.empty() || remotePath == "/") {
        remotePath = detail::rootedPath(name);
    } else if (endsWithSlash(remotePath)) {
        remotePath += name;
    }
    const ConflictDecision decision = resolveTransferConflictForPath(fromCore(remotePath), true, false);
    if (decision != ConflictDecision::Replace) {
        endRunWithoutTransfer(decision, JobType::Upload, localPath, remotePath, protocolName,
                              QStringLiteral("Upload skipped."), QStringLiteral("Upload canceled."));
        return;
    }
    runSingleTransfer(JobType::Upload, localPath, remotePath, protocolName);
}

void ZorviFtpShellController::runDownload(const std::string& localPathGiven, const std::string& remotePath,
                                          const std::string& protocolName, bool localIsFolder) {
    if (!endsWithSlash(remotePath) && remoteItemIsFolder(remotePath)) {
        runFolderDownload(localPathGiven, remotePath, protocolName);
        return;
    }
    // A remote name becomes a local one only when it stays inside the local folder.
    std::string name = detail::fileNameOf(remotePath);
    if (!detail::isSafeListedName(name)) {
        name.clear();
    }
    const QString noFileName = QStringLiteral("Select a remote file before downloading.");
    std::string localPath = localPathGiven;
    if (localIsFolder || endsWithSlash(localPath)) {
        if (name.empty()) {
            setStatusText(noFileName, true);
            closeConnectionPopupWithMessage(noFileName, false);
            return;
        }
        localPath = localIsFolder ? detail::appendPathComponent(localPath, name) : localPath + name;
    }
    if (endsWithSlash(remotePath)) {
        const QString text = QStringLiteral("Select a remote file to download.");
        setStatusText(text, true);
        closeConnectionPopupWithMessage(text, false);
        return;
    }
    const LocalItem target = inspectLocal(localPath);
    if (target.exists) {
        const ConflictDecision decision =
            resolveTransferConflictForPath(fromCore(localPath), false, target.isFolder);
        if (decision != ConflictDecision::Replace) {
            endRunWithoutTransfer(decision, JobType::Download, localPath, remotePath, protocolName,
                                  QStringLiteral("Download skipped."), QStringLiteral("Download canceled."));
            return;
        }
    }
    runSingleTransfer(JobType::Download, localPath, remotePath, protocolName);
}

void ZorviFtpShellController::runFolderDownload(const std::string& localPathGiven,
                                                const std::string& remotePath,
                                                const std::string& protocolName) {
    // The local path names the folder to fill, as the remote path of a folder upload does.
    std::string localRoot = localPathGiven;
    while (localRoot.size() > 1 && endsWithSlash(localRoot)) {
        localRoot.pop_back();
    }
    const LocalItem target = inspectLocal(localRoot);
    if (target.exists) {
        const ConflictDecision decision =
            resolveTransferConflictForPath(fromCore(localRoot), false, target.isFolder);
        if (decision != ConflictDecision::Replace) {
            endRunWithoutTransfer(decision, JobType::Download, localRoot, remotePath, protocolName,
                                  QStringLiteral("Folder download skipped."),
                                  QStringLiteral("Folder download canceled."));
            return;
        }
    }
    FolderTransferTally tally;
    if (!downloadFolderRecursive(remotePath, fs::path(localRoot), protocolName, &tally)) {
        closeConnectionPopupWithMessage(QStringLiteral("Folder download failed."), false);
        return;
    }
    finishFolderRun(JobType::Download, tally);
}

void ZorviFtpShellController::finishFolderRun(JobType direction, const FolderTransferTally& tally) {
    refreshLocalDirectory();
    refreshRemoteDirectory();
    reloadQueueSummary();
    const bool upload = direction == JobType::Upload;
    // After the refreshes, so that the banner tells the outcome of the run, not of the listing.
    if (tally.failed == 0) {
        const QString text = upload ? QStringLiteral("Folder upload completed.")
                                    : QStringLiteral("Folder download completed.");
        setStatusText(text, false);
        closeConnectionPopupWithMessage(text, true);
        return;
    }
    const QString text = QStringLiteral("%1 of %2 items %3; %4 failed")
                             .arg(tally.transferred)
                             .arg(tally.transferred + tally.failed)
                             .arg(upload ? QStringLiteral("uploaded") : QStringLiteral("downloaded"))
                             .arg(tally.failed);
    setStatusText(text, true);
    logMessage(detail::nsToCpp(text));
    closeConnectionPopupWithMessage(text, false);
}

void ZorviFtpShellController::recordFolderItemFailure(JobType direction, const std::string& localPath,
                                                      const std::string& remotePath,
                                                      const std::string& protocolName,
                                                      const std::string& reason, bool recordJob,
                                                      FolderTransferTally& tally) {
    ++tally.failed;
    const bool upload = direction == JobType::Upload;
    logMessage((upload ? "Upload failed: " + localPath + " -> " + remotePath
                       : "Download failed: " + remotePath + " -> " + localPath) +
               ": " + reason);
    if (recordJob) {
        recordTransferQueueOutcome(direction, localPath, remotePath, protocolName, JobState::Failed, reason);
    }
}

void ZorviFtpShellController::runSingleTransfer(JobType direction, const std::string& localPath,
                                                const std::string& remotePath,
                                                const std::string& protocolName) {
    if (!executeQueuedTransfer(direction, localPath, remotePath, protocolName)) {
        closeConnectionPopupWithMessage(QStringLiteral("Transfer failed."), false);
        return;
    }
    reloadQueueSummary();
    refreshLocalDirectory();
    if (direction == JobType::Download) {
        refreshRemoteDirectory();
        // The listing reported its own outcome; the banner tells the transfer's.
        setStatusText(QStringLiteral("Transfer completed."), false);
    }
    closeConnectionPopupWithMessage(QStringLiteral("Transfer completed."), true);
}

void ZorviFtpShellController::endRunWithoutTransfer(ConflictDecision decision, JobType direction,
                                                    const std::string& localPath,
                                                    const std::string& remotePath,
                                                    const std::string& protocolName,
                                                    const QString& skippedText, const QString& canceledText) {
    const bool canceled = decision == ConflictDecision::Cancel;
    recordTransferQueueOutcome(direction, localPath, remotePath, protocolName,
                               canceled ? JobState::Canceled : JobState::Skipped,
                               canceled ? kCanceledByUser : kSkippedByUser);
    const QString& text = canceled ? canceledText : skippedText;
    // A skip is a success of its own kind; a cancel is not.
    setStatusText(text, false);
    closeConnectionPopupWithMessage(text, !canceled);
}

// ---- Conflicts ---------------------------------------------------------------------------------------

bool ZorviFtpShellController::remotePathExists(const std::string& path, bool* isDirectory) {
    if (!isSessionConnected() || path.empty()) {
        return false;
    }
    if (folderUploadIndex_ != nullptr) {
        return folderUploadIndex_->exists(path, isDirectory);
    }
    const detail::RemotePathParts parts = detail::splitRemotePath(path);
    if (parts.name.empty()) {
        return false; // a path ending with "/" names no item of its parent
    }
    std::vector<protocol::RemoteEntry> entries;
    if (!listRemoteFolder(*session, parts.parent, entries)) {
        return false;
    }
    for (const protocol::RemoteEntry& entry : entries) {
        if (entry.name == parts.name) {
            if (isDirectory != nullptr) {
                *isDirectory = entry.isDirectory;
            }
            return true;
        }
    }
    return false;
}

bool ZorviFtpShellController::remoteItemIsFolder(const std::string& path) {
    // The remote pane usually shows the item already; only a path typed elsewhere needs a listing.
    if (remotePane != nullptr) {
        for (const PaneEntry& entry : remotePane->entries()) {
            if (!entry.placeholder && detail::nsToCpp(entry.path) == path) {
                return entry.dir;
            }
        }
    }
    bool isDirectory = false;
    return remotePathExists(path, &isDirectory) && isDirectory;
}

ConflictDecision ZorviFtpShellController::resolveTransferConflictForPath(const QString& path, bool isRemote,
                                                                         bool isDirectory) {
    const std::string item = detail::nsToCpp(path);
    const bool exists = isRemote ? remotePathExists(item, nullptr) : inspectLocal(item).exists;
    return decideTransferConflict(path, exists, isDirectory);
}

ConflictDecision ZorviFtpShellController::decideTransferConflict(const QString& path, bool exists,
                                                                 bool isDirectory) {
    if (!exists) {
        return ConflictDecision::Replace;
    }
    if (rememberTransferConflictDecision) {
        return replaceOnTransferConflict ? ConflictDecision::Replace : ConflictDecision::Skip;
    }
    const std::string item = detail::nsToCpp(path);
    std::string name = detail::lastPathComponent(item);
    if (name.empty()) {
        name = item;
    }
    const QString message = (isDirectory ? QStringLiteral("Folder") : QStringLiteral("File")) +
                            QStringLiteral(" \"") + fromCore(name) +
                            QStringLiteral("\" already exists at the destination.");
    bool remember = false;
    const ConflictDecision decision = services_.dialogs->promptTransferConflict(
        QStringLiteral("Replace Existing Item?"), message, &remember);
    // A cancel ends the run; it is never remembered.
    if (remember && decision != ConflictDecision::Cancel) {
        rememberTransferConflictDecision = true;
        replaceOnTransferConflict = decision == ConflictDecision::Replace;
    }
    return decision;
}

// ---- Folders -----------------------------------------------------------------------------------------

bool ZorviFtpShellController::uploadFolderRecursive(const fs::path& localFolder,
                                                    const std::string& remoteRoot,
                                                    const std::string& protocolName,
                                                    FolderTransferTally* tallyGiven) {
    if (session == nullptr) {
        return false;
    }
    FolderTransferTally ownTally;
    FolderTransferTally& tally = tallyGiven != nullptr ? *tallyGiven : ownTally;
    RemoteFolderIndex ownIndex(*session);
    RemoteFolderIndex& index = folderUploadIndex_ != nullptr ? *folderUploadIndex_ : ownIndex;
    const ScopedValue<RemoteFolderIndex*> useIndex(folderUploadIndex_, &index);
    const ScopedValue<bool> running(folderUploadRunning_, true);
    const fs::path root = fs::path(localFolder.native()).lexically_normal();
    const fs::path base = root.has_filename() || root == root.root_path() ? root : root.parent_path();
    const std::string rootText = localFolder.native();

    // A root that exists already is used as it is: runTransfer asked about it. Servers do not always
    // say "exists" when a folder is there already, so the listing of the conflict check decides too.
    bool rootExistingIsFolder = false;
    const bool rootExisted = index.exists(remoteRoot, &rootExistingIsFolder);
    const protocol::SessionResult created = session->mkdir(remoteRoot);
    if (!created.ok && !detail::messageLooksLikeAlreadyExists(created.message) &&
        !(rootExisted && rootExistingIsFolder)) {
        setStatusText(QStringLiteral("Remote folder create failed: %1").arg(fromCore(created.message)), true);
        return false;
    }
    if (created.ok && !rootExisted) {
        index.noteCreatedFolder(remoteRoot);
    } else {
        index.noteItem(remoteRoot, true);
    }

    std::error_code error;
    fs::recursive_directory_iterator walk(base, fs::directory_options::none, error);
    const QString traversalFailed = QStringLiteral("Folder upload traversal failed.");
    if (error) {
        setStatusText(traversalFailed, true);
        return false;
    }
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) {
            setStatusText(traversalFailed, true);
            return false;
        }
        const fs::directory_entry& entry = *walk;
        const fs::path relative = entry.path().lexically_relative(base);
        const std::string relativeText = relative.generic_string();
        if (relativeText.empty() || relativeText == "." || *relative.begin() == "..") {
            setStatusText(QStringLiteral("Folder upload path resolution failed."), true);
            return false;
        }
        const std::string remotePath = detail::joinRemotePath(remoteRoot, relativeText);
        std::error_code statusError;
        const fs::file_status status = entry.status(statusError); // links followed
        if (statusError || !(fs::is_directory(status) || fs::is_regular_file(status))) {
            continue; // devices, sockets, pipes and broken links are passed over
        }
        const bool isFolder = fs::is_directory(status);
        const std::string itemLocalPath = isFolder ? rootText : entry.path().native();

        bool existingIsFolder = false;
        const bool exists = index.exists(remotePath, &existingIsFolder);
        const ConflictDecision decision = decideTransferConflict(fromCore(remotePath), exists, isFolder);
        if (decision == ConflictDecision::Cancel) {
            recordTransferQueueOutcome(JobType::Upload, itemLocalPath, remotePath, protocolName,
                                       JobState::Canceled, kCanceledByUser);
            setStatusText(QStringLiteral("Folder upload canceled."), false);
            return false;
        }
        if (decision == ConflictDecision::Skip) {
            recordTransferQueueOutcome(JobType::Upload, itemLocalPath, remotePath, protocolName,
                                       JobState::Skipped, kSkippedByUser);
            if (isFolder) {
                walk.disable_recursion_pending();
            }
            continue;
        }
        if (isFolder) {
            // A folder that cannot be read is one failed item; the walk would otherwise stop in it.
            std::error_code readError;
            const fs::directory_iterator probe(entry.path(), readError);
            if (readError) {
                walk.disable_recursion_pending();
                recordFolderItemFailure(JobType::Upload, entry.path().native(), remotePath, protocolName,
                                        "local folder not readable: " + readError.message(), true, tally);
                continue;
            }
            const protocol::SessionResult made = session->mkdir(remotePath);
            if (!made.ok && !detail::messageLooksLikeAlreadyExists(made.message) &&
                !(exists && existingIsFolder)) {
                walk.disable_recursion_pending();
                recordFolderItemFailure(JobType::Upload, entry.path().native(), remotePath, protocolName,
                                        "remote folder create failed: " + made.message, true, tally);
                continue;
            }
            if (made.ok && !exists) {
                index.noteCreatedFolder(remotePath);
            } else {
                index.noteItem(remotePath, true);
            }
            continue;
        }
        std::string failure;
        if (!executeQueuedTransfer(JobType::Upload, itemLocalPath, remotePath, protocolName, &failure)) {
            recordFolderItemFailure(JobType::Upload, itemLocalPath, remotePath, protocolName, failure, false,
                                    tally);
            continue;
        }
        ++tally.transferred;
        index.noteItem(remotePath, false);
    }
    return true;
}

void ZorviFtpShellController::logSkippedRemoteName(const std::string& folder, const std::string& name) {
    const std::string line = detail::skippedRemoteNameNotice(folder, name);
    detail::logTransferWarning(line);
    logMessage(line);
}

bool ZorviFtpShellController::downloadFolderRecursive(const std::string& remoteRoot,
                                                      const fs::path& localRoot,
                                                      const std::string& protocolName,
                                                      FolderTransferTally* tallyGiven) {
    if (session == nullptr) {
        return false;
    }
    FolderTransferTally ownTally;
    FolderTransferTally& tally = tallyGiven != nullptr ? *tallyGiven : ownTally;
    // Each gives the reason of a failure in *reason.
    const auto createLocalFolder = [](const fs::path& folder, std::string& reason) {
        std::error_code error;
        fs::create_directory(folder, error);
        if (!error && fs::is_directory(folder, error)) {
            return true;
        }
        reason = "Local folder create failed: " +
                 (error ? error.message() : std::make_error_code(std::errc::file_exists).message());
        return false;
    };
    const auto listFolder = [this](const std::string& folder, std::vector<protocol::RemoteEntry>& entries,
                                   std::string& reason) {
        // The top folder is the login folder's empty path first, then "/" itself.
        entries.clear();
        protocol::SessionResult listed = session->list(folder == "/" ? std::string() : folder, entries);
        if (!listed.ok && folder == "/") {
            entries.clear();
            listed = session->list(folder, entries);
        }
        if (!listed.ok) {
            reason = "Remote list failed: " + listed.message;
        }
        return listed.ok;
    };

    // An existing root is used as it is: runTransfer asked about it. Without the root there is nothing
    // to download into, and without its listing nothing to download: both end the run.
    std::string rootFailure;
    if (!createLocalFolder(localRoot, rootFailure)) {
        setStatusText(fromCore(rootFailure), true);
        return false;
    }
    // Depth first, each folder before its contents, every remote folder listed once.
    struct Level {
        std::string remoteFolder;
        fs::path localFolder;
        std::vector<protocol::RemoteEntry> entries;
        std::size_t next{0};
    };
    std::vector<Level> levels(1);
    levels.back().remoteFolder = remoteRoot;
    levels.back().localFolder = localRoot;
    if (!listFolder(remoteRoot, levels.back().entries, rootFailure)) {
        setStatusText(fromCore(rootFailure), true);
        return false;
    }
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next >= level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const protocol::RemoteEntry entry = level.entries[level.next++];
        if (!detail::isSafeListedName(entry.name)) {
            logSkippedRemoteName(level.remoteFolder, entry.name);
            continue;
        }
        const std::string remotePath = detail::joinRemotePath(level.remoteFolder, entry.name);
        const fs::path localPath = level.localFolder / entry.name;
        const std::string localText = localPath.native();
        const LocalItem existing = inspectLocal(localText);
        const ConflictDecision decision =
            decideTransferConflict(fromCore(localText), existing.exists, entry.isDirectory);
        if (decision == ConflictDecision::Cancel) {
            recordTransferQueueOutcome(JobType::Download, localText, remotePath, protocolName,
                                       JobState::Canceled, kCanceledByUser);
            setStatusText(QStringLiteral("Folder download canceled."), false);
            return false;
        }
        if (decision == ConflictDecision::Skip) {
            recordTransferQueueOutcome(JobType::Download, localText, remotePath, protocolName,
                                       JobState::Skipped, kSkippedByUser);
            continue;
        }
        if (entry.isDirectory) {
            // A folder that cannot be made or listed is one failed item; its siblings still come.
            Level inner;
            inner.remoteFolder = remotePath;
            inner.localFolder = localPath;
            std::string failure;
            if (!createLocalFolder(localPath, failure) || !listFolder(remotePath, inner.entries, failure)) {
                recordFolderItemFailure(JobType::Download, localText, remotePath, protocolName, failure, true,
                                        tally);
                continue;
            }
            levels.push_back(std::move(inner)); // `level` is not used after this
            continue;
        }
        std::string failure;
        if (!executeQueuedTransfer(JobType::Download, localText, remotePath, protocolName, &failure)) {
            recordFolderItemFailure(JobType::Download, localText, remotePath, protocolName, failure, false,
                                    tally);
            continue;
        }
        ++tally.transferred;
    }
    return true;
}

} // namespace zorviftp::app
