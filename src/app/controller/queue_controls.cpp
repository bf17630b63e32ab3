// The queue's controls (cancel, pause, resume, retry, remove finished; clearing lives with the
// presentation), which of them the selection allows, and the question when the window closes while
// jobs are unfinished. Everything acts through the one QueueControls seam.
#include "app/controller/shell_controller.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <set>

namespace zorviftp::app {

namespace {

// An id the queue does not hold counts as not unfinished, so canceling it reports false just as
// for a finished job.
bool isUnfinishedJob(const transfer::TransferQueue& queue, std::uint64_t id) {
    const auto jobs = queue.snapshot();
    return std::any_of(jobs.begin(), jobs.end(), [id](const transfer::TransferQueueItem& job) {
        return job.id == id && !isTerminalState(job.state);
    });
}

} // namespace

// The controls keep a reference to the queue, so the queue must outlive every copy of them. The
// per-job controls return whether the job was changed, which applyToSelectedJobs counts.
QueueControls queueControlsOver(transfer::TransferQueue& queue) {
    QueueControls controls;
    // The queue itself would mark a finished job canceled too; a finished job keeps how it ended.
    controls.cancel = [&queue](std::uint64_t id) { return isUnfinishedJob(queue, id) && queue.cancel(id); };
    controls.pause = [&queue](std::uint64_t id) { return queue.pause(id); };
    controls.resume = [&queue](std::uint64_t id) { return queue.resume(id); };
    controls.retry = [&queue](std::uint64_t id) { return queue.retry(id); };
    controls.removeFinished = [&queue] { queue.removeFinished(); };
    controls.clear = [&queue] { queue.clear(); };
    // An empty schedule order is taken to mean that no job is unfinished; stopAllForQuit walks the
    // same order, so the question at closing and the stopping cover the same jobs.
    controls.hasUnfinishedJobs = [&queue] { return !queue.scheduleOrder().empty(); };
    controls.stopAllForQuit = [&queue] {
        for (const std::uint64_t id : queue.scheduleOrder()) {
            (void)queue.cancel(id);
        }
    };
    return controls;
}

// Gives the ids in table order from top to bottom, whatever order the rows were clicked in.
// Without a table, a selection model or a data source the list is empty, which callers treat as
// nothing selected.
std::vector<std::uint64_t> ZorviFtpShellController::selectedJobIds() const {
    std::vector<std::uint64_t> ids;
    if (queueTable.isNull() || queueTable->selectionModel() == nullptr || queueTableDataSource.isNull()) {
        return ids;
    }
    const QList<ZorviQueueRow>& items = queueTableDataSource->items();
    QModelIndexList rows = queueTable->selectionModel()->selectedRows();
    // The selection model promises no particular order for its rows. Sorting makes the controls
    // act on the jobs from the top down.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& row : rows) {
        // A selected index is used only if the data source still has that row, as at() must not be
        // called outside the list.
        if (row.row() >= 0 && row.row() < items.size()) {
            ids.push_back(items.at(row.row()).id);
        }
    }
    return ids;
}

// Clear and remove finished depend on the whole queue, so they are answered even without a table.
// The other four depend on the state held by the selected rows.
QueueControlAvailability ZorviFtpShellController::queueControlAvailability() const {
    using transfer::JobState;
    QueueControlAvailability available;
    const auto jobs = _transferQueue.queue().snapshot();
    available.clear = !jobs.empty();
    available.removeFinished =
        std::any_of(jobs.begin(), jobs.end(),
                    [](const transfer::TransferQueueItem& job) { return isTerminalState(job.state); });
    if (queueTableDataSource.isNull()) {
        return available;
    }
    const std::vector<std::uint64_t> selected = selectedJobIds();
    // The set makes the lookup for each table row cheap when many rows are selected.
    const std::set<std::uint64_t> chosen(selected.begin(), selected.end());
    for (const ZorviQueueRow& row : queueTableDataSource->items()) {
        if (chosen.count(row.id) == 0) {
            continue;
        }
        const JobState state = row.state;
        // The flags are collected with |=, so one fitting row is enough. A Running and a Failed
        // row together allow cancel, pause and retry but not resume; Completed and Skipped rows
        // add nothing to these four.
        available.cancel |=
            state == JobState::Queued || state == JobState::Running || state == JobState::Paused;
        available.pause |= state == JobState::Queued || state == JobState::Running;
        available.resume |= state == JobState::Paused;
        available.retry |= state == JobState::Failed || state == JobState::Canceled;
    }
    return available;
}

void ZorviFtpShellController::refreshQueueControlState() {
    const QueueControlAvailability available = queueControlAvailability();
    // The buttons are taken as raw pointers for the length of this call only. One that does not
    // exist is null here and is passed over in the loop.
    const std::pair<QPushButton*, bool> buttons[] = {
        {cancelJobsButton.data(), available.cancel},
        {pauseJobsButton.data(), available.pause},
        {resumeJobsButton.data(), available.resume},
        {retryJobsButton.data(), available.retry},
        {removeFinishedJobsButton.data(), available.removeFinished},
        {clearQueueButton.data(), available.clear},
    };
    for (const auto& [button, enabled] : buttons) {
        if (button != nullptr) {
            button->setEnabled(enabled);
        }
    }
}

// Shared body of the four commands on selected jobs. The text in done needs a %1 for the number of
// jobs changed: with three selected and two accepted, cancel says "Transfers canceled: 2." If no
// job accepts, or the control is not set, the text in none is shown as a warning.
void ZorviFtpShellController::applyToSelectedJobs(const std::function<bool(std::uint64_t)>& control,
                                                  const QString& done, const QString& none) {
    int changed = 0;
    if (control) {
        // The ids are gathered once before the first control runs, so changes to the table during
        // the loop do not alter which jobs are handled.
        for (const std::uint64_t id : selectedJobIds()) {
            changed += control(id) ? 1 : 0;
        }
    }
    // The reload has to follow the loop: it resets the table model, and with that the selection
    // the ids came from is gone.
    reloadQueueSummary();
    presentOutcome(changed > 0 ? WorkflowOutcome::information(done.arg(changed)).refreshingQueue()
                               : WorkflowOutcome::warning(none).refreshingQueue());
}

void ZorviFtpShellController::cancelSelectedJobs() {
    applyToSelectedJobs(queueControls.cancel, QStringLiteral("Transfers canceled: %1."),
                        QStringLiteral("None of the selected transfers can be canceled."));
}

void ZorviFtpShellController::pauseSelectedJobs() {
    applyToSelectedJobs(queueControls.pause, QStringLiteral("Transfers paused: %1."),
                        QStringLiteral("None of the selected transfers can be paused."));
}

void ZorviFtpShellController::resumeSelectedJobs() {
    applyToSelectedJobs(queueControls.resume, QStringLiteral("Transfers resumed: %1."),
                        QStringLiteral("None of the selected transfers is paused."));
}

void ZorviFtpShellController::retrySelectedJobs() {
    applyToSelectedJobs(queueControls.retry, QStringLiteral("Transfers queued again: %1."),
                        QStringLiteral("None of the selected transfers can be tried again."));
}

void ZorviFtpShellController::removeFinishedJobs() {
    if (queueControls.removeFinished) {
        queueControls.removeFinished();
    }
    presentOutcome(
        WorkflowOutcome::information(QStringLiteral("Finished transfers removed.")).refreshingQueue());
}

// The check uses the same rule as the cancel button, but works it out afresh instead of asking the
// button. It also keeps the key from raising the warning that cancelSelectedJobs shows when no job
// can be canceled.
void ZorviFtpShellController::deleteKeyOnQueueTable() {
    if (!queueControlAvailability().cancel) {
        return; // only finished rows are selected: the key does nothing
    }
    cancelSelectedJobs();
}

// True lets the window close. A missing hasUnfinishedJobs control counts as no unfinished jobs, so
// the window then closes without a question.
bool ZorviFtpShellController::shouldCloseWindow() {
    if (!queueControls.hasUnfinishedJobs || !queueControls.hasUnfinishedJobs()) {
        return true;
    }
    AlertRequest request;
    request.style = AlertStyle::Warning;
    request.title = QStringLiteral("Transfers are still running");
    request.message =
        QStringLiteral("Some transfers are queued, running or paused. Quitting now stops them.");
    request.buttons = {AlertButton::titled(QStringLiteral("Stop the transfers and quit")),
                       AlertButton::cancel(QStringLiteral("Keep the window open"))};
    // Only button 0, the first in the list, goes on to stop the transfers; any other result keeps
    // the window open and leaves the jobs untouched.
    if (services_.dialogs->runAlert(request) != 0) {
        return false;
    }
    if (queueControls.stopAllForQuit) {
        queueControls.stopAllForQuit();
    }
    return true;
}

} // namespace zorviftp::app
