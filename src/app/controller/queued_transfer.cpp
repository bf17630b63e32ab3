// Queued transfer execution: one file transfer as a job of the transfer service, with its progress fed
// into the queue presentation and the pop-up, and the record of a job that never ran. The queue
// presentation follows every change through one observer, coalesced while jobs run.
#include "app/controller/shell_controller.h"
#include "app/controller/text_conversion.h"
#include "transfer/transfer_paths.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace zorviftp::app {

using detail::fromCore;

namespace {

constexpr std::int32_t kJobPriority = 1;
constexpr std::int32_t kJobMaxRetries = 3; // of a record: it never runs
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
    std::error_code ignored;
    const std::uintmax_t size =
        type == transfer::JobType::Upload ? std::filesystem::file_size(localPath, ignored) : 0;
    return queueFileTransfer(type, localPath, remotePath, protocolName,
                             size == static_cast<std::uintmax_t>(-1) ? 0 : size, failure) != 0;
}

std::uint64_t ZorviFtpShellController::queueFileTransfer(transfer::JobType type, const std::string& localPath,
                                                         const std::string& remotePath,
                                                         const std::string& protocolName, std::uint64_t size,
                                                         std::string* failure) {
    observeQueue();
    const std::uint64_t id = transferService_->add(type, protocolName, localPath, remotePath, size);
    if (id == 0) {
        if (failure != nullptr) {
            *failure = "could not enqueue transfer";
        }
        return 0;
    }
    return id;
}

void ZorviFtpShellController::observeQueue() {
    if (queueObserverRegistered_) {
        return;
    }
    // The queue keeps its observers for its whole life, and so does the controller's queue: one observer
    // serves every job, however many transfers run.
    const std::uint64_t anyId = 0;
    queueObserverRegistered_ = true;
    (void)_transferQueue.queue().observe(
        anyId, [this](const transfer::TransferQueueItem& item) { queueDidChange(item); });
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

// ---- Presentation while jobs run ----------------------------------------------------------------------

QString ZorviFtpShellController::withRequestProgress(const transfer::TransferQueueItem& item,
                                                     const QString& message) const {
    const auto owner = requestOfJob_.find(item.id);
    if (owner == requestOfJob_.end()) {
        return message;
    }
    const auto request = runningRequests_.find(owner->second);
    if (request == runningRequests_.end()) {
        return message;
    }
    const std::size_t files = request->second.plan.fileJobCount();
    if (files < 2) {
        return message;
    }
    // A request of several files: how far the request is, then the file that moves now.
    const std::size_t ended = request->second.run.outcomes.size();
    const QString name = QString::fromStdString(
        transfer::itemName(item.type == transfer::JobType::Upload ? item.localPath : item.remotePath));
    return QStringLiteral("%1 of %2 files done. %3: %4")
        .arg(QString::number(ended), QString::number(files), name, message);
}

void ZorviFtpShellController::queueDidChange(const transfer::TransferQueueItem& item) {
    const bool running = item.state == transfer::JobState::Running;
    QString message;
    if (running) {
        const protocol::TransferEventType event = item.bytesTransferred == 0
                                                      ? protocol::TransferEventType::Started
                                                      : protocol::TransferEventType::Progress;
        message = progressMessage(
            item.type, event,
            protocol::TransferProgress{item.localPath, item.bytesTransferred, item.totalBytes});
        message = withRequestProgress(item, message);
    }
    if (queueingPlan_) {
        // Shown once the plan's jobs are all queued.
        queueReloadPending_ = true;
        if (running) {
            pendingProgressMessage_ = message;
            progressMessagePending_ = true;
        }
        return;
    }
    if (running) {
        transferProgressDidChange(message);
        return;
    }
    // A job that starts, stops or ends shows at once.
    queueReloadPending_ = true;
    flushTransferProgress();
}

void ZorviFtpShellController::transferProgressDidChange(const QString& message) {
    queueReloadPending_ = true;
    pendingProgressMessage_ = message;
    progressMessagePending_ = true;
    const qint64 now = services_.clock->now().toMSecsSinceEpoch();
    // A clock set back counts as time passed, so the window never stops following the transfer.
    const bool due = !progressFlushedBefore_ || now < lastProgressFlushMs_ ||
                     now - lastProgressFlushMs_ >= kProgressFlushIntervalMs;
    if (due) {
        progressFlushedBefore_ = true;
        lastProgressFlushMs_ = now;
        flushTransferProgress();
        return;
    }
    // Not due yet: the last state is shown once the events of this round are through.
    if (!queueReloadPosted_) {
        queueReloadPosted_ = true;
        QTimer::singleShot(std::chrono::milliseconds(kProgressFlushIntervalMs), this, [this] {
            queueReloadPosted_ = false;
            flushTransferProgress();
        });
    }
}

void ZorviFtpShellController::flushTransferProgress() {
    if (queueReloadPending_) {
        queueReloadPending_ = false;
        reloadQueueSummary();
    }
    if (progressMessagePending_) {
        progressMessagePending_ = false;
        // The pop-up of a request that has ended shows its outcome, not a job's progress.
        if (!runningRequests_.empty()) {
            setPopupMessage(pendingProgressMessage_);
        }
    }
}

} // namespace zorviftp::app
