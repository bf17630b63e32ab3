// Transfer queue operations: id hand-out, state transitions, progress, scheduling order and notification.
#include "transfer/transfer_queue.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace zorviftp::transfer {

namespace {

constexpr const char* kDefaultFailureText = "transfer failed";

// Uses the reentrant localtime_r, so threads do not share a result buffer. A time that cannot be
// converted gives an empty text.
std::string formatLocalTime(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        return {};
    }
    char buffer[32];
    // A four-digit year gives 19 characters, well within the buffer. strftime returns 0 if the
    // text does not fit, which makes the string empty.
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, length);
}

// The text only changes once a second, while a large run changes items far more often than that:
// formatting local time is the bulk of an operation's cost, so the last text is kept per thread.
const std::string& currentTimestamp() {
    thread_local std::optional<std::time_t> cachedSecond;
    thread_local std::string cachedText;
    const std::time_t now = std::time(nullptr);
    // An empty optional differs from every time value, so the first call on a thread formats the
    // text.
    if (cachedSecond != now) {
        cachedText = formatLocalTime(now);
        cachedSecond = now;
    }
    return cachedText;
}

} // namespace

bool isTerminalState(JobState state) noexcept {
    switch (state) {
    case JobState::Skipped:
    case JobState::Completed:
    case JobState::Failed:
    case JobState::Canceled:
        return true;
    case JobState::Queued:
    case JobState::Running:
    case JobState::Paused:
        break;
    }
    return false;
}

std::uint64_t TransferQueue::enqueue(JobType type, const std::string& protocolName,
                                     const std::string& localPath, const std::string& remotePath,
                                     std::int32_t priority, std::int32_t maxRetries) {
    // Rejected before an id is taken, so a refused call leaves no gap in the numbering.
    if (localPath.empty() || remotePath.empty() || protocolName.empty()) {
        return 0;
    }
    TransferQueueItem item;
    // Ids only grow and items are appended, which keeps items_ sorted for the binary search in
    // find().
    item.id = nextId_++;
    item.type = type;
    item.protocolName = protocolName;
    item.localPath = localPath;
    item.remotePath = remotePath;
    item.priority = priority;
    // Zero or negative values become 1.
    item.maxRetries = std::max<std::int32_t>(1, maxRetries);
    item.state = queuePaused_ ? JobState::Paused : JobState::Queued;
    item.timestamp = currentTimestamp();
    // Copied out because the item is moved into the vector on the next line, and an observer may
    // even have removed the job by the time the id is returned.
    const std::uint64_t id = item.id;
    items_.push_back(std::move(item));
    notifyObservers(id);
    return id;
}

bool TransferQueue::pause(std::uint64_t id) {
    TransferQueueItem* item = find(id);
    if (item == nullptr || isTerminalState(item->state)) {
        return false;
    }
    item->state = JobState::Paused;
    touchAndNotify(*item);
    return true;
}

bool TransferQueue::resume(std::uint64_t id) {
    TransferQueueItem* item = find(id);
    if (item == nullptr || isTerminalState(item->state)) {
        return false;
    }
    // The queue-wide paused flag is not consulted, so a single job can be queued again while new
    // ones still start Paused.
    item->state = JobState::Queued;
    touchAndNotify(*item);
    return true;
}

bool TransferQueue::cancel(std::uint64_t id) {
    TransferQueueItem* item = find(id);
    if (item == nullptr) {
        return false;
    }
    item->state = JobState::Canceled;
    // Removes the text of an earlier failure or retry, which would otherwise stay beside the
    // canceled state.
    item->error.clear();
    touchAndNotify(*item);
    return true;
}

bool TransferQueue::skip(std::uint64_t id, const std::string& reason) {
    TransferQueueItem* item = find(id);
    if (item == nullptr) {
        return false;
    }
    item->state = JobState::Skipped;
    // The error field doubles as the place for the skip reason.
    item->error = reason;
    touchAndNotify(*item);
    return true;
}

bool TransferQueue::retry(std::uint64_t id) {
    TransferQueueItem* item = find(id);
    // Only Failed and Canceled qualify; a completed or skipped job is refused. maxRetries is not
    // compared here.
    if (item == nullptr || (item->state != JobState::Failed && item->state != JobState::Canceled)) {
        return false;
    }
    ++item->retryCount;
    item->state = JobState::Queued;
    item->error.clear();
    touchAndNotify(*item);
    return true;
}

bool TransferQueue::start(std::uint64_t id, std::uint64_t totalBytes) {
    TransferQueueItem* item = find(id);
    // A paused job is refused and has to be resumed first; a job that is already running cannot be
    // started a second time.
    if (item == nullptr || item->state != JobState::Queued) {
        return false;
    }
    item->state = JobState::Running;
    if (totalBytes != 0) {
        item->totalBytes = totalBytes;
        // A retried job still carries the byte count of its earlier try. If that was 900 and the
        // new total is 600, it is cut to 600 so that it never exceeds the total.
        item->bytesTransferred = std::min(item->bytesTransferred, totalBytes);
    }
    touchAndNotify(*item);
    return true;
}

bool TransferQueue::countRetry(std::uint64_t id, const std::string& reason) {
    TransferQueueItem* item = find(id);
    if (item == nullptr || item->state != JobState::Running) {
        return false;
    }
    // The job stays Running and maxRetries is not checked, so the caller decides when to give up
    // and call complete() with a failure.
    ++item->retryCount;
    item->error = reason;
    touchAndNotify(*item);
    return true;
}

bool TransferQueue::complete(std::uint64_t id, bool success, const std::string& message) {
    TransferQueueItem* item = find(id);
    if (item == nullptr) {
        return false;
    }
    if (success) {
        item->state = JobState::Completed;
        item->progress = 100.0;
        // The last progress report may have stopped short of the end, so the count is raised to
        // the total. Clearing the error also drops a text left by countRetry().
        item->bytesTransferred = item->totalBytes;
        item->error.clear();
    } else {
        // Progress and byte count stay as they were and show how far the job got.
        item->state = JobState::Failed;
        item->error = message.empty() ? std::string(kDefaultFailureText) : message;
    }
    touchAndNotify(*item);
    return true;
}

bool TransferQueue::simulateProgress(std::uint64_t id, std::uint64_t bytesTransferred,
                                     std::uint64_t totalBytes) {
    TransferQueueItem* item = find(id);
    // A total of 0 is refused because the percentage below divides by it.
    if (item == nullptr || isTerminalState(item->state) || totalBytes == 0) {
        return false;
    }
    item->totalBytes = totalBytes;
    // Limited to the total: 512 of 2048 bytes gives 25 percent, and 3000 of 2048 counts as 2048
    // and gives 100. Reaching 100 does not finish the job; that takes complete().
    item->bytesTransferred = std::min(bytesTransferred, totalBytes);
    const double percent =
        static_cast<double>(item->bytesTransferred) * 100.0 / static_cast<double>(item->totalBytes);
    item->progress = std::min(percent, 100.0);
    // The first report starts a queued job. A paused one takes the new numbers but stays Paused.
    if (item->state == JobState::Queued) {
        item->state = JobState::Running;
    }
    touchAndNotify(*item);
    return true;
}

bool TransferQueue::observe(std::uint64_t id, Observer observer) {
    if (!observer) {
        return false;
    }
    observers_.push_back(std::move(observer));
    // The deque keeps this reference valid even if the call below registers further observers.
    const Observer& added = observers_.back();
    const TransferQueueItem* item = find(id);
    if (item == nullptr) {
        return false;
    }
    // Called directly instead of through notifyObservers(), so the observers registered earlier do
    // not hear of a change that did not happen.
    added(*item);
    return true;
}

void TransferQueue::clear() {
    // Observers are not told. Because the id counter goes on, an old id held elsewhere cannot
    // match a later job.
    items_.clear();
}

std::vector<TransferQueueItem> TransferQueue::removeFinished() {
    std::vector<TransferQueueItem> removed;
    std::vector<TransferQueueItem> kept;
    // Both lists keep the original order, so the ids in items_ stay ascending as find() needs.
    // Observers are not notified of the removal.
    for (TransferQueueItem& item : items_) {
        (isTerminalState(item.state) ? removed : kept).push_back(std::move(item));
    }
    items_ = std::move(kept);
    return removed;
}

std::vector<TransferQueueItem> TransferQueue::snapshot() const {
    return items_;
}

std::optional<TransferQueueItem> TransferQueue::item(std::uint64_t id) const {
    const TransferQueueItem* found = find(id);
    return found != nullptr ? std::optional<TransferQueueItem>(*found) : std::nullopt;
}

std::optional<JobState> TransferQueue::stateOf(std::uint64_t id) const {
    const TransferQueueItem* item = find(id);
    return item != nullptr ? std::optional<JobState>(item->state) : std::nullopt;
}

std::vector<std::uint64_t> TransferQueue::scheduleOrder() const {
    struct Candidate {
        std::int32_t priority;
        std::uint64_t id;
    };
    std::vector<Candidate> candidates;
    for (const TransferQueueItem& item : items_) {
        // Running and Paused jobs are listed too, so a caller that wants one to start must still
        // check its state, as start() does.
        if (!isTerminalState(item.state)) {
            candidates.push_back({item.priority, item.id});
        }
    }
    // With job 1 at priority 0 and jobs 2 and 3 at priority 5, the order is 2, 3, 1.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.priority != b.priority ? a.priority > b.priority : a.id < b.id;
    });
    std::vector<std::uint64_t> order;
    order.reserve(candidates.size());
    for (const Candidate& candidate : candidates) {
        order.push_back(candidate.id);
    }
    return order;
}

void TransferQueue::setQueuePaused(bool paused) {
    queuePaused_ = paused;
}

bool TransferQueue::isQueuePaused() const {
    return queuePaused_;
}

TransferQueueItem* TransferQueue::find(std::uint64_t id) {
    // Casting const away is allowed here because this overload runs on a non-const queue, so the
    // item itself is not const.
    return const_cast<TransferQueueItem*>(std::as_const(*this).find(id));
}

const TransferQueueItem* TransferQueue::find(std::uint64_t id) const {
    // Gives the first item whose id is not below the wanted one, which need not be a match: with
    // ids 1, 3 and 4, a search for 2 lands on 3. Hence the comparison after it.
    const auto found = std::lower_bound(
        items_.begin(), items_.end(), id,
        [](const TransferQueueItem& item, std::uint64_t wanted) { return item.id < wanted; });
    return found != items_.end() && found->id == id ? &*found : nullptr;
}

void TransferQueue::touchAndNotify(TransferQueueItem& item) {
    item.timestamp = currentTimestamp();
    // The id is passed by value and the reference is not used afterwards, since an observer that
    // enqueues may move the items and leave it dangling. Callers must likewise leave their item
    // pointer alone after this call.
    notifyObservers(item.id);
}

void TransferQueue::notifyObservers(std::uint64_t id) {
    // An observer may enqueue (moving the items), clear, or register further observers. So the item is
    // looked up afresh for every observer, the call stops once it is gone, and observers registered during
    // this round are not called for this change (they get their own first call from `observe`).
    const std::size_t count = observers_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const TransferQueueItem* item = find(id);
        if (item == nullptr) {
            return;
        }
        if (observers_[i]) {
            observers_[i](*item);
        }
    }
}

// The queue cannot be copied, so it is moved in together with its jobs, observers and id counter.
TransferQueueService::TransferQueueService(TransferQueue queue) : queue_(std::move(queue)) {}

std::uint64_t TransferQueueService::enqueue(JobType type, const std::string& protocolName,
                                            const std::string& localPath, const std::string& remotePath,
                                            std::int32_t priority, std::int32_t maxRetries) {
    // The service adds no rules of its own: this and the methods below pass the call on, and the
    // results are those of the queue. Operations outside the interface, such as start() and
    // complete(), are reached through queue().
    return queue_.enqueue(type, protocolName, localPath, remotePath, priority, maxRetries);
}

bool TransferQueueService::pause(std::uint64_t id) {
    return queue_.pause(id);
}

bool TransferQueueService::resume(std::uint64_t id) {
    return queue_.resume(id);
}

bool TransferQueueService::cancel(std::uint64_t id) {
    return queue_.cancel(id);
}

bool TransferQueueService::retry(std::uint64_t id) {
    return queue_.retry(id);
}

} // namespace zorviftp::transfer
