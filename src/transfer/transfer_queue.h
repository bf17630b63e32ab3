// The in-memory transfer queue: job records, their states and allowed transitions, scheduling order and
// change observers, plus the service object the shell owns for the whole run.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zorviftp::transfer {

enum class JobType : std::uint32_t { Upload = 0, Download = 1 };

enum class JobState : std::uint32_t {
    Queued = 0,
    Running = 1,
    Paused = 2,
    Skipped = 3,
    Completed = 4,
    Failed = 5,
    Canceled = 6,
};

// Skipped, Completed, Failed and Canceled are terminal; every other value, unknown ones included, is not.
[[nodiscard]] bool isTerminalState(JobState state) noexcept;

struct TransferQueueItem {
    std::uint64_t id{0}; // 0 never names a real job
    JobType type{JobType::Upload};
    JobState state{JobState::Queued};
    std::string protocolName;
    std::string localPath;
    std::string remotePath;
    std::int32_t priority{0}; // larger runs earlier
    std::int32_t retryCount{0};
    std::int32_t maxRetries{3};
    double progress{0.0}; // percent, 0.0 to 100.0
    std::uint64_t bytesTransferred{0};
    std::uint64_t totalBytes{0}; // 0 while unknown
    std::string error;
    std::string timestamp; // local time of the last change, "%Y-%m-%d %H:%M:%S"
};

class ITransferQueue {
public:
    virtual ~ITransferQueue() = default;

    // New job id, or 0 when the protocol name or either path is empty.
    [[nodiscard]] virtual std::uint64_t enqueue(JobType type, const std::string& protocolName,
                                                const std::string& localPath, const std::string& remotePath,
                                                std::int32_t priority, std::int32_t maxRetries) = 0;
    [[nodiscard]] virtual bool pause(std::uint64_t id) = 0;
    [[nodiscard]] virtual bool resume(std::uint64_t id) = 0;
    [[nodiscard]] virtual bool cancel(std::uint64_t id) = 0;
    [[nodiscard]] virtual bool retry(std::uint64_t id) = 0;

protected:
    ITransferQueue() = default;
    ITransferQueue(const ITransferQueue&) = default;
    ITransferQueue(ITransferQueue&&) = default;
    ITransferQueue& operator=(const ITransferQueue&) = default;
    ITransferQueue& operator=(ITransferQueue&&) = default;
};

// Used from one thread only. Observers run synchronously inside the operation that caused the change and
// may call back into the queue, including operations that change it.
class TransferQueue {
public:
    using Observer = std::function<void(const TransferQueueItem&)>;

    TransferQueue() = default;
    TransferQueue(TransferQueue&&) = default;
    TransferQueue& operator=(TransferQueue&&) = default;
    // Observers usually capture their owner; a copy would notify it twice.
    TransferQueue(const TransferQueue&) = delete;
    TransferQueue& operator=(const TransferQueue&) = delete;
    ~TransferQueue() = default;

    [[nodiscard]] std::uint64_t enqueue(JobType type, const std::string& protocolName,
                                        const std::string& localPath, const std::string& remotePath,
                                        std::int32_t priority, std::int32_t maxRetries);
    [[nodiscard]] bool pause(std::uint64_t id);
    [[nodiscard]] bool resume(std::uint64_t id);
    [[nodiscard]] bool cancel(std::uint64_t id);
    [[nodiscard]] bool skip(std::uint64_t id, const std::string& reason);
    // A failed or canceled job queued again, however often it was tried: the user asked for it.
    [[nodiscard]] bool retry(std::uint64_t id);
    // A queued job taken by a worker: it is running; a known size (not 0) becomes its total.
    [[nodiscard]] bool start(std::uint64_t id, std::uint64_t totalBytes = 0);
    // A running job about to be tried again by itself: one more try counted, the reason kept as its text.
    [[nodiscard]] bool countRetry(std::uint64_t id, const std::string& reason);
    [[nodiscard]] bool complete(std::uint64_t id, bool success, const std::string& message);
    [[nodiscard]] bool simulateProgress(std::uint64_t id, std::uint64_t bytesTransferred,
                                        std::uint64_t totalBytes);

    // Registers `observer` for every later change of every job (even when `id` is unknown), then calls it
    // once with job `id`. False, and nothing registered, for an empty callable; false for an unknown id.
    [[nodiscard]] bool observe(std::uint64_t id, Observer observer);

    // Removes every job; observers, the paused flag and the id counter stay.
    void clear();
    // Removes the jobs in a terminal state and returns them; the ids of the others stay as they were.
    std::vector<TransferQueueItem> removeFinished();

    [[nodiscard]] std::vector<TransferQueueItem> snapshot() const;
    // One job, or its state; nullopt for an unknown id.
    [[nodiscard]] std::optional<TransferQueueItem> item(std::uint64_t id) const;
    [[nodiscard]] std::optional<JobState> stateOf(std::uint64_t id) const;

    // Ids of the non-terminal jobs, higher priority first, then lower id first.
    [[nodiscard]] std::vector<std::uint64_t> scheduleOrder() const;

    // Only affects jobs enqueued later: they start Paused instead of Queued.
    void setQueuePaused(bool paused);
    [[nodiscard]] bool isQueuePaused() const;

private:
    [[nodiscard]] TransferQueueItem* find(std::uint64_t id);
    [[nodiscard]] const TransferQueueItem* find(std::uint64_t id) const;

    // Stamps the item with the current time, then notifies every observer.
    void touchAndNotify(TransferQueueItem& item);
    void notifyObservers(std::uint64_t id);

    // Ascending ids, so a job is found by binary search; removals leave gaps.
    std::vector<TransferQueueItem> items_;
    // A deque keeps every observer in place while one that is running registers another.
    std::deque<Observer> observers_;
    bool queuePaused_{false};
    std::uint64_t nextId_{1};
};

class TransferQueueService final : public ITransferQueue {
public:
    TransferQueueService() = default;
    explicit TransferQueueService(TransferQueue queue);
    TransferQueueService(TransferQueueService&&) = default;
    TransferQueueService& operator=(TransferQueueService&&) = default;
    ~TransferQueueService() override = default;

    [[nodiscard]] std::uint64_t enqueue(JobType type, const std::string& protocolName,
                                        const std::string& localPath, const std::string& remotePath,
                                        std::int32_t priority, std::int32_t maxRetries) override;
    [[nodiscard]] bool pause(std::uint64_t id) override;
    [[nodiscard]] bool resume(std::uint64_t id) override;
    [[nodiscard]] bool cancel(std::uint64_t id) override;
    [[nodiscard]] bool retry(std::uint64_t id) override;

    [[nodiscard]] TransferQueue& queue() noexcept { return queue_; }
    [[nodiscard]] const TransferQueue& queue() const noexcept { return queue_; }

private:
    TransferQueue queue_;
};

} // namespace zorviftp::transfer
