// Queued transfer execution: one file transfer as a job of the transfer queue, run through the
// session's upload or download with its progress fed into the job and the pop-up, and the record of a
// job that never ran. The queue presentation follows every change through one observer.
#include "app/controller/shell_controller.h"
#include "app/controller/text_conversion.h"

#include <QLabel>

#include <algorithm>

namespace zorviftp::app {

using detail::fromCore;

namespace {

constexpr std::int32_t kJobPriority = 1;
constexpr std::int32_t kJobMaxRetries = 3;
// Reloads and pop-up updates during a transfer: about 20 a second.
constexpr qint64 kProgressFlushIntervalMs = 50;

QString progressMessage(transfer::JobType type, protocol::TransferEventType event,
                        const protocol::TransferProgress& progress) {
    const QString verb =
        type == transfer::JobType::Download ? QStringLiteral("Downloading") : QStringLiteral("Uploading");
    if (event == protocol::TransferEventType::Started) {
        return QStringLiteral("%1 started: 0% of %2 bytes").arg(verb, QString::number(progress.totalBytes));
    }
    if (progress.totalBytes == 0 && progress.transferredBytes > 0) {
        // The size is not known (yet): a share of it cannot be told.
        return QStringLiteral("%1 %2 bytes").arg(verb, QString::number(progress.transferredBytes));
    }
    const std::uint64_t divisor = std::max<std::uint64_t>(1, progress.totalBytes);
    const double percent =
        static_cast<double>(progress.transferredBytes) / static_cast<double>(divisor) * 100.0;
    return QStringLiteral("%1 %2% (%3 / %4 bytes)")
        .arg(verb, QString::number(percent, 'f', 0), QString::number(progress.transferredBytes),
             QString::number(divisor));
}

} // namespace

bool ZorviFtpShellController::executeQueuedTransfer(transfer::JobType type, const std::string& localPath,
                                                    const std::string& remotePath,
                                                    const std::string& protocolName, std::string* failure) {
    // A step of a transfer request: the request's outcome is the one the banner shows.
    return !queuedTransferWorkflow(type, localPath, remotePath, protocolName, failure).isError();
}

WorkflowOutcome ZorviFtpShellController::queuedTransferWorkflow(transfer::JobType type,
                                                                const std::string& localPath,
                                                                const std::string& remotePath,
                                                                const std::string& protocolName,
                                                                std::string* failure) {
    const std::uint64_t id =
        _transferQueue.enqueue(type, protocolName, localPath, remotePath, kJobPriority, kJobMaxRetries);
    if (id == 0) {
        if (failure != nullptr) {
            *failure = "could not enqueue transfer";
        }
        return WorkflowOutcome::error(QStringLiteral("Could not enqueue transfer."));
    }
    if (!queueObserverRegistered_) {
        // The queue keeps its observers for its whole life, and so does the controller's queue: one
        // observer serves every job, however many transfers run.
        queueObserverRegistered_ = true;
        (void)_transferQueue.queue().observe(
            id, [this](const transfer::TransferQueueItem&) { queueDidChange(); });
    }
    reloadQueueSummary();

    if (session == nullptr) {
        const std::string message = "no remote session";
        (void)_transferQueue.queue().complete(id, false, message);
        logMessage("Transfer failed: " + message);
        if (failure != nullptr) {
            *failure = message;
        }
        return WorkflowOutcome::error(QStringLiteral("Transfer failed: %1").arg(fromCore(message)));
    }

    protocol::TransferCallback callback = [this, id, type](protocol::TransferEventType event,
                                                           const protocol::TransferProgress& progress) {
        transfer::TransferQueue& queue = _transferQueue.queue();
        const std::uint64_t divisor = std::max<std::uint64_t>(1, progress.totalBytes);
        switch (event) {
        case protocol::TransferEventType::Started:
            (void)queue.simulateProgress(id, 0, divisor);
            transferProgressDidChange(progressMessage(type, event, progress));
            break;
        case protocol::TransferEventType::Progress:
            (void)queue.simulateProgress(id, progress.transferredBytes, divisor);
            transferProgressDidChange(progressMessage(type, event, progress));
            break;
        case protocol::TransferEventType::Completed:
            (void)queue.complete(id, true, std::string());
            // A request of several files lists the remote pane once when it is done, not after every file.
            // The listing is quiet: the banner tells the request's outcome when it ends.
            if (type == transfer::JobType::Upload && !batchTransferRunning_) {
                (void)listRemoteDirectory();
            }
            break;
        case protocol::TransferEventType::Failed:
            (void)queue.complete(id, false, "remote transfer failed");
            break;
        }
    };

    const protocol::TransferParams params{localPath, remotePath};
    transferInProgress_ = true;
    queueReloadPending_ = false;
    progressMessagePending_ = false;
    const protocol::SessionResult result = type == transfer::JobType::Download
                                               ? session->download(params, callback)
                                               : session->upload(params, callback);
    transferInProgress_ = false;
    flushTransferProgress();

    if (result.ok) {
        // The Completed event marks the job; a session that reports success without it still leaves a
        // completed job behind.
        const auto jobs = _transferQueue.queue().snapshot();
        const auto job =
            std::find_if(jobs.begin(), jobs.end(), [id](const auto& item) { return item.id == id; });
        if (job != jobs.end() && job->state != transfer::JobState::Completed) {
            (void)_transferQueue.queue().complete(id, true, std::string());
        }
        logMessage("Transfer completed.");
        return WorkflowOutcome::success(QStringLiteral("Transfer completed."));
    }
    (void)_transferQueue.queue().complete(id, false, result.message);
    logMessage("Transfer failed: " + result.message);
    if (failure != nullptr) {
        *failure = result.message;
    }
    return WorkflowOutcome::error(QStringLiteral("Transfer failed: %1").arg(fromCore(result.message)));
}

void ZorviFtpShellController::recordTransferQueueOutcome(transfer::JobType type, const std::string& localPath,
                                                         const std::string& remotePath,
                                                         const std::string& protocolName,
                                                         transfer::JobState state, const std::string& error) {
    const std::uint64_t id =
        _transferQueue.enqueue(type, protocolName, localPath, remotePath, kJobPriority, kJobMaxRetries);
    if (id == 0) {
        return;
    }
    transfer::TransferQueue& queue = _transferQueue.queue();
    switch (state) {
    case transfer::JobState::Skipped:
        (void)queue.skip(id, error);
        break;
    case transfer::JobState::Canceled:
        (void)queue.cancel(id); // a canceled job keeps no error text
        break;
    case transfer::JobState::Failed:
        (void)queue.complete(id, false, error);
        break;
    case transfer::JobState::Completed:
        (void)queue.complete(id, true, std::string());
        break;
    default:
        break;
    }
    reloadQueueSummary();
}

// ---- Presentation while a transfer runs ---------------------------------------------------------------

void ZorviFtpShellController::queueDidChange() {
    if (transferInProgress_) {
        queueReloadPending_ = true;
        return;
    }
    reloadQueueSummary();
}

void ZorviFtpShellController::transferProgressDidChange(const QString& message) {
    pendingProgressMessage_ = message;
    progressMessagePending_ = true;
    const qint64 now = services_.clock->now().toMSecsSinceEpoch();
    // A clock set back counts as time passed, so the window never stops following the transfer.
    const bool due = !progressFlushedBefore_ || now < lastProgressFlushMs_ ||
                     now - lastProgressFlushMs_ >= kProgressFlushIntervalMs;
    if (!due) {
        return;
    }
    progressFlushedBefore_ = true;
    lastProgressFlushMs_ = now;
    flushTransferProgress();
    pumpPaintEvents();
}

void ZorviFtpShellController::flushTransferProgress() {
    if (queueReloadPending_) {
        queueReloadPending_ = false;
        reloadQueueSummary();
    }
    if (progressMessagePending_) {
        progressMessagePending_ = false;
        setPopupMessage(pendingProgressMessage_);
    }
}

} // namespace zorviftp::app
