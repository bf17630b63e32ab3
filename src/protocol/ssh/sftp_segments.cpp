// The chunk queue of a segmented transfer and the threads of its connections.
#include "protocol/ssh/sftp_segments.h"

#include "logging/logger.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zorviftp::protocol::ssh::detail {
namespace {

constexpr std::uint64_t smallestChunk = 1024 * 1024;
constexpr std::uint64_t largestChunk = 64 * 1024 * 1024;
constexpr auto reportInterval = std::chrono::milliseconds(50);

struct Chunk {
    std::uint64_t begin{0};
    std::uint64_t end{0};
};

// What the connections share: the chunks still to move, the ranges in place, the first failure.
class SegmentBoard {
public:
    SegmentBoard(std::uint64_t from, std::uint64_t to, std::uint64_t chunkBytes) : from_(from) {
        for (std::uint64_t at = from; at < to; at += chunkBytes) {
            waiting_.push_back({at, std::min(to, at + chunkBytes)});
        }
        std::reverse(waiting_.begin(), waiting_.end()); // taken from the back, lowest first
    }

    // The next chunk, waiting while another connection still works and may hand one back; nullopt
    // when everything is taken and done, or the transfer halts.
    std::optional<Chunk> take() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (halt.load()) {
                return std::nullopt;
            }
            if (!waiting_.empty()) {
                const Chunk chunk = waiting_.back();
                waiting_.pop_back();
                ++working_;
                return chunk;
            }
            if (working_ == 0) {
                return std::nullopt;
            }
            changed_.wait(lock);
        }
    }

    // The chunk's connection is done with it: [begin, reached) is in place; with `handBack` the rest
    // waits for another connection.
    void settle(const Chunk& chunk, std::uint64_t reached, bool handBack) {
        {
            const std::lock_guard lock(mutex_);
            --working_;
            if (reached > chunk.begin) {
                placed_[chunk.begin] = reached;
            }
            if (handBack && reached < chunk.end) {
                waiting_.push_back({reached, chunk.end});
            }
        }
        changed_.notify_all();
    }

    void fail(std::string text) {
        {
            const std::lock_guard lock(mutex_);
            if (!failure_) {
                failure_ = std::move(text);
            }
            halt.store(true);
        }
        changed_.notify_all();
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            halt.store(true);
        }
        changed_.notify_all();
    }

    void workerDone() {
        {
            const std::lock_guard lock(mutex_);
            ++finishedWorkers_;
        }
        changed_.notify_all();
    }

    // Waits up to `interval` for all `workers` to finish; true once they have.
    bool waitForWorkers(std::size_t workers, std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, interval, [&] { return finishedWorkers_ == workers; });
    }

    [[nodiscard]] std::optional<std::string> failure() {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

    [[nodiscard]] std::uint64_t contiguousEnd() {
        const std::lock_guard lock(mutex_);
        std::uint64_t end = from_;
        for (const auto& [begin, reached] : placed_) {
            if (begin > end) {
                break;
            }
            end = std::max(end, reached);
        }
        return end;
    }

    std::atomic<bool> halt{false};
    std::atomic<std::uint64_t> moved{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t from_;
    std::vector<Chunk> waiting_;
    std::size_t working_{0};
    std::size_t finishedWorkers_{0};
    std::map<std::uint64_t, std::uint64_t> placed_; // begin -> end of each range in place
    std::optional<std::string> failure_;
};

// One connection's loop over the chunks. A failed extra connection hands its chunk back and leaves;
// the main connection's failure halts the transfer.
void work(SegmentBoard& board, const MoveChunk& move, bool isMain) {
    while (const std::optional<Chunk> chunk = board.take()) {
        std::uint64_t reached = chunk->begin;
        const ProgressSink onReached = [&](std::uint64_t at, std::uint64_t) {
            board.moved.fetch_add(at - reached);
            reached = at;
            return true;
        };
        const TransferOutcome outcome = move(chunk->begin, chunk->end, &board.halt, onReached);
        const bool complete = outcome.ok && reached == chunk->end;
        if (complete || outcome.stopped) {
            board.settle(*chunk, reached, true);
            continue;
        }
        const std::string text =
            outcome.ok ? std::string("the remote file changed while it was moved") : outcome.text;
        board.settle(*chunk, reached, !isMain);
        if (isMain) {
            board.fail(text);
        } else {
            logging::Logger::global().warning("sftp: an extra connection of a segmented transfer failed (" +
                                              text + "); the others go on");
        }
        return;
    }
}

} // namespace

std::uint64_t chunkBytesFor(std::uint64_t bytes, std::size_t connections) {
    const std::uint64_t share = bytes / (std::max<std::size_t>(connections, 1) * 4);
    return std::clamp(share, smallestChunk, largestChunk);
}

SegmentedOutcome moveInSegments(std::uint64_t from, std::uint64_t to, std::uint64_t chunkBytes,
                                const MoveChunk& main, std::size_t extras, const OpenExtraMover& openExtra,
                                const std::atomic<bool>* stop, const ProgressSink& progress) {
    SegmentBoard board(from, to, std::max<std::uint64_t>(chunkBytes, 1));
    std::atomic<std::size_t> opened{0};
    const std::size_t workers = extras + 1;
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    threads.emplace_back([&] {
        work(board, main, true);
        board.workerDone();
    });
    for (std::size_t i = 0; i < extras; ++i) {
        threads.emplace_back([&] {
            if (!board.halt.load()) {
                if (MoveChunk move = openExtra()) {
                    opened.fetch_add(1);
                    work(board, move, false);
                }
            }
            board.workerDone();
        });
    }
    bool stopped = false;
    std::uint64_t reported = from;
    while (!board.waitForWorkers(workers, reportInterval)) {
        const std::uint64_t now = from + board.moved.load();
        if (!stopped && progress && now != reported) {
            reported = now;
            if (!progress(now, to)) {
                stopped = true;
                board.stop();
            }
        }
        // Right after the progress too: a stop raised there is heard at once.
        if (!stopped && stop != nullptr && stop->load()) {
            stopped = true;
            board.stop();
        }
    }
    threads.clear();

    SegmentedOutcome result;
    result.contiguousEnd = board.contiguousEnd();
    result.connectionsUsed = 1 + opened.load();
    if (const std::optional<std::string> failure = board.failure()) {
        result.outcome = {false, *failure};
    } else if (stopped || (stop != nullptr && stop->load())) {
        result.outcome = {false, "the transfer was stopped"};
        result.outcome.stopped = true;
    } else if (result.contiguousEnd != to) {
        result.outcome = {false, "the transfer ended before the end of the file"};
    } else {
        result.outcome = {true, {}};
        if (progress && reported != to) {
            (void)progress(to, to);
        }
    }
    return result;
}

} // namespace zorviftp::protocol::ssh::detail
