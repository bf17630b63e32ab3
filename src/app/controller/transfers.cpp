// The transfer workflow: every way a transfer starts (Transfer menu, centre arrows, pane context menu
// and buttons, drops) becomes one request for the transfer planner. The planner walks the folders on a
// thread of the transfer service with a session of its own, asking every conflict question on the
// window's thread; its folders are made there too, then each file becomes one job of the service
// (going on past the items that fail), and the request ends with one outcome in the banner and the
// pop-up once its last job has ended (transfer_jobs.cpp).
#include "app/controller/shell_controller.h"

#include "app/controller/core_log.h"
#include "app/controller/text_conversion.h"
#include "app/panes/file_pane_controller.h"
#include "transfer/local_folder_lister.h"
#include "transfer/path_pair_request.h"
#include "transfer/remote_folder_lister.h"
#include "transfer/transfer_paths.h"
#include "transfer/transfer_summary.h"

#include <QDir>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace zorviftp::app {

using detail::fromCore;

namespace fs = std::filesystem;
using transfer::JobState;
using transfer::JobType;

namespace {

// The texts of a request that moves one item; a request of several items ends with the summary.
struct SingleItemTexts {
    QString canceled;
    QString skipped;
    QString completed;
    QString failed; // the pop-up's; the banner keeps what the failing step said
};

// `failed` stays empty for a folder because transferRequestOutcome reads it for a single file
// only. A request of several items that is canceled passes isFolder as false and so gets the plain
// "Upload canceled." or "Download canceled.".
SingleItemTexts singleItemTexts(JobType direction, bool isFolder) {
    const bool upload = direction == JobType::Upload;
    if (isFolder) {
        // A folder whose items failed ends with the summary instead.
        return upload ? SingleItemTexts{QStringLiteral("Folder upload canceled."),
                                        QStringLiteral("Folder upload skipped."),
                                        QStringLiteral("Folder upload completed."), QString()}
                      : SingleItemTexts{QStringLiteral("Folder download canceled."),
                                        QStringLiteral("Folder download skipped."),
                                        QStringLiteral("Folder download completed."), QString()};
    }
    return SingleItemTexts{upload ? QStringLiteral("Upload canceled.") : QStringLiteral("Download canceled."),
                           upload ? QStringLiteral("Upload skipped.") : QStringLiteral("Download skipped."),
                           QStringLiteral("Transfer completed."), QStringLiteral("Transfer failed.")};
}

// The caller rules out None first; here it would fall into the default and read as a missing
// remote file.
QString pathPairRefusalText(transfer::PathPairRefusal refusal) {
    switch (refusal) {
    case transfer::PathPairRefusal::PathMissing:
        return QStringLiteral("Both local and remote paths are required to create a transfer.");
    case transfer::PathPairRefusal::SourceMissing:
        return QStringLiteral("Upload source file does not exist.");
    case transfer::PathPairRefusal::NoRemoteFileName:
        return QStringLiteral("Select a remote file before downloading.");
    case transfer::PathPairRefusal::NoRemoteFile:
    default:
        return QStringLiteral("Select a remote file to download.");
    }
}

// Symbolic links are followed: a link to a folder counts as a folder.
transfer::LocalPathState inspectLocal(const std::string& path) {
    // The error_code form reports trouble without throwing, and a path whose status cannot be read
    // gets the same answer as one that does not exist.
    std::error_code error;
    const fs::file_status status = fs::status(fs::path(path), error);
    if (error || !fs::exists(status)) {
        return {};
    }
    return {true, fs::is_directory(status)};
}

// A listed name may carry bytes no log line should: zero bytes are shown as "\0".
std::string printable(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    return shown;
}

// Whether the one selected item of a request is a folder, as the plan found it.
bool singleItemIsFolder(const transfer::TransferRequest& request, const transfer::TransferPlan& plan) {
    // A job inside a planned folder carries the index of the job that makes that folder, so the
    // one without an index is the selected item itself. For a folder with one file, job 0 has no
    // step and creates a folder, job 1 has step 0, and the answer comes from job 0.
    for (const transfer::PlannedJob& job : plan.jobs) {
        if (job.folderStep == transfer::kNoFolderStep) {
            return job.createsFolder;
        }
    }
    if (plan.canceledItem) {
        return plan.canceledItem->isFolder;
    }
    if (!plan.skipped.empty()) {
        return plan.skipped.front().isFolder;
    }
    // With nothing in the plan to go by, what the pane or the drop said about the item has to do;
    // a request without items counts as no folder.
    return !request.items.empty() && request.items.front().isFolder;
}

// A request whose outcome is known at once is presented now; the others when their jobs end.
void presentWhenKnown(ZorviFtpShellController& controller, const std::optional<WorkflowOutcome>& outcome) {
    if (outcome) {
        controller.presentOutcome(*outcome);
    }
}

} // namespace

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
    presentWhenKnown(*this, paneSelectionTransferWorkflow(JobType::Upload));
}

void ZorviFtpShellController::centerDownloadAction() {
    presentWhenKnown(*this, paneSelectionTransferWorkflow(JobType::Download));
}

void ZorviFtpShellController::startTransferFromPanePath(const QString& path, bool isRemote,
                                                        bool isDirectory) {
    presentWhenKnown(*this, panePathTransferWorkflow(path, isRemote, isDirectory));
}

void ZorviFtpShellController::paneControllerDidDropPaths(ZorviFilePaneController*, const QStringList& paths,
                                                         const QString& targetPath, bool isRemote) {
    // A drop always means an upload to the server.
    if (!isRemote || paths.isEmpty()) {
        return;
    }
    presentWhenKnown(*this, droppedPathsTransferWorkflow(paths, targetPath));
}

void ZorviFtpShellController::runTransfer(const transfer::TransferRequest& request) {
    presentWhenKnown(*this, transferRequestWorkflow(request));
}

void ZorviFtpShellController::runTransfer(JobType direction, const std::string& localPath,
                                          const std::string& remotePath) {
    presentWhenKnown(*this, pathPairTransferWorkflow(direction, localPath, remotePath));
}

// ---- The workflows -----------------------------------------------------------------------------------

std::optional<WorkflowOutcome> ZorviFtpShellController::paneSelectionTransferWorkflow(JobType direction) {
    // Like the other workflows, this returns an outcome only when the request has ended before it
    // began. An empty result means that the request is under way and that transferPrepared or
    // endTransferRequest will present its end.
    const bool upload = direction == JobType::Upload;
    ZorviFilePaneController* source = upload ? localPane : remotePane;
    const PaneEntryList selected = source != nullptr ? source->selectedItems() : PaneEntryList();
    if (selected.isEmpty()) {
        return WorkflowOutcome::error(
            upload ? QStringLiteral("Select one or more local files or folders to upload.")
                   : QStringLiteral("Select one or more remote files or folders to download."));
    }
    std::vector<transfer::SourceItem> items;
    // Rows without a path are left out, and the request is refused only when none remains: three
    // selected rows, one of them without a path, make a request of two items. The number that
    // remains also decides whether the single-item texts apply.
    for (const PaneEntry& item : selected) {
        if (!item.path.isEmpty()) {
            items.push_back(transfer::SourceItem{detail::nsToCpp(item.path), item.dir});
        }
    }
    if (items.empty()) {
        return WorkflowOutcome::error(QStringLiteral("Selected item path is invalid."));
    }
    return transferRequestWorkflow(requestIntoOtherPane(direction, std::move(items)));
}

std::optional<WorkflowOutcome>
ZorviFtpShellController::panePathTransferWorkflow(const QString& path, bool isRemote, bool isDirectory) {
    if (path.isEmpty()) {
        return WorkflowOutcome::error(QStringLiteral("Selected item path is invalid."));
    }
    const std::string item = detail::nsToCpp(path);
    // A remote row whose name cannot be a local name (a server may list "..") cannot be fetched.
    if (isRemote && !transfer::isSafeListedName(transfer::itemName(item))) {
        return WorkflowOutcome::error(QStringLiteral("Select a remote file before downloading."));
    }
    // The side the row sits on is the source, so it alone fixes the direction.
    const JobType direction = isRemote ? JobType::Download : JobType::Upload;
    return transferRequestWorkflow(
        requestIntoOtherPane(direction, {transfer::SourceItem{item, isDirectory}}));
}

std::optional<WorkflowOutcome>
ZorviFtpShellController::droppedPathsTransferWorkflow(const QStringList& paths, const QString& targetPath) {
    std::vector<transfer::SourceItem> items;
    // One empty path refuses the whole drop before anything has started, unlike a selection, which
    // goes on with its usable rows.
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            return WorkflowOutcome::error(QStringLiteral("Dropped item path is invalid."));
        }
        const std::string source = detail::nsToCpp(path);
        // A drop carries paths only, so the disk is asked what each one is. A path that cannot be
        // read is passed on as a file.
        items.push_back(transfer::SourceItem{source, inspectLocal(source).isFolder});
    }
    transfer::TransferRequest request = requestIntoOtherPane(JobType::Upload, std::move(items));
    // The folder row the items were dropped on receives them; a file row is never a destination, so a
    // target naming a file of the open folder means that folder.
    bool targetIsFile = false;
    if (remotePane != nullptr) {
        for (const PaneEntry& entry : remotePane->entries()) {
            targetIsFile = targetIsFile || (!entry.placeholder && !entry.dir && entry.path == targetPath);
        }
    }
    // Otherwise the folder open in the remote pane stays the destination. With "/www" open, a drop
    // on the file row "/www/index.html" goes into "/www", and a drop on the folder row "/www/img"
    // goes into "/www/img". A target that is not among the rows is taken as a folder.
    if (!targetPath.isEmpty() && !targetIsFile) {
        request.destinationFolder = detail::nsToCpp(targetPath);
    }
    return transferRequestWorkflow(request);
}

transfer::TransferRequest
ZorviFtpShellController::requestIntoOtherPane(JobType direction,
                                              std::vector<transfer::SourceItem> items) const {
    transfer::TransferRequest request;
    request.direction = direction;
    request.items = std::move(items);
    // The destination is the folder open in the opposite pane at this moment; later browsing does
    // not move it. Without a pane or a path, an upload goes to the server's root and a download to
    // the user's home folder.
    if (direction == JobType::Upload) {
        const QString folder = remotePane != nullptr ? remotePane->pathValue() : QString();
        request.destinationFolder = folder.isEmpty() ? std::string(1, '/') : detail::nsToCpp(folder);
    } else {
        const QString folder = localPane != nullptr ? localPane->pathValue() : QString();
        request.destinationFolder = detail::nsToCpp(folder.isEmpty() ? QDir::homePath() : folder);
    }
    return request;
}

// ---- One request -------------------------------------------------------------------------------------

std::optional<WorkflowOutcome> ZorviFtpShellController::beginTransferRun(JobType direction) {
    // Here an empty result means "go on", and an outcome means that the request is refused. The
    // check comes before the pop-up, so a refusal for want of a connection opens none.
    if (!isSessionConnected()) {
        return WorkflowOutcome::error(
            QStringLiteral("Connect before starting transfer (Upload or Download)."));
    }
    const bool upload = direction == JobType::Upload;
    // From here on the pop-up waits for a result, so every way out has to lead to presentOutcome,
    // which closes it.
    showConnectionPopupWithTitle(upload ? QStringLiteral("Uploading") : QStringLiteral("Downloading"),
                                 upload ? QStringLiteral("Preparing upload...")
                                        : QStringLiteral("Preparing download..."));
    return std::nullopt;
}

std::optional<WorkflowOutcome>
ZorviFtpShellController::pathPairTransferWorkflow(JobType direction, const std::string& localPath,
                                                  const std::string& remotePath) {
    if (std::optional<WorkflowOutcome> refused = beginTransferRun(direction)) {
        return std::move(*refused);
    }
    // Read once and used twice: to judge the pair, and below to decide whether the download folder
    // has to be made.
    const transfer::LocalPathState local = inspectLocal(localPath);
    const transfer::PathPairRequest pair =
        transfer::requestFromPathPair(direction, localPath, remotePath, local);
    if (pair.refusal != transfer::PathPairRefusal::None) {
        const QString text = pathPairRefusalText(pair.refusal);
        // The pop-up opened by beginTransferRun is still showing, so the refusal brings a text to
        // close it with, a shorter one when a path is missing.
        return WorkflowOutcome::error(text).closingPopupWith(
            pair.refusal == transfer::PathPairRefusal::PathMissing
                ? QStringLiteral("Both local and remote paths are required.")
                : text,
            false);
    }
    // A local path ending with "/" names the folder to download into, made when it is missing.
    if (direction == JobType::Download && !local.exists && localPath.back() == '/') {
        std::error_code ignored; // a folder that cannot be made is the planner's to report
        fs::create_directories(fs::path(localPath), ignored);
    }
    return runPlannedTransfer(pair.request);
}

std::optional<WorkflowOutcome>
ZorviFtpShellController::transferRequestWorkflow(const transfer::TransferRequest& request) {
    if (std::optional<WorkflowOutcome> refused = beginTransferRun(request.direction)) {
        return std::move(*refused);
    }
    return runPlannedTransfer(request);
}

std::optional<WorkflowOutcome>
ZorviFtpShellController::runPlannedTransfer(const transfer::TransferRequest& request) {
    // A remembered conflict answer lasts for one request only.
    rememberTransferConflictDecision = false;
    replaceOnTransferConflict = false;
    // The worker gets this number and not a reference to the entry. Its result is matched to the
    // request by number in transferPrepared, back on the window's thread.
    const std::uint64_t requestId = nextRequestId_++;
    // The entry exists before the worker starts, so transferPrepared finds it, and
    // transfersInProgress counts the request as running during the planning as well, before it has
    // any job.
    RunningRequest& running = runningRequests_[requestId];
    running.request = request;
    // Kept from the start, so that the queue's rows name the protocol the request began with.
    running.protocolName = currentProtocolName();

    // The items of a download were picked from the remote pane's listing: planning need not list that
    // folder again.
    std::vector<protocol::RemoteEntry> shown;
    std::string shownFolder;
    if (request.direction == JobType::Download && remotePane != nullptr) {
        for (const PaneEntry& entry : remotePane->entries()) {
            const std::string path = detail::nsToCpp(entry.path);
            const std::string name = transfer::itemName(path);
            if (entry.placeholder || name.empty()) {
                continue;
            }
            // The rows of one listing share their parent, so it does not matter that the last row
            // sets it. When no row qualifies it stays empty, and prepareTransfer then leaves the
            // lister without a ready listing.
            shownFolder = transfer::parentFolder(path);
            shown.push_back(protocol::RemoteEntry{name, entry.dir, entry.sizeValue, {}, {}});
        }
    }
    // The panes are read above, on the window's thread; the worker gets copies only. The session
    // it is handed may be null, in which case the failure text says why.
    transferService_->runWithSession([this, requestId, request, shown = std::move(shown),
                                      shownFolder](protocol::IRemoteSession* preparationSession,
                                                   const std::string& failure) {
        PreparedTransfer prepared = prepareTransfer(preparationSession, failure, request, shown, shownFolder);
        // The running requests are touched on the window's thread only, so the result travels
        // there as a queued event. The inner lambda is mutable because it moves the prepared plan
        // out of itself.
        QMetaObject::invokeMethod(
            this,
            [this, requestId, prepared = std::move(prepared)]() mutable {
                transferPrepared(requestId, std::move(prepared));
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

ZorviFtpShellController::PreparedTransfer
ZorviFtpShellController::prepareTransfer(protocol::IRemoteSession* preparationSession,
                                         const std::string& failure, const transfer::TransferRequest& request,
                                         const std::vector<protocol::RemoteEntry>& shown,
                                         const std::string& shownFolder) {
    PreparedTransfer prepared;
    if (preparationSession == nullptr) {
        // The text must not be empty: transferPrepared recognises a missing session by it alone
        // and would otherwise read the empty plan as a real one.
        prepared.sessionFailure = failure.empty() ? std::string("no remote session") : failure;
        return prepared;
    }
    transfer::LocalFolderLister local;
    transfer::RemoteFolderLister remote(*preparationSession);
    if (!shownFolder.empty()) {
        remote.primeListing(shownFolder, shown);
    }
    const transfer::PlannerServices services{
        local, remote,
        [this](const transfer::ConflictQuestion& question) { return askOnWindowThread(question); }};
    prepared.plan = transfer::planTransfer(request, services);
    // Nothing has been made or queued at this point, so a refused or canceled request leaves no
    // folder behind.
    if (prepared.plan.refused() || prepared.plan.canceled) {
        return prepared;
    }
    // The folders are made before any file of them is queued; nothing inside a folder that could not be
    // made can arrive.
    const std::vector<transfer::PlannedJob>& jobs = prepared.plan.jobs;
    // One entry for each job at the same index, empty while nothing is wrong; queueTransferPlan
    // reads the two side by side.
    prepared.stepFailures.assign(jobs.size(), std::string());
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        const transfer::PlannedJob& job = jobs[index];
        // This needs each folder's job to come before the jobs inside it. If job 0 (folder a)
        // fails, job 1 (folder a/b, step 0) is marked here without a call to the server, and job 2
        // (file a/b/f, step 1) is marked in turn because of job 1.
        if (job.folderStep != transfer::kNoFolderStep && !prepared.stepFailures[job.folderStep].empty()) {
            prepared.stepFailures[index] = "its folder could not be created";
            continue;
        }
        std::string reason;
        // File jobs pass through untouched; they are queued later, on the window's thread.
        if (job.createsFolder && !createDestinationFolder(*preparationSession, job, reason)) {
            prepared.stepFailures[index] = reason;
        }
    }
    return prepared;
}

transfer::ConflictAnswer
ZorviFtpShellController::askOnWindowThread(const transfer::ConflictQuestion& question) {
    // Runs on the worker only: on the window's thread the wait below would keep the queued
    // question from ever being asked. The promise is shared because the lambda may outlive this
    // call; after an early return a late answer still has somewhere to go.
    auto answer = std::make_shared<std::promise<transfer::ConflictAnswer>>();
    std::future<transfer::ConflictAnswer> answered = answer->get_future();
    QMetaObject::invokeMethod(
        this, [this, question, answer] { answer->set_value(decideTransferConflict(question)); },
        Qt::QueuedConnection);
    // A controller that goes away answers no more: the request ends as canceled.
    const std::shared_ptr<std::atomic<bool>> closing = closing_;
    // Quitting sets the flag before it stops the service, so a worker waiting on an open question
    // gives up within about 100 ms and does not hold up the end of the program.
    while (answered.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (closing->load()) {
            transfer::ConflictAnswer canceled;
            canceled.choice = transfer::ConflictChoice::Cancel;
            return canceled;
        }
    }
    try {
        return answered.get();
    } catch (const std::future_error&) {
        transfer::ConflictAnswer canceled; // the question was dropped with the window
        canceled.choice = transfer::ConflictChoice::Cancel;
        return canceled;
    }
}

void ZorviFtpShellController::transferPrepared(std::uint64_t requestId, PreparedTransfer prepared) {
    const auto found = runningRequests_.find(requestId);
    if (found == runningRequests_.end()) {
        return;
    }
    RunningRequest& running = found->second;
    const transfer::TransferRequest& request = running.request;
    const transfer::TransferPlan& plan = prepared.plan;
    // Filled when the request ends without queueing anything: no session, a refused plan or a
    // canceled one. The session failure is tested first because the plan is empty then.
    std::optional<WorkflowOutcome> ended;
    if (!prepared.sessionFailure.empty()) {
        const QString text = QStringLiteral("Transfer failed: %1").arg(fromCore(prepared.sessionFailure));
        logMessage(detail::nsToCpp(text));
        ended = WorkflowOutcome::error(text).closingPopupWith(QStringLiteral("Transfer failed."), false);
    } else if (plan.refused()) {
        ended = WorkflowOutcome::error(fromCore(plan.refusal));
    } else if (plan.canceled) {
        // Nothing ran: only the item the user canceled at is kept, as the record of the cancel.
        if (plan.canceledItem) {
            recordTransferQueueOutcome(request.direction, plan.canceledItem->localPath,
                                       plan.canceledItem->remotePath, running.protocolName,
                                       JobState::Canceled, transfer::kCanceledByUser);
        }
        // Only a request of one item can be named as a folder; several items use the plain texts.
        const bool single = request.items.size() == 1;
        const QString text =
            singleItemTexts(request.direction, single && singleItemIsFolder(request, plan)).canceled;
        ended = WorkflowOutcome::information(text).closingPopupWith(text, false);
    }
    if (ended) {
        // Erased first, so that the request no longer counts as running while its outcome is
        // shown. `running` and `request` refer into the erased entry and must not be used after
        // this; `ended` holds its own texts.
        runningRequests_.erase(found);
        presentOutcome(*ended);
        return;
    }
    running.single = request.items.size() == 1;
    running.folder = running.single && singleItemIsFolder(request, plan);
    // `plan` refers to what is moved away here, so the two lines above have to read it first, and
    // everything below uses running.plan.
    running.plan = std::move(prepared.plan);
    running.prepared = true;
    queueTransferPlan(running.plan, prepared.stepFailures, running.protocolName, running);
    // Job ends reach transferJobFinished through the window's event loop, so none can be handled
    // before this loop has tied each job to its request, however fast a worker is.
    for (const std::uint64_t job : running.unfinishedJobs) {
        requestOfJob_[job] = requestId;
    }
    // When everything was skipped, failed or only made folders, no job end will come to close the
    // request, so it ends here. `running` is gone after that call.
    if (running.unfinishedJobs.empty()) {
        endTransferRequest(requestId);
    }
}

void ZorviFtpShellController::queueTransferPlan(const transfer::TransferPlan& plan,
                                                const std::vector<std::string>& stepFailures,
                                                const std::string& protocolName, RunningRequest& request) {
    const JobType direction = plan.direction;
    // What is known now goes in first; transferJobFinished adds one entry for each queued job
    // later. Two items skipped by the user, one unsafe name, one plan failure and three jobs, one
    // of them a folder made without trouble, give three entries now, and five once the two files
    // have ended.
    std::vector<JobState>& outcomes = request.run.outcomes;
    for (const transfer::PassedOverItem& item : plan.skipped) {
        if (item.cause == transfer::SkipCause::UnsafeName) {
            // Not an item of ours: a name that could reach outside the destination is left alone.
            const std::string line =
                "Skipped the remote item \"" + printable(item.remotePath) + "\": " + item.reason;
            detail::logCoreWarning(line);
            logMessage(line);
            continue;
        }
        // The user knows of a skip they chose, so it gets a queue row but no log line.
        if (item.cause != transfer::SkipCause::ByUser) {
            logMessage("Skipped " + (item.remotePath.empty() ? item.localPath : item.remotePath) + ": " +
                       item.reason);
        }
        recordTransferQueueOutcome(direction, item.localPath, item.remotePath, protocolName,
                                   JobState::Skipped, item.reason);
        outcomes.push_back(JobState::Skipped);
    }
    for (const transfer::PlanFailure& failure : plan.failures) {
        recordFailedItem(direction, failure.localPath, failure.remotePath, protocolName, failure.reason,
                         true);
        outcomes.push_back(JobState::Failed);
    }
    // Thousands of files are queued at once: the queue presentation is rebuilt once, after them.
    queueingPlan_ = true;
    for (std::size_t index = 0; index < plan.jobs.size(); ++index) {
        const transfer::PlannedJob& job = plan.jobs[index];
        // The choice between the two yields a temporary string, which this reference keeps alive
        // for the rest of the pass.
        const std::string& stepFailure = index < stepFailures.size() ? stepFailures[index] : std::string();
        // A folder that could not be made counts as a failure itself, and so does each item under
        // it: one failed folder with three files adds four.
        if (!stepFailure.empty()) {
            recordFailedItem(direction, job.localPath, job.remotePath, protocolName, stepFailure, true);
            outcomes.push_back(JobState::Failed);
            continue;
        }
        // The folder already exists by now and leaves neither a job nor an outcome. A request for
        // one empty folder thus ends with no outcomes at all, and transferRequestOutcome still
        // reports it as completed because its plan had a job.
        if (job.createsFolder) {
            continue;
        }
        std::string failure;
        const std::uint64_t id =
            queueFileTransfer(direction, job.localPath, job.remotePath, protocolName, job.size, &failure);
        // An id of 0 means that the file was not queued and that `failure` holds the reason. No
        // job end will follow, so the failure is counted here, and its text is kept for the banner
        // of a single-file request. The last argument is false, so recordFailedItem adds no row of
        // its own.
        if (id == 0) {
            request.run.failureText = QStringLiteral("Transfer failed: %1").arg(fromCore(failure));
            recordFailedItem(direction, job.localPath, job.remotePath, protocolName, failure, false);
            outcomes.push_back(JobState::Failed);
            continue;
        }
        request.unfinishedJobs.push_back(id);
    }
    // The hold is lifted and the reload marked before the flush, so that one rebuild takes in all
    // the rows just added.
    queueingPlan_ = false;
    queueReloadPending_ = true;
    flushTransferProgress();
}

bool ZorviFtpShellController::createDestinationFolder(protocol::IRemoteSession& preparationSession,
                                                      const transfer::PlannedJob& job, std::string& reason) {
    if (job.type == JobType::Upload) {
        const protocol::SessionResult made = preparationSession.mkdir(job.remotePath);
        // A folder the planner found there is filled as it is, whatever the server says to mkdir.
        if (made.ok || job.replacesExisting) {
            return true;
        }
        reason = "remote folder create failed: " + made.message;
        return false;
    }
    std::error_code error;
    // This makes one level only; the levels above come from earlier steps of the plan. A folder
    // that is already there is no error, so the check that follows decides, and such a folder is
    // filled as it is.
    fs::create_directory(fs::path(job.localPath), error);
    if (!error && fs::is_directory(fs::path(job.localPath), error)) {
        return true;
    }
    // No error and still no folder means that something else holds the name, so the message for an
    // existing file is used.
    reason = "local folder create failed: " +
             (error ? error.message() : std::make_error_code(std::errc::file_exists).message());
    return false;
}

WorkflowOutcome ZorviFtpShellController::transferRequestOutcome(const transfer::TransferRequest& request,
                                                                const transfer::TransferPlan& plan,
                                                                const TransferPlanRun& run, bool single,
                                                                bool folder) {
    const transfer::TransferTally tally = transfer::tallyOutcomes(run.outcomes);
    // True as soon as the plan had a job, folders included, even if each of them failed.
    const bool moved = !plan.jobs.empty();
    const bool upload = request.direction == JobType::Upload;
    const SingleItemTexts texts = singleItemTexts(request.direction, folder);

    if (single && !folder) {
        // The user canceled the running job (in the queue): as a cancel at a question.
        if (std::find(run.outcomes.begin(), run.outcomes.end(), JobState::Canceled) != run.outcomes.end()) {
            // Tested before failures and skips, and closed without success, so stopping the job in
            // the queue ends in the same words as canceling at a question.
            return WorkflowOutcome::information(texts.canceled).closingPopupWith(texts.canceled, false);
        }
        if (tally.failed > 0) {
            // The banner keeps the failing step's words; for an item the plan could not take, its reason.
            const QString text =
                !moved && !plan.failures.empty()
                    ? QStringLiteral("Transfer failed: %1").arg(fromCore(plan.failures.front().reason))
                    : run.failureText;
            return WorkflowOutcome::error(text).closingPopupWith(texts.failed, false);
        }
        // Cancel and failure are ruled out above, so the file was passed over. That is no error,
        // and the pop-up closes as a success.
        if (tally.done == 0) {
            return WorkflowOutcome::information(texts.skipped).closingPopupWith(texts.skipped, true);
        }
        WorkflowOutcome completed =
            WorkflowOutcome::success(texts.completed).refreshingQueue().refreshingLocalPane();
        if (!upload) {
            // An upload lists the remote pane as soon as its file has arrived.
            completed = std::move(completed).refreshingRemotePane();
        }
        return completed;
    }

    // Reached for a folder only: nothing in it was planned and nothing failed, so the folder as a
    // whole was skipped.
    if (single && !moved && tally.failed == 0) {
        return WorkflowOutcome::information(texts.skipped).closingPopupWith(texts.skipped, true);
    }
    // A single folder without failures gets its short text even when files in it were skipped. One
    // failure is enough to switch to the summary, and a request of several items gets the summary
    // in either case.
    const QString text = single && tally.failed == 0
                             ? texts.completed
                             : fromCore(transfer::transferSummaryText(request.direction, tally));
    const bool failed = tally.failed > 0;
    if (failed) {
        logMessage(detail::nsToCpp(text));
    }
    WorkflowOutcome outcome = WorkflowOutcome::fromErrorFlag(text, failed).refreshingQueue();
    // Without a job neither side has changed, so the panes are not listed again.
    if (moved) {
        outcome = std::move(outcome).refreshingLocalPane().refreshingRemotePane();
    }
    return outcome;
}

void ZorviFtpShellController::recordFailedItem(JobType direction, const std::string& localPath,
                                               const std::string& remotePath, const std::string& protocolName,
                                               const std::string& reason, bool recordJob) {
    // The line names the source first in both directions, and it is written whether or not a row
    // is recorded.
    logMessage((direction == JobType::Upload ? "Upload failed: " + localPath + " -> " + remotePath
                                             : "Download failed: " + remotePath + " -> " + localPath) +
               ": " + reason);
    if (recordJob) {
        recordTransferQueueOutcome(direction, localPath, remotePath, protocolName, JobState::Failed, reason);
    }
}

// ---- Conflicts ---------------------------------------------------------------------------------------

transfer::ConflictAnswer
ZorviFtpShellController::decideTransferConflict(const transfer::ConflictQuestion& question) {
    // Runs on the window's thread while the worker waits in askOnWindowThread. A path without a
    // last part, such as a root, is shown whole, so the question does not name an empty item.
    std::string name = transfer::itemName(question.destinationPath);
    if (name.empty()) {
        name = question.destinationPath;
    }
    const QString message = (question.isFolder ? QStringLiteral("Folder") : QStringLiteral("File")) +
                            QStringLiteral(" \"") + fromCore(name) +
                            QStringLiteral("\" already exists at the destination.");
    bool remember = false;
    const ConflictDecision decision = services_.dialogs->promptTransferConflict(
        QStringLiteral("Replace Existing Item?"), message, &remember);
    transfer::ConflictAnswer answer;
    answer.remember = remember; // the planner never remembers a cancel
    // The choice is kept here for the rest of the request as well as in the answer;
    // runPlannedTransfer clears it when the next one starts. A cancel is not kept, because it ends
    // the request anyway.
    if (remember && decision != ConflictDecision::Cancel) {
        rememberTransferConflictDecision = true;
        replaceOnTransferConflict = decision == ConflictDecision::Replace;
    }
    // A value outside the three known ones counts as a cancel, so nothing is replaced without a
    // clear yes.
    switch (decision) {
    case ConflictDecision::Replace:
        answer.choice = transfer::ConflictChoice::Replace;
        break;
    case ConflictDecision::Skip:
        answer.choice = transfer::ConflictChoice::Skip;
        break;
    case ConflictDecision::Cancel:
    default:
        answer.choice = transfer::ConflictChoice::Cancel;
        break;
    }
    return answer;
}

} // namespace zorviftp::app
