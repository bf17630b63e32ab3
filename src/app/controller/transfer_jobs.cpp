// The controller's transfer service: the sessions its workers open (like the browsing session, through
// the protocol factory), the queue controls and settings the window reaches, and the end of each
// request, told in the banner once its last job has ended.
#include "app/controller/shell_controller.h"

#include "app/controller/text_conversion.h"
#include "protocol/protocol_factory.h"
#include "protocol/server_wait_limit.h"
#include "protocol/ssh/ssh_session_adapter.h"
#include "transfer/transfer_summary.h"

#include <QMetaObject>

#include <utility>

namespace zorviftp::app {

using transfer::JobState;
using transfer::JobType;

namespace {
// How long quitting waits for running jobs to let go of their files.
constexpr std::chrono::milliseconds kQuitPatience{3000};
} // namespace

void ZorviFtpShellController::makeTransferService() {
    // Workers hand their events to the window's thread through its event loop.
    transfer::ThreadPoster poster = [this](std::function<void()> event) {
        QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
    };
    transferService_ = std::make_unique<transfer::TransferService>(_transferQueue.queue(), std::move(poster));
    transferService_->onJobFinished = [this](const transfer::TransferQueueItem& item) {
        transferJobFinished(item);
    };
    transferService_->onIdle = [this] { reloadQueueSummary(); };
}

void ZorviFtpShellController::openTransferSessionsLike(const std::string& protocolName,
                                                       const std::string& host, int port,
                                                       const std::string& user, const std::string& password) {
    // The trust settings are the process's: a host key or certificate trusted for the browsing session
    // is trusted for these as well.
    transferService_->setSessionOpener([protocolName, host, port, user, password] {
        transfer::OpenedSession opened;
        transfer::WorkerSession session(protocol::ProtocolFactory::create(protocolName.c_str()));
        if (!session) {
            opened.failure = "Protocol adapter not available in this build.";
            return opened;
        }
        const protocol::SessionResult connected = session->connect(host, port, user, password);
        if (!connected.ok) {
            opened.failure = connected.message;
            opened.transient = connected.transient;
            return opened;
        }
        opened.session = std::move(session);
        return opened;
    });
}

void ZorviFtpShellController::applyTransferSettings(const storage::AppSettings& settings) {
    transfer::TransferServiceSettings applied = transferService_->settings();
    applied.concurrentTransfers = std::clamp<std::int32_t>(settings.concurrentTransfers, 1, 10);
    applied.retryLimit = std::max<std::int32_t>(0, settings.retryLimit);
    applied.autoReconnect = settings.autoReconnect;
    transferService_->setSettings(applied);
    // A large SFTP transfer may use as many connections as transfers may run at once.
    protocol::ssh::setSftpConnectionsPerTransfer(applied.concurrentTransfers);
    // The time-out: how long any session waits for a server that has stopped answering.
    protocol::setServerWaitLimit(std::chrono::milliseconds(settings.operationTimeoutMs));
}

QueueControls ZorviFtpShellController::transferServiceQueueControls() {
    QueueControls controls;
    transfer::TransferService& service = *transferService_;
    controls.cancel = [&service](std::uint64_t id) { return service.cancel(id); };
    controls.pause = [&service](std::uint64_t id) { return service.pause(id); };
    controls.resume = [&service](std::uint64_t id) { return service.resume(id); };
    controls.retry = [&service](std::uint64_t id) { return service.retry(id); };
    // The service removes every finished row, the records of items that never ran among them.
    controls.removeFinished = [&service] { service.removeFinished(); };
    controls.clear = [this] {
        // Running jobs stop; records of what never ran go as well.
        transferService_->clear();
        _transferQueue.queue().clear();
    };
    controls.hasUnfinishedJobs = [this] { return transfersInProgress(); };
    controls.stopAllForQuit = [this] { stopTransfersForQuit(kQuitPatience); };
    return controls;
}

bool ZorviFtpShellController::transfersInProgress() const {
    return !runningRequests_.empty() || transferService_->hasUnfinishedJobs();
}

void ZorviFtpShellController::stopTransfersForQuit(std::chrono::milliseconds patience) {
    closing_->store(true);
    transferService_->stopAllForQuit(patience);
}

// ---- The end of a request ------------------------------------------------------------------------------

void ZorviFtpShellController::transferJobFinished(const transfer::TransferQueueItem& item) {
    const bool upload = item.type == JobType::Upload;
    if (item.state == JobState::Completed) {
        logMessage("Transfer completed.");
    } else if (item.state == JobState::Failed) {
        logMessage("Transfer failed: " + item.error);
        logMessage((upload ? "Upload failed: " + item.localPath + " -> " + item.remotePath
                           : "Download failed: " + item.remotePath + " -> " + item.localPath) +
                   ": " + item.error);
    }
    const auto owner = requestOfJob_.find(item.id);
    if (owner == requestOfJob_.end()) {
        // A job the user resumed or retried after its request ended: its pane shows what arrived.
        if (item.state == JobState::Completed) {
            if (upload) {
                (void)listRemoteDirectory();
            } else {
                refreshLocalDirectory();
            }
        }
        return;
    }
    const std::uint64_t requestId = owner->second;
    requestOfJob_.erase(owner);
    const auto found = runningRequests_.find(requestId);
    if (found == runningRequests_.end()) {
        return;
    }
    RunningRequest& running = found->second;
    running.run.outcomes.push_back(item.state);
    if (item.state == JobState::Failed) {
        running.run.failureText = QStringLiteral("Transfer failed: %1").arg(detail::fromCore(item.error));
    }
    std::erase(running.unfinishedJobs, item.id);
    // A single file's upload lists the remote pane as soon as it has arrived; several files list it once
    // at the end, with the outcome.
    if (upload && item.state == JobState::Completed && running.single && !running.folder) {
        (void)listRemoteDirectory();
    }
    if (running.unfinishedJobs.empty()) {
        endTransferRequest(requestId);
    }
}

void ZorviFtpShellController::endTransferRequest(std::uint64_t requestId) {
    const auto found = runningRequests_.find(requestId);
    if (found == runningRequests_.end()) {
        return;
    }
    const RunningRequest running = std::move(found->second);
    runningRequests_.erase(found);
    presentOutcome(
        transferRequestOutcome(running.request, running.plan, running.run, running.single, running.folder));
}

} // namespace zorviftp::app
